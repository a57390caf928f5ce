// Host paths for the engine's Shift-JIS names, folders, whole-file reads and crash-safe writes.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/text.h"

namespace plat {

namespace {

// Maps Shift-JIS names onto host paths, finds the standard folders, and reads and writes files
// there. PathResolve splits a name with SplitSjis and walks the parts from the base folder,
// searching the directory with AsciiEqualNoCase when the exact spelling is absent. CdDataFolders
// uses the same lookup on each mounted disc. FileReadAll goes through File, which owns one stdio
// handle, while FileWriteAtomic works on raw descriptors and renames a finished temporary file
// into place. Failures come back as false, zero or nullopt.
bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
    if (x != y) return false;
  }
  return true;
}

// Splits a Shift-JIS name at '\' and '/', keeping a trail byte 0x5C with its lead byte.
std::vector<std::string> SplitSjis(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // A lead byte at the very end has no partner, so it falls through to the last branch and is
    // kept alone.
    if (SjisIsLead(c) && i + 1 < name.size()) {
      cur += c;
      cur += name[++i];
    } else if (c == '\\' || c == '/') {
      // Empty parts are dropped, so leading and doubled separators vanish. This is what makes a
      // leading separator mean the base folder.
      if (!cur.empty()) parts.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

}  // namespace

std::optional<HostPath> PathResolve(const fs::path& base, std::string_view name) {
  // A NUL byte would cut the path short in the system calls, which would then act on another name.
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.size() >= 2 && (name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/'))
    return std::nullopt;  // UNC or a host-absolute "//" path
  if (name.size() >= 2 && name[1] == ':' && !SjisIsLead(name[0])) return std::nullopt;  // drive letter
  auto parts = SplitSjis(name);
  // A name of one separator alone has no parts and is refused.
  if (parts.empty()) return std::nullopt;
  HostPath out{base, true};
  std::error_code ec;
  for (const auto& sj : parts) {
    if (sj == "..") return std::nullopt;
    if (sj == ".") continue;
    if (sj.find(':') != std::string::npos) return std::nullopt;
    const std::string utf8 = SjisToUtf8(sj);
    // These bytes are U+FFFD, the replacement character, taken here as the sign of a failed
    // conversion.
    if (utf8.find("\xEF\xBF\xBD") != std::string::npos) return std::nullopt;
    // Once one part is missing, nothing below it can exist, so the rest is appended as spelled
    // without looking at the disk.
    if (out.exists) {
      fs::path exact = out.path / utf8;
      if (fs::exists(exact, ec)) {
        out.path = exact;
        continue;
      }
      bool found = false;
      if (fs::is_directory(out.path, ec)) {
        for (const auto& entry : fs::directory_iterator(out.path, ec)) {
          // If several entries differ only in case, the first in directory order wins.
          if (AsciiEqualNoCase(entry.path().filename().string(), utf8)) {
            out.path = entry.path();
            found = true;
            break;
          }
        }
      }
      if (found) continue;
      out.exists = false;
    }
    out.path /= utf8;
  }
  return out;
}

fs::path ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable link the current folder stands in.
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path TempFolder() {
  // A variable that is set but empty counts as unset.
  if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
  return "/tmp";
}

fs::path UserConfigFolder() {
  if (const char* k = std::getenv("KEST_CONFIG_DIR"); k && *k) return k;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return fs::path(x) / "kest";
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".config" / "kest";
  return TempFolder() / "kest-config";
}

std::vector<fs::path> CdDataFolders() {
  std::vector<fs::path> out;
  std::ifstream mounts("/proc/mounts");
  std::string dev, dir, type, rest;
  while (mounts >> dev >> dir >> type) {
    // Only the first three fields matter; the rest of the line is dropped so that the next read
    // starts on a new mount.
    std::getline(mounts, rest);
    if (type != "iso9660" && type != "udf") continue;
    // /proc/mounts escapes spaces and other bytes as \ooo.
    std::string unescaped;
    for (size_t i = 0; i < dir.size(); ++i) {
      if (dir[i] == '\\' && i + 3 < dir.size()) {
        // The three digits are octal: \040 becomes 32, a space. Adding 3 to i, with the loop's own
        // step, passes the whole escape.
        unescaped += static_cast<char>(std::strtol(dir.substr(i + 1, 3).c_str(), nullptr, 8));
        i += 3;
      } else {
        unescaped += dir[i];
      }
    }
    if (auto p = PathResolve(unescaped, "DATA"); p && p->exists) out.push_back(p->path);
  }
  return out;
}

bool FileReadAll(const fs::path& path, std::vector<uint8_t>& out) {
  File f;
  if (!f.Open(path)) return false;
  const uint64_t size = f.Size();
  // Files above 2 GiB are refused before any memory is set aside.
  if (size > (uint64_t{1} << 31)) return false;
  out.resize(static_cast<size_t>(size));
  // On a short read `out` already has its full size, so its contents mean nothing when the answer
  // is false.
  return f.ReadExact(out.data(), out.size());
}

bool FileWriteAtomic(const fs::path& path, const void* data, size_t size) {
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The temporary file has to be in the same folder, since a rename cannot cross file systems.
  fs::path tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from where it stopped.
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // incomplete contents.
  if (ok && ::fsync(fd) != 0) ok = false;
  // The descriptor is closed even after a failure, and an error here counts because some file
  // systems report failed writes only now.
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Flushing the folder makes the rename itself durable. A failure here is ignored, as the new
  // file is already in place.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

uint64_t FileTimeGet(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  // Seconds between 1601-01-01 and 1970-01-01.
  constexpr uint64_t kEpochDiff = 11644473600ull;
  // Seconds are scaled to 100 ns units and nanoseconds divided down to them: half a second after
  // the start of 1970 gives 116444736005000000.
  return (static_cast<uint64_t>(st.st_mtim.tv_sec) + kEpochDiff) * 10000000ull +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

bool File::Open(const fs::path& path) {
  // Reopening releases the earlier handle first, so a failed open leaves the object closed, not on
  // the old file.
  Close();
  f_ = std::fopen(path.c_str(), "rb");
  return f_ != nullptr;
}

void File::Close() {
  if (f_) std::fclose(f_);
  // Clearing the pointer lets Close be called again, as the destructor does, without closing the
  // handle twice.
  f_ = nullptr;
}

size_t File::Read(void* out, size_t n) { return f_ ? std::fread(out, 1, n, f_) : 0; }

bool File::Seek(uint64_t offset) {
  // off_t is signed, so an offset above INT64_MAX is refused before the cast could turn it
  // negative.
  return f_ && offset <= static_cast<uint64_t>(INT64_MAX) && ::fseeko(f_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

uint64_t File::Tell() const {
  if (!f_) return 0;
  off_t t = ::ftello(f_);
  return t < 0 ? 0 : static_cast<uint64_t>(t);
}

uint64_t File::Size() const {
  struct stat st {};
  // Asking the descriptor leaves the read position where it is. A closed file and a failed query
  // both give 0, the same as an empty file.
  if (!f_ || ::fstat(::fileno(f_), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace plat
