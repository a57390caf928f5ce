// All timing of the engine: a wrapping 32-bit millisecond tick, Sleep, and the local date and time.
// Tests install a VirtualClock, in which Sleep advances the tick at once; headless runs of the program
// install a SkipClock, in which the steps of timed work pass quickly.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

/// Where the tick comes from. The real clock is used unless a test installs another.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint32_t Tick() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  /// One step of timed work; the same as Sleep unless the source says otherwise.
  virtual void StepSleep(uint32_t ms) { Sleep(ms); }
};

/// Local calendar time, as the engine's seeds and save headers use it.
struct LocalTime {
  int year, month, day, weekday, hour, minute, second, millisecond;
};

namespace Clock {
/// Milliseconds since an arbitrary start, wrapping at 2^32. Any thread.
uint32_t Tick();
/// Sleeps `ms` milliseconds (0 yields). Any thread.
void Sleep(uint32_t ms);
/// Sleeps one step of timed work that only waits for time to pass (a fade, a move, a transition frame,
/// a timed wait, the wait for a sound to end). Polls that wait for another thread use Sleep. Any thread.
void StepSleep(uint32_t ms);
/// Installs `source` (nullptr restores the real clock). The caller keeps ownership.
void Install(ClockSource* source);
/// The local date and time (from the real clock, or from the virtual clock's start date).
LocalTime Now();
}  // namespace Clock

/// A clock for tests: Tick only moves when Sleep or Advance is called. Sleep yields the CPU once.
class VirtualClock : public ClockSource {
 public:
  explicit VirtualClock(uint32_t start = 0) : now_(start) {}
  uint32_t Tick() override { return now_.load(); }
  void Sleep(uint32_t ms) override;
  void Advance(uint32_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<uint32_t> now_;
};

/// A clock for runs that nobody watches (the program's headless runs): the real tick plus the time that
/// steps of timed work have skipped. StepSleep sleeps 1/`speed` of its time for real and moves the tick
/// by the rest at once; Sleep returns once the tick has moved by its time, really or by a skip, so
/// threads that pace on the clock (the headless audio device, animation threads) keep step with the
/// skipping one. The tick goes on from the real clock's value at construction.
class SkipClock : public ClockSource {
 public:
  explicit SkipClock(uint32_t speed = 50) : speed_(speed ? speed : 1) {}
  uint32_t Tick() override { return static_cast<uint32_t>(NowUs() / 1000); }
  void Sleep(uint32_t ms) override;
  void StepSleep(uint32_t ms) override;
  /// Milliseconds skipped so far.
  uint64_t SkippedMs() const { return skippedUs_.load() / 1000; }

 private:
  int64_t NowUs() const;

  const uint32_t speed_;
  std::atomic<int64_t> skippedUs_{0};
  std::mutex m_;
  std::condition_variable cv_;
};

/// Installs a VirtualClock for a scope (tests).
class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(uint32_t start = 0) : clock_(start) { Clock::Install(&clock_); }
  ~ScopedVirtualClock() { Clock::Install(nullptr); }
  VirtualClock& clock() { return clock_; }

 private:
  VirtualClock clock_;
};

}  // namespace plat
