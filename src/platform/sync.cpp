// Recursive owned mutex and events on std::mutex and condition variables.
#include "platform/sync.h"

#include <chrono>

namespace plat {

namespace {
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, uint32_t timeoutMs, Pred pred) {
  if (timeoutMs == kInfinite) {
    cv.wait(lk, pred);
    return true;
  }
  return cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), pred);
}
}  // namespace

uint32_t Mutex::Wait(uint32_t timeoutMs) {
  const auto me = std::this_thread::get_id();
  std::unique_lock lk(m_);
  if (depth_ > 0 && owner_ == me) {
    ++depth_;
    return kWaitDone;
  }
  // A free mutex is taken without reading the clock (the hot path of every table lock).
  if (depth_ != 0 && !WaitFor(cv_, lk, timeoutMs, [this] { return depth_ == 0; })) return kWaitTimeout;
  owner_ = me;
  depth_ = 1;
  return kWaitDone;
}

bool Mutex::Release() {
  std::unique_lock lk(m_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
  if (--depth_ == 0) {
    owner_ = {};
    cv_.notify_one();
  }
  return true;
}

bool Mutex::OwnedByCaller() const {
  std::lock_guard lk(m_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

void Event::Set() {
  // Notify under the lock: a waiter that wakes may destroy the event as soon as the lock is free.
  std::lock_guard lk(m_);
  set_ = true;
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard lk(m_);
  set_ = false;
}

uint32_t Event::Wait(uint32_t timeoutMs) {
  std::unique_lock lk(m_);
  if (!set_ && !WaitFor(cv_, lk, timeoutMs, [this] { return set_; })) return kWaitTimeout;
  if (!manual_) set_ = false;
  return kWaitDone;
}

bool Event::IsSet() const {
  std::lock_guard lk(m_);
  return set_;
}

}  // namespace plat
