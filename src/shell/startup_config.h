// Start-up configuration: the program folder, the command line, the system information, the registry
// install folder, the data, settings, temporary and loose folders, and the discovery of the six pack
// sets with the owner test that passes over packs of another title.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace plat {
class Window;
}

namespace zek {

struct ArcSet;
struct ArcPack;

/// The pack sets, in the order start-up opens them.
enum ArcSetKind : int {
  kArcSetScenario = 0,
  kArcSetGraphic = 1,
  kArcSetBgm = 2,
  kArcSetVoice = 3,
  kArcSetSe = 4,
  kArcSetUpdate = 5,
  kArcSetKinds = 6,
};

/// The names start-up uses, which the game may change through its configuration (Shift-JIS). An empty
/// name skips the step that uses it. The defaults are this title's own.
struct StartupNames {
  StartupNames();
  std::string registryProduct;   ///< "KEST_TRY": the folder under the install folder
  std::string dataFolder;        ///< "DATA"
  std::string registryKey;       ///< "Software\KESTRAVANE\KEST_TRY"
  std::string registryValue;     ///< "InstallDir"
  std::string settingsFile;      ///< "KSXASAV.ENV"
  std::string settingsHeader;    ///< "KESTRAVANE Try Setting."
  int32_t settingsVersion = 2;   ///< the settings file's version word
  std::string ownerMember;       ///< "OWNER.ID"
  std::string appTitle;          ///< the application title that "OWNER.ID" must begin with
  std::string developerLibrary;  ///< "SESAMEKS.KEY"
  /// The pack names of each set (ArcSetKind order); one each: "KSXA00.FZP" ... "KSXA04.FZP", "KSXAUP.FZP".
  std::array<std::vector<std::string>, kArcSetKinds> archives;
  /// The default volumes: master, BGM, voice, SE, movie.
  std::array<int32_t, 5> defaultVolumes{15, 15, 15, 15, 15};
};
/// The one set of names (main thread).
StartupNames& StartupNamesGet();

/// The system information SystemInfoRead gathers.
struct SystemInfo {
  bool isNt = false;  ///< an NT system
  int version = 0;    ///< major x 100 + minor
  int build = 0;
  bool multiMonitor = false;  ///< the functions for several monitors exist
  bool wheelMessage = false;  ///< an old system whose registered wheel message counts as wheel input
};

/// What start-up finds. Folders are host paths (empty when there is none).
struct StartupConfig {
  plat::fs::path programFolder;          ///< the folder of the program file
  plat::fs::path baseDataFolder;         ///< program folder + "DATA"
  plat::fs::path registryDataFolder;     ///< install folder + "KEST_TRY" + "DATA" (EngineFlags bit 15)
  plat::fs::path commandLineDataFolder;  ///< command-line folder + "DATA" (EngineFlags bit 0)
  plat::fs::path settingsFolder;         ///< where the settings, system save, read-log and saves live
  plat::fs::path tempFolder;             ///< the temporary folder
  /// Debug mode only: base data folder + "SCENARIO", "GRAPHIC", "BGM", "VOICE", "SE", indexed by
  /// ArcSetKind (kArcSetUpdate has none); empty outside debug mode.
  std::array<std::string, kArcSetSe + 1> looseFolders;
  std::string commandLineFolder;  ///< the folder word of the command line, Shift-JIS, as given
  std::string installFolder;      ///< the registry's install folder, Shift-JIS, as read
  uint32_t waitHandle = 0;        ///< the /H number (EngineFlags bit 1)
  SystemInfo system;
};
/// The one record (main thread writes it at start-up; read anywhere afterwards).
StartupConfig& StartupConfigGet();
/// Clears the record, the data folders of the file search and closes the pack sets (tests, WinMain).
void StartupConfigReset();

/// Stores the program folder in the record. 1, or 0 when it cannot be found.
int ModuleFolderGet(plat::fs::path* folder);

/// Reads the command line (Shift-JIS; blanks between words): a word in double quotes or a bare word is
/// the data folder (bit 0, a later one replaces an earlier one); "/H" with a decimal number sets bit 1
/// and the handle to wait for; "/T" sets bit 30; a slash with another letter is skipped and the rest of
/// the word read as a bare word. Then the developer library step and, in debug mode (bit 31), the
/// trace ring with its first line.
void CommandLineRead(std::string_view commandLine);
/// Joins program arguments (UTF-8) into a command line for CommandLineRead (Shift-JIS): "/" with a
/// letter and no further '/' stays an option; anything else is put in double quotes.
std::string CommandLineFromArgs(int argc, const char* const* argv);
/// The data block start-up hands to the developer library (its content is ours: the block's size, a
/// version and the application title).
struct DeveloperBlock {
  uint32_t size = sizeof(DeveloperBlock);
  uint32_t version = 1;
  const char* appTitle = nullptr;  ///< Shift-JIS, NUL-terminated
};
/// The developer library's entry point: may set bits 20 (trace lines) and 31 (debug mode) of the flags.
using OpenTheSesameFn = void (*)(uint32_t* engineFlags, const DeveloperBlock* block);
/// The developer library step: the file of the developer library's name in the program folder is loaded
/// by its full path when it is a shared library exporting `OpenTheSesame`, which is called once with the
/// flags word and the data block; the library is released at once. 1 when it was called, else 0 (no
/// file, not a library, no entry point: silently).
int DeveloperLibraryRun();

/// Lists the monitors (installed by the screen-mode code; none until then).
using MonitorsListFn = void (*)();
void MonitorsListHookSet(MonitorsListFn fn);

/// Reads the system information into the record and lists the monitors. 1 (0 only when the system's
/// version cannot be read).
int SystemInfoRead();
/// Reads the registry's install folder (at most 512 bytes with its terminator); one longer than one
/// byte gives the registry data folder and EngineFlags bit 15.
void RegistryFolderRead();
/// Builds the base data, settings, temporary, command-line and loose folders, and fills the data-file
/// search's folders (DataFoldersGet). A registry data folder equal to the base data folder (ignoring
/// case) clears bit 15; a command-line folder of at most one byte clears bit 0.
void DataFoldersMake();

/// Adds a backslash to Shift-JIS `path` unless it is empty, ends in a backslash (not a trail byte) or
/// a colon, or a buffer of `size` bytes has no room for it and the terminator. 1 when one was added.
int PathSlashAdd(std::string& path, size_t size);

/// Opens the six pack sets in order; the first five search the CD file systems too and prompt when a
/// pack is missing; the update set, when found, becomes the global set. 0 when the player gave up on
/// one of the first five (the sets opened so far are closed again), else 1.
int ArcSetsOpen(plat::Window* window);
/// Opens the `count` packs `names` into a new set: each is tried in the command-line data folder
/// (bit 0), the registry data folder (bit 15), the base data folder and, with `discSearch`, on the CD
/// file systems. When one is missing: without `prompt` 0; else the prompt (with "FILE : name") is
/// shown: Retry tries again, Cancel and Abort give 0, Ignore (with `ignorable`) gives 1 with no set.
/// Found: the set with base folder "\" in `out`, 1.
int ArcSetFind(plat::Window* window, int ignorable, int count, const std::string* names,
               std::unique_ptr<ArcSet>* out, int discSearch, const std::string* prompt);
/// Opens the pack at host `path` into `pack` when it exists and its owner member begins with the
/// application title; packs of another title are closed again. 1, or 0.
int ArcOpenOwned(plat::Window* window, const std::string& path, ArcPack* pack);
/// Tries `name` in the "DATA" folder of every mounted CD file system. 1, or 0.
int ArcCdFind(plat::Window* window, std::string_view name, ArcPack* pack);
/// Closes the six sets (and removes the update set as the global set).
void ArcSetsClose();
/// The open set of a kind, or null (not found, ignored, or not opened yet).
ArcSet* ArcSetGet(ArcSetKind kind);

}  // namespace zek
