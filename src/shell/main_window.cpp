// The main window procedure: painting in the lock order, input recorded for the scene thread, the
// engine's menu commands and custom messages, scene starts and the orderly close.
#include "shell/main_window.h"

#include <atomic>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "graphics/surface.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/cursor.h"
#include "platform/instance.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "shell/config_dialogs.h"
#include "shell/debug_dialog.h"
#include "shell/display_menu.h"
#include "shell/movie.h"
#include "shell/scene_thread.h"
#include "shell/screen_modes.h"
#include "shell/screen_setup.h"
#include "shell/settings_file.h"
#include "shell/startup_config.h"
#include "shell/text_choice.h"
#include "sound/sound_slots.h"
#include "sound/wave_file.h"
#include "sound/wave_mix.h"

namespace zek {

namespace {

// Creates the main window, answers its messages and takes the shell down when it closes.
// MainWindowCreate picks the place and the procedure; the create message then builds the sync
// objects, the screen and the sound, in that order. MainWndProc first handles the window system's
// messages, recording input for the scene and passing menu ids to MenuCommand, and then the
// engine's own messages. Closing raises the quit flag, waits for the scene thread, runs
// ShellTeardown and only then destroys the window. The title, the closing flag and the replaceable
// dialog hooks are kept in one ShellState.
constexpr uint8_t kTitleKey = 0x5A;
constexpr uint32_t kPaintSurfaceWaitMs = 8000;
constexpr uint32_t kCloseWaitMs = 5000;

// The engine's own configuration dialogs (the game may replace them).
ConfigDialogHooks EngineConfigDialogs() {
  ConfigDialogHooks h;
  h.volume = [](plat::Window* w) { VolumeDlgRun(w); };
  h.autoMode = [](plat::Window* w) { AutoTimeDlgRun(w); };
  h.version = [](plat::Window* w) { VersionDlgRun(w); };
  return h;
}

struct ShellState {
  std::string storedTitle;  // TitleKeyEncode of the title
  bool closing = false;     // inside WM_CLOSE (messages are served while it waits)
  DialogRunnerFn dialogRunner = plat::DialogRun;
  ConfigDialogHooks configDialogs = EngineConfigDialogs();
};
// Made on first use and never deleted, so it can still be used while static objects are being
// destroyed at exit.
ShellState& Sh() {
  static auto* s = new ShellState;
  return *s;
}

// Exchanges the two halves of a byte (0x5A gives 0xA5). Doing it twice gives the byte back, so
// encoding and decoding share it.
uint8_t Swap(uint8_t b) {
  return static_cast<uint8_t>((b << 4) | (b >> 4));
}

// The mixer's notices go to the main window's queue: its channel record stays inside the process.
void MixerNotice(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The pointer is loaded once, so the value tested is the value used. Notices that come after the
  // destroy message has cleared it are dropped.
  if (plat::Window* w = Engine().mainWindow.load()) w->Post(plat::EngineMsg(msg), wParam, lParam);
}

std::string DeviceText(int code) {
  return WaveMixErrorText(kWaveMixDevice, static_cast<uint32_t>(code));
}

void SkipStop() {
  Input().skipRunning = false;
}

// Under the screen mutex, the transition surface when it is shown, else the screen surface (its lock
// tried every 1 ms for up to 8 s; not waited for at all while a report box is open).
void Paint() {
  ScreenStage& st = ScreenStageGet();
  if (!st.made) return;
  plat::Mutex* screen = ScreenMutex();
  // A time-out does not stop the painting. The result is kept so that the mutex is released below
  // only if this call got it.
  const uint32_t held = screen ? screen->Wait(2000) : plat::kWaitTimeout;
  if (!WipeSurfacePaint(nullptr, &st.wipe)) {
    const uint32_t start = plat::Clock::Tick();
    for (;;) {
      if (SurfaceLockWait(&st.surface, 1) == plat::kWaitDone) {
        SurfacePaint(nullptr, &st.surface);
        SurfaceUnlock(&st.surface);
        break;
      }
      // Tested after a failed try, so the surface is tried at least once even with a report box
      // open or the quit flag set.
      if (BoxOpenFlag() || Engine().quit.load() || plat::Clock::Tick() - start >= kPaintSurfaceWaitMs) break;
      plat::Clock::Sleep(1);
    }
  }
  if (screen && held == plat::kWaitDone) screen->Release();
}

intptr_t Create(plat::Window& window) {
  // Published before the mixer starts below, since MixerNotice drops its messages while this is
  // null.
  Engine().mainWindow = &window;
  plat::MenuBarSet(&window, MainMenuGet());
  TitleKeyText text{Sh().storedTitle.data(), Sh().storedTitle.size()};
  // Sent, not posted: text is a local that points into storedTitle, so the handler must be done
  // with it before this function goes on.
  window.Send(plat::EngineMsg(kMsgTitleKeySet), kTitleKey, reinterpret_cast<intptr_t>(&text));
  if (!SyncObjectsCreate()) {
    ErrorBox(&window, AppTitle(), 3, 0, plat::Sjis("同期オブジェクトが作成できませんでした。\n"));
    return -1;
  }
  if (!ScreenInit(&window)) {
    // Only the sync objects exist at this point, so they are all there is to undo. The -1 makes
    // the window's creation fail.
    SyncObjectsClose();
    return -1;
  }
  // The sound settings the settings file gave.
  const EngineSettings& set = SettingsGet();
  {
    // Held for this block only: the six fields change under one hold, and the lock is free again
    // before the mixer is started. volumes[0] and volumes[4] are not copied here but reach the
    // sound code through VolumeAllSet below.
    SoundLockHold lock;
    SoundSettings& snd = SoundSettingsGet();
    snd.bgmMode = set.bgmMode;
    snd.voiceOff = set.voiceOff;
    snd.seOff = set.seOff;
    snd.bgmVolume = set.volumes[1];
    snd.voiceVolume = set.volumes[2];
    snd.seVolume = set.volumes[3];
  }
  Input().ctrlSkip = set.ctrlSkip != 0;
  Input().cursorControl = set.cursorControl != 0;
  WheelModeSet(set.wheelMode);
  // The mixer: 44100 Hz, 16 bits, stereo; without it the program runs silent.
  DeviceErrorTextHookSet(DeviceText);
  WaveMixNoticeHookSet(MixerNotice);
  uint8_t format[kWaveFormatExSize];
  WaveFormatPcm(format, 44100, 16, 1);
  if (!WaveMixInit(nullptr, plat::kAudioDefaultDevice, format, sizeof format)) {
    const uint32_t code = WaveMixError();
    // A machine without a sound device gets no warning box; other failures do. In both cases the
    // three sound switches are set below and creation goes on.
    if (code != kWaveMixNoDevice) {
      plat::BoxSpec spec;
      spec.owner = &window;
      spec.titleSjis = AppTitle();
      spec.textSjis = WaveMixErrorText(code, WaveMixDeviceResult());
      spec.icon = plat::BoxIcon::Warning;
      ReportBoxShow(spec);
    }
    BGMModeSet(&window, 2);
    VoiceOffSet(&window, 1);
    SEOffSet(&window, 1);
  }
  SoundAvailabilitySet(&window, WaveMixInitialised());
  // The master is our mixer's own level from the settings file; the system's volume is left alone.
  VolumeAllSet(set.volumes[0], set.volumes[1], set.volumes[2], set.volumes[3], set.volumes[4]);
  MonitorsList(&window);
  ScreenSaverModeSet(&window, set.screenSaverMode, true);
  MenuChecksUpdate(&window);
  InputTickNow();
  return 0;
}

void Close(plat::Window& window) {
  ShellState& sh = Sh();
  // A second close message can arrive while the first is still waiting for the scene thread; it
  // must not start another teardown.
  if (sh.closing) return;
  // An exit code of -1 means that none was set. The user is asked only when the program has
  // neither raised quit nor set a code, and a refusal leaves before any state has changed.
  if (!Engine().quit.load() && Engine().exitCode.load() == -1 && !ExitConfirm(&window)) return;
  sh.closing = true;
  Engine().quit = true;
  WindowPositionRemember(&window);
  window.Send(plat::EngineMsg(kMsgClosing));
  // The quit flag ends every wait and the scenario: the thread is waited for, never killed, and sent
  // messages are served meanwhile.
  if (!SceneThreadWait(kCloseWaitMs))
    plat::LogLine("kest: the scene thread did not end at close; left running");
  // Runs after the wait, because it asks whether the scene thread still runs to decide what may be
  // freed.
  ShellTeardown();
  sh.closing = false;
  window.Destroy();
}

int ButtonOf(plat::Msg m) {
  switch (m) {
    case plat::Msg::LButtonDown:
    case plat::Msg::LButtonDblClk:
    case plat::Msg::LButtonUp:
      return kButtonLeft;
    case plat::Msg::RButtonDown:
    case plat::Msg::RButtonDblClk:
    case plat::Msg::RButtonUp:
      return kButtonRight;
    default:
      // The callers pass button messages only, so what is left here are the middle button's three.
      return kButtonMiddle;
  }
}

template <typename T>
void SettingStore(T& field, T value) {
  // The fields are plain integers, so other threads must also go through atomic_ref while such a
  // store may happen. T is deduced from both arguments, which is why callers cast their values to
  // the field's exact type.
  std::atomic_ref<T>(field).store(value);
}

// Most commands give 0. Ids 1300 to 1303 give the flag's earlier state, so a sender can put it
// back later.
intptr_t MenuCommand(plat::Window& window, uint32_t id) {
  EngineSettings& set = SettingsGet();
  InputFlags& in = Input();
  const bool quitting = Engine().quit.load();
  switch (id) {
    case 1280:
      window.Post(plat::Msg::Close);
      return 0;
    case 1281:
      Engine().runAbort = true;
      return 0;
    case 1296:
    case 1297:
    case 1298:
      // Ids 1296, 1297 and 1298 store 0, 1 and 2.
      SettingStore(set.textSpeed, static_cast<int32_t>(id - 1296));
      return 0;
    case 1299:
      in.ctrlSkip = !in.ctrlSkip.load();
      SettingStore(set.ctrlSkip, in.ctrlSkip.load() ? 1 : 0);
      return 0;
    case 1300: {
      if (!quitting) SkipStop();
      const bool old = in.skipAllowed.exchange(true);
      SkipMenuEnable(&window, true);
      return old ? 1 : 0;
    }
    case 1301: {
      SkipMenuEnable(&window, false);
      if (!quitting) SkipStop();
      return in.skipAllowed.exchange(false) ? 1 : 0;
    }
    case 1302:
      // Copies skipAllowed instead of storing true: while skipping is not allowed, this command
      // leaves it off.
      return in.skipRunning.exchange(in.skipAllowed.load()) ? 1 : 0;
    case 1303:
      return in.skipRunning.exchange(false) ? 1 : 0;
    case 1304:
      in.cursorControl = !in.cursorControl.load();
      SettingStore(set.cursorControl, in.cursorControl.load() ? 1 : 0);
      return 0;
    case 1306:
    case 1307:
    case 1308:
      WheelModeSet(static_cast<int>(id - 1306));
      SettingStore(set.wheelMode, static_cast<int32_t>(id - 1306));
      return 0;
    case 1309:
    case 1310:
    case 1311:
      // The base is 1308, one below the first id, so the modes run from 1 to 3, unlike the wheel
      // modes above, which start at 0.
      ScreenSaverModeSet(&window, static_cast<int>(id - 1308), true);
      return 0;
    case 1312:
    case 1313:
    case 1314:
      BGMModeSet(&window, static_cast<int32_t>(id - 1312));
      SettingStore(set.bgmMode, static_cast<int32_t>(id - 1312));
      return 0;
    case 1328:
    case 1329:
      VoiceOffSet(&window, id == 1329 ? 1 : 0);
      SettingStore(set.voiceOff, id == 1329 ? 1 : 0);
      return 0;
    case 1346:
    case 1347:
      SEOffSet(&window, id == 1347 ? 1 : 0);
      SettingStore(set.seOff, id == 1347 ? 1 : 0);
      return 0;
    case 1360:
      // An empty hook makes the menu item do nothing; the engine's own dialog is not used in its
      // place.
      if (Sh().configDialogs.volume) Sh().configDialogs.volume(&window);
      return 0;
    case 1361:
      if (Sh().configDialogs.autoMode) Sh().configDialogs.autoMode(&window);
      return 0;
    case 1376:
      if (Sh().configDialogs.version) Sh().configDialogs.version(&window);
      return 0;
    default:
      ScreenModeCommand(&window, id);  // 1392-1401 and 1406
      return 0;
  }
}

}  // namespace

// Passes over the first NUL-terminated string and decodes what follows, up to the end byte or the
// end of the data. With key 0x5A, the byte 0xB1 swaps to 0x1B and gives 0x41, 'A'. Null bytes give
// an empty title.
std::string TitleKeyDecode(uint8_t key, const TitleKeyText& text) {
  std::string out;
  if (!text.bytes) return out;
  size_t i = 0;
  while (i < text.size && text.bytes[i] != '\0') ++i;  // the first string
  const uint8_t end = Swap(key);
  // The first ++i steps over the NUL. When there was none, i is already past the size and the
  // result is empty.
  for (++i; i < text.size; ++i) {
    const auto b = static_cast<uint8_t>(text.bytes[i]);
    if (b == end) break;
    out += static_cast<char>(Swap(b) ^ key);
  }
  return out;
}

std::string TitleKeyEncode(uint8_t key, std::string_view title) {
  std::string out = "kest";
  // Appended as a single char, because a NUL inside the literal would end the string there.
  out += '\0';
  for (char c : title) out += static_cast<char>(Swap(static_cast<uint8_t>(static_cast<uint8_t>(c) ^ key)));
  // The end mark equals an encoded NUL, so no other title character can encode to it; a NUL within
  // the title would cut it short when decoded.
  out += static_cast<char>(Swap(key));
  return out;
}

void DialogRunnerSet(DialogRunnerFn fn) {
  Sh().dialogRunner = fn;
}

// Raises dialogOpen for as long as the runner is at work. With no runner set it gives -1, and the
// flags are still reset.
intptr_t DialogRun(int32_t resourceId, plat::Window* parent, int32_t flag, DialogProc proc) {
  Input().dialogOpen = true;
  const intptr_t result = Sh().dialogRunner ? Sh().dialogRunner(resourceId, parent, flag, proc) : -1;
  Input().dialogOpen = false;
  // Button state left from the time of the dialog is dropped, so the scene does not take it for
  // input of its own.
  ButtonFlagsClear();
  return result;
}

int ExitConfirm(plat::Window* window) {
  plat::BoxSpec spec;
  spec.owner = window;
  spec.textSjis = plat::Sjis("終了しますか？");
  spec.titleSjis = plat::Sjis("終了の確認");
  spec.buttons = plat::BoxButtons::YesNo;
  spec.icon = plat::BoxIcon::Question;
  spec.defaultButton = 1;
  const plat::BoxAnswer answer = plat::BoxShow(spec);
  // The click flags of all three buttons are cleared, so a click around the question does not also
  // count in the scene.
  for (int b = 0; b < 3; ++b) Button(b).click = false;
  return answer == plat::BoxAnswer::Yes ? 1 : 0;
}

void ConfigDialogHooksSet(const ConfigDialogHooks& hooks) {
  Sh().configDialogs = hooks;
}

int InstanceActivate(std::string_view instanceName) {
  return !instanceName.empty() && plat::InstanceActivateOther(instanceName) ? 1 : 0;
}

// Messages the first switch does not know break out of it into the second, which handles the
// engine's numbers. What neither knows is offered to the movie code and then to the default
// procedure.
intptr_t MainWndProc(plat::Window& window, plat::Msg msg, uintptr_t wParam, intptr_t lParam) {
  using plat::Msg;
  InputFlags& in = Input();
  switch (msg) {
    case Msg::Create:
      return Create(window);
    case Msg::Destroy:
      Engine().mainWindow = nullptr;
      // An exit code the program never set is a plain close.
      plat::QuitPost(Engine().exitCode.load() < 0 ? 0 : Engine().exitCode.load());
      return 0;
    case Msg::Size:
      in.windowMinimised = wParam == static_cast<uintptr_t>(plat::SizeKind::Minimised);
      StageFit(&window);
      return 0;
    case Msg::Activate:
      if (wParam && !(lParam & 1)) SoundActivate(&window);
      return 0;
    case Msg::ActivateApp:
      if (wParam) {
        SoundActivate(&window);
      } else {
        SoundDeactivate(&window);
        // A mode of 0 or more is full screen on the monitor with that index; losing the focus
        // there goes back to window mode.
        if (DisplayModeGet() >= 0) MenuCommand(window, kMenuWindowMode);
      }
      return 0;
    case Msg::DisplayChange: {
      const int mode = DisplayModeGet();
      // The name is copied before MonitorsList runs, as the list is read anew there. The old index
      // is then compared with the one found for that name: a monitor that moved from 1 to 0 counts
      // as changed.
      std::string name;
      if (mode >= 0 && mode < static_cast<int>(MonitorListGet().devices.size()))
        name = MonitorListGet().devices[static_cast<size_t>(mode)].name;
      MonitorsList(&window);
      // Full screen on a monitor that went away, or whose place changed, goes back to window mode.
      if (mode >= 0 && MultiMonitorSupportGet() && MonitorRectGet(name, nullptr) != mode)
        MenuCommand(window, kMenuWindowMode);
      return 0;
    }
    case Msg::Paint:
      Paint();
      MovieRepaint(window);
      return 0;
    case Msg::Close:
      Close(window);
      return 0;
    case Msg::EraseBackground:
      // Reports the background as erased, so it is not cleared before each paint, which would
      // flicker.
      return 1;
    case Msg::KeyDown:
      InputTickNow();
      // Key presses are ignored once quitting has begun, but releases are still recorded below, so
      // a key held at that moment does not stay down.
      if (!Engine().quit.load()) {
        SkipStop();
        // As in Win32, the low word of lParam is the repeat count and bit 30 is set when the key
        // was already down.
        KeyDownRecord(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam & 0xFFFF),
                      (lParam & (1 << 30)) != 0, KeyIsDown(0x10));
        // F9 in debug mode: the debug dialog, with the scenario machine held while it is open.
        if (wParam == 0x78 && (Engine().flags.load() & kEngineDebugMode)) DebugDialogRun(&window);
      }
      return 0;
    case Msg::KeyUp:
      KeyUpRecord(static_cast<uint32_t>(wParam));
      return 0;
    case Msg::SysKeyDown:
    case Msg::NonClientMouse:
      InputTickNow();
      return 0;
    case Msg::MouseMove:
      InputTickNow();
      // The casts to int16_t keep the sign: 0xFFFF becomes -1, a position left of or above the
      // client area.
      PointerPosRecord(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
      FullScreenMouseMove(&window, static_cast<int16_t>(lParam & 0xFFFF),
                          static_cast<int16_t>((lParam >> 16) & 0xFFFF));
      return 0;
    case Msg::LButtonDown:
    case Msg::LButtonDblClk:
    case Msg::RButtonDown:
    case Msg::RButtonDblClk:
    case Msg::MButtonDown:
    case Msg::MButtonDblClk:
      InputTickNow();
      // The position goes in before the press, so that whoever sees the press finds the place it
      // belongs to.
      PointerPosRecord(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
      ButtonDownRecord(ButtonOf(msg));
      SkipStop();
      return 0;
    case Msg::LButtonUp:
    case Msg::RButtonUp:
    case Msg::MButtonUp:
      ButtonUpRecord(ButtonOf(msg));
      return 0;
    case Msg::MouseWheel:
      InputTickNow();
      // The wheel's movement is the signed high word of wParam: 0xFF88 is -120.
      WheelPush(plat::Clock::Tick(), static_cast<int16_t>((wParam >> 16) & 0xFFFF));
      return 1;
    case Msg::EnterMenuLoop:
      in.menuOpen = true;
      in.dialogOpen = true;
      return 0;
    case Msg::ExitMenuLoop:
      in.menuOpen = false;
      in.dialogOpen = false;
      InputTickNow();
      return 0;
    case Msg::Command: {
      const intptr_t result = MenuCommand(window, static_cast<uint32_t>(wParam & 0xFFFF));
      MenuChecksUpdate(&window);
      return result;
    }
    default:
      break;
  }
  switch (static_cast<uint32_t>(msg)) {
    case kMsgTitleSet:
      if (lParam) window.TitleSet(reinterpret_cast<const char*>(lParam));
      return 0;
    case kMsgTitleKeySet: {
      if (!lParam) return 0;
      const std::string title =
          TitleKeyDecode(static_cast<uint8_t>(wParam), *reinterpret_cast<const TitleKeyText*>(lParam));
      // A direct call, because the pointer is valid only as long as the local title lives.
      return MainWndProc(window, plat::EngineMsg(kMsgTitleSet), 0, reinterpret_cast<intptr_t>(title.c_str()));
    }
    case kMsgCursorApply:
      plat::CursorSlotApply(CursorGet());
      return 0;
    case kMsgChannelEnd:
      SoundChannelEnd(&window, lParam);
      return 0;
    case kMsgChannelError:
      SoundStreamError(&window, lParam, static_cast<uint32_t>(wParam));
      return 0;
    case kSceneStartMsg:
      return SceneStart(&window, wParam, lParam);
    case kMsgExitConfirm:
      return ExitConfirm(&window);
    case kMsgDialogRun:
      // wParam packs two values: 0x00010065 runs dialog 101 with flag 1.
      return zek::DialogRun(static_cast<int32_t>(wParam & 0xFFFF), &window,
                       static_cast<int32_t>((wParam >> 16) & 0xFFFF), reinterpret_cast<DialogProc>(lParam));
    case kMsgImeStatus:
      return 1;
    case kMsgClosing:
      return 0;
    default:
      if (intptr_t answer = 0; MovieWindowMessage(window, static_cast<uint32_t>(msg), wParam, lParam, &answer))
        return answer;
      return plat::DefaultProc(window, msg, wParam, lParam);
  }
}

plat::Window* MainWindowCreate(int32_t stageWidth, int32_t stageHeight) {
  // Must come before the window is made, since the create message decodes storedTitle. A title set
  // earlier through ShellTitleSet is kept.
  if (Sh().storedTitle.empty()) ShellTitleSet(AppTitle());
  plat::WindowSpec spec;
  spec.titleSjis = "Unregist Window";
  spec.clientWidth = stageWidth;
  spec.clientHeight = stageHeight;
  // A saved position that no monitor shows gives way to the centre of the work area.
  const int barHeight = MainMenuGet() ? plat::kMenuBarHeight : 0;
  // The menu bar's height is added because the stage size covers the client area only; without a
  // menu it adds 0.
  WindowPlacementGet((Engine().flags.load() & kEngineWindowPosValid) != 0, SettingsGet().windowLeft,
                     SettingsGet().windowTop, stageWidth, stageHeight + barHeight, &spec.x, &spec.y);
  plat::WindowProc proc;
  // The shared pointer keeps the game's procedure alive while it is copied. When there is one it
  // takes the place of MainWndProc, which then gets no messages unless the game passes them on.
  if (std::shared_ptr<plat::WindowProc> game = GameWndProcGet())
    proc = *game;
  else
    proc = MainWndProc;
  return plat::Window::Create(spec, std::move(proc));
}

void ShellTeardown() {
  // The mixer is released while the notice hook is still set; the hook is cleared only afterwards.
  WaveMixRelease();
  WaveMixNoticeHookSet(nullptr);
  SyncObjectsClose();
  // What a scene thread left running may still use is kept.
  if (SceneThreadRunning()) return;
  ArcSetsClose();
  ScreenRelease();
}

void ShellTitleSet(std::string_view sjis) {
  Sh().storedTitle = TitleKeyEncode(kTitleKey, sjis);
}

// Puts back the same values as the member initialisers of ShellState, so a field added there needs
// a line here too.
void MainWindowStateReset() {
  ShellState& s = Sh();
  s.storedTitle.clear();
  s.closing = false;
  s.dialogRunner = plat::DialogRun;
  s.configDialogs = EngineConfigDialogs();
}

}  // namespace zek
