// Threads that stop cooperatively and are joined with a time-out, and per-thread message queues
// (what a worker thread receives in place of window-system thread messages).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace plat {

/// A worker thread. The routine polls StopRequested(); a thread is never killed: one that does not end
/// within a join's time-out is left running and detached when the Thread object goes.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  /// Starts `routine` on a new thread. False when a thread is already running or none can be made.
  bool Start(std::function<void()> routine);
  /// Asks the routine to end; it sees it through StopRequested().
  void RequestStop();
  bool StopRequested() const;
  /// Waits up to `timeoutMs` (kInfinite waits for ever) for the routine to return. True when it ended
  /// (or none was started).
  bool Join(uint32_t timeoutMs);
  /// True between Start and the routine's return.
  bool Running() const;

  /// Asks for the highest scheduling priority for the calling thread. False (and the thread goes on at
  /// normal priority) when the system refuses it, as it does for unprivileged users.
  static bool PriorityHighestRequest();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

/// One message of a thread queue.
struct QueueMsg {
  uint32_t code = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

/// A thread's message queue: any thread posts, the owning thread gets.
class MsgQueue {
 public:
  void Post(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0);
  /// Waits up to `timeoutMs` for a message. False on time-out.
  bool Get(QueueMsg& out, uint32_t timeoutMs);
  void Clear();
  size_t Size() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<QueueMsg> q_;
};

/// A line for the developer's log (stderr unless a hook is installed). Any thread.
void LogLine(const char* text);
/// Installs a receiver of log lines (nullptr restores stderr).
void LogHookSet(void (*hook)(const char* text));

}  // namespace plat
