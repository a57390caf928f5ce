// Real and virtual millisecond clocks.
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace plat {

namespace {
// Forwards the Clock calls to the source held in g_source, an atomic pointer, so Install may run
// while other threads read the tick. SkipClock adds skippedUs_ to the steady clock; StepSleep
// raises that sum and wakes the threads waiting in Sleep.
int64_t RealUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

class RealClock : public ClockSource {
 public:
  uint32_t Tick() override {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Sleep(uint32_t ms) override {
    if (ms == 0)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

RealClock g_real;
std::atomic<ClockSource*> g_source{&g_real};
}  // namespace

void VirtualClock::Sleep(uint32_t ms) {
  now_.fetch_add(ms);
  std::this_thread::yield();
}

int64_t SkipClock::NowUs() const {
  return RealUs() + skippedUs_.load();
}

void SkipClock::Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  // Widened before multiplying: 5,000,000 ms is 5,000,000,000 µs, too much for 32 bits.
  const int64_t until = NowUs() + int64_t{ms} * 1000;
  std::unique_lock lk(m_);
  // The clock is read again after each wake, since a skip may cover only part of the wait.
  for (int64_t now = NowUs(); now < until; now = NowUs())
    cv_.wait_for(lk, std::chrono::microseconds(until - now));
}

void SkipClock::StepSleep(uint32_t ms) {
  const int64_t until = NowUs() + int64_t{ms} * 1000;
  // At speed 50, a 20 ms step sleeps 400 µs and skips up to 19,600 µs.
  const int64_t realUs = int64_t{ms} * 1000 / speed_;
  if (realUs > 0)
    std::this_thread::sleep_for(std::chrono::microseconds(realUs));
  else
    std::this_thread::yield();
  // The tick ends where a full sleep would have left it (later if the real sleep overran).
  const int64_t left = until - NowUs();
  if (left > 0) {
    // Sleep checks the time under this mutex, so the addition cannot fall between its check and
    // its wait, where the notification would be lost.
    std::lock_guard lk(m_);
    skippedUs_.fetch_add(left);
  }
  cv_.notify_all();
}

namespace Clock {
uint32_t Tick() {
  return g_source.load()->Tick();
}
void Sleep(uint32_t ms) {
  g_source.load()->Sleep(ms);
}
void StepSleep(uint32_t ms) {
  g_source.load()->StepSleep(ms);
}
void Install(ClockSource* source) {
  g_source.store(source ? source : &g_real);
}

LocalTime Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // tm_year counts from 1900 and tm_mon from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}
}  // namespace Clock

}  // namespace plat
