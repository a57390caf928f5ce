// Real and virtual millisecond clocks.
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace plat {

namespace {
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

namespace Clock {
uint32_t Tick() { return g_source.load()->Tick(); }
void Sleep(uint32_t ms) { g_source.load()->Sleep(ms); }
void Install(ClockSource* source) { g_source.store(source ? source : &g_real); }

LocalTime Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}
}  // namespace Clock

}  // namespace plat
