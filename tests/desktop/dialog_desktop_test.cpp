// The dialogs on the desktop back end (run under xvfb-run), worked with SDL input: the volume dialog's
// BGM trackbar changes the level at once and Esc puts it back, the auto-time defaults reach
// MessageAutoTimeGet, F9 opens the debug dialog, a key assigned in the key dialog sends its action,
// the name typed in the name dialog is confirmed and stored. Each dialog's screenshot goes to
// build/screens/, and the stage around a dialog is the composed one.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "game/game_dialogs.h"
#include "game/game_settings.h"
#include "game/game_state.h"
#include "game/game_window.h"
#include "game/key_assign.h"
#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/pixel_kernels.h"
#include "lib/wait_until.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/present.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "shell/config_dialogs.h"
#include "shell/debug_dialog.h"
#include "shell/main_window.h"
#include "shell/message_output.h"
#include "shell/screen_setup.h"
#include "shell/settings_file.h"
#include "sound/sound_slots.h"

namespace zek {
namespace {

constexpr int W = 800, H = 600;

bool Loop(const std::function<bool()>& done, uint32_t ms = 20000) {
  const uint32_t start = plat::Clock::Tick();
  plat::RunModalLoop([&] { return done() || plat::Clock::Tick() - start >= ms; }, 2);
  return done();
}

void Main(const std::function<void()>& fn) {
  EXPECT_TRUE(plat::detail::MainThreadCall(fn));
}

// The id of the dialog now open (0 for none), once it has been drawn.
int Open() {
  int id = 0;
  Main([&] {
    plat::Dialog* d = plat::DialogCurrent();
    if (d && !d->Ended() && d->Find(plat::kDlgOk) && d->Find(plat::kDlgOk)->rect.width > 0)
      id = d->Template().id;
  });
  return id;
}

// Waits until dialog `id` is open and has stopped moving: a dialog is placed (centred) only once its
// first frame has measured it, so its controls' first rectangles are not where it is then drawn.
bool WaitOpen(int id) {
  if (!kesttools::WaitUntil([&] { return Open() == id; })) return false;
  auto okRect = [] {
    plat::Dialog::Rect r;
    int frame = 0;
    Main([&] {
      if (plat::Dialog* d = plat::DialogCurrent())
        if (const plat::Dialog::Control* c = d->Find(plat::kDlgOk)) r = c->rect;
      frame = plat::detail::DesktopFrameCount();
    });
    return std::pair{r, frame};
  };
  return kesttools::WaitUntil([&] {
    const auto [before, frame] = okRect();
    if (!kesttools::WaitUntil([&] { return okRect().second >= frame + 2; })) return false;
    const plat::Dialog::Rect after = okRect().first;
    return Open() == id && after.x == before.x && after.y == before.y && after.width == before.width &&
           after.height == before.height;
  });
}

plat::Dialog::Rect RectOf(int control) {
  plat::Dialog::Rect r;
  Main([&] {
    if (plat::Dialog* d = plat::DialogCurrent())
      if (const plat::Dialog::Control* c = d->Find(control)) r = c->rect;
  });
  return r;
}

struct Desk {
  plat::Window* w = nullptr;
  uint32_t id = 0;
  SDL_Window* sdl = nullptr;
};
Desk g_desk;

// Moves the pointer to client (x, y) as the dialog library reads it: the desktop position less the
// window's position.
void PointerTo(int x, int y) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(g_desk.sdl, &wx, &wy);
  SDL_WarpMouseGlobal(wx + x, wy + y);
}

void ClickAt(int x, int y) {
  // The dialog library reads the pointer from SDL's mouse state, which follows the warp only once the
  // X server's enter and motion events have come back: wait for them, or a loaded machine clicks at the
  // old place (or nowhere, before the pointer ever entered the window).
  Main([&] { PointerTo(x, y); });
  EXPECT_TRUE(kesttools::WaitUntil([&] {
    bool there = false;
    Main([&] {
      int mx = -1, my = -1;
      SDL_GetMouseState(&mx, &my);
      there = SDL_GetMouseFocus() == g_desk.sdl && mx == x && my == y;
    });
    return there;
  })) << "the pointer reached " << x << "," << y;
  Main([&] {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
      e.button.windowID = g_desk.id;
      SDL_PushEvent(&e);
    }
  });
}

void ClickControl(int control, int dx = -1) {
  const plat::Dialog::Rect r = RectOf(control);
  ClickAt(r.x + (dx < 0 ? r.width / 2 : dx), r.y + r.height / 2);
}

void KeyEvent(SDL_Scancode sc, bool down) {
  Main([&] {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.windowID = g_desk.id;
    SDL_PushEvent(&e);
  });
}

// A key press whose release waits until `pressed` holds (the dialog library reads held keys per frame).
bool Press(SDL_Scancode sc, const std::function<bool()>& pressed) {
  KeyEvent(sc, true);
  const bool ok = kesttools::WaitUntil(pressed);
  KeyEvent(sc, false);
  return ok;
}

void Shot(const char* name) {
  Main([&] {
    std::vector<uint8_t> shown(static_cast<size_t>(W) * H * 3);
    ASSERT_TRUE(plat::PresentScreenRead(g_desk.w, {0, 0, W, H}, shown.data(), W * 3));
    const plat::fs::path dir = plat::fs::path(KEST_BINARY_DIR) / "screens";
    plat::fs::create_directories(dir);
    BitmapImage shot;
    ASSERT_TRUE(BitmapCreate(0, 24, W, H, nullptr, 0, &shot));
    uint8_t* s = BitmapLock(&shot);
    for (int y = 0; y < H; ++y)
      std::memcpy(s + static_cast<size_t>(y) * shot.stride, &shown[static_cast<size_t>(y) * W * 3], W * 3);
    BitmapUnlock(&shot);
    EXPECT_TRUE(BitmapBmpSave(&shot, dir / name));
    BitmapFree(&shot);
    // The top rows lie outside every dialog: they show the composed stage.
    const ScreenStage& st = ScreenStageGet();
    for (int y = 0; y < 20; ++y)
      ASSERT_EQ(std::memcmp(&shown[static_cast<size_t>(y) * W * 3], st.surface.pixels + y * st.surface.stride,
                            W * 3),
                0)
          << name << " row " << y;
  });
}

// Runs `work` on the main thread while `driver` works the dialog from another thread.
void With(const std::function<void()>& work, const std::function<void()>& driver) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    driver();
    done = true;
  });
  work();
  EXPECT_TRUE(Loop([&] { return done.load(); })) << "the driver finished";
  t.join();
}

// The debug dialog's stand-in machine.
plat::Mutex g_scnLock;
std::vector<uint8_t> g_block(8192, 0);

TEST(DesktopDialogs, EachDialogDrawsAndWorksWithSdlInput) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
  unsetenv("KEST_HEADLESS");
  std::string why;
  ASSERT_EQ(plat::BackendInit(false, &why), plat::Backend::Desktop) << why;
  plat::HeadlessAudio::Config audio;
  audio.deviceCount = 0;
  plat::HeadlessAudio::Configure(audio);
  plat::AudioBackendSet(plat::AudioBackend::Headless);
  BitmapCubeInit();
  LumaTablesInit();
  BlendTablesInit();
  DodgeTableInit();
  EngineStateReset();
  InputReset();
  SettingsStateReset();
  StageSizeSet(W, H, 24);
  plat::DialogScriptsClear();

  plat::Window* w = MainWindowCreate(W, H);
  ASSERT_NE(w, nullptr);
  g_desk = {w, plat::detail::DesktopWindowSdlId(w), SDL_GetWindowFromID(plat::detail::DesktopWindowSdlId(w))};

  ScreenStage& st = ScreenStageGet();
  BitmapImage pic;
  ASSERT_TRUE(BitmapCreate(0, 24, W, H, nullptr, 0, &pic));
  uint8_t* p = BitmapLock(&pic);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* q = p + static_cast<size_t>(y) * pic.stride + 3 * x;
      q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(y), q[2] = static_cast<uint8_t>(x ^ y);
    }
  BitmapUnlock(&pic);
  DispObj obj;
  DispBitmapInit(&obj, 0, 0, 0, &pic);
  DispObjInsertAfter(0, &st.surface, st.anchors, &st.anchors[2], &obj);
  SurfaceUpdate(1, &st.surface, nullptr, st.anchors);
  plat::ShadowBuffer* b = plat::PresentBuffer(w);
  ASSERT_TRUE(Loop([&] { return !b->DamagePending(); }));

  // Volume (menu 1360): the BGM trackbar's left end sets level 0 at once; Esc is Cancel and restores.
  With([&] { w->Send(plat::Msg::Command, 1360); },
       [] {
         ASSERT_TRUE(WaitOpen(kDlgVolume));
         Shot("dialog_volume.bmp");
         ClickControl(221, 1);
         ASSERT_TRUE(kesttools::WaitUntil([] { return SettingsGet().volumes[1] == 0; }));
         int bgm = -1;
         Main([&] {
           SoundLockHold lock;
           bgm = SoundSettingsGet().bgmVolume;
         });
         EXPECT_EQ(bgm, 0);
         Shot("dialog_volume_bgm0.bmp");
         ASSERT_TRUE(Press(SDL_SCANCODE_ESCAPE, [] { return Open() == 0; }));
       });
  EXPECT_EQ(SettingsGet().volumes[1], 15);

  // Auto time (menu 1361): "初期値に戻す" then OK.
  SettingsGet().autoBaseTime = 1500;
  SettingsGet().autoCharTime = 30;
  With([&] { w->Send(plat::Msg::Command, 1361); },
       [] {
         ASSERT_TRUE(WaitOpen(kDlgAutoTime));
         Shot("dialog_auto_time.bmp");
         ClickControl(410);
         ASSERT_TRUE(kesttools::WaitUntil([] {
           std::string t;
           Main([&] { t = plat::DialogCurrent()->TextGet(430); });
           return t == "0.50";
         }));
         ClickControl(plat::kDlgOk);
         ASSERT_TRUE(kesttools::WaitUntil([] { return Open() == 0; }));
       });
  EXPECT_EQ(MessageAutoTimeGet(10), 10 * 50 / 2 + 500);

  // Version (menu 1376): Enter presses OK.
  With([&] { w->Send(plat::Msg::Command, 1376); },
       [] {
         ASSERT_TRUE(WaitOpen(kDlgVersion));
         Shot("dialog_version.bmp");
         ASSERT_TRUE(Press(SDL_SCANCODE_RETURN, [] { return Open() == 0; }));
       });

  // Debug (F9 in debug mode), the machine held meanwhile.
  Engine().flags.fetch_or(kEngineDebugMode);
  g_block[0] = 42;
  DebugDialogSource src;
  src.lock = [] { return g_scnLock.Wait(0); };
  src.unlock = [](uint32_t r) {
    if (r == plat::kWaitDone) g_scnLock.Release();
  };
  src.data = [] { return g_block.data(); };
  src.size = [] { return static_cast<uint32_t>(g_block.size()); };
  DebugDialogSourceSet(src);
  With([] { KeyEvent(SDL_SCANCODE_F9, true); },
       [] {
         ASSERT_TRUE(WaitOpen(kDlgDebug));
         KeyEvent(SDL_SCANCODE_F9, false);
         Shot("dialog_debug.bmp");
         ClickControl(2);
         ASSERT_TRUE(kesttools::WaitUntil([] { return Open() == 0; }));
       });
  Engine().flags.fetch_and(~kEngineDebugMode);
  DebugDialogSourceSet({});

  // Keys (menu 1798 of the game): Esc gets セーブ; then Esc requests action 6 while it is enabled.
  kest::GameOptionsGet().keys = kest::KeyAssignDefaults();
  With([&] { kest::KeyDialogRun(w); },
       [] {
         ASSERT_TRUE(WaitOpen(kest::kDlgKeys));
         Shot("dialog_keys.bmp");
         ClickControl(1040 + 19);
         plat::Dialog::Rect item;
         ASSERT_TRUE(kesttools::WaitUntil([&] {
           Main([&] {
             const auto& rects = plat::DialogCurrent()->Find(1040 + 19)->itemRects;
             item = rects.size() == 11 ? rects[8] : plat::Dialog::Rect{};
           });
           return item.width > 0;
         })) << "the list opened";
         Shot("dialog_keys_list.bmp");
         // The pointer onto セーブ (where the list now lies), then the click.
         ASSERT_TRUE(kesttools::WaitUntil([&] {
           int hovered = -1;
           Main([&] {
             const plat::Dialog::Control* c = plat::DialogCurrent()->Find(1040 + 19);
             item = c->itemRects[8];
             hovered = c->hoveredItem;
             PointerTo(item.x + 20, item.y + item.height / 2);
           });
           return hovered == 8;
         })) << "the pointer is over the item";
         ClickAt(item.x + 20, item.y + item.height / 2);
         ASSERT_TRUE(kesttools::WaitUntil([] {
           int sel = -1;
           Main([&] { sel = plat::DialogCurrent()->ComboSelGet(1040 + 19); });
           return sel == 8;
         }));
         ClickControl(plat::kDlgOk);
         ASSERT_TRUE(kesttools::WaitUntil([] { return Open() == 0; }));
       });
  EXPECT_EQ(kest::GameOptionsGet().keys[19].action, kest::kActionSaveList);
  w->ProcSet(kest::GameWndProc);
  kest::ActionRequestReset();
  kest::RequestEnableSet(w, 1u << kest::kActionSaveList);
  KeyEvent(SDL_SCANCODE_ESCAPE, true);
  EXPECT_TRUE(Loop([] { return (kest::ActionRequestGet() & (1u << kest::kActionSaveList)) != 0; }));
  KeyEvent(SDL_SCANCODE_ESCAPE, false);
  kest::RequestEnableSet(w, 0);
  w->ProcSet(MainWndProc);

  // Font (menu 1792): the sample in the chosen face; Cancel.
  kest::G().fontMutex = std::make_unique<plat::Mutex>();
  kest::GameOptionsGet().face = plat::Sjis("ＭＳ ゴシック");
  With([&] { kest::FontDialogRun(w); },
       [] {
         ASSERT_TRUE(WaitOpen(kest::kDlgFont));
         Shot("dialog_font.bmp");
         ClickControl(2);
         ASSERT_TRUE(kesttools::WaitUntil([] { return Open() == 0; }));
       });

  // Name (command 78 from another thread): typed, confirmed with Yes, stored.
  kest::PlayerNameSet("");
  std::atomic<bool> named{false};
  std::thread scene([&] {
    kest::CmdPlayerNameInput(w, 78, 0, nullptr, nullptr);
    named = true;
  });
  With([&] { EXPECT_TRUE(Loop([&] { return named.load(); })); },
       [] {
         ASSERT_TRUE(WaitOpen(kest::kDlgName));
         ClickControl(1122);
         // Text typed before the field has the keyboard is dropped, as on any desktop.
         ASSERT_TRUE(kesttools::WaitUntil([] {
           bool active = false;
           Main([&] { active = plat::detail::DesktopTextFieldActive(); });
           return active;
         })) << "the name field takes the keyboard";
         Main([] {
           SDL_Event e{};
           e.type = SDL_TEXTINPUT;
           e.text.windowID = g_desk.id;
           std::strcpy(e.text.text, "Ken");
           SDL_PushEvent(&e);
         });
         ASSERT_TRUE(kesttools::WaitUntil([] {
           std::string t;
           Main([&] { t = plat::DialogCurrent() ? plat::DialogCurrent()->TextGet(1122) : ""; });
           return t == "Ken";
         }));
         Shot("dialog_name.bmp");
         ClickControl(plat::kDlgOk);
         ASSERT_TRUE(kesttools::WaitUntil([] {
           int boxes = 0;
           Main([&] { boxes = plat::detail::DesktopBoxCount(); });
           return boxes > 0;
         })) << "the confirmation";
         Main([] {});
         ASSERT_TRUE(Press(SDL_SCANCODE_Y, [] {
           int boxes = 1;
           Main([&] { boxes = plat::detail::DesktopBoxCount(); });
           return boxes == 0;
         }));
       });
  if (!named.load()) {
    // The driver failed: end the dialog so that the scene thread returns and the test can report.
    Main([] {
      if (plat::Dialog* d = plat::DialogCurrent()) d->End(0);
    });
    Loop([&] { return named.load(); });
  }
  scene.join();
  EXPECT_EQ(kest::PlayerNameGet(), "Ken");

  kest::G().fontMutex.reset();
  Engine().exitCode = 0;
  w->Post(plat::Msg::Close);
  EXPECT_EQ(plat::RunMainLoop(), 0);
  DispObjReset(&obj);
  BitmapFree(&pic);
  plat::BackendShutdown();
  plat::HeadlessAudio::ConfigReset();
}

}  // namespace
}  // namespace zek
