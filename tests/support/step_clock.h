// A stepped clock for tests: Sleep advances the tick at once and can run the test's own action on the
// sleeping thread, before the tick moves, after it, or both.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/clock.h"

namespace testsup {

/// A clock whose Tick only moves by Sleep. Each Sleep counts itself, calls `onSleep` with the tick
/// before the sleep and its length, advances, then calls `afterSleep` with the new tick and yields the CPU
/// once. Install it with plat::Clock::Install (or a ScopedClock) for as long as it lives.
class StepClock : public plat::ClockSource {
 public:
  explicit StepClock(uint32_t start = 0) : now(start) {}
  uint32_t Tick() override { return now.load(); }
  void Sleep(uint32_t ms) override {
    ++sleeps;
    if (onSleep) onSleep(now.load(), ms);
    now.fetch_add(ms);
    if (afterSleep) afterSleep(now.load());
    std::this_thread::yield();
  }

  std::atomic<uint32_t> now;
  std::atomic<int> sleeps{0};
  std::function<void(uint32_t tick, uint32_t ms)> onSleep;
  std::function<void(uint32_t tick)> afterSleep;
};

/// Installs a clock for a scope and puts the real one back at its end.
class ScopedClock {
 public:
  explicit ScopedClock(plat::ClockSource* clock) { plat::Clock::Install(clock); }
  ~ScopedClock() { plat::Clock::Install(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace testsup
