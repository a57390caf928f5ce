// Waits in tests for work that other threads do: a bounded poll of a condition, and a call that must
// return in time. The limits are generous; running into one fails the test instead of hanging it.
#pragma once
#include <chrono>
#include <future>
#include <thread>
#include <utility>

namespace kesttools {

/// Real time allowed for another thread's work: far above any real delay, far below a hang.
inline constexpr int kWaitLimitMs = 20000;

/// Polls `done` until it holds (true) or `limitMs` of real time have passed (false).
template <class F>
bool WaitUntil(F&& done, int limitMs = kWaitLimitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

/// Runs `fn` on another thread: true when it returned within `limitMs` of real time. Either way it has
/// returned when this does.
template <class F>
bool ReturnsWithin(int limitMs, F&& fn) {
  auto done = std::async(std::launch::async, std::forward<F>(fn));
  const bool inTime = done.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready;
  done.get();
  return inTime;
}

}  // namespace kesttools
