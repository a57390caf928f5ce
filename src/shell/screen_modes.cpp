// Screen modes: monitors, window mode and full screen, placement, the full-screen menu bar, the
// screen-saver switch, the engine items' check marks, and sound while the program is inactive.
#include "shell/screen_modes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "platform/audio_out.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/window.h"
#include "shell/display_menu.h"
#include "shell/settings_file.h"
#include "shell/shell_hooks.h"
#include "shell/startup_config.h"
#include "sound/sound_slots.h"
#include "sound/wave_mix.h"

namespace zek {

namespace {

// One instance of this state is shared by nearly all functions here. MonitorsList fills the list,
// FullScreenSet moves between window mode and a monitor, and the placement, menu bar and StageFit
// code reads the resulting mode. winX and winY mean something only once haveWindowRect is true.
// changing is set around size changes, so that the size messages they cause don't start another
// one.
struct ModeState {
  MonitorList list;
  bool multi = true;
  int mode = -1;          // -1 window mode, else the full-screen monitor
  bool changing = false;  // inside FullScreenSet
  bool haveWindowRect = false;
  int winX = 0, winY = 0;           // the window's place in window mode
  int overlay = 0;                  // menu bar height over the stage in full screen
  std::optional<bool> systemSaver;  // the screen-saver switch as start-up found it
  bool moviePlaying = false;
};
ModeState& St() {
  // Allocated on first use and never freed, so calls made late during exit still find it.
  static auto* s = new ModeState;
  return *s;
}

constexpr plat::DesktopRect kPrimaryFallback{0, 0, 1024, 768};

// An empty rectangle counts as nothing, so a desktop that starts empty can grow monitor by
// monitor. Example: 1920 x 1080 at (0, 0) joined with 1280 x 1024 at (-1280, 0) gives 3200 x 1080
// at (-1280, 0).
plat::DesktopRect Union(const plat::DesktopRect& a, const plat::DesktopRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

int Overlap(int a0, int a1, int b0, int b1) {
  return std::max(0, std::min(a1, b1) - std::max(a0, b0));
}

// Position and client size are not read while this is true, so the geometry of a minimised window
// is never remembered or corrected.
bool Minimised() {
  return Input().windowMinimised.load();
}

void StageSize(int& w, int& h) {
  int32_t sw = 640, sh = 480;
  StageSizeGet(&sw, &sh, nullptr);
  w = sw;
  h = sh;
}

// A group of items of which the current one is checked and disabled, the others enabled.
void Choice(plat::Menu* menu, uint32_t first, uint32_t last, uint32_t current) {
  // Both ends are included. A current id outside the range would leave every item enabled and
  // unchecked, which is why callers clamp their settings first.
  for (uint32_t id = first; id <= last; ++id) {
    plat::MenuCheck(menu, id, id == current);
    plat::MenuEnable(menu, id, id != current);
  }
}

bool SetMissing(ArcSetKind kind) {
  return ArcSetGet(kind) == nullptr;
}

}  // namespace

const MonitorList& MonitorListGet() {
  return St().list;
}

void MultiMonitorSupportSet(bool on) {
  St().multi = on;
}

bool MultiMonitorSupportGet() {
  return St().multi;
}

// Works in two passes: first every device gets an entry, up to the limit, then entries are matched
// by name to receive their rectangles. With multi-monitor support off the device list stays empty
// and only the desktop and work rectangles are set.
int MonitorsList(plat::Window* window) {
  ModeState& s = St();
  s.list = MonitorList{};
  const std::vector<plat::MonitorInfo> found = plat::MonitorsEnumerate();
  if (s.multi) {
    for (const plat::MonitorInfo& m : found) {
      if (static_cast<int>(s.list.devices.size()) >= kDisplayDeviceMax) break;
      s.list.devices.push_back({false, m.name, {}, {}});
    }
    // Each device that a monitor shows gets its rectangle.
    for (const plat::MonitorInfo& m : found) {
      for (DisplayDevice& d : s.list.devices) {
        // A device without a rectangle stays in the list with isMonitor false. It keeps its index,
        // but FullScreenSet refuses it.
        if (d.name != m.name || m.rect.Empty()) continue;
        d.isMonitor = true;
        d.rect = m.rect;
        d.work = m.work.Empty() ? m.rect : m.work;
        s.list.desktop = Union(s.list.desktop, m.rect);
        ++s.list.monitorCount;
      }
    }
  }
  // No usable monitor was listed: the first enumerated one, or failing that the fixed fallback,
  // stands in, so the desktop is not left empty for WindowPlacementGet.
  if (s.list.monitorCount == 0 || s.list.desktop.Empty()) {
    s.list.monitorCount = 0;
    s.list.desktop = !found.empty() && !found.front().rect.Empty() ? found.front().rect : kPrimaryFallback;
    s.list.work = !found.empty() && !found.front().work.Empty() ? found.front().work : s.list.desktop;
  } else {
    s.list.work = s.list.devices.front().isMonitor ? s.list.devices.front().work : s.list.desktop;
  }
  DisplayMenuUpdate(window);
  return 1;
}

int MonitorNameGet(std::string* name, const plat::DesktopRect& rect) {
  for (const DisplayDevice& d : St().list.devices) {
    if (d.isMonitor && d.rect.x == rect.x && d.rect.y == rect.y && d.rect.width == rect.width &&
        d.rect.height == rect.height) {
      if (name) *name = d.name;
      return 1;
    }
  }
  return 0;
}

// The index counts all listed devices, including those that are no monitor, and is the same number
// FullScreenSet takes. A null rect just asks for the index.
int MonitorRectGet(const std::string& name, plat::DesktopRect* rect) {
  const auto& devices = St().list.devices;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].isMonitor && devices[i].name == name) {
      if (rect) *rect = devices[i].rect;
      return static_cast<int>(i);
    }
  }
  return -1;
}

int DisplayModeGet() {
  return St().mode;
}

// Only asks; the caller acts on the answer. monitorNumber counts from 1 for the user, and 0
// selects the wording without a monitor number.
int DisplayModeAsk(plat::Window* window, int monitorNumber, int width, int height) {
  char text[256];
  if (monitorNumber > 0)
    std::snprintf(text, sizeof text, plat::Sjis("モニタ %d の解像度を %d x %d").c_str(), monitorNumber, width,
                  height);
  else
    std::snprintf(text, sizeof text, plat::Sjis("画面解像度を %d x %d").c_str(), width, height);
  plat::BoxSpec spec;
  spec.owner = window;
  spec.titleSjis = AppTitle();
  spec.textSjis = std::string(text) + plat::Sjis(" に変更します。\nよろしいですか？\n\n");
  spec.buttons = plat::BoxButtons::OkCancel;
  spec.icon = plat::BoxIcon::Question;
  return plat::BoxShow(spec) == plat::BoxAnswer::Ok ? 1 : 0;
}

void DisplayModeRestore() {}

int FullScreenSet(plat::Window* window, int m) {
  ModeState& s = St();
  // Also refuses a nested call, for instance one arriving while the question box of the first call
  // is open.
  if (!window || s.changing) return 0;
  const MonitorList& list = s.list;
  // -1, 0 where monitors cannot be told apart, else a listed monitor 0-8.
  bool valid = m == -1 || (!s.multi && m == 0);
  if (s.multi && m >= 0 && m < kFullScreenMonitorMax && m < static_cast<int>(list.devices.size()) &&
      list.devices[static_cast<size_t>(m)].isMonitor)
    valid = true;
  if (!valid) return 0;
  // Read only when leaving window mode. Going from one full-screen monitor to another must keep
  // the earlier place, or the return to window mode would use a full-screen position.
  if (s.mode < 0 && !Minimised()) {
    window->PositionGet(s.winX, s.winY);
    s.haveWindowRect = true;
  }
  s.changing = true;
  DisplayModeRestore();
  int stageW, stageH;
  StageSize(stageW, stageH);
  int result = 1;
  if (m == -1) {
    if (s.mode >= 0) {
      window->FullScreenSet(false);
      plat::MenuBarShow(window, true);
      s.overlay = 0;
      window->ClientSizeSet(stageW, stageH);
      if (s.haveWindowRect) window->PositionSet(s.winX, s.winY);
    }
    s.mode = -1;
  } else {
    // Without multi-monitor support there is no device entry to index, so the whole desktop
    // rectangle is used.
    const plat::DesktopRect r = s.multi ? list.devices[static_cast<size_t>(m)].rect : list.desktop;
    // One side too small is enough to ask: an 800 x 600 stage on a 1024 x 576 monitor does, a 640
    // x 480 stage does not. Cancelling leaves window and mode untouched.
    if ((r.width < stageW || r.height < stageH) &&
        !DisplayModeAsk(window, s.multi && list.monitorCount > 1 ? m + 1 : 0, stageW, stageH)) {
      result = 0;
    } else {
      // Full screen covers the monitor the window is on: move it there first.
      if (s.mode >= 0) window->FullScreenSet(false);
      window->PositionSet(r.x, r.y);
      if (window->FullScreenSet(true)) {
        plat::MenuBarShow(window, false);
        s.overlay = 0;
        s.mode = m;
      } else {
        if (s.haveWindowRect) window->PositionSet(s.winX, s.winY);
        s.mode = -1;
        plat::MenuBarShow(window, true);
        result = 0;
      }
    }
  }
  s.changing = false;
  DisplayMenuUpdate(window);
  return result;
}

// The item's offset is the monitor index: 1395 - 1393 = 2 selects device 2.
void ScreenModeCommand(plat::Window* window, uint32_t id) {
  if (id == kMenuWindowMode)
    FullScreenSet(window, -1);
  else if (id >= kMenuFullScreenFirst && id <= kMenuFullScreenLast)
    FullScreenSet(window, static_cast<int>(id - kMenuFullScreenFirst));
  else if (id == kMenuMonitorsList)
    MonitorsList(window);
}

// Lists the monitors itself if that has not happened yet, so it can run before the window exists.
void WindowPlacementGet(bool savedValid, int savedX, int savedY, int width, int height, int* x, int* y) {
  ModeState& s = St();
  if (s.list.desktop.Empty()) MonitorsList(nullptr);
  if (savedValid) {
    // Some monitor must show a good part of the window: at least 32 x 32 pixels (all of a smaller one).
    const int needW = std::min(32, width), needH = std::min(32, height);
    auto shows = [&](const plat::DesktopRect& r) {
      return Overlap(savedX, savedX + width, r.x, r.x + r.width) >= needW &&
             Overlap(savedY, savedY + height, r.y, r.y + r.height) >= needH;
    };
    bool seen = false;
    for (const DisplayDevice& d : s.list.devices) seen = seen || (d.isMonitor && shows(d.rect));
    if (s.list.monitorCount == 0) seen = shows(s.list.desktop);
    if (seen) {
      *x = savedX;
      *y = savedY;
      return;
    }
  }
  // Example: 648 x 520 in a 1920 x 1040 work area at (0, 0) opens at (636, 260). A window larger
  // than the area starts at its top left corner, keeping the title bar reachable.
  const plat::DesktopRect& w = s.list.work;
  *x = w.x + std::max(0, (w.width - width) / 2);
  *y = w.y + std::max(0, (w.height - height) / 2);
}

// Leaves the settings as they are when no real position is known: minimised in window mode, or in
// full screen without a remembered place.
void WindowPositionRemember(plat::Window* window) {
  ModeState& s = St();
  if (!window) return;
  int x = s.winX, y = s.winY;
  if (s.mode < 0) {
    if (Minimised()) return;
    window->PositionGet(x, y);
  } else if (!s.haveWindowRect) {
    return;
  }
  SettingsGet().windowLeft = x;
  SettingsGet().windowTop = y;
}

void StageFit(plat::Window* window) {
  ModeState& s = St();
  if (!window || s.changing || Minimised() || s.mode >= 0) return;
  int stageW, stageH, cw, ch;
  StageSize(stageW, stageH);
  window->ClientSizeGet(cw, ch);
  if (cw == stageW && ch == stageH) return;
  s.changing = true;  // ClientSizeSet delivers a size message again
  window->ClientSizeSet(stageW, stageH);
  s.changing = false;
}

void MenuOverlaySet(int height) {
  St().overlay = height;
}

int MenuOverlayGet() {
  return St().overlay;
}

// Row 7 brings the bar in and row 8 lets it go, except while a menu is open, which would otherwise
// lose its bar. The overlay height changes together with the bar.
void FullScreenMouseMove(plat::Window* window, int, int y) {
  ModeState& s = St();
  if (!window || s.mode < 0 || !plat::MenuBarGet(window)) return;
  const bool shown = plat::MenuBarShown(window);
  if (!shown && y < kMenuRevealRows) {
    plat::MenuBarShow(window, true);
    MenuOverlaySet(plat::kMenuBarHeight);
  } else if (shown && y >= kMenuRevealRows && !Input().menuOpen.load()) {
    plat::MenuBarShow(window, false);
    MenuOverlaySet(0);
  }
}

void ScreenSaverApply() {
  ModeState& s = St();
  // Read once, before the first change below. A later read would return the value set here and
  // lose the user's own.
  if (!s.systemSaver) s.systemSaver = plat::ScreenSaverEnabledGet();
  const int mode = SettingsGet().screenSaverMode;
  // In mode 2 auto mode forces the switch off, and otherwise the found value applies. A saver the
  // user had off is never turned on.
  const bool systemRule = mode == 1 || (mode == 2 && !Input().autoMode.load());
  plat::ScreenSaverEnable(systemRule && *s.systemSaver);
}

// An unchanged mode returns early unless force is set. The mode is stored and applied even when
// there is no menu yet.
void ScreenSaverModeSet(plat::Window* window, int mode, bool force) {
  if (mode < 1 || mode > 3) return;
  EngineSettings& set = SettingsGet();
  if (!force && set.screenSaverMode == mode) return;
  set.screenSaverMode = mode;
  if (plat::Menu* menu = MainMenuGet()) Choice(menu, 1309, 1311, 1308 + static_cast<uint32_t>(mode));
  (void)window;
  ScreenSaverApply();
}

void ScreenSaverRestore() {
  ModeState& s = St();
  if (s.systemSaver) plat::ScreenSaverEnable(*s.systemSaver);
}

void MenuChecksUpdate(plat::Window*) {
  plat::Menu* menu = MainMenuGet();
  if (!menu) return;
  const EngineSettings& set = SettingsGet();
  const InputFlags& in = Input();
  plat::MenuCheck(menu, 1304, in.cursorControl.load());
  Choice(menu, 1306, 1308, 1306 + static_cast<uint32_t>(std::clamp(set.wheelMode, 0, 2)));
  Choice(menu, 1296, 1298, 1296 + static_cast<uint32_t>(std::clamp(set.textSpeed, 0, 2)));
  plat::MenuCheck(menu, 1299, in.ctrlSkip.load());
  Choice(menu, 1309, 1311, 1308 + static_cast<uint32_t>(std::clamp(set.screenSaverMode, 1, 3)));
  int32_t bgm, voiceOff, seOff;
  {
    // The sound settings are copied under the lock, which is released before the menu is touched.
    SoundLockHold lock;
    const SoundSettings& snd = SoundSettingsGet();
    bgm = snd.bgmMode;
    voiceOff = snd.voiceOff;
    seOff = snd.seOff;
  }
  Choice(menu, 1312, 1314, 1312 + static_cast<uint32_t>(std::clamp(bgm, 0, 2)));
  Choice(menu, 1328, 1329, voiceOff ? 1329 : 1328);
  Choice(menu, 1346, 1347, seOff ? 1347 : 1346);
  // A kind without its pack set cannot be switched on.
  const bool sound = WaveMixInitialised();
  auto grey = [&](uint32_t first, uint32_t last, bool missing) {
    if (!missing) return;
    for (uint32_t id = first; id <= last; ++id) plat::MenuEnable(menu, id, false);
  };
  // Must follow the Choice calls, which enable items again and would undo the greying.
  grey(1312, 1314, !sound || SetMissing(kArcSetBgm));
  grey(1328, 1329, !sound || SetMissing(kArcSetVoice));
  grey(1346, 1347, !sound || SetMissing(kArcSetSe));
  SkipMenuEnable(nullptr, in.skipAllowed.load());
  DisplayMenuUpdate(nullptr);
}

void SkipMenuEnable(plat::Window*, bool allowed) {
  if (plat::Menu* menu = MainMenuGet()) plat::MenuEnable(menu, 1302, allowed);
}

// Only switches kinds off, both in the sound module and in the stored settings; a kind that is
// available keeps its setting. The menu is refreshed last so it shows the result.
void SoundAvailabilitySet(plat::Window* window, bool available) {
  const bool bgm = available && !SetMissing(kArcSetBgm);
  const bool voice = available && !SetMissing(kArcSetVoice);
  const bool se = available && !SetMissing(kArcSetSe);
  EngineSettings& set = SettingsGet();
  if (!bgm) {
    BGMModeSet(window, 2);
    set.bgmMode = 2;
  }
  if (!voice) {
    VoiceOffSet(window, 1);
    set.voiceOff = 1;
  }
  if (!se) {
    SEOffSet(window, 1);
    set.seOff = 1;
  }
  if (!available) SoundMenusDisable(window);
  MenuChecksUpdate(window);
}

void SoundMenusDisable(plat::Window*) {
  plat::Menu* menu = MainMenuGet();
  if (!menu) return;
  plat::MenuEnable(menu, 1360, false);
  // Greys the whole popup that holds the items. If they sit directly in the main menu it is left
  // alone, as there is no popup to grey.
  for (uint32_t id : {1312u, 1328u, 1346u})
    if (plat::Menu* holder = plat::MenuHolderFind(menu, id, id + 2))
      if (holder != menu) plat::MenuPopupEnable(menu, holder, false);
}

void SoundSuspend(plat::Window*) {
  if (WaveMixInitialised()) WaveMixSuspend();
}

void SoundResume(plat::Window* window) {
  if (!WaveMixInitialised() || WaveMixResume(plat::kAudioDefaultDevice)) return;
  WaveMixRelease();
  plat::BoxSpec spec;
  spec.owner = window;
  spec.titleSjis = AppTitle() + plat::Sjis(" エラー");
  spec.textSjis = plat::Sjis("サウンドの再開でエラーが起こりました。\nサウンドを全て OFF にします。\n");
  spec.icon = plat::BoxIcon::Error;
  ReportBoxShow(spec);
  if (window) {
    // Posted, not called, so the off items for SE, voice and BGM run as ordinary menu commands
    // after this function has returned.
    window->Post(plat::Msg::Command, 1347, 0);
    window->Post(plat::Msg::Command, 1329, 0);
    window->Post(plat::Msg::Command, 1314, 0);
  }
}

void SoundDeactivate(plat::Window* window) {
  // While a box is open nothing changes, not even the active flag, so sound goes on playing behind
  // it.
  if (BoxOpenFlag()) return;
  SoundLockHold lock;
  Input().windowActive = false;
  SoundSuspend(window);
}

// The active flag is set even during a movie; only the resume is held back. SoundResume runs after
// the lock is released, because its failure path shows a box and would hold the lock until the
// user answers.
void SoundActivate(plat::Window* window) {
  bool resume;
  {
    SoundLockHold lock;
    Input().windowActive = true;
    resume = !St().moviePlaying;
  }
  if (resume) SoundResume(window);
}

// Only records the flag for SoundActivate; it neither pauses nor resumes sound itself.
void MoviePlayingSet(bool playing) {
  St().moviePlaying = playing;
}

// The found screen-saver switch survives the reset. Otherwise the next ScreenSaverApply could take
// a value this program set for the user's, and ScreenSaverRestore would put that back.
void ScreenModesReset() {
  ModeState& s = St();
  const std::optional<bool> saver = s.systemSaver;
  s = ModeState{};
  s.systemSaver = saver;
}

}  // namespace zek
