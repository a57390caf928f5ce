// The host callback, the engine's dispatcher with its flat table of command codes, the host
// notifications and the scenario file sources.
#include "scenario/cmd_chain.h"

#include <array>
#include <atomic>
#include <cstring>

#include "base/engine_state.h"
#include "base/file_load.h"
#include "base/input.h"
#include "base/sjis_text.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/memblock_copy.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "scenario/array_commands.h"
#include "scenario/cmd_handler.h"
#include "scenario/read_log.h"

namespace zek {

namespace {

using plat::Sjis;

// The engine's command codes, as inclusive ranges.
struct CodeRange {
  int32_t first, last;
};
// Both ends count, and gaps are deliberate to the lookup: 0x109 and 0x309 lie in no range, so Slot
// answers nullptr for them and CommandHandlerSet refuses a handler.
constexpr CodeRange kEngineCodes[] = {
    {0x100, 0x108},   {0x10A, 0x110}, {0x200, 0x20F}, {0x220, 0x223}, {0x230, 0x231}, {0x300, 0x308},
    {0x30A, 0x30A},   {0x30E, 0x314}, {0x320, 0x32D}, {0x340, 0x343}, {0x350, 0x352}, {0x400, 0x40D},
    {0x410, 0x414},   {0x418, 0x419}, {0x500, 0x506}, {0x510, 0x515}, {0x600, 0x60A}, {0x700, 0x703},
    {0x710, 0x713},   {0x720, 0x725}, {0x730, 0x730}, {0x740, 0x742}, {0x750, 0x754}, {0x760, 0x762},
    {0x7F0, 0x7F0},   {0x800, 0x809}, {0x900, 0x915}, {0x924, 0x929}, {0x930, 0x933}, {0xA00, 0xA02},
    {0xFFFA, 0xFFFF},
};

// Flat handler tables: codes 0x100-0xA02 by index, and 0xFFFA-0xFFFF.
constexpr int32_t kLowFirst = 0x100, kLowLast = 0xA02;
constexpr int32_t kHighFirst = 0xFFFA, kHighLast = 0xFFFF;

struct Table {
  std::array<bool, kLowLast - kLowFirst + 1> lowKnown{};
  std::array<ScnHostCallback, kLowLast - kLowFirst + 1> low{};
  std::array<ScnHostCallback, kHighLast - kHighFirst + 1> high{};
  Table() {
    // The kLowLast test keeps the 0xFFFA range out of lowKnown: its first code is already above
    // 0xA02, so the inner loop never runs and nothing is written past the array.
    for (const CodeRange& r : kEngineCodes)
      for (int32_t c = r.first; c <= r.last && c <= kLowLast; ++c) lowKnown[c - kLowFirst] = true;
  }
};

// Built on first use, so handlers can be installed during start-up whatever order the files'
// static objects are initialised in.
Table& T() {
  static Table t;
  return t;
}

// Three outcomes: nullptr for a code outside the ranges, a pointer to an empty slot for an engine
// code without a handler, or a pointer to a filled slot. Callers must therefore test both the
// pointer and what it points to. Example: 0x10A is known and gives low[10]; 0x109 gives nullptr.
ScnHostCallback* Slot(int32_t code) {
  Table& t = T();
  if (code >= kLowFirst && code <= kLowLast)
    return t.lowKnown[code - kLowFirst] ? &t.low[code - kLowFirst] : nullptr;
  if (code >= kHighFirst && code <= kHighLast) return &t.high[code - kHighFirst];
  return nullptr;
}

std::atomic<ScnHostCallback> g_game{nullptr};
std::atomic<ScnHostCallback> g_soundMessageOut{nullptr};
std::atomic<ChoiceClearFn> g_choiceClear{nullptr};
std::atomic<ScenarioFileSource*> g_source{nullptr};
std::atomic<FileOpenDebugFn> g_fileOpenDebug{nullptr};
CommandJumps g_jumps;
std::atomic<int> g_soundPending{0};
// Jumps that replaced an instruction: counted, and the depth of the jump's own host call, so that
// neither the replaced instruction nor the jump is marked read.
uint32_t g_jumpSerial = 0;
int g_jumpDepth = 0;
bool g_builtinsInstalled = false;

bool QuitOrAbort() {
  return Engine().quit.load() || Engine().runAbort.load();
}

// Goes straight to the core, past the game's dispatcher and the jump test, so a pending click
// cannot replace the END.
int AnswerEnd(plat::Window* window, int32_t* result) {
  return ScnCoreExec(window, kScnEnd, 0, nullptr, result);
}

void InstallBuiltins() {
  if (g_builtinsInstalled) return;
  // Set before the install runs, so a CommandHandlerGet reached from inside the install does not
  // start it again.
  g_builtinsInstalled = true;
  ArrayCommandsInstall();
}

// Runs a jump in place of the current instruction. The position is saved first because the jump
// moves it; a savedReturn other than -1 also closes the jump test in ScenarioCommandExec, so the
// nested jump instruction is not itself replaced by another jump.
int JumpTo(plat::Window* window, int32_t target, int32_t* result) {
  g_jumps.savedReturn = ScnPcGet();
  ScnOperand op;
  op.code = 0x17;
  op.value = target;
  ++g_jumpSerial;
  ++g_jumpDepth;
  const int r = ScnHostCall(window, kScnJmp, 1, &op, result);
  --g_jumpDepth;
  return r;
}

// Request 0x1000003: a scenario file.
int FileOpen(plat::Window* window, int32_t count, ScnOperand* operands) {
  ScnFileRequest* req = ScnFileRequestOf(count, operands);
  if (!req) return 0;
  char name[256];
  // The requester's buffer may be full with no terminator; the bounded copy below needs one.
  req->name[sizeof req->name - 1] = '\0';
  StrCopyBounded(name, req->name, sizeof name);
  ScenarioFileSource* source = g_source.load();
  if (Engine().flags.load() & kEngineDebugMode)
    if (FileOpenDebugFn fn = g_fileOpenDebug.load()) return fn(window, source, req);
  if (!source) return 0;
  plat::MemId block = 0;
  uint32_t low = 0, high = 0;
  // Both an answer of 1 and a nonzero block are required. On failure the request's block and times
  // are left as they were.
  if (source->Load(window, name, &block, &low, &high) != 1 || block == 0) return 0;
  req->block = block;
  req->timeLow = low;
  req->timeHigh = high;
  StrCopyBounded(req->name, name, sizeof req->name);
  return 1;
}

int Notification(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  switch (code) {
    case kScnNoteError:
      ScenarioErrorReport(window, count);
      return 1;
    case kScnNoteEndOfCode: {
      const std::string& text = Sjis("HLT が呼ばれました。");
      // Without an operand there is no value to show, so the plain box is used; with one, its
      // value is shown, and a value that cannot be read turns the notification into a failure (0).
      if (count <= 0 || !operands) {
        ScenarioInfoBox(window, text);
        return 1;
      }
      int32_t v = 0;
      if (ScnValueGet(&v, operands[0]) != 1) {
        ScenarioErrorBox(window);
        return 0;
      }
      ScenarioValueInfoBox(window, v, text);
      return 1;
    }
    case kScnRequestFile:
      return FileOpen(window, count, operands);
    case kScnNoteFileEnter: {
      const ScnFileInfo* info = ScnFileInfoOf(count, operands);
      if (info) {
        char name[256];
        std::memcpy(name, info->name, sizeof name);
        name[255] = '\0';
        ReadLogFileEnter(name, info->timeLow, info->timeHigh, info->count);
      } else {
        ReadLogFileEnter(nullptr, 0, 0, 0);
      }
      // The registered choices, the pending sound and the jump positions belong to the previous
      // file. Jump positions are instruction indexes, so keeping them would send a click to an
      // unrelated instruction of the new file.
      if (ChoiceClearFn fn = g_choiceClear.load()) fn();
      g_soundPending = 0;
      g_jumps = CommandJumps{};
      return 1;
    }
    case kScnNoteUnknown:
      CommandWarningBox(window, count, Sjis("未定義の命令が呼ばれました。\nコードはコマンドコードです。"));
      return 1;
    default:
      // Codes of the notification range that have no case above are left to the core.
      return ScnCoreExec(window, code, count, operands, result);
  }
}

}  // namespace

int ScenarioCommandCallback(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands,
                            int32_t* result) {
  // Only instructions are answered with END while quitting: a request or notification (the loader's
  // file request, an error report) is served, or the file load of a run started then would break.
  const bool instruction = code < kScnNoteError;
  if (instruction && QuitOrAbort() && !ScnEndGet()) return AnswerEnd(window, result);

  // The row and index of this call are its own: nested notifications cannot change them.
  int row = -1, index = -1;
  uint32_t notice = 0;
  const uint32_t wait = ReadLogLock();
  if (instruction) {
    row = ReadLogRowGet();
    index = ScnPcGet();
    // The read bit is fetched before the instruction runs and set only after it, so the skip
    // decision sees whether an earlier pass read it, not this one.
    ReadLogCurrentSet(ReadLogBitGet(row, index), 0);
    if (wait == plat::kWaitDone) notice = SkipStateDecide();
  } else {
    ReadLogCurrentSet(0, 1);
  }
  ReadLogUnlock(wait);
  // The skip notice goes to the window thread, which takes the read-log mutex too: sent after release.
  if (instruction) {
    // A notice exists only if the mutex was obtained and SkipStateDecide ran; otherwise
    // SkipStateUpdate is called in its place.
    if (wait == plat::kWaitDone)
      SkipNoticeSend(window, notice);
    else
      SkipStateUpdate(window);
  }

  // Taken before the dispatch to detect a jump at any depth below. Example: the serial is 5, a
  // click jump makes it 6, so this call does not mark its instruction; the jump's own nested call
  // sees a depth of 1 and does not mark either.
  const uint32_t jumpsBefore = g_jumpSerial;
  const bool insideJump = g_jumpDepth > 0;
  // Loaded once, so the null test and the call use the same pointer even if the dispatcher is
  // changed meanwhile.
  ScnHostCallback game = g_game.load();
  const int r = game ? game(window, code, count, operands, result)
                     : ScenarioCommandExec(window, code, count, operands, result);

  // Tested again because quitting may begin while the instruction runs. Its result is then
  // replaced by END, and it is not marked read.
  if (instruction && QuitOrAbort() && !ScnEndGet()) return AnswerEnd(window, result);

  // Only an instruction that really ran is marked read: not one replaced by a click or cancel jump.
  if (r == 1 && !ScnEndGet() && row != -1 && index != -1 && !insideJump && g_jumpSerial == jumpsBefore) {
    // The mutex is not held during the dispatch, so it is taken afresh for the mark.
    const uint32_t wait = ReadLogLock();
    ReadLogMark(row, index);
    ReadLogUnlock(wait);
  }
  return r;
}

// The order matters: jumps first, then notifications, the pending-sound case of 0x100, the handler
// table, and the core for whatever remains.
int ScenarioCommandExec(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands,
                        int32_t* result) {
  InstallBuiltins();
  // Jumps replace instructions only: a notification (a file becoming current, an error) is never
  // swallowed by a click.
  if (code < kScnNoteError && g_jumps.savedReturn == -1) {
    ButtonFlags& left = Button(kButtonLeft);
    ButtonFlags& right = Button(kButtonRight);
    // Skipping counts as a click here. The flag is cleared so that one click gives one jump. Click
    // is tested before cancel: if both are pending and both positions are set, the click jump runs
    // and the right button's flag stays set.
    if (g_jumps.clickJump != -1 && (left.jump.load() || SkipCheck() == 1)) {
      left.jump = false;
      return JumpTo(window, g_jumps.clickJump, result);
    }
    if (g_jumps.cancelJump != -1 && right.jump.load()) {
      right.jump = false;
      return JumpTo(window, g_jumps.cancelJump, result);
    }
  }

  if (code >= kScnNoteError && code <= kScnNoteUnknown)
    return Notification(window, code, count, operands, result);

  // The flag is only read here, not cleared. With no sound handler installed, 0x100 falls through
  // to its table entry.
  if (code == 0x100 && g_soundPending.load()) {
    if (ScnHostCallback h = g_soundMessageOut.load()) return h(window, code, count, operands, result);
  }
  if (ScnHostCallback* slot = Slot(code); slot && *slot)
    return (*slot)(window, code, count, operands, result);
  return ScnCoreExec(window, code, count, operands, result);
}

void ScenarioGameDispatcherSet(ScnHostCallback dispatcher) {
  g_game = dispatcher;
}

bool ScenarioCommandIsEngineCode(int32_t code) {
  if (code >= kScnNoteError && code <= kScnNoteUnknown)
    return code != kScnNoteHostCall && code != kScnNoteWrite;
  return Slot(code) != nullptr;
}

// Replaces an earlier handler; nullptr empties the slot, after which the code goes to the core.
bool CommandHandlerSet(int32_t code, ScnHostCallback handler) {
  ScnHostCallback* slot = Slot(code);
  if (!slot) return false;
  *slot = handler;
  return true;
}

ScnHostCallback CommandHandlerGet(int32_t code) {
  // Makes the built-in handlers visible even when a caller asks before the first instruction has
  // run.
  InstallBuiltins();
  ScnHostCallback* slot = Slot(code);
  return slot ? *slot : nullptr;
}

void MessageOutSoundHandlerSet(ScnHostCallback handler) {
  g_soundMessageOut = handler;
}
void ChoiceClearHookSet(ChoiceClearFn fn) {
  g_choiceClear = fn;
}

CommandJumps& CommandJumpsGet() {
  return g_jumps;
}
void MessageSoundPendingSet(int on) {
  g_soundPending = on ? 1 : 0;
}
int MessageSoundPendingGet() {
  return g_soundPending.load();
}

// The handler table, the hooks and the built-ins flag survive. g_jumpSerial is also kept, which
// does no harm because it is only compared with an earlier reading of itself.
void CommandChainReset() {
  g_jumps = CommandJumps{};
  g_soundPending = 0;
  g_game = nullptr;
  g_source = nullptr;
  g_jumpDepth = 0;
}

void ScenarioFileSourceSet(ScenarioFileSource* source) {
  g_source = source;
}
void FileOpenDebugHookSet(FileOpenDebugFn fn) {
  g_fileOpenDebug = fn;
}

// ---- File sources ----

namespace {
std::string UpperKey(const std::string& name) {
  std::string k = name;
  for (size_t i = 0; i < k.size(); ++i) {
    // The second byte of a two-byte Shift-JIS character can have the value of an ASCII letter, so
    // it is skipped; changing it would make a different character. Example: "dir/a1" becomes
    // "DIR\A1".
    if (plat::SjisIsLead(k[i]) && i + 1 < k.size()) {
      ++i;
      continue;
    }
    if (k[i] >= 'a' && k[i] <= 'z') k[i] = static_cast<char>(k[i] - 32);
    if (k[i] == '/') k[i] = '\\';
  }
  return k;
}

// On success the caller receives the new block's id; on failure *block is not touched.
int BlockFrom(const std::vector<uint8_t>& bytes, plat::MemId* block) {
  const plat::MemId id = plat::MemAllocCopy(bytes.data(), bytes.size());
  if (id == 0) return 0;
  *block = id;
  return 1;
}
}  // namespace

int DataFileSource::Load(plat::Window* window, const char* name, plat::MemId* block, uint32_t* timeLow,
                         uint32_t* timeHigh) {
  // FileLoad reports the size through this, but the source interface has no place for it.
  uint32_t size = 0;
  return FileLoad(window, 0, block, &size, timeLow, timeHigh, name, ".EX2", set_,
                  loose_.empty() ? nullptr : loose_.c_str(), "SCENARIO");
}

int FolderFileSource::Load(plat::Window*, const char* name, plat::MemId* block, uint32_t* timeLow,
                           uint32_t* timeHigh) {
  const auto path = plat::PathResolve(folder_, std::string(name) + ".EX2");
  if (!path || !path->exists) return 0;
  std::vector<uint8_t> bytes;
  if (!plat::FileReadAll(path->path, bytes)) return 0;
  const uint64_t t = plat::FileTimeGet(path->path);
  // The times are written only once the block exists, low half first: 0x0000000500000007 gives low
  // 7 and high 5.
  if (BlockFrom(bytes, block) != 1) return 0;
  *timeLow = static_cast<uint32_t>(t);
  *timeHigh = static_cast<uint32_t>(t >> 32);
  return 1;
}

void MemoryFileSource::Add(const std::string& name, std::vector<uint8_t> bytes, uint64_t fileTime) {
  // Names differing only in ASCII case or in the slash used share a key, so the later one replaces
  // the earlier.
  files_[UpperKey(name)] = Entry{std::move(bytes), fileTime};
}

int MemoryFileSource::Load(plat::Window*, const char* name, plat::MemId* block, uint32_t* timeLow,
                           uint32_t* timeHigh) {
  auto it = files_.find(UpperKey(name));
  if (it == files_.end()) return 0;
  // The entry stays in the map, so the same name can be loaded again.
  if (BlockFrom(it->second.bytes, block) != 1) return 0;
  *timeLow = static_cast<uint32_t>(it->second.time);
  *timeHigh = static_cast<uint32_t>(it->second.time >> 32);
  return 1;
}

}  // namespace zek
