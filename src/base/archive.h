// The pack file reader: "ARCFORM4 FZEK" archives that hold data files whole under a folder tree, found
// through hashed folder and file directories; pack sets, the global (update) set and the data-file lookup.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/memblock.h"

namespace zek {

/// Sizes of the stored format.
inline constexpr size_t kArcHeaderSize = 2084;     ///< magic, directory place, 2 × 256 buckets
inline constexpr size_t kArcFolderBuckets = 0x24;  ///< offset of the folder buckets
inline constexpr size_t kArcFileBuckets = 0x424;   ///< offset of the file buckets
inline constexpr size_t kArcPathMax = 512;         ///< paths and keys are shorter than this
inline constexpr size_t kArcNameMax = 256;         ///< folder and file names are shorter than this
/// The 16 bytes every pack file starts with.
inline constexpr char kArcMagic[16] = "ARCFORM4 FZEK \x1A";  // the 16th byte is the terminator 0x00

/// The module's last error: 0x1000 after a success, else an engine error code. Each thread has its own,
/// read right after the call that set it.
extern thread_local uint32_t ArcError;

/// The in-memory index of a pack's directory, built at open (see archive.cpp).
struct ArcDirIndex;
struct ArcDirIndexFree {
  void operator()(ArcDirIndex* index) const;
};

/// One open pack: its path, the directory image (header and directory in one movable block), the index
/// of its directory and, while kept open, the file itself.
struct ArcPack {
  std::string path;                 ///< the host path ArcOpen received
  int32_t keepCount = 0;            ///< ArcPackFileKeep count; the file is open while positive
  plat::File file;                  ///< open only while kept
  plat::MemId dirBlock = 0;         ///< header + directory; 0 when closed
  const uint8_t* dirPtr = nullptr;  ///< the block's address while locked; null between lookups
  size_t imageSize = 0;             ///< kArcHeaderSize + directory size
  uint64_t fileSize = 0;            ///< the pack file's size when opened
  /// Hash tables over the directory's folder and file entries, answering what a walk of the stored
  /// chains answers; null when it could not be built (lookups then walk the chains).
  std::unique_ptr<ArcDirIndex, ArcDirIndexFree> index;

  ArcPack() = default;
  ArcPack(ArcPack&& o) noexcept { *this = std::move(o); }
  ArcPack& operator=(ArcPack&& o) noexcept;
  ~ArcPack();
};

/// A pack set: the packs of one kind of data, tried in order, and the base folder for relative names.
struct ArcSet {
  int32_t count = 0;           ///< packs opened
  std::string baseDir = "\\";  ///< Shift-JIS, begins and ends with a backslash
  std::vector<ArcPack> packs;  ///< room for the packs asked for; the first `count` are open

  explicit ArcSet(int n = 0) : packs(n > 0 ? static_cast<size_t>(n) : 0) {}
};

/// A FILETIME: 100 ns intervals since 1601-01-01, split in halves.
struct ArcFileTime {
  uint32_t low = 0;
  uint32_t high = 0;
};

/// Opens the pack file at host path `path` into `pack`: reads and checks the header and the whole
/// directory (buckets, entries, member ranges), then closes the file. 1, or 0 with ArcError and the
/// record left empty.
int ArcOpen(std::string_view path, ArcPack* pack);
/// Closes the file, frees the directory block and clears the record. 1 (0 with 0x1009 for null).
int ArcClose(ArcPack* pack);

/// Opens `n` packs in order into a new set with base folder "\". -1 with the set in `out`; otherwise the
/// index of the pack that failed (nothing is left open); `n` itself when `out` is null or n <= 0.
int ArcSetOpen(int n, const std::string* paths, std::unique_ptr<ArcSet>* out);
/// Closes every pack of a set (null allowed); the set itself stays with its owner.
void ArcSetClose(ArcSet* set);
/// Sets the base folder: a folder of 1-509 bytes beginning with a backslash replaces it, another is
/// appended (the two under 510 bytes); a final backslash is added. 1, or 0 (base unchanged).
int ArcSetBaseDir(ArcSet* set, std::string_view folder);

/// Installs `set` (owned by the caller) as the global set that every ArcFileFind tries first; the
/// previous global set is released (its packs closed). The global set is installed and released on the
/// main thread while no lookups run (start-up and shutdown).
void ArcSetGlobal(ArcSet* set);
/// Closes the global set's packs and removes it.
void ArcGlobalRelease();
/// Opens a set as ArcSetOpen does and installs it as the global set, owned by this module.
int ArcGlobalOpen(int n, const std::string* paths);
/// The installed global set, or null.
ArcSet* ArcGlobalGet();

/// ArcLookup flags: the names are already upper case, or their hashes are given.
inline constexpr uint32_t kArcFolderUpper = 0x10;
inline constexpr uint32_t kArcFileUpper = 0x04;
inline constexpr uint32_t kArcFolderHashGiven = 0x20;
inline constexpr uint32_t kArcFileHashGiven = 0x08;
/// Walks the stored hash chains instead of the in-memory index: the reference the index is tested
/// against.
inline constexpr uint32_t kArcChainWalk = 0x40;

/// Looks `folder` (a full folder name such as "\ZD\") and `file` up in one pack. Outputs (each may be
/// null) are written only on a match. No allocation beyond `outPath`, no file access. 1, or 0 with
/// ArcError (0x1008 not found, 0x100A a name of 256 bytes or more, 0x1009, 0x100D, 0x1003).
int ArcLookup(uint32_t flags, std::string* outPath, uint8_t folderHash, std::string_view folder,
              uint8_t fileHash, std::string_view file, ArcPack* pack, uint32_t* offset, uint32_t* size,
              uint32_t* timeLow, uint32_t* timeHigh);

/// Looks a path inside the pack (such as "\ZD\REGIST.EX2", or relative to the base folder) up in each
/// pack of the set in turn. 1, or 0 with ArcError.
int ArcSetLookup(std::string* outPath, std::string_view path, ArcSet* set, uint32_t* offset, uint32_t* size,
                 uint32_t* timeLow, uint32_t* timeHigh);

/// Finds a data file: a loose file under `looseFolder` (a host folder; null or empty for none), then the
/// global set, then `set` (may be null: names are then relative to "\"). 2 with the loose file's host
/// path, offset 0 and its size; 1 with the pack's path and the member's place; 0 with ArcError.
int ArcFileFind(std::string* outPath, uint32_t* offset, uint32_t* size, uint32_t* timeLow, uint32_t* timeHigh,
                std::string_view name, ArcSet* set, const char* looseFolder);

/// Keeps the pack's file open (counted). 1; 0 with 0x1004 when it can't be opened, 0x1009 for null.
int ArcPackFileKeep(ArcPack* pack);
/// Counts a keep down and closes the file at 0. 1 (0 with 0x1009 for null).
int ArcPackFileRelease(ArcPack* pack);
/// 1 while the keep count is positive.
int ArcPackFileIsKept(const ArcPack* pack);

/// Mode 1: adds a final backslash unless the text ends in one; mode 0 (and any other): removes a
/// final backslash. A 0x5C that is the trail byte of a Shift-JIS character is not a backslash. Texts
/// shorter than 2 bytes stay unchanged. Gives the text.
std::string& PathTrailSlashSet(std::string& text, int mode);

/// The last-write time of an existing, readable file. 1, or 0.
int FileTimeGet(const std::string& path, ArcFileTime* out);

/// Upper-cases a name in place as the packs store names: a-z become A-Z, Shift-JIS characters stay.
void ArcNameUpper(char* name, size_t length);
inline void ArcNameUpper(std::string& name) {
  ArcNameUpper(name.data(), name.size());
}
/// The 8-bit hash of a name: the sum of its bytes.
uint8_t ArcNameHash(std::string_view name);
/// Where a Shift-JIS path's file name starts: the index just past its last backslash (0 when it has
/// none). The scan runs from the start, so a trail byte 0x5C is never taken for a backslash.
size_t ArcPathSplitPoint(std::string_view path);

/// One member as the directory holds it, for tools that list a pack.
struct ArcMemberInfo {
  std::string folder;  ///< the folder's full name, or empty when no folder entry has the file's id
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
  ArcFileTime time;
};
/// Every member reachable through the file buckets of an open pack, in bucket order. 1, or 0 with
/// ArcError.
int ArcPackMembersList(ArcPack* pack, std::vector<ArcMemberInfo>* out);

}  // namespace zek
