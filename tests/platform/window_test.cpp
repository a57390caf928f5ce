// The window service on the headless back end: choice of back end, creation, Post ordering, Send from
// other threads (also while the main thread sits in a box), Quit codes, destroyed windows and scripted input.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/wait_until.h"  // header only: this program links the portable layer alone
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace {

using plat::Msg;

// Sets or clears environment variables for a scope.
class EnvScope {
 public:
  // The first call for a name stores the value it had before; later calls for that name leave the
  // record alone, so the destructor goes back to the state before the scope. A null value removes
  // the variable, which differs from setting it to an empty string.
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // The old value is copied into a string because the pointer from getenv may stop being valid
      // once setenv or unsetenv runs.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvScope() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // An empty optional means the variable did not exist before, so restoring it means unsetting it.
  std::map<std::string, std::optional<std::string>> saved_;
};

// One call of the procedure. The tick and the thread are taken at the moment of delivery, not when
// the message was posted.
struct Seen {
  Msg msg;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t tick;
  bool mainThread;
};

// A procedure that records every message, answers `answer` for engine messages and quits on Destroy.
class Recorder {
 public:
  // Hands out a copy under the lock and leaves the record as it is, so a worker can poll while the
  // main thread keeps recording, and repeated calls see everything since the start.
  std::vector<Seen> Take() {
    std::lock_guard lk(m_);
    return seen_;
  }
  // Filters one snapshot and keeps the order of arrival, so tests can compare the sequence across
  // several kinds.
  std::vector<Seen> Only(std::initializer_list<Msg> kinds) {
    std::vector<Seen> out;
    for (const Seen& s : Take())
      for (Msg k : kinds)
        if (s.msg == k) out.push_back(s);
    return out;
  }
  // The returned procedure holds a pointer to this recorder, so the recorder has to outlive each
  // window that uses it.
  plat::WindowProc Proc(intptr_t answer = 0) {
    return [this, answer](plat::Window& w, Msg msg, uintptr_t wp, intptr_t lp) -> intptr_t {
      {
        // The lock ends with the inner block, before QuitPost and DefaultProc run. The default
        // handling of Close leads to Destroy in this same procedure, and a std::mutex still held
        // there would deadlock.
        std::lock_guard lk(m_);
        seen_.push_back({msg, wp, lp, plat::Clock::Tick(), plat::IsMainThread()});
      }
      if (msg == Msg::Destroy) plat::QuitPost(0);
      // Engine messages return here and skip the default procedure, so a Send gets exactly
      // `answer` back.
      if (static_cast<uint32_t>(msg) >= static_cast<uint32_t>(Msg::FirstEngineCode)) return answer;
      return plat::DefaultProc(w, msg, wp, lp);
    };
  }

 private:
  std::mutex m_;
  std::vector<Seen> seen_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(plat::BackendInit(true), plat::Backend::Headless); }
  // The box script, its hold flag and its log are not part of the fixture object, so they are
  // reset here; otherwise one test's answers or log would show up in the next.
  void TearDown() override {
    plat::BackendShutdown();
    plat::BoxScriptHoldSet(false);
    plat::BoxScriptClear();
    plat::BoxLogTake();
  }
  // Windows live until TearDown, so what their procedures use belongs to the fixture.
  Recorder r;
  // Atomic because the main thread writes it while a worker polls it.
  std::atomic<bool> inBox{false};
  std::atomic<bool> servedInBox{false};
  bool destroyed = false;

  // The parameter hides the fixture's own recorder. A function that returns a value cannot use
  // ASSERT, so callers check the result for null themselves.
  plat::Window* Make(Recorder& r, intptr_t answer = 0) {
    plat::WindowSpec spec;
    spec.titleSjis = plat::Sjis("テスト");
    plat::Window* w = plat::Window::Create(spec, r.Proc(answer));
    EXPECT_NE(w, nullptr);
    return w;
  }
};

TEST(BackendChoice, HeadlessWhenAskedFlaggedOrWithoutDisplay) {
  struct Case {
    bool want;
    const char* flag;
    const char* display;
    const char* wayland;
    const char* because;  // part of the reason given
  } cases[] = {
      {true, nullptr, ":0", nullptr, "asked"},
      {false, "1", ":0", nullptr, "KEST_HEADLESS"},
      {false, nullptr, nullptr, nullptr, "no display"},
      {false, nullptr, "", "", "no display"},
  };
  // Each round gets its own scope. All three variables are set or cleared, so the environment the
  // tests run in cannot decide a case; the second row, for example, has a display and is headless
  // through the flag alone.
  for (const Case& c : cases) {
    EnvScope env;
    env.Set("KEST_HEADLESS", c.flag);
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    std::string why;
    EXPECT_EQ(plat::BackendInit(c.want, &why), plat::Backend::Headless) << c.because;
    EXPECT_NE(why.find(c.because), std::string::npos) << why;
    EXPECT_EQ(plat::BackendGet(), plat::Backend::Headless);
    EXPECT_TRUE(plat::IsMainThread());
    plat::BackendShutdown();
  }
}

TEST_F(WindowTest, CreationDeliversCreateSizeAndActivationOrIsRefused) {
  plat::WindowSpec spec;
  spec.clientWidth = 320;
  spec.clientHeight = 200;
  plat::Window* w = plat::Window::Create(spec, r.Proc());
  ASSERT_NE(w, nullptr);
  const std::vector<Seen> seen = r.Take();
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0].msg, Msg::Create);
  EXPECT_EQ(seen[1].msg, Msg::Size);
  EXPECT_EQ(seen[1].wParam, static_cast<uintptr_t>(plat::SizeKind::Restored));
  // The width is in the low 16 bits and the height above it: 320 + 200 * 65536 = 13107520.
  EXPECT_EQ(seen[1].lParam, 320 | (200 << 16));
  EXPECT_EQ(seen[2].msg, Msg::ActivateApp);
  EXPECT_EQ(seen[2].wParam, 1u);
  EXPECT_EQ(seen[3].msg, Msg::Activate);
  EXPECT_EQ(seen[3].wParam, 1u);

  plat::Window* none = plat::Window::Create(spec, [&](plat::Window&, Msg m, uintptr_t, intptr_t) -> intptr_t {
    if (m == Msg::Destroy) destroyed = true;
    return m == Msg::Create ? -1 : 0;
  });
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(destroyed);

  // Off the main thread no window is made.
  plat::Window* fromWorker = w;
  // The result variable starts as a valid window, so finding null afterwards proves that Create
  // returned it.
  std::thread([&] { fromWorker = plat::Window::Create(spec, r.Proc()); }).join();
  EXPECT_EQ(fromWorker, nullptr);
}

TEST_F(WindowTest, PostsArriveInOrderAndQuitEndsTheLoopWithItsCode) {
  plat::Window* w = Make(r);
  ASSERT_NE(w, nullptr);
  for (uintptr_t i = 1; i <= 3; ++i) EXPECT_TRUE(w->Post(Msg::Command, i, 0));
  std::thread worker([&] {
    for (uintptr_t i = 4; i <= 203; ++i) w->Post(Msg::Command, i, 0);
    plat::QuitPost(7);
  });
  // Joining first puts all 203 commands and the quit in the queue before the loop starts, with the
  // quit behind the last command.
  worker.join();
  EXPECT_EQ(plat::RunMainLoop(), 7);
  const std::vector<Seen> commands = r.Only({Msg::Command});
  ASSERT_EQ(commands.size(), 203u);
  for (size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(commands[i].wParam, i + 1);
    EXPECT_TRUE(commands[i].mainThread);
  }
  EXPECT_TRUE(r.Only({Msg::Quit}).empty());  // Quit never reaches a procedure
  // The posted Paint from showing the window came first.
  EXPECT_EQ(r.Only({Msg::Paint}).size(), 1u);

  // A negative exit code survives the trip.
  plat::QuitPost(-1);
  // The loop can be run again after a quit: the earlier code 7 is used up and the new one is
  // returned.
  EXPECT_EQ(plat::RunMainLoop(), -1);
}

TEST_F(WindowTest, SendFromWorkerIsServedByTheMainLoopAndAnswers) {
  plat::Window* w = Make(r, 42);
  ASSERT_NE(w, nullptr);
  std::atomic<intptr_t> answer{0};
  std::thread worker([&] {
    // Once the Paint from showing the window is handled the main loop is idle, the script empty.
    EXPECT_TRUE(kesttools::WaitUntil([&] { return !r.Only({Msg::Paint}).empty(); }));
    answer = w->Send(plat::EngineMsg(0x1401), 1, 2);
    w->Post(Msg::Command, 9, 0);
    w->TitleSet(plat::Sjis("変更"));
    plat::QuitPost(3);
  });
  // The loop has to run before the join, since the worker's Send waits for the main thread and
  // joining first would block both.
  EXPECT_EQ(plat::RunMainLoop(), 3);
  worker.join();
  EXPECT_EQ(answer.load(), 42);
  const std::vector<Seen> sent = r.Only({plat::EngineMsg(0x1401)});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].mainThread);
  EXPECT_EQ(sent[0].wParam, 1u);
  EXPECT_EQ(sent[0].lParam, 2);
  EXPECT_EQ(r.Only({Msg::Command}).size(), 1u);
  EXPECT_EQ(w->TitleGet(), plat::Sjis("変更"));
  // On the main thread Send runs the procedure at once.
  EXPECT_EQ(w->Send(plat::EngineMsg(0x1402)), 42);
}

TEST_F(WindowTest, SendFromWorkerIsServedWhileTheMainThreadSitsInABox) {
  plat::Window* w = Make(r, 5);
  ASSERT_NE(w, nullptr);
  w->ProcSet([&, inner = r.Proc(5)](plat::Window& win, Msg m, uintptr_t wp, intptr_t lp) {
    // Notes whether the message is handled between the two writes to inBox around BoxShow.
    if (m == plat::EngineMsg(0x1400)) servedInBox = inBox.load();
    return inner(win, m, wp, lp);
  });
  plat::BoxScriptHoldSet(true);  // the box waits for an answer
  std::atomic<intptr_t> answer{0};
  std::thread worker([&] {
    EXPECT_TRUE(kesttools::WaitUntil([&] { return inBox.load(); }));
    answer = w->Send(plat::EngineMsg(0x1400), 1, 0);  // would hang if the box did not serve it
    // Pushed only after Send has returned, so the held box cannot close before it has served the
    // message.
    plat::BoxScriptPush(plat::BoxAnswer::No);
  });
  plat::BoxSpec spec;
  spec.owner = w;
  spec.textSjis = plat::Sjis("終了しますか？");
  spec.buttons = plat::BoxButtons::YesNo;
  inBox = true;
  const plat::BoxAnswer got = plat::BoxShow(spec);
  inBox = false;
  worker.join();
  EXPECT_EQ(got, plat::BoxAnswer::No);
  EXPECT_EQ(answer.load(), 5);
  EXPECT_TRUE(servedInBox.load());

  // The same in a bare modal loop waiting for a worker.
  std::atomic<bool> finished{false};
  std::thread second([&] {
    answer = w->Send(plat::EngineMsg(0x1401));
    finished = true;
  });
  // `finished` is set after Send returns, so the loop can end only if it serves the Send itself.
  plat::RunModalLoop([&] { return finished.load(); }, 5);
  second.join();
  EXPECT_EQ(answer.load(), 5);
}

TEST_F(WindowTest, QuitSeenInAModalLoopIsKeptForTheMainLoop) {
  plat::Window* w = Make(r);
  ASSERT_NE(w, nullptr);
  w->Post(Msg::Command, 1, 0);
  plat::QuitPost(9);
  w->Post(Msg::Command, 2, 0);
  // The quit lies between the two commands, so the loop must get past it to deliver the second one
  // and still keep code 9.
  plat::RunModalLoop([&] { return r.Only({Msg::Command}).size() == 2; });
  EXPECT_EQ(plat::RunMainLoop(), 9);
  EXPECT_EQ(r.Only({Msg::Command}).size(), 2u);
}

TEST_F(WindowTest, ADestroyedWindowAnswersZeroAndTakesNoMore) {
  plat::Window* w = Make(r, 77);
  ASSERT_NE(w, nullptr);
  // Starts at a value that neither the procedure (77) nor a destroyed window (0) gives, so the
  // final 0 must come from Send.
  std::atomic<intptr_t> answer{-5};
  std::thread worker([&] { answer = w->Send(plat::EngineMsg(0x1400)); });
  // Nothing serves messages on this thread yet, so the Send stays pending until Destroy.
  ASSERT_TRUE(kesttools::WaitUntil([] { return plat::detail::PendingSendCount() > 0; }));
  w->Post(Msg::Command, 1, 0);
  w->Destroy();  // the waiting Send is answered 0, the post dropped
  worker.join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_TRUE(w->Destroyed());
  EXPECT_FALSE(w->Post(Msg::Command, 2, 0));
  EXPECT_EQ(w->Send(plat::EngineMsg(0x1400)), 0);
  std::thread([&] { answer = w->Send(plat::EngineMsg(0x1400)); }).join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_EQ(plat::RunMainLoop(), 0);  // the recorder quits on Destroy
  EXPECT_TRUE(r.Only({plat::EngineMsg(0x1400), Msg::Command}).empty());
  EXPECT_EQ(r.Only({Msg::Destroy}).size(), 1u);
}

TEST_F(WindowTest, CloseThroughTheDefaultProcedureDestroysTheWindow) {
  plat::Window* w = Make(r);
  ASSERT_NE(w, nullptr);
  std::thread([&] { w->Post(Msg::Close); }).join();
  EXPECT_EQ(plat::RunMainLoop(), 0);
  EXPECT_TRUE(w->Destroyed());
  const std::vector<Seen> seen = r.Only({Msg::Close, Msg::Destroy});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, Msg::Close);
  EXPECT_EQ(seen[1].msg, Msg::Destroy);
}

TEST_F(WindowTest, ScriptedInputArrivesWithItsParametersPacedByTheClock) {
  plat::ScopedVirtualClock clock(1000);
  plat::Window* w = Make(r);
  ASSERT_NE(w, nullptr);
  plat::HeadlessClick(10, 20, 100);
  plat::HeadlessKey(0x0D, 50);
  // The cast to 16 bits stops sign extension: -120 becomes 0xFF88, and the shift gives 0xFF880000
  // with nothing set above.
  const uintptr_t wheelUp = static_cast<uintptr_t>(static_cast<uint16_t>(int16_t{-120})) << 16;
  plat::HeadlessInputPush(Msg::MouseWheel, wheelUp, plat::detail::MouseParam(3, 4));
  // A negative x must stay in its own half: -2 is expected as 0xFFFE in the low 16 bits, with y =
  // 600 intact above it.
  plat::HeadlessClick(-2, 600, 0);
  // Delays add up from the start at 1000: the click at 1100, the key at 1150, the wheel and second
  // click also at 1150, and this at 6150. Close then destroys the window, which ends the loop.
  plat::HeadlessInputPush(Msg::Close, 0, 0, 5000);
  EXPECT_EQ(plat::RunMainLoop(), 0);

  struct Want {
    Msg msg;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t tick;
  } want[] = {
      {Msg::MouseMove, 0, 10 | (20 << 16), 1100},
      {Msg::LButtonDown, plat::MouseLeft, 10 | (20 << 16), 1100},
      {Msg::LButtonUp, 0, 10 | (20 << 16), 1100},
      {Msg::KeyDown, 0x0D, 1, 1150},
      {Msg::KeyUp, 0x0D, static_cast<intptr_t>(0xC0000001u), 1150},
      {Msg::MouseWheel, wheelUp, 3 | (4 << 16), 1150},
      {Msg::MouseMove, 0, 0xFFFE | (600 << 16), 1150},
      {Msg::LButtonDown, plat::MouseLeft, 0xFFFE | (600 << 16), 1150},
      {Msg::LButtonUp, 0, 0xFFFE | (600 << 16), 1150},
      {Msg::Close, 0, 0, 6150},
  };
  // Only input kinds are kept, so the messages from creating and showing the window do not shift
  // the indexes.
  const std::vector<Seen> seen = r.Only({Msg::MouseMove, Msg::LButtonDown, Msg::LButtonUp, Msg::KeyDown,
                                         Msg::KeyUp, Msg::MouseWheel, Msg::Close});
  ASSERT_EQ(seen.size(), std::size(want));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].msg, want[i].msg) << i;
    EXPECT_EQ(seen[i].wParam, want[i].wParam) << i;
    EXPECT_EQ(seen[i].lParam, want[i].lParam) << i;
    EXPECT_EQ(seen[i].tick, want[i].tick) << i;
    EXPECT_TRUE(seen[i].mainThread);
  }
  EXPECT_TRUE(w->Destroyed());
}

TEST_F(WindowTest, ScriptedInputIsDeliveredInModalLoopsToo) {
  plat::ScopedVirtualClock clock;
  plat::Window* w = Make(r);
  ASSERT_NE(w, nullptr);
  plat::HeadlessKey(0x20, 30);
  // Waiting for KeyUp means KeyDown has been recorded too by the time the loop returns.
  plat::RunModalLoop([&] { return !r.Only({Msg::KeyUp}).empty(); }, 5);
  const std::vector<Seen> keys = r.Only({Msg::KeyDown});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].wParam, 0x20u);
  // A range rather than an exact tick: the key is due at 30 and may arrive slightly later, but
  // never early.
  EXPECT_GE(keys[0].tick, 30u);
  EXPECT_LT(keys[0].tick, 40u);
}

}  // namespace
