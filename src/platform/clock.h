// All timing of the engine: a wrapping 32-bit millisecond tick, Sleep, and the local date and time.
// Tests install a VirtualClock, in which Sleep advances the tick at once.
#pragma once
#include <atomic>
#include <cstdint>

namespace plat {

/// Where the tick comes from. The real clock is used unless a test installs another.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint32_t Tick() = 0;
  virtual void Sleep(uint32_t ms) = 0;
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
