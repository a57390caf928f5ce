// The pack file writer: validates and upper-cases names, groups directory entries by hash so that each
// bucket's walk stays inside its own group, and lays out header, directory and member bytes.
#include "pack_writer.h"

#include <algorithm>
#include <system_error>

#include "base/archive.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kesttools {

namespace {

// The directory stores each name's length in a single byte, so 255 is the longest name it can
// describe.
constexpr size_t kNameMax = 255;

// Writes the name, then 1 to 4 zero bytes, so it is NUL-terminated and fills a multiple of four. A
// 3-byte name takes 4 bytes and a 4-byte name takes 8. Build repeats this formula to step over
// entries, so both must change together.
void NameWrite(plat::ByteWriter& w, const std::string& name) {
  w.Bytes(name.data(), name.size());
  w.Zeros(((name.size() + 4) & ~size_t{3}) - name.size());
}

}  // namespace

// Returns false so that callers can record the message and leave in one statement. Nothing clears
// the message later, so Error() has meaning only after a call has returned false.
bool PackWriter::Fail(std::string what) {
  error_ = std::move(what);
  return false;
}

bool PackWriter::FolderAdd(std::string_view folderIn) {
  std::string folder(folderIn);
  if (folder.empty() || folder[0] != '\\') folder.insert(folder.begin(), '\\');
  zek::PathTrailSlashSet(folder, 1);
  if (folder.size() == 1) folder = "\\";
  if (folder.find('\0') != std::string::npos) return Fail("a NUL byte in a folder name");
  // The limit is checked after the slashes are added, so they count towards the 255 bytes.
  if (folder.size() > kNameMax) return Fail("folder name longer than 255 bytes: " + plat::SjisToUtf8(folder));
  zek::ArcNameUpper(folder);
  // The folder and each of its parents.
  for (size_t i = 0; i < folder.size();) {
    // The second byte of a Shift-JIS character can have the value of a backslash. Stepping over
    // both bytes keeps such a character from being split as a separator.
    if (plat::SjisIsLead(folder[i]) && i + 1 < folder.size()) {
      i += 2;
      continue;
    }
    // For "\ZD\MAP\" this enters "\", "\ZD\" and "\ZD\MAP\". A folder already present is left
    // alone.
    if (folder[i] == '\\') folders_.emplace(folder.substr(0, i + 1), 0);
    ++i;
  }
  return true;
}

bool PackWriter::Add(std::string_view path, std::vector<uint8_t> data, uint64_t fileTime) {
  const size_t cut = zek::ArcPathSplitPoint(path);
  std::string folder(path.substr(0, cut)), name(path.substr(cut));
  if (name.empty()) return Fail("empty file name: " + plat::SjisToUtf8(path));
  if (name.find('\0') != std::string::npos) return Fail("a NUL byte in a file name");
  if (name.size() > kNameMax) return Fail("file name longer than 255 bytes: " + plat::SjisToUtf8(name));
  // The directory entry holds the size in 32 bits.
  if (data.size() > UINT32_MAX) return Fail("member larger than 4 GB: " + plat::SjisToUtf8(path));
  if (!FolderAdd(folder)) return false;
  // FolderAdd normalised its own copy, so the member's key gets the same treatment here. The
  // spelling must match the one in folders_, because Build looks up the folder id by it.
  if (folder.empty() || folder[0] != '\\') folder.insert(folder.begin(), '\\');
  zek::ArcNameUpper(folder);
  zek::ArcNameUpper(name);
  auto [it, added] = members_.try_emplace({folder, name}, Member{std::move(data), fileTime});
  if (!added) return Fail("added twice: " + plat::SjisToUtf8(folder + name));
  return true;
}

// Normalises the path as Add does, so case and a missing leading backslash make no difference.
// Either output may be null, and the member is removed all the same. Its folder entries stay.
bool PackWriter::Take(std::string_view path, std::vector<uint8_t>* data, uint64_t* fileTime) {
  const size_t cut = zek::ArcPathSplitPoint(path);
  std::string folder(path.substr(0, cut)), name(path.substr(cut));
  if (folder.empty() || folder[0] != '\\') folder.insert(folder.begin(), '\\');
  zek::ArcNameUpper(folder);
  zek::ArcNameUpper(name);
  const auto it = members_.find({folder, name});
  if (it == members_.end()) return false;
  if (data) *data = std::move(it->second.data);
  if (fileTime) *fileTime = it->second.time;
  members_.erase(it);
  return true;
}

std::vector<uint8_t> PackWriter::Build() const {
  // Works on a copy because the method is const. The root is added here, so even an empty pack has
  // one folder entry.
  std::map<std::string, int> folders = folders_;
  folders.emplace("\\", 0);
  // Folder ids in name order.
  std::map<std::string, uint16_t> ids;
  uint16_t next = 0;
  // The root sorts first, as every other name begins with its backslash, and gets id 0. With
  // "\MAP\" and "\ZD\" the ids are 0, 1 and 2.
  for (const auto& f : folders) ids[f.first] = next++;

  // Entries grouped by hash.
  std::vector<std::vector<const std::string*>> folderGroups(256);
  // The groups hold pointers to map keys, which stay valid because neither map changes during the
  // build.
  for (const auto& f : folders) folderGroups[zek::ArcNameHash(f.first)].push_back(&f.first);
  std::vector<std::vector<const std::pair<const std::pair<std::string, std::string>, Member>*>> fileGroups(
      256);
  for (const auto& m : members_) fileGroups[zek::ArcNameHash(m.first.second)].push_back(&m);

  std::vector<uint8_t> dir;
  plat::ByteWriter dw(dir);
  uint32_t folderBuckets[256] = {}, fileBuckets[256] = {};
  int lastFolderHash = -1;
  for (int h = 0; h < 256; ++h) {
    if (folderGroups[h].empty()) continue;
    // Bucket values count from the start of the pack, not of the directory. Hashes without entries
    // keep 0.
    folderBuckets[h] = static_cast<uint32_t>(zek::kArcHeaderSize + dir.size());
    for (const std::string* f : folderGroups[h]) {
      dw.U8(static_cast<uint8_t>(h));
      dw.U8(static_cast<uint8_t>(f->size()));
      dw.U16(ids[*f]);
      NameWrite(dw, *f);
    }
    lastFolderHash = h;
  }
  // A walk goes on while the hash byte stays the same, so the file entries must not start with the
  // last folder group's hash: start the file groups after it, or close the folders with a stop entry.
  int start = (lastFolderHash + 1) & 255;
  while (fileGroups[start].empty() && start != lastFolderHash) start = (start + 1) & 255;
  // Reached when all files share the last folder group's hash. The stop entry's different hash
  // byte ends the folder walk; the cast wraps 255 + 1 to 0.
  if (start == lastFolderHash && !fileGroups[start].empty()) {
    dw.U8(static_cast<uint8_t>(lastFolderHash + 1));
    dw.U8(0);
    dw.U16(0xFFFF);
    dw.U32(0);
  }
  std::vector<const Member*> order;
  for (int k = 0; k < 256; ++k) {
    const int h = (start + k) & 255;
    if (fileGroups[h].empty()) continue;
    fileBuckets[h] = static_cast<uint32_t>(zek::kArcHeaderSize + dir.size());
    for (const auto* m : fileGroups[h]) {
      dw.U8(static_cast<uint8_t>(h));
      dw.U8(static_cast<uint8_t>(m->first.second.size()));
      dw.U16(ids[m->first.first]);
      order.push_back(&m->second);
      dw.U32(0);  // offset, set below
      dw.U32(static_cast<uint32_t>(m->second.data.size()));
      dw.U32(static_cast<uint32_t>(m->second.time));
      dw.U32(static_cast<uint32_t>(m->second.time >> 32));
      NameWrite(dw, m->first.second);
    }
  }

  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  // The fields up to the directory come to 16 + 12 + 8 + 2 × 1024 = 2084 bytes. kArcHeaderSize
  // must equal this, since the bucket offsets were computed from it.
  w.Bytes(zek::kArcMagic, 16);
  w.U32(0);
  w.U32(static_cast<uint32_t>(zek::kArcHeaderSize));
  w.U32(static_cast<uint32_t>(dir.size()));
  w.Zeros(8);
  for (uint32_t b : folderBuckets) w.U32(b);
  for (uint32_t b : fileBuckets) w.U32(b);
  w.Bytes(dir);
  // Member bytes in directory order; patch each entry's offset.
  size_t entry = 0;
  // Must visit the groups in the same order as the loop that filled `order`, or entries would
  // point at other members' bytes.
  for (int k = 0; k < 256; ++k) {
    const int h = (start + k) & 255;
    if (fileGroups[h].empty()) continue;
    size_t pos = fileBuckets[h];
    for (const auto* m : fileGroups[h]) {
      // The offset field follows the hash, length and folder id, 4 bytes into the entry. The
      // header and directory are already in `out`, so its size is the member's position in the
      // pack.
      w.U32At(pos + 4, static_cast<uint32_t>(out.size()));
      w.Bytes(order[entry++]->data);
      // An entry is 20 fixed bytes plus the padded name: a 9-byte name takes 12, which makes 32.
      pos += 20 + ((m->first.second.size() + 4) & ~size_t{3});
    }
  }
  return out;
}

bool PackWriter::Write(const std::filesystem::path& path) const {
  return plat::FileWriteAtomic(path, Build());
}

bool PackFolderAdd(const std::filesystem::path& dir, PackWriter& writer, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    if (error) *error = "not a folder: " + dir.string();
    return false;
  }
  std::vector<std::filesystem::path> files, folders;
  // An error from increment ends the loop and is reported below, so a partly read tree is not
  // packed.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) {
      folders.push_back(it->path());
    } else if (it->is_regular_file(ec)) {
      files.push_back(it->path());
    }
  }
  if (ec) {
    if (error) *error = "cannot read " + dir.string() + ": " + ec.message();
    return false;
  }
  auto sjisPath = [&](const std::filesystem::path& p, std::string& out) {
    out.clear();
    for (const auto& part : std::filesystem::relative(p, dir)) {
      auto sj = plat::Utf8ToSjis(part.string());
      if (!sj) return false;
      out += '\\';
      out += *sj;
    }
    return true;
  };
  // Directory iteration order is unspecified; sorting makes the order of adding, and so the first
  // error reported, repeatable.
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  std::string inside;
  // Folders are added on their own so that empty ones get an entry too.
  for (const auto& f : folders) {
    if (!sjisPath(f, inside)) {
      if (error) *error = "name has no Shift-JIS form: " + f.string();
      return false;
    }
    if (!writer.FolderAdd(inside + "\\")) {
      if (error) *error = writer.Error();
      return false;
    }
  }
  for (const auto& f : files) {
    std::vector<uint8_t> data;
    if (!sjisPath(f, inside)) {
      if (error) *error = "name has no Shift-JIS form: " + f.string();
      return false;
    }
    if (!plat::FileReadAll(f, data)) {
      if (error) *error = "cannot read " + f.string();
      return false;
    }
    // Host names that differ only in ASCII case meet in one key after upper-casing and fail here
    // as added twice. Members added before a failure stay in the writer.
    if (!writer.Add(inside, std::move(data), plat::FileTimeGet(f))) {
      if (error) *error = writer.Error();
      return false;
    }
  }
  return true;
}

}  // namespace kesttools
