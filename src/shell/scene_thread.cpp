// Scene threads, one at a time, started by window message 0x1400, and the shell's two mutexes.
#include "shell/scene_thread.h"

#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/utility.h"
#include "graphics/bitmap.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/transcript.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/shell_hooks.h"

namespace zek {

namespace {

// Never destroyed: a scene thread that did not end at close may still hold one.
plat::Mutex& ScreenMutexStore() {
  static auto* m = new plat::Mutex;
  return *m;
}
plat::Mutex& SceneMutexStore() {
  static auto* m = new plat::Mutex;
  return *m;
}
std::atomic<bool> g_syncMade{false};

// One scene thread and the event its wrapper sets when the routine has returned.
struct SceneRun {
  plat::Thread thread;
  std::shared_ptr<plat::Event> ended = std::make_shared<plat::Event>(true, false);
};

struct SceneState {
  std::shared_ptr<SceneRun> run;  // main thread; kept until the next start or the close
  std::atomic<int32_t> scene{0};
  std::atomic<intptr_t> argument{0};
  std::atomic<SceneRoutine> routine{nullptr};
  bool starting = false;  // inside SceneStart (messages are served while it waits)
  std::deque<std::pair<uintptr_t, intptr_t>> deferred;  // 0x1400s that came meanwhile
};
SceneState& S() {
  static auto* s = new SceneState;
  return *s;
}

int ShellBox(plat::Window* window, int number, const char* utf8) {
  return ErrorBox(window, AppTitle(), 3, number, plat::Sjis(utf8));
}

}  // namespace

int SyncObjectsCreate() {
  // The table, sound, wheel, key and text-rendering mutexes are their modules' own and always exist;
  // the screen and scene-start mutexes are made ready here, in their order.
  g_syncMade = true;
  return 1;
}

void SyncObjectsClose() {
  g_syncMade = false;
}

plat::Mutex* ScreenMutex() {
  return g_syncMade.load() ? &ScreenMutexStore() : nullptr;
}
plat::Mutex* SceneStartMutex() {
  return g_syncMade.load() ? &SceneMutexStore() : nullptr;
}

int32_t SceneCurrentGet() {
  return S().scene.load();
}
intptr_t SceneArgumentGet() {
  return S().argument.load();
}

bool SceneThreadRunning() {
  const std::shared_ptr<SceneRun> run = S().run;
  return run && !run->ended->IsSet();
}

bool SceneThreadWait(uint32_t ms) {
  SceneState& s = S();
  const std::shared_ptr<SceneRun> run = s.run;
  if (!run) return true;
  if (plat::IsMainThread()) {
    const uint32_t start = plat::Clock::Tick();
    plat::RunModalLoop([&] { return run->ended->IsSet() || TimeElapsed(start) >= ms; }, 1);
  } else {
    run->ended->Wait(ms);
  }
  if (!run->ended->IsSet()) return false;
  run->thread.Join(plat::kInfinite);  // the routine has returned; only the wrapper's exit is left
  if (s.run == run) s.run.reset();
  return true;
}

void SceneThread(plat::Window* window) {
  RandomSeed();
  RandomStir();
  ComInit();
  if (SceneRoutine routine = S().routine.load()) routine(window);
  ComTerm();
}

intptr_t SceneStart(plat::Window* window, uintptr_t wParam, intptr_t lParam) {
  SceneState& s = S();
  if (s.starting) {  // came while the previous start waits: handled once that one is done
    s.deferred.emplace_back(wParam, lParam);
    return 0;
  }
  s.starting = true;
  plat::Mutex* mutex = SceneStartMutex();
  // Only the main thread takes this mutex: going on after a time-out is harmless.
  const bool held = mutex && mutex->Wait(kSceneStartWaitMs) == plat::kWaitDone;
  const auto scene = static_cast<int32_t>(static_cast<uint32_t>(wParam));
  if (s.run && !SceneThreadWait(kSceneStartWaitMs)) {
    ShellBox(window, scene, "※実行スレッドが終了しません。\n");
  } else if (Engine().quit.load()) {
    // Closing: nothing more starts.
  } else if (scene == -1) {
    Engine().quit = true;
    if (window) window->Post(plat::Msg::Close);
  } else {
    s.scene = scene;
    s.argument = lParam;
    const SceneEntryGetFn entry = SceneEntryHookGet();
    const SceneRoutine routine = entry ? entry(scene) : nullptr;
    if (routine) {
      s.routine = routine;
      plat::TranscriptLine("scene " + std::to_string(scene));
      auto run = std::make_shared<SceneRun>();
      if (run->thread.Start([window, ended = run->ended] {
            SceneThread(window);
            ended->Set();
          })) {
        s.run = std::move(run);
      } else {
        ShellBox(window, errno, "実行スレッドが生成できません。\n");
      }
    } else if (Engine().exitCode.load() == -1) {
      ShellBox(window, scene, "※次のシーンのエントリが見つかりません。\n");
    } else if (window) {
      window->Post(plat::Msg::Close);
    }
  }
  if (held) mutex->Release();
  s.starting = false;
  // Starts that came while this one waited are taken in their order, through the queue.
  while (!s.deferred.empty()) {
    const auto [w, l] = s.deferred.front();
    s.deferred.pop_front();
    if (window) window->Post(plat::EngineMsg(kSceneStartMsg), w, l);
  }
  return 0;
}

void SceneStateReset() {
  SceneState& s = S();
  s.run.reset();
  s.scene = 0;
  s.argument = 0;
  s.routine = nullptr;
  s.starting = false;
  s.deferred.clear();
}

}  // namespace zek
