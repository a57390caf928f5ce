// The desktop back end: SDL events turned into our messages (no display needed), and with a display
// (run under Xvfb) a window that opens, shows what the shadow buffer holds, answers boxes and closes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/wait_until.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/present.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window_desktop.h"
#include "platform/window_internal.h"

namespace {

using plat::Msg;
using plat::detail::DesktopInput;
using plat::detail::DesktopMsg;

// Runs one event through the translator and returns just the messages it wrote, which may be none.
// The state is passed by reference because it carries over between calls: held buttons and the
// last pointer position from one event shape the messages of the next.
std::vector<DesktopMsg> Translate(const SDL_Event& e, DesktopInput& st) {
  DesktopMsg out[plat::detail::kDesktopMsgMax];
  const int n = plat::detail::DesktopEventTranslate(e, st, out);
  return {out, out + n};
}

// Modifiers are not part of the event built here; the translation tests put them in
// DesktopInput::mods. The window id stays 0, so a test that pushes the event to SDL has to fill it
// in first.
SDL_Event Key(Uint32 type, SDL_Scancode sc, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = sc;
  e.key.repeat = repeat ? 1 : 0;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

// `clicks` is SDL's running click count, which decides between a plain press and a double click.
SDL_Event Button(Uint32 type, Uint8 button, int x, int y, Uint8 clicks = 1) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.clicks = clicks;
  return e;
}

SDL_Event WindowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

TEST(DesktopKeys, ScancodesBecomeVirtualKeyCodes) {
  struct Case {
    SDL_Scancode sc;
    uint16_t mods;
    // 0 means that the key has no code, and such a key yields no message at all.
    uint32_t vk;
  } cases[] = {
      {SDL_SCANCODE_A, 0, 0x41},
      {SDL_SCANCODE_Z, 0, 0x5A},
      {SDL_SCANCODE_1, 0, 0x31},
      {SDL_SCANCODE_9, 0, 0x39},
      {SDL_SCANCODE_0, 0, 0x30},
      {SDL_SCANCODE_F1, 0, 0x70},
      {SDL_SCANCODE_F9, 0, 0x78},
      {SDL_SCANCODE_F12, 0, 0x7B},
      {SDL_SCANCODE_RETURN, 0, 0x0D},
      {SDL_SCANCODE_KP_ENTER, 0, 0x0D},
      {SDL_SCANCODE_ESCAPE, 0, 0x1B},
      {SDL_SCANCODE_SPACE, 0, 0x20},
      {SDL_SCANCODE_BACKSPACE, 0, 0x08},
      {SDL_SCANCODE_TAB, 0, 0x09},
      {SDL_SCANCODE_LEFT, 0, 0x25},
      {SDL_SCANCODE_UP, 0, 0x26},
      {SDL_SCANCODE_RIGHT, 0, 0x27},
      {SDL_SCANCODE_DOWN, 0, 0x28},
      {SDL_SCANCODE_PAGEUP, 0, 0x21},
      {SDL_SCANCODE_PAGEDOWN, 0, 0x22},
      {SDL_SCANCODE_END, 0, 0x23},
      {SDL_SCANCODE_HOME, 0, 0x24},
      {SDL_SCANCODE_INSERT, 0, 0x2D},
      {SDL_SCANCODE_DELETE, 0, 0x2E},
      {SDL_SCANCODE_LSHIFT, 0, 0x10},
      {SDL_SCANCODE_RSHIFT, 0, 0x10},
      {SDL_SCANCODE_LCTRL, 0, 0x11},
      {SDL_SCANCODE_RCTRL, 0, 0x11},
      {SDL_SCANCODE_LALT, 0, 0x12},
      {SDL_SCANCODE_RALT, 0, 0x12},
      {SDL_SCANCODE_MINUS, 0, 0xBD},
      {SDL_SCANCODE_SLASH, 0, 0xBF},
      {SDL_SCANCODE_INTERNATIONAL3, 0, 0xDC},
      {SDL_SCANCODE_KP_5, KMOD_NUM, 0x65},
      {SDL_SCANCODE_KP_5, 0, 0x0C},
      {SDL_SCANCODE_KP_8, 0, 0x26},
      {SDL_SCANCODE_KP_0, KMOD_NUM, 0x60},
      {SDL_SCANCODE_KP_0, 0, 0x2D},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x6E},
      {SDL_SCANCODE_KP_PLUS, 0, 0x6B},
      {SDL_SCANCODE_AC_BACK, 0, 0},
  };
  // Keypad keys are listed twice because Num Lock picks the meaning: KP_5 is 0x65 with KMOD_NUM
  // and 0x0C without. Left and right Shift, Ctrl and Alt share one code each.
  for (const Case& c : cases)
    EXPECT_EQ(plat::detail::DesktopVkFromScancode(c.sc, c.mods), c.vk) << SDL_GetScancodeName(c.sc);
  // Both values lie just outside SDL's scancode range, one below and one past the end, and must
  // give 0 rather than index a table out of bounds.
  EXPECT_EQ(plat::detail::DesktopVkFromScancode(static_cast<SDL_Scancode>(-1), 0), 0u);
  EXPECT_EQ(plat::detail::DesktopVkFromScancode(SDL_NUM_SCANCODES, 0), 0u);
}

TEST(DesktopEvents, KeysCarryRepeatTransitionAndAltBits) {
  struct Case {
    SDL_Event e;
    uint16_t mods;
    Msg msg;
    uintptr_t vk;
    // The low word is the repeat count 1. Bit 29 is Alt held, bit 30 the key's previous state and
    // bit 31 the release, so a key-up with Alt held is 0x80000000 + 0x40000000 + 0x20000000 + 1 =
    // 0xE0000001.
    uint32_t lParam;
  } cases[] = {
      {Key(SDL_KEYDOWN, SDL_SCANCODE_A), 0, Msg::KeyDown, 0x41, 0x00000001},
      {Key(SDL_KEYDOWN, SDL_SCANCODE_A, true), 0, Msg::KeyDown, 0x41, 0x40000001},
      {Key(SDL_KEYUP, SDL_SCANCODE_A), 0, Msg::KeyUp, 0x41, 0xC0000001},
      {Key(SDL_KEYDOWN, SDL_SCANCODE_A), KMOD_LALT, Msg::SysKeyDown, 0x41, 0x20000001},
      {Key(SDL_KEYUP, SDL_SCANCODE_A), KMOD_LALT, Msg::SysKeyUp, 0x41, 0xE0000001},
      {Key(SDL_KEYDOWN, SDL_SCANCODE_LALT), KMOD_LALT, Msg::SysKeyDown, 0x12, 0x20000001},
      {Key(SDL_KEYUP, SDL_SCANCODE_LALT), 0, Msg::SysKeyUp, 0x12, 0xC0000001},
      {Key(SDL_KEYDOWN, SDL_SCANCODE_F10), 0, Msg::SysKeyDown, 0x79, 0x00000001},
      {Key(SDL_KEYDOWN, SDL_SCANCODE_Q), KMOD_LCTRL | KMOD_RALT, Msg::KeyDown, 0x51, 0x20000001},
  };
  for (const Case& c : cases) {
    // A new state for each row, so that no row depends on the one before it.
    DesktopInput st;
    st.mods = c.mods;
    const std::vector<DesktopMsg> m = Translate(c.e, st);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].msg, c.msg);
    EXPECT_EQ(m[0].wParam, c.vk);
    // Compared at 64 bits, so the value must be zero-extended: a sign-extended 0xC0000001 would
    // read 0xFFFFFFFFC0000001 and fail.
    EXPECT_EQ(static_cast<uint64_t>(m[0].lParam), c.lParam);
  }
  DesktopInput st;
  EXPECT_TRUE(Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK), st).empty());
}

TEST(DesktopEvents, MouseButtonsMovesAndWheelInClientCoordinates) {
  // This one state serves the moves, buttons and wheel below, so the order of the steps matters:
  // each expects the buttons left down by the earlier ones.
  DesktopInput st;
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 5;
  move.motion.y = 7;
  std::vector<DesktopMsg> m = Translate(move, st);
  // One motion gives two messages, the cursor request ahead of the move.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].msg, Msg::SetCursor);
  EXPECT_EQ(m[0].lParam, 1);
  EXPECT_EQ(m[1].msg, Msg::MouseMove);
  EXPECT_EQ(m[1].wParam, 0u);
  // x sits in the low word and y in the high word: 5 + 7 * 65536 = 458757.
  EXPECT_EQ(m[1].lParam, 5 | (7 << 16));

  struct Case {
    SDL_Event e;
    uint16_t mods;
    Msg msg;
    // The buttons held after the event plus the modifiers. The third click leaves the left button
    // down, so the right press reports left and right, the middle press all three, and the right
    // release left and middle.
    uintptr_t wParam;
  } cases[] = {
      {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40, 1), 0, Msg::LButtonDown, plat::MouseLeft},
      {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 40, 1), 0, Msg::LButtonUp, 0},
      {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40, 2), 0, Msg::LButtonDblClk, plat::MouseLeft},
      {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 40, 2), 0, Msg::LButtonUp, 0},
      {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40, 3), 0, Msg::LButtonDown, plat::MouseLeft},
      {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 30, 40, 1), KMOD_LSHIFT, Msg::RButtonDown,
       plat::MouseLeft | plat::MouseRight | plat::MouseShift},
      {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 30, 40, 2), KMOD_RCTRL, Msg::MButtonDblClk,
       plat::MouseLeft | plat::MouseRight | plat::MouseMiddle | plat::MouseCtrl},
      {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 30, 40, 1), 0, Msg::RButtonUp,
       plat::MouseLeft | plat::MouseMiddle},
  };
  for (const Case& c : cases) {
    st.mods = c.mods;
    m = Translate(c.e, st);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].msg, c.msg);
    EXPECT_EQ(m[0].wParam, c.wParam);
    EXPECT_EQ(m[0].lParam, 30 | (40 << 16));
  }
  st.mods = 0;
  // The extra buttons: which one in the high word of wParam.
  for (auto [button, which] : {std::pair{SDL_BUTTON_X1, 1u}, std::pair{SDL_BUTTON_X2, 2u}}) {
    const std::vector<DesktopMsg> x = Translate(Button(SDL_MOUSEBUTTONDOWN, button, 30, 40), st);
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(x[0].msg, plat::Msg::XButtonDown);
    // The low word is not checked here; the high word alone tells the two extra buttons apart.
    EXPECT_EQ(x[0].wParam >> 16, which);
    EXPECT_EQ(x[0].lParam, 30 | (40 << 16));
  }

  // The wheel: multiples of 120 in the high word, the pointer's last position in lParam.
  struct Wheel {
    int y;
    // A flipped wheel reports the opposite sign, so y = 1 becomes -120.
    Uint32 direction;
    int16_t delta;
  } wheels[] = {
      {1, SDL_MOUSEWHEEL_NORMAL, 120}, {-2, SDL_MOUSEWHEEL_NORMAL, -240}, {1, SDL_MOUSEWHEEL_FLIPPED, -120}};
  for (const Wheel& w : wheels) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = w.y;
    e.wheel.direction = w.direction;
    m = Translate(e, st);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].msg, Msg::MouseWheel);
    // The cast brings back the sign: -240 is stored in the high word as 0xFF10, which would
    // otherwise read as 65296.
    EXPECT_EQ(static_cast<int16_t>(m[0].wParam >> 16), w.delta);
    // Left and middle are still down from the button rows. The extra buttons, pressed and not
    // released above, add nothing to this mask.
    EXPECT_EQ(m[0].wParam & 0xFFFF, plat::MouseLeft | plat::MouseMiddle);
    EXPECT_EQ(m[0].lParam, 30 | (40 << 16));
  }

  // Full screen: the stage is scaled into the middle of the output; coordinates come back to the stage.
  DesktopInput fs;
  // The stage is drawn at twice its size from x = 160. The click at (961, 601) maps to ((961 -
  // 160) / 2, 601 / 2) = (400.5, 300.5), and the fractions are dropped to give (400, 300).
  fs.viewX = 160;
  fs.viewY = 0;
  fs.viewWidth = 1600;
  fs.viewHeight = 1200;
  fs.clientWidth = 800;
  fs.clientHeight = 600;
  m = Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 160 + 801, 601), fs);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].lParam, 400 | (300 << 16));
}

TEST(DesktopEvents, WindowEventsBecomeClosePaintActivationAndSize) {
  // The client size is set because a restore reports it in lParam; the event itself carries no
  // size here.
  DesktopInput st;
  st.clientWidth = 800;
  st.clientHeight = 600;
  struct Case {
    Uint8 what;
    // Order counts: gaining focus activates the application before the window, and losing it goes
    // the other way round. An empty list means that the event is swallowed.
    std::vector<std::pair<Msg, uintptr_t>> want;
    intptr_t lParam;
  } cases[] = {
      {SDL_WINDOWEVENT_CLOSE, {{Msg::Close, 0}}, 0},
      {SDL_WINDOWEVENT_EXPOSED, {{Msg::EraseBackground, 0}, {Msg::Paint, 0}}, 0},
      {SDL_WINDOWEVENT_FOCUS_GAINED, {{Msg::ActivateApp, 1}, {Msg::Activate, 1}}, 0},
      {SDL_WINDOWEVENT_FOCUS_LOST, {{Msg::Activate, 0}, {Msg::ActivateApp, 0}}, 0},
      {SDL_WINDOWEVENT_MINIMIZED, {{Msg::Size, 1}}, 0},
      {SDL_WINDOWEVENT_RESTORED, {{Msg::Size, 0}}, 800 | (600 << 16)},
      {SDL_WINDOWEVENT_MOVED, {}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<DesktopMsg> m = Translate(WindowEvent(c.what), st);
    // Must stop the test on a mismatch, since the loop below indexes `want` by the message count.
    // The int conversion prints the event as a number instead of a character.
    ASSERT_EQ(m.size(), c.want.size()) << int{c.what};
    for (size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(m[i].msg, c.want[i].first);
      EXPECT_EQ(m[i].wParam, c.want[i].second);
      EXPECT_EQ(m[i].lParam, c.lParam);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// With a display

TEST(DesktopBackend, FallsBackToHeadlessWhenSdlCannotOpenVideo) {
  // Both variables are copied into strings before setenv, which may invalidate the pointers getenv
  // returned. Later `driver` is only tested for null.
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const std::string savedDriver = driver ? driver : "";
  setenv("DISPLAY", "/nonexistent/no-such-display:77", 1);
  // Naming the driver keeps SDL from succeeding with another one that needs no X display.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("KEST_HEADLESS");
  std::string why;
  EXPECT_EQ(plat::BackendInit(false, &why), plat::Backend::Headless);
  EXPECT_NE(why.find("SDL cannot open video"), std::string::npos) << why;
  plat::BackendShutdown();
  setenv("DISPLAY", display.c_str(), 1);
  if (driver)
    setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
}

// Brings the back end up and down around each test and records what the test window receives.
// GoogleTest builds a new fixture per test, so the records start empty.
class DesktopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d) GTEST_SKIP() << "no display (run under xvfb-run)";
    unsetenv("KEST_HEADLESS");
    std::string why;
    ASSERT_EQ(plat::BackendInit(false, &why), plat::Backend::Desktop) << why;
  }
  // Runs after a skipped or failed SetUp too, so the shutdown is also reached when no desktop back
  // end was started.
  void TearDown() override { plat::BackendShutdown(); }

  // Returns a copy, so callers can walk the list without holding the lock while the window's
  // callback appends to it.
  std::vector<Msg> Seen() {
    std::lock_guard lk(m_);
    return seen_;
  }
  // Looks through the whole history: once a message has arrived, this stays true for the rest of
  // the test.
  bool Saw(Msg m) {
    for (Msg s : Seen())
      if (s == m) return true;
    return false;
  }
  plat::Window* Make(int w, int h) {
    plat::WindowSpec spec;
    spec.titleSjis = plat::Sjis("デスクトップ試験");
    spec.clientWidth = w;
    spec.clientHeight = h;
    // The callback captures the fixture, so it may run only while the fixture lives.
    return plat::Window::Create(spec,
                                [this](plat::Window& win, Msg m, uintptr_t wp, intptr_t lp) -> intptr_t {
                                  {
                                    // The lock covers the recording alone. DefaultProc may lead to
                                    // another message for this same callback, and locking the
                                    // non-recursive mutex twice would deadlock.
                                    std::lock_guard lk(m_);
                                    seen_.push_back(m);
                                    if (m == Msg::KeyDown) keys_.push_back(wp);
                                  }
                                  // Ends RunMainLoop with the result 0 once the window is
                                  // destroyed.
                                  if (m == Msg::Destroy) plat::QuitPost(0);
                                  // A recognisable answer, by which a test can tell that its Send
                                  // was served here and its result came back.
                                  if (m == plat::EngineMsg(0x1401)) return 11;
                                  return plat::DefaultProc(win, m, wp, lp);
                                });
  }
  // Runs the loop until `done` or `ms` of real time.
  static bool LoopUntil(const std::function<bool()>& done, uint32_t ms = kesttools::kWaitLimitMs) {
    const uint32_t start = plat::Clock::Tick();
    plat::RunModalLoop([&] { return done() || plat::Clock::Tick() - start >= ms; }, 2);
    // Asked once more after the loop, so a condition that comes true right at the limit still
    // counts. `done` must therefore bear repeated calls.
    return done();
  }
  // Reads the rendered pixels tightly packed, three bytes each, so two results compare directly as
  // vectors. The driver thread below calls it through MainThreadCall.
  static std::vector<uint8_t> Screen(plat::Window* w, const plat::PixelRect& r) {
    std::vector<uint8_t> out(static_cast<size_t>(r.width) * r.height * 3);
    EXPECT_TRUE(plat::PresentScreenRead(w, r, out.data(), static_cast<size_t>(r.width) * 3));
    return out;
  }

  std::mutex m_;
  std::vector<Msg> seen_;
  // The key codes of KeyDown messages in order of arrival; system keys and releases are left out.
  std::vector<uintptr_t> keys_;
};

TEST_F(DesktopWindowTest, TheScreenShowsWhatTheShadowBufferHolds) {
  plat::Window* w = Make(320, 240);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(LoopUntil([&] { return Saw(Msg::Paint); })) << "the window was never exposed";
  plat::ShadowBuffer* b = plat::PresentBuffer(w);
  ASSERT_NE(b, nullptr);

  // A coloured rectangle, written from another thread, with a pattern so that rows and columns count.
  const plat::PixelRect rect{37, 21, 50, 30};
  std::vector<uint8_t> block(static_cast<size_t>(rect.width) * rect.height * 3);
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0; x < rect.width; ++x) {
      uint8_t* p = &block[(static_cast<size_t>(y) * rect.width + x) * 3];
      // Blue runs from 0x20 to 0x51 and green from 0x80 to 0x9D without overflowing a byte. Every
      // pixel is unique, so a shifted, flipped or transposed picture cannot match.
      p[0] = static_cast<uint8_t>(0x20 + x);  // blue
      p[1] = static_cast<uint8_t>(0x80 + y);  // green
      p[2] = 0xF0;                            // red
    }
  // Joined at once, so the write is complete before the loop is served. A failed ASSERT leaves
  // only the lambda, though it still fails the test.
  std::thread([&] {
    ASSERT_TRUE(b->Blit(rect.x, rect.y, rect.width, rect.height, block.data(), rect.width * 3));
  }).join();
  ASSERT_TRUE(LoopUntil([&] { return !b->DamagePending(); }));
  EXPECT_EQ(Screen(w, rect), block);

  // The whole client area matches the buffer: black around the rectangle.
  std::vector<uint8_t> shadow(320 * 240 * 3);
  ASSERT_TRUE(b->Read({0, 0, 320, 240}, shadow.data(), 320 * 3));
  EXPECT_EQ(Screen(w, {0, 0, 320, 240}), shadow);
  // The corner lies outside the rectangle, which starts at (37, 21), so it must have stayed black.
  EXPECT_EQ(Screen(w, {0, 0, 1, 1}), std::vector<uint8_t>(3, 0));

  // An expose shows the whole buffer again.
  SDL_Event e = WindowEvent(SDL_WINDOWEVENT_EXPOSED);
  e.window.windowID = plat::detail::DesktopWindowSdlId(w);
  SDL_PushEvent(&e);
  ASSERT_TRUE(LoopUntil([&] { return !b->DamagePending(); }));
  EXPECT_EQ(Screen(w, rect), block);
}

TEST_F(DesktopWindowTest, KeysBoxesAndTheCloseButton) {
  plat::Window* w = Make(400, 300);
  ASSERT_NE(w, nullptr);
  const uint32_t id = plat::detail::DesktopWindowSdlId(w);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(LoopUntil([&] { return Saw(Msg::Paint); })) << "the window was never exposed";

  SDL_Event key = Key(SDL_KEYDOWN, SDL_SCANCODE_F9);
  key.key.windowID = id;
  SDL_PushEvent(&key);
  ASSERT_TRUE(LoopUntil([&] {
    std::lock_guard lk(m_);
    return !keys_.empty();
  }));
  EXPECT_EQ(keys_[0], 0x78u);

  // A box asked for by a worker is drawn over the stage, serves sends while it is up, and answers
  // the default button on Enter. While it is up the main thread sits in the box's own loop, so a
  // driver thread looks and acts through calls that loop serves.
  const std::vector<uint8_t> before = Screen(w, {0, 0, 400, 300});
  // 0 stands for no answer yet; the loops below take any other value as the box's answer.
  std::atomic<int> answer{0};
  // BoxShow blocks until the box is answered, so it needs its own thread while the main thread
  // serves the loop.
  std::thread asker([&] {
    plat::BoxSpec spec;
    spec.owner = w;
    spec.titleSjis = plat::Sjis("終了の確認");
    spec.textSjis = plat::Sjis("終了しますか？\n鬱蒼とした森");
    spec.buttons = plat::BoxButtons::YesNo;
    spec.icon = plat::BoxIcon::Question;
    // Counted from 0, so this is No, the answer expected from Enter.
    spec.defaultButton = 1;
    answer = static_cast<int>(plat::BoxShow(spec));
  });
  std::vector<uint8_t> during;
  intptr_t sent = 0;
  std::atomic<bool> driven{false};
  std::thread driver([&] {
    kesttools::WaitUntil([&] {
      int boxes = 0;
      plat::detail::MainThreadCall([&] { boxes = plat::detail::DesktopBoxCount(); });
      return boxes > 0;
    });
    // The box takes a few frames to lay itself out: until it shows on the stage.
    kesttools::WaitUntil([&] {
      // The capture runs on the main thread and is repeated until the picture differs from the one
      // taken before the box.
      plat::detail::MainThreadCall([&] { during = Screen(w, {0, 0, 400, 300}); });
      return during != before;
    });
    sent = w->Send(plat::EngineMsg(0x1401));
    plat::detail::MainThreadCall([&] {
      // Input and the close button belong to the box while it is up.
      SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
      // Queued ahead of Enter, so the box is still up when the close request is handled.
      close.window.windowID = id;
      SDL_PushEvent(&close);
      SDL_Event enter = Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
      enter.key.windowID = id;
      SDL_PushEvent(&enter);
    });
    driven = true;
  });
  // Waits for the driver as well as the answer: its MainThreadCall needs this loop, and joining it
  // too early would hang.
  const bool answered = LoopUntil([&] { return answer.load() != 0 && driven.load(); });
  for (int i = 0; answer.load() == 0; ++i) {  // failed: answer the box anyway so that the threads end
    // After 100 rounds of 100 ms, about ten seconds, the process ends at once, because joining the
    // stuck threads would block for ever.
    if (i == 100) {
      std::fputs("the box never answered\n", stderr);
      std::_Exit(1);
    }
    SDL_Event no = Key(SDL_KEYDOWN, SDL_SCANCODE_N);
    no.key.windowID = id;
    SDL_PushEvent(&no);
    LoopUntil([&] { return answer.load() != 0; }, 100);
  }
  driver.join();
  asker.join();
  // Checked only after both joins: leaving the test with a joinable std::thread would terminate
  // the program.
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer.load(), static_cast<int>(plat::BoxAnswer::No));
  ASSERT_EQ(during.size(), before.size());
  EXPECT_NE(during, before) << "no box was drawn";
  EXPECT_EQ(sent, 11);
  EXPECT_FALSE(Saw(Msg::Close));
  // Still only F9: the Enter that answered the box did not reach the window.
  EXPECT_EQ(keys_.size(), 1u);
  EXPECT_EQ(plat::detail::DesktopBoxCount(), 0);
  EXPECT_TRUE(LoopUntil([&] { return Screen(w, {0, 0, 400, 300}) == before; })) << "the box stayed drawn";

  // The close button ends the loop through the default procedure.
  SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
  close.window.windowID = id;
  SDL_PushEvent(&close);
  // The close request goes to DefaultProc, the window is destroyed, and the callback's QuitPost(0)
  // ends the loop with 0.
  EXPECT_EQ(plat::RunMainLoop(), 0);
  EXPECT_TRUE(Saw(Msg::Close));
  EXPECT_TRUE(w->Destroyed());
}

TEST_F(DesktopWindowTest, ABoxBeforeAnyWindowOpensAWindowOfItsOwn) {
  // As start-up errors do: the box on the main thread, with no window made yet.
  std::atomic<bool> sawBox{false};
  // Started before BoxShow, which holds the main thread until the box is answered. The box's own
  // loop serves the calls made here.
  std::thread driver([&] {
    uint32_t id = 0;
    kesttools::WaitUntil([&] {
      plat::detail::MainThreadCall([&] {
        if (plat::detail::DesktopBoxCount() == 1)
          id = plat::detail::DesktopWindowSdlId(plat::detail::FirstWindow());
      });
      // The id stays 0 until the box is counted and its window has an SDL id, so this waits for
      // both.
      return id != 0;
    });
    sawBox = id != 0;
    plat::detail::MainThreadCall([&] {
      SDL_Event esc = Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
      esc.key.windowID = id;
      SDL_PushEvent(&esc);
    });
  });
  plat::BoxSpec spec;
  spec.titleSjis = plat::Sjis("エラー");
  spec.textSjis = plat::Sjis("ファイルが見つかりません。");
  spec.buttons = plat::BoxButtons::RetryCancel;
  spec.icon = plat::BoxIcon::Error;
  const plat::BoxAnswer got = plat::BoxShow(spec);
  driver.join();
  EXPECT_TRUE(sawBox.load());
  // Escape picks Cancel in a Retry/Cancel box.
  EXPECT_EQ(got, plat::BoxAnswer::Cancel);
  EXPECT_EQ(plat::detail::FirstWindow(), nullptr);  // the box's window went with it
}

}  // namespace
