// Locks and events with the engine's semantics: recursive owned mutexes whose timed waits answer
// kWaitDone or kWaitTimeout, and manual or automatic reset events.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace plat {

/// The two answers of a timed wait.
inline constexpr uint32_t kWaitDone = 0;
inline constexpr uint32_t kWaitTimeout = 258;
/// A time-out that never runs out.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

/// A recursive mutex owned by the thread that took it. Any thread may call it.
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  /// Takes the mutex (again, when this thread owns it) within `timeoutMs` milliseconds of real time.
  /// Answers kWaitDone when taken, kWaitTimeout when not.
  uint32_t Wait(uint32_t timeoutMs);
  /// Gives up one level of ownership. A thread that does not own the mutex gets false and changes nothing.
  bool Release();
  /// True when the calling thread owns the mutex.
  bool OwnedByCaller() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::thread::id owner_{};
  uint32_t depth_ = 0;
};

/// Takes a Mutex for a scope when the wait succeeds; releases it at the end only when it was taken.
class MutexHold {
 public:
  MutexHold(Mutex& m, uint32_t timeoutMs) : m_(m), held_(m.Wait(timeoutMs) == kWaitDone) {}
  ~MutexHold() {
    if (held_) m_.Release();
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;
  bool Held() const { return held_; }

 private:
  Mutex& m_;
  bool held_;
};

/// An event: manual reset stays set until Reset; automatic reset lets one waiter through and clears.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false)
      : manual_(manualReset), set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  /// Waits up to `timeoutMs` (0 probes). Answers kWaitDone or kWaitTimeout.
  uint32_t Wait(uint32_t timeoutMs);
  /// True when set, without changing it.
  bool IsSet() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool manual_;
  bool set_;
};

}  // namespace plat
