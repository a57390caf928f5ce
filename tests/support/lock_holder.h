// Holders that keep a lock on another thread until told to let go, as a drawing or window thread would:
// any lock through its own take and give, and a screen surface's lock. Every wait is bounded, so a
// fault fails the test instead of hanging it.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "graphics/surface.h"
#include "platform/sync.h"

namespace zek::locktest {

/// A time-out that a working program never reaches.
inline constexpr uint32_t kGenerousMs = 10000;

/// Runs `take` on a thread of its own and returns once it has run; `give` runs on that thread at
/// Release (or the end of the holder), or by itself after kGenerousMs, which fails the test when
/// `mustRelease`.
class ThreadHolder {
 public:
  ThreadHolder(std::function<void()> take, std::function<void()> give, bool mustRelease = true) {
    t_ = std::thread([this, take = std::move(take), give = std::move(give), mustRelease] {
      take();
      held_.Set();
      const uint32_t r = go_.Wait(kGenerousMs);
      if (mustRelease) {
        EXPECT_EQ(r, plat::kWaitDone) << "the test never let the lock go";
      }
      give();
    });
    EXPECT_EQ(held_.Wait(kGenerousMs), plat::kWaitDone) << "the holder never took the lock";
  }
  ~ThreadHolder() { Release(); }
  ThreadHolder(const ThreadHolder&) = delete;
  ThreadHolder& operator=(const ThreadHolder&) = delete;

  /// Lets go and waits for the thread.
  void Release() {
    go_.Set();
    if (t_.joinable()) t_.join();
  }

 private:
  plat::Event held_{true}, go_{true};
  std::thread t_;
};

/// True when another thread can take `m` at once (it lets go again at once).
inline bool MutexFreeElsewhere(plat::Mutex& m) {
  bool taken = false;
  std::thread t([&] {
    taken = m.Wait(0) == plat::kWaitDone;
    if (taken) m.Release();
  });
  t.join();
  return taken;
}

/// Holds a screen surface's lock on another thread.
class SurfaceLockHolder {
 public:
  explicit SurfaceLockHolder(ScreenSurface* s)
      : hold_([this, s] { taken_ = SurfaceLockWait(s, kGenerousMs) == plat::kWaitDone; },
              [this, s] {
                stillOwned_ = s->mutex && s->mutex->OwnedByCaller();
                released_ = true;
                if (taken_) SurfaceUnlock(s);
              },
              false) {
    EXPECT_TRUE(taken_.load());
  }

  /// Lets go and waits for the thread.
  void Release() { hold_.Release(); }

  std::atomic<bool> released_{false};    ///< set just before the lock is let go
  std::atomic<bool> stillOwned_{false};  ///< the holder still owned the lock at the end

 private:
  std::atomic<bool> taken_{false};
  ThreadHolder hold_;  // last: its thread uses the flags above
};

}  // namespace zek::locktest
