// Files and folders: Shift-JIS names with backslashes become host paths, looked up without regard to
// case one component at a time; names that would climb out of their folder are refused. Also whole-file
// reads, crash-safe whole-file writes, and the program, temporary, user-config and CD data folders.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

namespace fs = std::filesystem;

/// A resolved name: the host path, and whether it exists (a missing tail keeps the name's own spelling,
/// so that a file can be created there).
struct HostPath {
  fs::path path;
  bool exists = false;
};

/// Resolves the Shift-JIS `name` (components separated by '\' or '/') inside the host folder `base`.
/// A leading separator means the root of `base` (the engine's "\ZD\REGIST" names). Refused (nullopt):
/// a ".." component, a drive letter ("C:"), a UNC prefix, a name that does not convert to UTF-8, an
/// empty name. Each existing component is matched exactly first, then without regard to ASCII case.
std::optional<HostPath> PathResolve(const fs::path& base, std::string_view name);

/// The folder of the running program.
fs::path ProgramFolder();
/// The temporary folder ($TMPDIR or /tmp).
fs::path TempFolder();
/// The user's configuration folder for kest ($KEST_CONFIG_DIR, else $XDG_CONFIG_HOME/kest, else
/// ~/.config/kest). Not created here.
fs::path UserConfigFolder();
/// The data folders of mounted CD file systems (iso9660 and udf): each mount point's "DATA" folder
/// that exists, matched without regard to case.
std::vector<fs::path> CdDataFolders();

/// Reads a whole file. False when it cannot be opened or read.
bool FileReadAll(const fs::path& path, std::vector<uint8_t>& out);
/// Replaces a file's contents so that a crash at any moment leaves either the old file or the new one:
/// writes a temporary file beside it, flushes it to disk, then renames it over the old one.
bool FileWriteAtomic(const fs::path& path, const void* data, size_t size);
inline bool FileWriteAtomic(const fs::path& path, const std::vector<uint8_t>& data) {
  return FileWriteAtomic(path, data.data(), data.size());
}
/// Last-write time as 100 ns intervals since 1601-01-01 (the stored time format); 0 when unknown.
uint64_t FileTimeGet(const fs::path& path);

/// A file opened for reading in pieces. Not shared between threads without a lock.
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  File& operator=(File&& o) noexcept {
    if (this != &o) {
      Close();
      f_ = o.f_;
      o.f_ = nullptr;
    }
    return *this;
  }

  bool Open(const fs::path& path);
  void Close();
  bool IsOpen() const { return f_ != nullptr; }
  /// Reads up to `n` bytes; answers how many were read (short at the end or on an error).
  size_t Read(void* out, size_t n);
  /// True when exactly `n` bytes were read.
  bool ReadExact(void* out, size_t n) { return Read(out, n) == n; }
  bool Seek(uint64_t offset);
  uint64_t Tell() const;
  uint64_t Size() const;

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace plat
