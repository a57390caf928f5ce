// Scene threads on the headless back end with a fake scene table: quitting with -1, a scene the game
// does not know, a start that waits for the previous scene thread, and a close while a scene runs.
#include <atomic>
#include <memory>
#include <string>

#include "base/engine_state.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "shell_fixture.h"

namespace zek {
namespace {

using plat::Msg;
using shelltest::ShellWindowTest;

constexpr uint32_t kReleaseMsg = 0x7000;  // the fake game's own message: lets the first scene end

struct Fake {
  std::atomic<int> calls{0};
  std::atomic<bool> firstEnded{false};
  std::atomic<bool> secondSawFirstEnded{false};
  std::atomic<intptr_t> sentAnswer{-5};
  plat::Event started{true, false};
  plat::Event release{true, false};
};
Fake* g_fake = nullptr;

// Scene 1, first run: asks for the next scene while still running, then waits to be let go.
// Second run: notes whether the first had ended.
void SceneOne(plat::Window* w) {
  if (g_fake->calls.fetch_add(1) == 0) {
    g_fake->started.Set();
    w->Post(plat::EngineMsg(kSceneStartMsg), 1, 0);
    w->Post(plat::EngineMsg(kReleaseMsg));
    g_fake->release.Wait(60000);
    g_fake->firstEnded = true;
  } else {
    g_fake->secondSawFirstEnded = g_fake->firstEnded.load();
  }
}

// Scene 2: runs until the window closes (the game's procedure lets it go at 0x1407), then sends the
// window a message, which the closing main thread must serve.
void SceneTwo(plat::Window* w) {
  g_fake->started.Set();
  g_fake->release.Wait(60000);
  g_fake->sentAnswer = w->Send(plat::EngineMsg(kMsgImeStatus), 1, 0);
}

SceneRoutine Table(int32_t scene) {
  if (scene == 1) return SceneOne;
  if (scene == 2) return SceneTwo;
  return nullptr;
}

intptr_t GameProc(plat::Window& w, Msg m, uintptr_t wp, intptr_t lp) {
  const auto code = static_cast<uint32_t>(m);
  if (code == kReleaseMsg || code == kMsgClosing) g_fake->release.Set();
  return MainWndProc(w, m, wp, lp);
}

class SceneThreadTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    fake = std::make_unique<Fake>();
    g_fake = fake.get();
    SceneEntryHookSet(Table);
    GameWndProcSet(GameProc);
    Make();
  }
  void TearDown() override {
    ShellWindowTest::TearDown();
    g_fake = nullptr;
  }
  std::unique_ptr<Fake> fake;
};

TEST_F(SceneThreadTest, MinusOneClosesWithoutTheQuestion) {
  window->Post(plat::EngineMsg(kSceneStartMsg), static_cast<uintptr_t>(-1), 0);
  ASSERT_TRUE(Pump([&] { return window->Destroyed(); }));
  EXPECT_TRUE(Engine().quit.load());
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(SceneThreadTest, AnUnknownSceneShowsTheEntryBoxWithItsNumber) {
  window->Post(plat::EngineMsg(kSceneStartMsg), 7, 0);
  std::vector<plat::BoxRecord> log;
  ASSERT_TRUE(Pump([&] {
    auto more = plat::BoxLogTake();
    log.insert(log.end(), more.begin(), more.end());
    return !log.empty();
  }));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].textSjis, plat::Sjis("※次のシーンのエントリが見つかりません。\n") + "\n7(0007h)");
  EXPECT_FALSE(window->Destroyed());
  EXPECT_EQ(SceneCurrentGet(), 7);

  // With an exit code set, a scene without a routine closes the window instead (no box, no question).
  Engine().exitCode = 3;
  window->Post(plat::EngineMsg(kSceneStartMsg), 9, 0);
  ASSERT_TRUE(Pump([&] { return window->Destroyed(); }));
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(SceneThreadTest, ANewSceneStartsOnceThePreviousThreadHasEnded) {
  window->Post(plat::EngineMsg(kSceneStartMsg), 1, 0);
  // The first run posts the next start while it runs; the start waits for it, serving messages (the
  // release comes through the queue meanwhile), and then runs the second.
  ASSERT_TRUE(Pump([&] { return fake->calls.load() == 2 && !SceneThreadRunning(); }));
  EXPECT_TRUE(fake->secondSawFirstEnded.load());
  EXPECT_TRUE(plat::BoxLogTake().empty());  // no "※実行スレッドが終了しません。"
}

TEST_F(SceneThreadTest, ClosingWhileASceneRunsEndsItWithoutKillingIt) {
  window->Post(plat::EngineMsg(kSceneStartMsg), 2, 0);
  ASSERT_TRUE(Pump([&] { return fake->started.IsSet(); }));
  const uint32_t start = plat::Clock::Tick();
  window->Post(Msg::Close);
  ASSERT_TRUE(Pump([&] { return window->Destroyed(); }));
  // The scene thread ended within the close's wait, after its Send was served by the waiting thread.
  EXPECT_LT(plat::Clock::Tick() - start, 1000u);
  EXPECT_FALSE(SceneThreadRunning());
  EXPECT_EQ(fake->sentAnswer.load(), 1);
  const auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 1u);  // the exit question (answered Yes headless)
  EXPECT_EQ(log[0].textSjis, plat::Sjis("終了しますか？"));
}

}  // namespace
}  // namespace zek
