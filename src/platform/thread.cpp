// Threads with cooperative stop and timed join, thread message queues and the developer log.
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/sync.h"

namespace plat {

// A Thread and the routine it runs share one reference-counted state: a stop flag, a done flag
// with its condition variable, and the thread handle. Start makes a fresh state for each run,
// RequestStop only raises the flag, and Join waits for done before joining the handle. Message
// queues and the log line sender stand beside this and use none of that state.
struct Thread::State {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> stop{false};
  std::thread thread;
};

Thread::~Thread() {
  if (!state_) return;
  state_->stop = true;
  if (!Join(5000)) {
    LogLine("plat::Thread: a thread did not end in time and was left running");
    // The running lambda holds its own reference to the state, so the state outlives this object.
    if (state_->thread.joinable()) state_->thread.detach();
  }
}

bool Thread::Start(std::function<void()> routine) {
  if (state_ && Running()) return false;
  // A finished routine still leaves a joinable handle, and destroying one with the old state would
  // terminate the program.
  if (state_ && state_->thread.joinable()) state_->thread.join();
  // The state is in place before the routine runs: it may ask StopRequested() at once.
  auto st = std::make_shared<State>();
  state_ = st;
  std::lock_guard lk(st->m);  // the new thread's first look at the state waits for its handle
  try {
    st->thread = std::thread([st, r = std::move(routine)] {
      { std::lock_guard started(st->m); }
      r();
      std::lock_guard done(st->m);
      st->done = true;
      st->cv.notify_all();
    });
  } catch (...) {
    // With done set, Running answers false and Join returns at once instead of waiting for a
    // thread that never began.
    st->done = true;
    return false;
  }
  return true;
}

void Thread::RequestStop() {
  if (state_) state_->stop = true;
}

bool Thread::StopRequested() const { return state_ && state_->stop.load(); }

bool Thread::Join(uint32_t timeoutMs) {
  if (!state_) return true;
  {
    // std::thread::join has no time-out, so the timed part waits on the condition variable.
    std::unique_lock lk(state_->m);
    if (timeoutMs == kInfinite)
      state_->cv.wait(lk, [&] { return state_->done; });
    else if (!state_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return state_->done; }))
      return false;
  }
  if (state_->thread.joinable() && state_->thread.get_id() != std::this_thread::get_id()) state_->thread.join();
  return true;
}

bool Thread::Running() const {
  if (!state_) return false;
  std::lock_guard lk(state_->m);
  return !state_->done;
}

bool Thread::PriorityHighestRequest() {
  sched_param sp{};
  sp.sched_priority = sched_get_priority_max(SCHED_RR);
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &sp) == 0) return true;
  return false;
}

void MsgQueue::Post(uint32_t code, uintptr_t wParam, intptr_t lParam) {
  {
    std::lock_guard lk(m_);
    q_.push_back({code, wParam, lParam});
  }
  cv_.notify_one();
}

bool MsgQueue::Get(QueueMsg& out, uint32_t timeoutMs) {
  std::unique_lock lk(m_);
  // The test also covers messages posted before the wait and spurious wake-ups.
  auto ready = [this] { return !q_.empty(); };
  if (timeoutMs == kInfinite)
    cv_.wait(lk, ready);
  else if (!cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready))
    return false;
  out = q_.front();
  q_.pop_front();
  return true;
}

void MsgQueue::Clear() {
  std::lock_guard lk(m_);
  q_.clear();
}

size_t MsgQueue::Size() const {
  std::lock_guard lk(m_);
  return q_.size();
}

namespace {
std::atomic<void (*)(const char*)> g_logHook{nullptr};
}

void LogLine(const char* text) {
  // The pointer is loaded once, so a concurrent LogHookSet(nullptr) cannot clear it between test
  // and call.
  if (auto hook = g_logHook.load()) {
    hook(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text);
}

void LogHookSet(void (*hook)(const char* text)) { g_logHook.store(hook); }

}  // namespace plat
