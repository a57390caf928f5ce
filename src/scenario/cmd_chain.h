// The command chain of the scenario host: the host callback that the machine calls for every
// instruction (read-log lookup, skip state, quit handling, marking read), the game dispatcher's turn,
// the engine's dispatcher with its click and cancel jumps and the host notifications, and the source
// of scenario files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scenario/scn_machine.h"

namespace zek {
struct ArcSet;
}

namespace plat {
class Window;
}

namespace zek {

/// The host callback given to ScnInit: runs one instruction or notification through the whole chain.
int ScenarioCommandCallback(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands,
                            int32_t* result);
/// The engine's dispatcher: click and cancel jumps, the engine's command codes and the notifications;
/// every other code goes to ScnCoreExec.
int ScenarioCommandExec(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands,
                        int32_t* result);

/// The game's dispatcher, which takes every code first and passes what it does not know to
/// ScenarioCommandExec (nullptr: none).
void ScenarioGameDispatcherSet(ScnHostCallback dispatcher);

// ---- The engine's command table ----

/// True when `code` is one of the engine's command codes (whether or not its family is built yet).
bool ScenarioCommandIsEngineCode(int32_t code);
/// Installs the handler of an engine command code (the families call it at start-up). False for a code
/// outside the table. A code without a handler behaves as an unknown code.
bool CommandHandlerSet(int32_t code, ScnHostCallback handler);
/// The handler of a code, or nullptr.
ScnHostCallback CommandHandlerGet(int32_t code);
/// The handler that takes 0x100 while a message sound is pending.
void MessageOutSoundHandlerSet(ScnHostCallback handler);

/// Clears the choice registrations when a file becomes current (installed by the choice commands).
using ChoiceClearFn = void (*)();
void ChoiceClearHookSet(ChoiceClearFn fn);

// ---- Command-layer state ----

/// Click-jump and cancel-jump positions and the saved return position (instruction indexes, -1 none).
struct CommandJumps {
  int32_t clickJump = -1;
  int32_t cancelJump = -1;
  int32_t savedReturn = -1;
};
CommandJumps& CommandJumpsGet();
/// The pending-message-sound flag (set by the sound commands, read for 0x100).
void MessageSoundPendingSet(int on);
int MessageSoundPendingGet();
/// Puts the positions, flags, dispatcher and file source back as start-up leaves them (tests).
void CommandChainReset();

// ---- Scenario files ----

/// Where the file-open request finds scenario files until the data-file search serves it: the name
/// asked for plus ".EX2".
class ScenarioFileSource {
 public:
  virtual ~ScenarioFileSource() = default;
  /// Loads the whole file into a new movable block; gives its last-write time. 1 or 0 (not found).
  virtual int Load(plat::Window* window, const char* name, plat::MemId* block, uint32_t* timeLow,
                   uint32_t* timeHigh) = 0;
};
/// Installs the source (not owned; nullptr: every request fails).
void ScenarioFileSourceSet(ScenarioFileSource* source);
/// Serves the open-file request in debug mode instead of the plain lookup (the chosen-file names and the
/// file dialog); it gets the source for that lookup (may be null). Installed by the data commands.
using FileOpenDebugFn = int (*)(plat::Window* window, ScenarioFileSource* source, ScnFileRequest* request);
void FileOpenDebugHookSet(FileOpenDebugFn fn);

/// Scenario files through the data-file search: the name with ".EX2" from the loose scenario folder and
/// the scenario pack set, with the loader's retry boxes (description "SCENARIO").
class DataFileSource : public ScenarioFileSource {
 public:
  /// `set` (not owned) may be null; an empty `looseFolder` means packs only.
  DataFileSource(ArcSet* set, std::string looseFolder) : set_(set), loose_(std::move(looseFolder)) {}
  int Load(plat::Window* window, const char* name, plat::MemId* block, uint32_t* timeLow,
           uint32_t* timeHigh) override;

 private:
  ArcSet* set_;
  std::string loose_;
};

/// Scenario files in a host folder (names resolved case-insensitively, never outside the folder).
class FolderFileSource : public ScenarioFileSource {
 public:
  explicit FolderFileSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
  int Load(plat::Window* window, const char* name, plat::MemId* block, uint32_t* timeLow,
           uint32_t* timeHigh) override;

 private:
  std::filesystem::path folder_;
};

/// Scenario files held in memory by name (matched without regard to ASCII case).
class MemoryFileSource : public ScenarioFileSource {
 public:
  /// Adds or replaces a file; `name` without the ".EX2" that requests add.
  void Add(const std::string& name, std::vector<uint8_t> bytes, uint64_t fileTime);
  int Load(plat::Window* window, const char* name, plat::MemId* block, uint32_t* timeLow,
           uint32_t* timeHigh) override;

 private:
  struct Entry {
    std::vector<uint8_t> bytes;
    uint64_t time = 0;
  };
  std::map<std::string, Entry> files_;
};

}  // namespace zek
