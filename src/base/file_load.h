// Whole-file loading of data files (loose or archived, with the compressed ".FZI" variant) into movable
// blocks with retry boxes, and the search of the data folders and CD file systems for files that must lie
// on disk (movies).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/memblock.h"

namespace plat {
class Window;
}

namespace zek {

struct ArcSet;

/// FileLoad flags.
enum FileLoadFlags : uint32_t {
  kFileLoadSilent = 1,     ///< a missing file gives 0 without a box
  kFileLoadQuitBox = 2,    ///< the not-found box is the one whose Cancel quits the program
  kFileLoadExistence = 4,  ///< only tell whether the file exists; no block is made
};

/// The folders the data-file search tries, as host paths (set by start-up): the data folder named on the
/// command line (used with EngineFlags bit 0), the registry data folder (bit 15) and the base data folder
/// (the program folder's "DATA").
struct DataFolders {
  plat::fs::path commandLine;
  plat::fs::path registry;
  plat::fs::path base;
};
DataFolders& DataFoldersGet();

/// Loads `name` + `extension` (Shift-JIS) found by ArcFileFind in `looseFolder` and the pack sets, or
/// else its compressed variant `name` + ".FZI", into a new unlocked block (`block`; without one, or with
/// kFileLoadExistence, only existence is tested). Reads hold the file-access lock, which is released
/// before any box. Missing and unreadable files show retry boxes; Retry tries again. 1, or 0.
int FileLoad(plat::Window* window, uint32_t flags, plat::MemId* block, uint32_t* size, uint32_t* timeLow,
             uint32_t* timeHigh, std::string_view name, std::string_view extension, ArcSet* set,
             const char* looseFolder, std::string_view description);

/// Loads the file of exactly `name` (no compressed variant); a missing file always shows the quitting
/// retry box. 1, or 0.
int FileLoadName(plat::Window* window, plat::MemId* block, uint32_t* timeLow, uint32_t* timeHigh,
                 std::string_view name, ArcSet* set, const char* looseFolder, std::string_view description);

/// Finds a file that must lie on disk: the command-line data folder, the registry data folder, the base
/// data folder, then the CD file systems. 1 with the host path, or 0 with an empty path.
int DataFileFind(plat::fs::path* path, std::string_view name);
/// 1 when `path` names an existing regular file (no box, whatever the medium).
int FileExists(const plat::fs::path& path);
/// The index of the default CD drive, or -1 when there is none to name (no such setting on this system).
int CdDriveDefault();
/// Looks for `name` in the "DATA" folder of each mounted CD file system. 1 with the path, or 0.
int CdDataFind(plat::fs::path* path, std::string_view name);

}  // namespace zek
