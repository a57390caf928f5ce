// The scenario host's life cycle: start-up of the command layer, the machine made ready with its system
// save and registration run, each scenario run between its set-up and its tear-down, and shutdown.
#include "scenario/scenario_host.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "graphics/background.h"
#include "graphics/bitmap_slots.h"
#include "graphics/sprite_slots.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "platform/window.h"
#include "scenario/array_commands.h"
#include "scenario/background_commands.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/message_commands.h"
#include "scenario/read_log.h"
#include "scenario/screen_commands.h"
#include "scenario/system_save.h"
#include "shell/debug_dialog.h"
#include "shell/message_window.h"
#include "shell/startup_config.h"
#include "sound/sound_slots.h"

namespace zek {

namespace {

using plat::Sjis;

constexpr int32_t kDefaultBGAnchor = 33;
constexpr const char* kDefaultBGName = ".rgb0,0,0";
constexpr uint32_t kMenuSkipForbidden = 1301;
constexpr int kExtraChannelCount = 8;

struct HostState {
  ScenarioGameHooks hooks;
  std::atomic<ScenarioRunGateFn> gate{nullptr};
  int32_t bgAnchor = kDefaultBGAnchor;
  std::string bgName = kDefaultBGName;
  uint32_t extraChannels[kExtraChannelCount] = {};
  int32_t runEndFade = 500;
  std::atomic<CommandStateResetFn> stateReset{nullptr};
  ScenarioFileSource* sourceOverride = nullptr;
  std::unique_ptr<DataFileSource> dataSource;
};

HostState& H() {
  static HostState h;
  return h;
}

// A run may start: the gate agrees, and the transcript notes it.
bool RunGateAsk(plat::Window* window, const char* file) {
  if (ScenarioRunGateFn gate = H().gate.load()) {
    if (gate(window, file) == 0) return false;
  }
  plat::TranscriptLineSjis("run ", file ? file : "");
  return true;
}

// Sends an engine command through the whole chain, as a scenario instruction would. A command whose
// handler is not installed is left out: it would only answer with the unknown-command box.
void EngineCommandSend(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands) {
  if (!CommandHandlerGet(code)) return;
  int32_t result = 0;
  ScnHostCall(window, code, count, operands, &result);
}

}  // namespace

void ScenarioGameHooksSet(const ScenarioGameHooks& hooks) {
  H().hooks = hooks;
}
void ScenarioRunGateSet(ScenarioRunGateFn fn) {
  H().gate = fn;
}
void ScenarioDefaultBGSet(int32_t anchor, const char* name) {
  H().bgAnchor = anchor;
  H().bgName = name ? name : "";
}
int32_t ScenarioDefaultBGAnchorGet() {
  return H().bgAnchor;
}
const char* ScenarioDefaultBGNameGet() {
  return H().bgName.c_str();
}
uint32_t* ScenarioExtraChannels() {
  return H().extraChannels;
}
void ScenarioRunEndFadeSet(int32_t ms) {
  H().runEndFade = ms;
}
void CommandStateResetHookSet(CommandStateResetFn fn) {
  H().stateReset = fn;
}
void ScenarioHostFileSourceSet(ScenarioFileSource* source) {
  H().sourceOverride = source;
}

void CommandStateReset() {
  if (CommandStateResetFn fn = H().stateReset.load()) fn();
}

int ScenarioHostInit() {
  HostState& h = H();
  h.bgAnchor = kDefaultBGAnchor;
  h.bgName = kDefaultBGName;
  BGNameRegistryClear();
  CommandStateReset();
  ArrayCommandsReset();
  // Read-log state cleared; its header text and folder stay as the game configured them.
  ReadLogClose(0);
  SkipModeSet(nullptr, 0);
  SkipStopAtUnreadSet(nullptr, 0);
  SkipReadAdvanceSet(nullptr, 0);
  SkipNoticeSet(0);

  // The read-log and the system save live in the settings folder.
  const plat::fs::path& settings = StartupConfigGet().settingsFolder;
  if (!settings.empty()) {
    ReadLogFolderSet(settings);
    SystemSaveFolderSet(settings);
  }
  if (ReadLogOpen() != 1) return 0;

  std::memset(h.extraChannels, 0, sizeof h.extraChannels);
  // The debug dialog reads and edits the machine's live values under its lock.
  DebugDialogSource debug;
  debug.lock = ScnLock;
  debug.unlock = ScnUnlock;
  debug.data = ScnDataBlock;
  debug.size = ScnDataSize;
  debug.fileName = ScnFileName;
  debug.sourceName = ScnSourceName;
  debug.sourceLine = ScnSourceLine;
  DebugDialogSourceSet(debug);
  return h.hooks.init ? h.hooks.init() : 1;
}

int ScenarioDecoderInit(plat::Window* window, int32_t instructionSet, int32_t commonSize, int32_t depth,
                        ScnHostCallback gameDispatcher, int32_t flagBits, int32_t integerCount,
                        int32_t seenBits, int32_t byteAreaSize, int32_t slotCount, int32_t slotDataSize) {
  HostState& h = H();
  ScenarioGameDispatcherSet(gameDispatcher);

  const int32_t required =
      instructionSet == -1
          ? 0x30000
          : static_cast<int32_t>(0x30000u | (static_cast<uint32_t>(instructionSet) & 0xFFFFu));
  if (commonSize < 0 ||
      ScnInit(required, static_cast<uint32_t>(commonSize), depth, ScenarioCommandCallback) != 1) {
    InternalErrorBox(window, __LINE__, kCommandLayerPath, ScnErrorText(ScnErrorGet()));
    return 0;
  }

  SystemSaveCounts counts;
  counts.flagBits = flagBits;
  counts.intCount = integerCount;
  counts.seenBits = seenBits;
  counts.byteSize = byteAreaSize;
  counts.slotCount = slotCount;
  counts.slotDataSize = slotDataSize;
  if (SystemSaveSetup(window, counts) != 1) return 0;

  // The archives are open by now: scenario files come from the scenario packs and the loose folder.
  if (h.sourceOverride) {
    ScenarioFileSourceSet(h.sourceOverride);
  } else {
    h.dataSource = std::make_unique<DataFileSource>(ArcSetGet(kArcSetScenario),
                                                    StartupConfigGet().looseFolders[kArcSetScenario]);
    ScenarioFileSourceSet(h.dataSource.get());
    // Colour tables and warp maps come from the graphics packs, like pictures.
    ScreenCommandStage screen;
    screen.set = ArcSetGet(kArcSetGraphic);
    screen.looseFolder = StartupConfigGet().looseFolders[kArcSetGraphic];
    ScreenCommandStageSet(screen);
  }

  const char* regist = "\\ZD\\REGIST";
  if (!RunGateAsk(window, regist)) return 0;
  return ScnRun(window, regist, nullptr, nullptr);
}

int ScenarioRunPrepare(plat::Window* window) {
  HostState& h = H();
  // The current message window, or the run's own one made now.
  if (MessageRunWindowMake(window) == 0) {
    InternalErrorBox(window, __LINE__, kCommandLayerPath, ErrorText(0x1012));
    return 0;
  }
  SkipModeSet(window, 0);
  SkipNoticeSet(0);
  if (window && !Engine().quit.load()) window->Send(plat::Msg::Command, kMenuSkipForbidden, 0);
  SkipEnableSet(1);
  BGNameRegistryGet().flag = 0;
  return h.hooks.runStart ? h.hooks.runStart(window) : 1;
}

void ScenarioRunEnd(plat::Window* window) {
  HostState& h = H();
  EngineCommandSend(window, 0x400, 0, nullptr);
  if (h.hooks.runEnd) h.hooks.runEnd(window);
  EngineCommandSend(window, 0x102, 0, nullptr);
  BGNameSet(window, h.bgAnchor, h.bgName.c_str(), 1);
  EngineCommandSend(window, 0x402, 0, nullptr);
  EngineCommandSend(window, 0x409, 0, nullptr);
  EngineCommandSend(window, 0x40D, 0, nullptr);
  // The body count belongs to the body state, which CommandStateReset puts back below.
  SprtSlotReleaseGroup(window, 4, 0, 0);
  BitmapSlotCollect(window, 4);
  for (uint32_t& channel : h.extraChannels) {
    if (channel) SoundSlotFree(channel);
    channel = 0;
  }
  SoundKindStop(0);
  CommandStateReset();
  ScnOperand fade[2];
  fade[0].code = 0x00;  // the number 0
  fade[0].value = 0;
  fade[1].code = 0x07;  // a number in a whole word
  fade[1].value = h.runEndFade;
  EngineCommandSend(window, 0x401, 2, fade);
}

int ScenarioRun(plat::Window* window, const char* file, const char* label, int32_t* exitValue) {
  HostState& h = H();
  if (exitValue) *exitValue = -1;
  if (ScenarioRunGateFn gate = h.gate.load()) {
    if (gate(window, file) == 0) return 0;
  }
  int result = 0;
  if (ScenarioRunPrepare(window) == 1) {
    plat::TranscriptLineSjis("run ", file ? file : "");
    result = ScnRun(window, file, label, exitValue);
  } else {
    InternalErrorBox(window, __LINE__, kCommandLayerPath,
                     Sjis("シナリオデコーダの初期化ができませんでした。"));
  }
  Engine().runAbort = false;
  ScenarioRunEnd(window);
  MessageRunWindowFree(window);
  return result;
}

void ScenarioHostExit(plat::Window* window) {
  HostState& h = H();
  ReadLogClose(1);
  if (h.hooks.exit) h.hooks.exit(window);
}

void ScenarioHostReset() {
  HostState& h = H();
  h.hooks = ScenarioGameHooks{};
  h.gate = nullptr;
  h.bgAnchor = kDefaultBGAnchor;
  h.bgName = kDefaultBGName;
  std::memset(h.extraChannels, 0, sizeof h.extraChannels);
  h.runEndFade = 500;
  h.stateReset = nullptr;
  h.sourceOverride = nullptr;
  h.dataSource.reset();
}

}  // namespace zek
