// Timing lines: marks at the next present, and the stage frames' durations with their 99th percentile.
#include "platform/timing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

namespace {

int64_t NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The calling thread's CPU time.
int64_t ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

struct TimingState {
  std::atomic<bool> on{false};
  std::atomic<bool> markPending{false};
  int64_t startUs = 0;
  std::mutex m;
  std::vector<std::string> marks;  // printed at the next present
  std::vector<uint32_t> frames;    // microseconds
  uint64_t cpuMaxUs = 0;
};

TimingState& T() {
  static TimingState t;
  return t;
}

}  // namespace

void TimingEnable(bool on) {
  TimingState& t = T();
  std::lock_guard lk(t.m);
  t.startUs = NowUs();
  t.frames.clear();
  t.cpuMaxUs = 0;
  t.marks.clear();
  t.markPending = false;
  t.on = on;
}

bool TimingEnabled() {
  return T().on.load(std::memory_order_relaxed);
}

void TimingPresentMark(const std::string& name) {
  TimingState& t = T();
  if (!t.on.load()) return;
  std::lock_guard lk(t.m);
  t.marks.push_back(name);
  t.markPending = true;
}

void TimingPresented() {
  TimingState& t = T();
  if (!t.markPending.load(std::memory_order_relaxed)) return;
  std::lock_guard lk(t.m);
  if (!t.markPending.load()) return;
  t.markPending = false;
  const double ms = static_cast<double>(NowUs() - t.startUs) / 1000.0;
  for (const std::string& name : t.marks) std::fprintf(stderr, "timing %s %.1f\n", name.c_str(), ms);
  t.marks.clear();
  std::fflush(stderr);
}

void TimingFrameAdd(uint64_t us, uint64_t cpuUs) {
  TimingState& t = T();
  if (!t.on.load()) return;
  std::lock_guard lk(t.m);
  t.frames.push_back(static_cast<uint32_t>(std::min<uint64_t>(us, UINT32_MAX)));
  t.cpuMaxUs = std::max(t.cpuMaxUs, cpuUs);
}

void TimingReport() {
  TimingState& t = T();
  if (!t.on.load()) return;
  std::vector<uint32_t> f;
  uint64_t cpuMax = 0;
  {
    std::lock_guard lk(t.m);
    f = t.frames;
    cpuMax = t.cpuMaxUs;
  }
  if (f.empty()) return;
  std::sort(f.begin(), f.end());
  // The nearest-rank 99th percentile.
  const size_t rank = (f.size() * 99 + 99) / 100;
  const uint32_t p99 = f[std::max<size_t>(rank, 1) - 1];
  std::fprintf(
      stderr,
      "timing frames %zu\ntiming frame_ms_p99 %.3f\ntiming frame_ms_max %.3f\ntiming frame_cpu_ms_max %.3f\n",
      f.size(), p99 / 1000.0, f.back() / 1000.0, static_cast<double>(cpuMax) / 1000.0);
  std::fflush(stderr);
}

namespace {
thread_local int t_frameDepth = 0;  // a frame inside another (a flip inside a cross-fade step) is its part
}

TimingFrameScope::TimingFrameScope(bool on) {
  if (!on || !TimingEnabled()) return;
  startUs_ = t_frameDepth++ == 0 ? NowUs() : -2;
  if (startUs_ >= 0) startCpuUs_ = ThreadCpuUs();
}

TimingFrameScope::~TimingFrameScope() {
  if (startUs_ == -1) return;
  --t_frameDepth;
  if (startUs_ >= 0)
    TimingFrameAdd(static_cast<uint64_t>(NowUs() - startUs_),
                   static_cast<uint64_t>(ThreadCpuUs() - startCpuUs_));
}

}  // namespace plat
