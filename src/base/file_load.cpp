// Whole-file loading with retry boxes, and the data-folder and CD search.
#include "base/file_load.h"

#include <system_error>

#include "base/archive.h"
#include "base/engine_state.h"
#include "base/errors.h"
#include "base/extract.h"
#include "base/file_lock.h"
#include "platform/text.h"

namespace zek {

namespace {

// Reporting places carried in the boxes' first number.
constexpr int kPlaceRead = 1031;
constexpr int kPlaceCompressed = 1032;
constexpr int kPlaceMissing = 1033;

// Releases the file-access lock at the end of a scope unless released earlier.
class FileLockHold {
 public:
  FileLockHold() : result_(WaveFileLock()) {}
  ~FileLockHold() { Release(); }
  void Release() {
    if (held_) WaveFileUnlock(result_);
    held_ = false;
  }

 private:
  uint32_t result_;
  bool held_ = true;
};

enum class ReadResult { kDone, kRetry, kGiveUp };

// Reads `size` bytes at `offset` of `realPath` into a new block; on a failure shows the retry box.
ReadResult ReadWhole(plat::Window* window, std::string_view asked, const std::string& realPath, uint32_t offset,
                     uint32_t size, plat::MemId* block) {
  // Every attempt gets a block of its own, and `*block` is written after a complete read only, so
  // the caller's handle stays untouched when the load fails.
  const plat::MemId b = plat::MemAlloc(size);
  if (!b) {
    // Memory failures give up at once with a plain box; only a file error further down can lead to
    // a retry.
    ErrorBox(window, AppTitle(), 3, kPlaceRead, ErrorText(kErrNoMemory));
    return ReadResult::kGiveUp;
  }
  uint8_t* p = plat::MemLock(b);
  if (!p) {
    plat::MemFree(b);
    ErrorBox(window, AppTitle(), 3, kPlaceRead, ErrorText(kErrMemory));
    return ReadResult::kGiveUp;
  }
  // The error is only noted inside the scope and shown after it, so that other readers are not
  // kept waiting for the lock while the box is up.
  uint32_t code = kErrNone;
  {
    FileLockHold lock;
    // Declared after the lock, the file object is destroyed before the lock is released.
    plat::File f;
    if (!f.Open(realPath))
      code = kErrFileOpen;
    else if (!f.Seek(offset))
      code = kErrFileOperation;
    else if (!f.ReadExact(p, size))
      code = kErrFileRead;
  }
  plat::MemUnlock(b);
  if (code == kErrNone) {
    *block = b;
    return ReadResult::kDone;
  }
  plat::MemFree(b);
  return ErrorBoxFile(window, ErrorText(code), asked, realPath, kPlaceRead, static_cast<int>(code), 0)
             ? ReadResult::kRetry
             : ReadResult::kGiveUp;
}

// The shared loop of FileLoad and FileLoadName. `compressed` allows the ".FZI" variant.
int Load(plat::Window* window, uint32_t flags, plat::MemId* block, uint32_t* size, uint32_t* timeLow,
         uint32_t* timeHigh, std::string_view name, std::string_view extension, bool compressed, bool quitBox,
         ArcSet* set, const char* looseFolder, std::string_view description) {
  const bool existence = (flags & kFileLoadExistence) || !block;
  const std::string asked = std::string(name) + std::string(extension);
  // Each retry starts again with the search, so a file put in place while the box was up is found,
  // and a changed position or size is picked up.
  for (;;) {
    std::string real;
    uint32_t offset = 0, bytes = 0, tLow = 0, tHigh = 0;
    if (ArcFileFind(&real, &offset, &bytes, &tLow, &tHigh, asked, set, looseFolder)) {
      // The times are stored before the read, so they can be set even when the load then fails and
      // answers 0.
      if (timeLow) *timeLow = tLow;
      if (timeHigh) *timeHigh = tHigh;
      if (existence) return 1;
      const ReadResult r = ReadWhole(window, asked, real, offset, bytes, block);
      if (r == ReadResult::kRetry) continue;
      if (r == ReadResult::kGiveUp) return 0;
      if (size) *size = bytes;
      return 1;
    }
    // The plain file wins when both exist. ".FZI" replaces the extension instead of following it:
    // name "A" with extension ".BMP" is searched as "A.BMP", then as "A.FZI".
    if (compressed) {
      const std::string packedName = std::string(name) + ".FZI";
      if (ArcFileFind(&real, &offset, &bytes, &tLow, &tHigh, packedName, set, looseFolder)) {
        if (timeLow) *timeLow = tLow;
        if (timeHigh) *timeHigh = tHigh;
        if (existence) return 1;
        plat::MemId b = 0;
        uint32_t unpacked = 0;
        int ok;
        {
          // The scope keeps the lock for the whole extraction and ends it before the error box
          // below.
          FileLockHold lock;
          ok = ExtractDataLoad(&b, &unpacked, real, offset, bytes);
        }
        if (ok) {
          *block = b;
          // The size given back is that of the unpacked data in the block, not the stored `bytes`.
          if (size) *size = unpacked;
          return 1;
        }
        if (ErrorBoxFile(window, plat::Sjis("圧縮ファイルの読み込みでエラーが起こりました。"), packedName, real,
                         kPlaceCompressed, ExtractStage, static_cast<int>(ExtractCode)))
          continue;
        return 0;
      }
    }
    // This tests the flags, not `existence`: a call without a block and without these flags still
    // shows the box for a missing file. Silence covers missing files only, since read and
    // extraction errors have shown their boxes above.
    if (flags & (kFileLoadSilent | kFileLoadExistence)) return 0;
    const int retry = quitBox ? ErrorBoxFile(window, ErrorText(kErrFileNotFound), asked, description, kPlaceMissing,
                                             static_cast<int>(ArcError), 0)
                              : ErrorBoxWarn(window, ErrorText(kErrFileNotFound), asked, description, kPlaceMissing,
                                             static_cast<int>(ArcError), 0);
    if (!retry) return 0;
  }
}

}  // namespace

DataFolders& DataFoldersGet() {
  static DataFolders folders;
  return folders;
}

int FileLoad(plat::Window* window, uint32_t flags, plat::MemId* block, uint32_t* size, uint32_t* timeLow,
             uint32_t* timeHigh, std::string_view name, std::string_view extension, ArcSet* set,
             const char* looseFolder, std::string_view description) {
  return Load(window, flags, block, size, timeLow, timeHigh, name, extension, true, (flags & kFileLoadQuitBox) != 0,
              set, looseFolder, description);
}

int FileLoadName(plat::Window* window, plat::MemId* block, uint32_t* timeLow, uint32_t* timeHigh,
                 std::string_view name, ArcSet* set, const char* looseFolder, std::string_view description) {
  // With flags of 0 a missing file is never silent, and the empty extension makes the searched
  // name exactly `name`.
  return Load(window, 0, block, nullptr, timeLow, timeHigh, name, {}, false, true, set, looseFolder, description);
}

int FileExists(const plat::fs::path& path) {
  std::error_code ec;
  // The error_code form makes a path that cannot be examined count as absent instead of throwing.
  return std::filesystem::is_regular_file(path, ec) ? 1 : 0;
}

namespace {
int FindIn(const plat::fs::path& folder, std::string_view name, plat::fs::path* out) {
  // A folder that was never set is skipped here, so the callers need no test of their own.
  if (folder.empty()) return 0;
  auto p = plat::PathResolve(folder, name);
  // Existence alone is not enough: a directory of that name is refused too.
  if (!p || !p->exists || !FileExists(p->path)) return 0;
  *out = p->path;
  return 1;
}
}  // namespace

int DataFileFind(plat::fs::path* path, std::string_view name) {
  plat::fs::path found;
  const uint32_t flags = Engine().flags.load();
  const DataFolders& d = DataFoldersGet();
  // The first hit ends the search, so the order of the terms is the priority. `found` is written
  // by a hit only, and a folder whose flag is clear is not looked at.
  const bool hit = ((flags & kEngineFolderFromCommandLine) && FindIn(d.commandLine, name, &found)) ||
                   ((flags & kEngineRegistryFolderValid) && FindIn(d.registry, name, &found)) ||
                   FindIn(d.base, name, &found) || CdDataFind(&found, name);
  if (path) *path = hit ? found : plat::fs::path();
  return hit ? 1 : 0;
}

int CdDriveDefault() { return -1; }

int CdDataFind(plat::fs::path* path, std::string_view name) {
  for (const auto& data : plat::CdDataFolders()) {
    plat::fs::path found;
    if (FindIn(data, name, &found)) {
      if (path) *path = found;
      return 1;
    }
  }
  // Clearing the path keeps a caller from going on with one left from an earlier search.
  if (path) path->clear();
  return 0;
}

}  // namespace zek
