// Holds a surface's lock on another thread until told to let go, as a drawing thread would. Every wait
// is bounded, so a fault fails the test instead of hanging it.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "graphics/surface.h"
#include "platform/sync.h"

namespace zek::locktest {

/// A time-out that a working program never reaches.
inline constexpr uint32_t kGenerousMs = 10000;

class SurfaceLockHolder {
 public:
  explicit SurfaceLockHolder(ScreenSurface* s) : s_(s) {
    t_ = std::thread([this] {
      taken_ = SurfaceLockWait(s_, kGenerousMs) == plat::kWaitDone;
      held_.Set();
      go_.Wait(kGenerousMs);
      stillOwned_ = s_->mutex && s_->mutex->OwnedByCaller();
      released_ = true;
      if (taken_) SurfaceUnlock(s_);
    });
    EXPECT_EQ(held_.Wait(kGenerousMs), plat::kWaitDone);
    EXPECT_TRUE(taken_.load());
  }
  ~SurfaceLockHolder() { Release(); }
  SurfaceLockHolder(const SurfaceLockHolder&) = delete;
  SurfaceLockHolder& operator=(const SurfaceLockHolder&) = delete;

  /// Lets go and waits for the thread (it ends by itself after kGenerousMs at the latest).
  void Release() {
    go_.Set();
    if (t_.joinable()) t_.join();
  }

  std::atomic<bool> released_{false};    ///< set just before the lock is let go
  std::atomic<bool> stillOwned_{false};  ///< the holder still owned the lock at the end

 private:
  ScreenSurface* s_;
  std::atomic<bool> taken_{false};
  plat::Event held_{true}, go_{true};
  std::thread t_;
};

}  // namespace zek::locktest
