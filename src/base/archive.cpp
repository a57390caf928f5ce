// The pack file reader: opening and checking packs, sets and the global set, name lookups over the
// hashed directories, and the data-file search (loose folder, global set, given set).
#include "base/archive.h"

#include <cstring>
#include <map>
#include <new>
#include <system_error>

#include "base/errors.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace zek {

thread_local uint32_t ArcError = kErrNone;

namespace {

// Sizes of the directory entries: a folder entry has 4 fixed bytes, a file entry 20; the name follows,
// NUL-terminated and padded to a multiple of 4.
constexpr size_t kFolderFixed = 4;
constexpr size_t kFileFixed = 20;
constexpr size_t EntrySize(size_t fixed, uint8_t len) {
  return fixed + ((len + 4u) & ~size_t{3});
}

uint32_t Fail(uint32_t code) {
  ArcError = code;
  return 0;
}

void BlockFree(plat::MemId& id) {
  if (id) {
    while (plat::MemUnlock(id) > 0) {
    }
    plat::MemFree(id);
  }
  id = 0;
}

// Walks the chain of bucket `hash` in a table (folder or file): the bucket's entry, then the entries
// after it while their hash byte is `hash`. Calls `visit(pos)` for each whole entry; a visit that answers
// true ends the walk. Answers false when an entry crosses the end of the image.
template <class Visit>
bool ChainWalk(const uint8_t* img, size_t size, size_t bucketBase, uint8_t hash, size_t fixed, Visit visit) {
  size_t pos = plat::LoadU32(img + bucketBase + 4u * hash);
  if (pos == 0) return true;
  if (pos < kArcHeaderSize) return false;
  for (bool first = true;; first = false) {
    if (pos >= size) return first ? false : true;  // the end of the image ends a walk
    if (!first && img[pos] != hash) return true;
    if (size - pos < fixed) return false;
    const size_t esize = EntrySize(fixed, img[pos + 1]);
    if (size - pos < esize) return false;
    if (visit(pos)) return true;
    pos += esize;
  }
}

// Refuses a directory whose buckets point outside it, whose chains hold an entry crossing its end, or
// whose members lie outside the pack file.
bool ImageCheck(const uint8_t* img, size_t size, uint64_t fileSize) {
  for (int h = 0; h < 256; ++h) {
    if (!ChainWalk(img, size, kArcFolderBuckets, static_cast<uint8_t>(h), kFolderFixed,
                   [](size_t) { return false; }))
      return false;
    bool membersOk = true;
    if (!ChainWalk(img, size, kArcFileBuckets, static_cast<uint8_t>(h), kFileFixed, [&](size_t pos) {
          if (!plat::RangeFits(plat::LoadU32(img + pos + 4), plat::LoadU32(img + pos + 8), fileSize)) {
            membersOk = false;
            return true;
          }
          return false;
        }))
      return false;
    if (!membersOk) return false;
  }
  return true;
}

// Locks the directory for one lookup, or uses the pointer of a block locked by its owner.
class DirView {
 public:
  explicit DirView(ArcPack* pack) : pack_(pack) {
    img_ = pack->dirPtr;
    if (!img_) {
      img_ = plat::MemLock(pack->dirBlock);
      locked_ = img_ != nullptr;
    }
  }
  ~DirView() {
    if (locked_) plat::MemUnlock(pack_->dirBlock);
  }
  const uint8_t* Image() const { return img_; }

 private:
  ArcPack* pack_;
  const uint8_t* img_ = nullptr;
  bool locked_ = false;
};

// True when the text's last byte is a backslash that begins a character (not a trail byte).
bool EndsWithSlash(std::string_view text) {
  if (text.empty()) return false;
  size_t i = 0;
  while (i + 1 < text.size()) i += plat::SjisIsLead(text[i]) ? 2 : 1;
  return i == text.size() - 1 && text.back() == '\\';
}

// A 64-bit hash of a name, eight bytes at a time (names are short; the tables only need a good spread).
inline uint64_t Mix64(uint64_t x) {
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  return x;
}
inline uint64_t NameHash64(const char* p, size_t n, uint64_t seed) {
  uint64_t h = seed ^ (n * 0x9E3779B97F4A7C15ull);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = Mix64(h ^ w) * 0x9E3779B97F4A7C15ull;
    p += 8;
    n -= 8;
  }
  uint64_t w = 0;
  std::memcpy(&w, p, n);
  return Mix64(h ^ w ^ (uint64_t{n} << 59));
}

}  // namespace

// Two open-addressing tables (linear probing, at most half full): folder name -> folder id, and
// (folder id, file name) -> the file entry's fields. Each holds, per key, the entry a walk of the
// key's own chain meets first, so that a lookup answers exactly what the chain walk answers.
struct ArcDirIndex {
  // Names of up to kInline bytes are kept in the entry itself, so that a hit reads one cache line.
  static constexpr size_t kInline = 32;
  struct alignas(64) Entry {
    uint64_t hash;
    uint32_t nameOff;  // in `names`, for longer names
    uint16_t id;       // folder entries: the folder's id; file entries: the id of the file's folder
    uint8_t len;
    uint32_t offset, size, timeLow, timeHigh;
    char name[kInline];
  };
  using Folder = Entry;
  using File = Entry;
  std::vector<Entry> folders, files;
  // Slots: the hash's upper half above the entry index + 1; 0 is an empty slot.
  std::vector<uint64_t> folderSlots, fileSlots;
  std::string names;
  uint64_t folderMask = 0, fileMask = 0;

  static uint64_t FileHash(uint16_t folderId, std::string_view name) {
    return NameHash64(name.data(), name.size(), 0xA0761D6478BD642Full + folderId);
  }
  static uint64_t FolderHash(std::string_view name) { return NameHash64(name.data(), name.size(), 0); }

  bool Same(const Entry& e, std::string_view name) const {
    if (e.len != name.size()) return false;
    const char* stored = e.len <= kInline ? e.name : names.data() + e.nameOff;
    return std::memcmp(stored, name.data(), e.len) == 0;
  }
  static const Entry* Find(const std::vector<uint64_t>& slots, uint64_t mask,
                           const std::vector<Entry>& entries, uint64_t h, uint16_t id, bool byId,
                           std::string_view name, const ArcDirIndex& ix) {
    for (uint64_t i = h & mask;; i = (i + 1) & mask) {
      const uint64_t s = slots[i];
      if (s == 0) return nullptr;
      if ((s >> 32) != (h >> 32)) continue;
      const Entry& e = entries[static_cast<uint32_t>(s) - 1];
      if (e.hash == h && (!byId || e.id == id) && ix.Same(e, name)) return &e;
    }
  }
  const Folder* FolderFind(std::string_view name, uint64_t h) const {
    return Find(folderSlots, folderMask, folders, h, 0, false, name, *this);
  }
  const File* FileFind(uint16_t folderId, std::string_view name, uint64_t h) const {
    return Find(fileSlots, fileMask, files, h, folderId, true, name, *this);
  }
  // Adds an entry for a key not yet held.
  void Add(std::vector<uint64_t>& slots, uint64_t mask, std::vector<Entry>& entries, const Entry& e,
           std::string_view name) {
    entries.push_back(e);
    Entry& n = entries.back();
    if (name.size() <= kInline) {
      std::memcpy(n.name, name.data(), name.size());
    } else {
      n.nameOff = static_cast<uint32_t>(names.size());
      names.append(name);
    }
    uint64_t i = e.hash & mask;
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = (e.hash >> 32 << 32) | entries.size();
  }
  static uint64_t TableSize(size_t n) {
    uint64_t size = 16;
    while (size < 2 * n) size *= 2;
    return size;
  }
};

namespace {

// Builds the index of a checked directory image; throws std::bad_alloc.
std::unique_ptr<ArcDirIndex, ArcDirIndexFree> IndexBuild(const uint8_t* img, size_t size) {
  std::unique_ptr<ArcDirIndex, ArcDirIndexFree> ix(new ArcDirIndex);
  auto nameAt = [&](size_t pos, size_t fixed) {
    return std::string_view(reinterpret_cast<const char*>(img + pos + fixed), img[pos + 1]);
  };
  // A chain's entry can only be found by a name whose hash is the chain's; others are never met.
  std::vector<std::pair<size_t, uint8_t>> folderPos, filePos;
  for (int h = 0; h < 256; ++h) {
    const uint8_t hash = static_cast<uint8_t>(h);
    ChainWalk(img, size, kArcFolderBuckets, hash, kFolderFixed, [&](size_t pos) {
      if (ArcNameHash(nameAt(pos, kFolderFixed)) == hash) folderPos.emplace_back(pos, hash);
      return false;
    });
    ChainWalk(img, size, kArcFileBuckets, hash, kFileFixed, [&](size_t pos) {
      if (ArcNameHash(nameAt(pos, kFileFixed)) == hash) filePos.emplace_back(pos, hash);
      return false;
    });
  }
  ix->folderMask = ArcDirIndex::TableSize(folderPos.size()) - 1;
  ix->fileMask = ArcDirIndex::TableSize(filePos.size()) - 1;
  ix->folderSlots.assign(ix->folderMask + 1, 0);
  ix->fileSlots.assign(ix->fileMask + 1, 0);
  ix->folders.reserve(folderPos.size());
  ix->files.reserve(filePos.size());
  // Chains are walked in order, so the first entry of a key is the one kept.
  for (const auto& [pos, hash] : folderPos) {
    const std::string_view name = nameAt(pos, kFolderFixed);
    const uint64_t h = ArcDirIndex::FolderHash(name);
    if (ix->FolderFind(name, h)) continue;
    ArcDirIndex::Entry e{};
    e.hash = h;
    e.id = plat::LoadU16(img + pos + 2);
    e.len = static_cast<uint8_t>(name.size());
    ix->Add(ix->folderSlots, ix->folderMask, ix->folders, e, name);
  }
  for (const auto& [pos, hash] : filePos) {
    const std::string_view name = nameAt(pos, kFileFixed);
    const uint16_t id = plat::LoadU16(img + pos + 2);
    const uint64_t h = ArcDirIndex::FileHash(id, name);
    if (ix->FileFind(id, name, h)) continue;
    ArcDirIndex::Entry e{};
    e.hash = h;
    e.id = id;
    e.len = static_cast<uint8_t>(name.size());
    e.offset = plat::LoadU32(img + pos + 4);
    e.size = plat::LoadU32(img + pos + 8);
    e.timeLow = plat::LoadU32(img + pos + 12);
    e.timeHigh = plat::LoadU32(img + pos + 16);
    ix->Add(ix->fileSlots, ix->fileMask, ix->files, e, name);
  }
  return ix;
}

std::atomic<ArcSet*> g_global{nullptr};
std::unique_ptr<ArcSet> g_globalOwned;

}  // namespace

ArcPack& ArcPack::operator=(ArcPack&& o) noexcept {
  if (this != &o) {
    ArcClose(this);
    path = std::move(o.path);
    keepCount = o.keepCount;
    file = std::move(o.file);
    dirBlock = o.dirBlock;
    dirPtr = o.dirPtr;
    imageSize = o.imageSize;
    fileSize = o.fileSize;
    index = std::move(o.index);
    o.keepCount = 0;
    o.dirBlock = 0;
    o.dirPtr = nullptr;
    o.imageSize = 0;
    o.fileSize = 0;
  }
  return *this;
}

void ArcDirIndexFree::operator()(ArcDirIndex* index) const {
  delete index;
}

ArcPack::~ArcPack() {
  file.Close();
  BlockFree(dirBlock);
}

void ArcNameUpper(char* name, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(name[i]);
    if (plat::SjisIsLead(c)) {
      ++i;  // the trail byte stays as it is
    } else if (c >= 'a' && c <= 'z') {
      name[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
}

uint8_t ArcNameHash(std::string_view name) {
  uint32_t sum = 0;
  for (char c : name) sum += static_cast<uint8_t>(c);
  return static_cast<uint8_t>(sum);
}

size_t ArcPathSplitPoint(std::string_view path) {
  size_t cut = 0;
  for (size_t i = 0; i < path.size();) {
    if (plat::SjisIsLead(path[i]) && i + 1 < path.size()) {
      i += 2;
    } else {
      if (path[i] == '\\') cut = i + 1;
      ++i;
    }
  }
  return cut;
}

std::string& PathTrailSlashSet(std::string& text, int mode) {
  if (text.size() < 2) return text;
  const bool slash = EndsWithSlash(text);
  if (mode == 1) {
    if (!slash) text.push_back('\\');
  } else if (slash) {
    text.pop_back();
  }
  return text;
}

int FileTimeGet(const std::string& path, ArcFileTime* out) {
  std::error_code ec;
  if (!out || !std::filesystem::is_regular_file(path, ec)) return 0;
  plat::File f;
  if (!f.Open(path)) return 0;
  const uint64_t t = plat::FileTimeGet(path);
  if (t == 0) return 0;
  out->low = static_cast<uint32_t>(t);
  out->high = static_cast<uint32_t>(t >> 32);
  return 1;
}

int ArcOpen(std::string_view path, ArcPack* pack) {
  ArcError = kErrNone;
  if (!pack) return Fail(kErrProgram);
  ArcClose(pack);
  ArcError = kErrNone;
  try {
    pack->path.assign(path);
  } catch (const std::bad_alloc&) {
    return Fail(kErrNoMemory);
  }
  std::error_code ec;
  if (!std::filesystem::exists(pack->path, ec)) return Fail(kErrFileNotFound);
  plat::File f;
  if (!f.Open(pack->path)) return Fail(kErrFileOpen);
  uint8_t header[kArcHeaderSize];
  if (!f.ReadExact(header, sizeof header)) return Fail(kErrFileRead);
  if (std::memcmp(header, kArcMagic, 16) != 0) return Fail(kErrFileBad);
  const uint32_t dirOffset = plat::LoadU32(header + 0x14);
  const uint32_t dirSize = plat::LoadU32(header + 0x18);
  const uint64_t fileSize = f.Size();
  // The directory must lie inside the file before any memory is set aside for it.
  if (dirSize == 0 || !plat::RangeFits(dirOffset, dirSize, fileSize)) return Fail(kErrFileRead);
  const size_t imageSize = kArcHeaderSize + size_t{dirSize};
  plat::MemId id = plat::MemAlloc(imageSize);
  if (!id) return Fail(kErrNoMemory);
  uint8_t* img = plat::MemLock(id);
  if (!img) {
    plat::MemFree(id);
    return Fail(kErrMemory);
  }
  std::memcpy(img, header, sizeof header);
  uint32_t code = kErrNone;
  if (!f.Seek(dirOffset)) {
    code = kErrFileOperation;
  } else if (!f.ReadExact(img + kArcHeaderSize, dirSize)) {
    code = kErrFileRead;
  } else if (!ImageCheck(img, imageSize, fileSize)) {
    code = kErrFileBad;
  }
  std::unique_ptr<ArcDirIndex, ArcDirIndexFree> index;
  if (code == kErrNone) {
    try {
      index = IndexBuild(img, imageSize);
    } catch (const std::bad_alloc&) {
      index.reset();  // lookups walk the chains
    }
  }
  if (code != kErrNone) {
    BlockFree(id);
    return Fail(code);
  }
  plat::MemUnlock(id);
  pack->index = std::move(index);
  pack->dirBlock = id;
  pack->dirPtr = nullptr;
  pack->keepCount = 0;
  pack->imageSize = imageSize;
  pack->fileSize = fileSize;
  return 1;
}

int ArcClose(ArcPack* pack) {
  ArcError = kErrNone;
  if (!pack) return Fail(kErrProgram);
  pack->file.Close();
  BlockFree(pack->dirBlock);
  pack->index.reset();
  pack->dirPtr = nullptr;
  pack->keepCount = 0;
  pack->imageSize = 0;
  pack->fileSize = 0;
  return 1;
}

int ArcSetOpen(int n, const std::string* paths, std::unique_ptr<ArcSet>* out) {
  ArcError = kErrNone;
  if (!out || n <= 0) return n;
  if (!paths) {
    Fail(kErrProgram);
    return 0;
  }
  std::unique_ptr<ArcSet> set;
  try {
    set = std::make_unique<ArcSet>(n);
  } catch (const std::bad_alloc&) {
    Fail(kErrNoMemory);
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    if (!ArcOpen(paths[i], &set->packs[static_cast<size_t>(i)])) {
      const uint32_t code = ArcError;
      ArcSetClose(set.get());
      ArcError = code;
      return i;
    }
    set->count = i + 1;
  }
  ArcSetBaseDir(set.get(), "\\");
  *out = std::move(set);
  return -1;
}

void ArcSetClose(ArcSet* set) {
  ArcError = kErrNone;
  if (!set) return;
  for (auto& p : set->packs) ArcClose(&p);
  set->count = 0;
}

int ArcSetBaseDir(ArcSet* set, std::string_view folder) {
  ArcError = kErrNone;
  if (!set) return Fail(kErrProgram);
  if (folder.empty() || folder.size() > 509) return Fail(kErrNameTooLong);
  std::string base;
  if (folder[0] == '\\') {
    base.assign(folder);
  } else {
    if (set->baseDir.size() + folder.size() >= 510) return Fail(kErrNameTooLong);
    base = set->baseDir;
    base.append(folder);
  }
  PathTrailSlashSet(base, 1);
  set->baseDir = std::move(base);
  return 1;
}

void ArcSetGlobal(ArcSet* set) {
  ArcError = kErrNone;
  if (set && set == g_global.load()) return;
  ArcGlobalRelease();
  g_global.store(set);
}

void ArcGlobalRelease() {
  ArcError = kErrNone;
  ArcSet* old = g_global.exchange(nullptr);
  ArcSetClose(old);
  g_globalOwned.reset();
}

int ArcGlobalOpen(int n, const std::string* paths) {
  std::unique_ptr<ArcSet> set;
  const int r = ArcSetOpen(n, paths, &set);
  if (r != -1) return r;
  ArcGlobalRelease();
  g_globalOwned = std::move(set);
  g_global.store(g_globalOwned.get());
  return -1;
}

ArcSet* ArcGlobalGet() {
  return g_global.load();
}

int ArcLookup(uint32_t flags, std::string* outPath, uint8_t folderHash, std::string_view folder,
              uint8_t fileHash, std::string_view file, ArcPack* pack, uint32_t* offset, uint32_t* size,
              uint32_t* timeLow, uint32_t* timeHigh) {
  ArcError = kErrNone;
  if (!pack) return Fail(kErrProgram);
  if (!pack->dirBlock) return Fail(kErrParameter);
  char folderBuf[kArcNameMax], fileBuf[kArcNameMax];
  if (!(flags & kArcFolderUpper)) {
    if (folder.size() >= kArcNameMax) return Fail(kErrNameTooLong);
    std::memcpy(folderBuf, folder.data(), folder.size());
    ArcNameUpper(folderBuf, folder.size());
    folder = std::string_view(folderBuf, folder.size());
  }
  if (!(flags & kArcFileUpper)) {
    if (file.size() >= kArcNameMax) return Fail(kErrNameTooLong);
    std::memcpy(fileBuf, file.data(), file.size());
    ArcNameUpper(fileBuf, file.size());
    file = std::string_view(fileBuf, file.size());
  }
  if (!(flags & kArcFolderHashGiven)) folderHash = ArcNameHash(folder);
  if (!(flags & kArcFileHashGiven)) fileHash = ArcNameHash(file);

  // The index holds what each name's own chain gives; a hash given that is not the name's own sends the
  // walk down another chain, which only the stored directory can answer.
  if (const ArcDirIndex* ix = pack->index.get();
      ix && !(flags & kArcChainWalk) &&
      ((flags & (kArcFolderHashGiven | kArcFileHashGiven)) == 0 ||
       (folderHash == ArcNameHash(folder) && fileHash == ArcNameHash(file)))) {
    const ArcDirIndex::Folder* fo = ix->FolderFind(folder, ArcDirIndex::FolderHash(folder));
    if (!fo) return Fail(kErrFileNeeded);
    const ArcDirIndex::File* fi = ix->FileFind(fo->id, file, ArcDirIndex::FileHash(fo->id, file));
    if (!fi) return Fail(kErrFileNeeded);
    if (offset) *offset = fi->offset;
    if (size) *size = fi->size;
    if (timeLow) *timeLow = fi->timeLow;
    if (timeHigh) *timeHigh = fi->timeHigh;
    if (outPath) outPath->assign(pack->path);
    return 1;
  }

  DirView view(pack);
  const uint8_t* img = view.Image();
  if (!img) return Fail(kErrMemory);
  const size_t imgSize = pack->imageSize;

  // A name matches only with its own length and bytes.
  auto nameIs = [&](size_t pos, size_t fixed, std::string_view name) {
    const uint8_t len = img[pos + 1];
    return len == name.size() && std::memcmp(img + pos + fixed, name.data(), len) == 0;
  };
  bool haveFolder = false;
  uint16_t folderId = 0;
  ChainWalk(img, imgSize, kArcFolderBuckets, folderHash, kFolderFixed, [&](size_t pos) {
    if (!nameIs(pos, kFolderFixed, folder)) return false;
    folderId = plat::LoadU16(img + pos + 2);
    return haveFolder = true;
  });
  if (!haveFolder) return Fail(kErrFileNeeded);
  size_t found = 0;
  ChainWalk(img, imgSize, kArcFileBuckets, fileHash, kFileFixed, [&](size_t pos) {
    if (plat::LoadU16(img + pos + 2) != folderId || !nameIs(pos, kFileFixed, file)) return false;
    found = pos;
    return true;
  });
  if (!found) return Fail(kErrFileNeeded);
  if (offset) *offset = plat::LoadU32(img + found + 4);
  if (size) *size = plat::LoadU32(img + found + 8);
  if (timeLow) *timeLow = plat::LoadU32(img + found + 12);
  if (timeHigh) *timeHigh = plat::LoadU32(img + found + 16);
  if (outPath) outPath->assign(pack->path);
  return 1;
}

int ArcSetLookup(std::string* outPath, std::string_view path, ArcSet* set, uint32_t* offset, uint32_t* size,
                 uint32_t* timeLow, uint32_t* timeHigh) {
  ArcError = kErrNone;
  if (!set || set->count <= 0) return Fail(kErrProgram);
  if (path.size() >= kArcPathMax) return Fail(kErrNameTooLong);
  // One pass copies the path behind the base folder (for a relative path), upper-cases it and finds
  // where its file name starts: as ArcPathSplitPoint and ArcNameUpper on the two parts would.
  char key[2 * kArcPathMax];
  size_t keyLen = 0;
  const bool relative = path.empty() || path[0] != '\\';
  if (relative) {
    std::memcpy(key, set->baseDir.data(), set->baseDir.size());
    keyLen = set->baseDir.size();
  }
  const size_t start = keyLen;
  size_t cut = 0;
  for (size_t i = 0; i < path.size();) {
    const uint8_t c = static_cast<uint8_t>(path[i]);
    if (plat::SjisIsLead(c)) {
      key[keyLen++] = static_cast<char>(c);
      if (i + 1 < path.size()) key[keyLen++] = path[i + 1];
      i += 2;
      continue;
    }
    if (c == '\\') cut = i + 1;
    key[keyLen++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    ++i;
  }
  if (cut == path.size()) return Fail(kErrFileNeeded);
  // Base folder and relative folder together must fit the key.
  if (relative && set->baseDir.size() + cut >= kArcPathMax) return Fail(kErrNameTooLong);
  const std::string_view keyView(key, start + cut), nameView(key + start + cut, path.size() - cut);
  const size_t count = std::min(static_cast<size_t>(set->count), set->packs.size());
  const uint64_t folderKey = ArcDirIndex::FolderHash(keyView);
  for (size_t i = 0; i < count; ++i) {
    ArcPack& pack = set->packs[i];
    if (const ArcDirIndex* ix = pack.index.get(); ix && pack.dirBlock) {
      // The index answers as ArcLookup would, without its copies and second hashing.
      const ArcDirIndex::Folder* fo = ix->FolderFind(keyView, folderKey);
      const ArcDirIndex::File* fi =
          fo ? ix->FileFind(fo->id, nameView, ArcDirIndex::FileHash(fo->id, nameView)) : nullptr;
      if (!fi) continue;
      if (offset) *offset = fi->offset;
      if (size) *size = fi->size;
      if (timeLow) *timeLow = fi->timeLow;
      if (timeHigh) *timeHigh = fi->timeHigh;
      if (outPath) outPath->assign(pack.path);
      ArcError = kErrNone;
      return 1;
    }
    if (ArcLookup(kArcFolderUpper | kArcFileUpper | kArcFolderHashGiven | kArcFileHashGiven, outPath,
                  ArcNameHash(keyView), keyView, ArcNameHash(nameView), nameView, &set->packs[i], offset,
                  size, timeLow, timeHigh))
      return 1;
    if (ArcError != kErrFileNeeded) return 0;
  }
  return Fail(kErrFileNeeded);
}

int ArcFileFind(std::string* outPath, uint32_t* offset, uint32_t* size, uint32_t* timeLow, uint32_t* timeHigh,
                std::string_view name, ArcSet* set, const char* looseFolder) {
  ArcError = kErrNone;
  char keyBuf[kArcPathMax];
  std::string_view key;
  if (!name.empty() && name[0] == '\\') {
    if (name.size() >= kArcPathMax) return Fail(kErrNameTooLong);
    key = name;
  } else {
    const std::string_view base = set ? std::string_view(set->baseDir) : std::string_view("\\");
    if (base.size() + name.size() >= kArcPathMax) return Fail(kErrNameTooLong);
    std::memcpy(keyBuf, base.data(), base.size());
    std::memcpy(keyBuf + base.size(), name.data(), name.size());
    key = std::string_view(keyBuf, base.size() + name.size());
  }

  if (looseFolder && *looseFolder) {
    if (std::strlen(looseFolder) + key.size() >= kArcPathMax) return Fail(kErrNameTooLong);
    // The key is resolved inside the folder; a name that would climb out of it is no loose file.
    if (auto host = plat::PathResolve(looseFolder, key); host && host->exists) {
      std::error_code ec;
      const std::string loosePath = host->path.string();
      const bool isFile = std::filesystem::is_regular_file(host->path, ec);
      const uint64_t bytes = isFile ? std::filesystem::file_size(host->path, ec) : 0;
      ArcFileTime t;
      const bool wantTime = timeLow || timeHigh;
      if (isFile && !ec && bytes <= UINT32_MAX && (!wantTime || FileTimeGet(loosePath, &t))) {
        if (offset) *offset = 0;
        if (size) *size = static_cast<uint32_t>(bytes);
        if (timeLow) *timeLow = t.low;
        if (timeHigh) *timeHigh = t.high;
        if (outPath) *outPath = loosePath;
        ArcError = kErrNone;
        return 2;
      }
    }
  }

  // The global set's failure, whatever its code, never stops the search in the given set.
  if (ArcSet* global = g_global.load()) {
    if (ArcSetLookup(outPath, key, global, offset, size, timeLow, timeHigh)) return 1;
  }
  if (set) return ArcSetLookup(outPath, key, set, offset, size, timeLow, timeHigh);
  return Fail(kErrFileNeeded);
}

int ArcPackFileKeep(ArcPack* pack) {
  ArcError = kErrNone;
  if (!pack) return Fail(kErrProgram);
  if (pack->keepCount < 0) pack->keepCount = 0;
  ++pack->keepCount;
  if (pack->keepCount > 0 && !pack->file.IsOpen() && !pack->file.Open(pack->path)) return Fail(kErrFileOpen);
  return 1;
}

int ArcPackFileRelease(ArcPack* pack) {
  ArcError = kErrNone;
  if (!pack) return Fail(kErrProgram);
  --pack->keepCount;
  if (pack->keepCount <= 0) pack->file.Close();
  return 1;
}

int ArcPackFileIsKept(const ArcPack* pack) {
  return pack && pack->keepCount > 0 ? 1 : 0;
}

int ArcPackMembersList(ArcPack* pack, std::vector<ArcMemberInfo>* out) {
  ArcError = kErrNone;
  if (!pack || !out) return Fail(kErrProgram);
  if (!pack->dirBlock) return Fail(kErrParameter);
  DirView view(pack);
  const uint8_t* img = view.Image();
  if (!img) return Fail(kErrMemory);
  const size_t imgSize = pack->imageSize;
  auto name = [&](size_t pos, size_t fixed) {
    return std::string(reinterpret_cast<const char*>(img + pos + fixed), img[pos + 1]);
  };
  try {
    std::map<uint16_t, std::string> folders;
    for (int h = 0; h < 256; ++h)
      ChainWalk(img, imgSize, kArcFolderBuckets, static_cast<uint8_t>(h), kFolderFixed, [&](size_t pos) {
        folders.emplace(plat::LoadU16(img + pos + 2), name(pos, kFolderFixed));
        return false;
      });
    out->clear();
    for (int h = 0; h < 256; ++h)
      ChainWalk(img, imgSize, kArcFileBuckets, static_cast<uint8_t>(h), kFileFixed, [&](size_t pos) {
        ArcMemberInfo m;
        auto it = folders.find(plat::LoadU16(img + pos + 2));
        if (it != folders.end()) m.folder = it->second;
        m.name = name(pos, kFileFixed);
        m.offset = plat::LoadU32(img + pos + 4);
        m.size = plat::LoadU32(img + pos + 8);
        m.time = {plat::LoadU32(img + pos + 12), plat::LoadU32(img + pos + 16)};
        out->push_back(std::move(m));
        return false;
      });
  } catch (const std::bad_alloc&) {
    return Fail(kErrNoMemory);
  }
  return 1;
}

}  // namespace zek
