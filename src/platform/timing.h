// Timing lines for measurements (the --timings option): when each first frame is presented, and how
// long each stage frame takes to compose and present. Off unless switched on; lines go to standard error
// as "timing NAME VALUE", apart from the transcript.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

/// Switches timing on (off at start); the times of marks count from this call. Main thread, at start.
void TimingEnable(bool on);
bool TimingEnabled();

/// Asks for the line "timing NAME MS" at the next present to a window (ms since TimingEnable); marks
/// asked for before that present are all printed at it. Any thread.
void TimingPresentMark(const std::string& name);
/// A present reached a window: prints the pending mark, if any. Any thread.
void TimingPresented();

/// One stage frame took `us` microseconds to compose and present, `cpuUs` of them on the CPU (the rest
/// the thread waited or was not scheduled). Any thread.
void TimingFrameAdd(uint64_t us, uint64_t cpuUs);
/// Prints "timing frames N", "timing frame_ms_p99 X", "timing frame_ms_max X" and "timing
/// frame_cpu_ms_max X" (nothing when no frame was timed).
void TimingReport();

/// Times one stage frame from construction to destruction when timing is on and `on`; a scope inside
/// another on the same thread is part of the outer frame.
class TimingFrameScope {
 public:
  explicit TimingFrameScope(bool on = true);
  ~TimingFrameScope();
  TimingFrameScope(const TimingFrameScope&) = delete;
  TimingFrameScope& operator=(const TimingFrameScope&) = delete;

 private:
  int64_t startUs_ = -1;  // -1 not timed, -2 inside another frame
  int64_t startCpuUs_ = 0;
};

}  // namespace plat
