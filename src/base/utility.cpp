// Tick arithmetic, the random generator, block freeing and the number parser.
#include "base/utility.h"

#include <atomic>

#include "platform/clock.h"

namespace zek {

namespace {
// A 32-bit linear congruential generator giving 15-bit values (bits 16-30 of the state).
std::atomic<uint32_t> g_randomState{1};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

uint32_t TimeElapsed(uint32_t tick) {
  return plat::Clock::Tick() - tick;
}
uint32_t TimeDiff(uint32_t earlier, uint32_t later) {
  return later - earlier;
}

void RandomSeedSet(uint32_t seed) {
  g_randomState = seed;
}

void RandomSeed() {
  const plat::LocalTime t = plat::Clock::Now();
  const uint32_t seed = static_cast<uint32_t>(t.year) * 31104000u +
                        static_cast<uint32_t>(t.month) * 2592000u + static_cast<uint32_t>(t.day) * 86400u +
                        static_cast<uint32_t>(t.hour) * 3600u + static_cast<uint32_t>(t.minute) * 60u +
                        static_cast<uint32_t>(t.second);
  RandomSeedSet(seed);
}

int RandomNext() {
  uint32_t s = g_randomState.load();
  uint32_t n;
  do {
    n = s * 214013u + 2531011u;
  } while (!g_randomState.compare_exchange_weak(s, n));
  return static_cast<int>((n >> 16) & 0x7FFF);
}

int RandomGet(int n) {
  if (n <= 0) return 0;
  return RandomNext() % n;
}

void RandomStir() {
  const uint32_t draws = (plat::Clock::Tick() / 100) % 100;
  for (uint32_t i = 0; i < draws; ++i) RandomNext();
}

int GlobalMemFree(plat::MemId block) {
  return plat::MemFreeFully(block) ? 1 : 0;
}

const char* NumberParse(const char* text, int32_t* value) {
  if (!text) return nullptr;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    uint32_t v = 0;
    int digits = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) {
      if (++digits > 8) return nullptr;
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    if (digits == 0) return nullptr;
    if (value) *value = static_cast<int32_t>(v);
    return p;
  }
  if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
    p += 2;
    uint32_t v = 0;
    int digits = 0;
    for (; *p == '0' || *p == '1'; ++p) {
      if (++digits > 32) return nullptr;
      v = (v << 1) | static_cast<uint32_t>(*p - '0');
    }
    if (digits == 0) return nullptr;
    if (value) *value = static_cast<int32_t>(v);
    return p;
  }
  const bool negative = *p == '-';
  if (negative) ++p;
  if (*p < '0' || *p > '9') return nullptr;
  // Exact range test in 64 bits: -2147483648 .. 2147483648 (the latter wraps, as stored files expect).
  int64_t exact = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (++digits > 10) return nullptr;
    exact = exact * 10 + (*p - '0');
  }
  if (exact > 2147483648LL) return nullptr;
  uint32_t v = static_cast<uint32_t>(exact);
  if (negative) v = 0u - v;
  if (value) *value = static_cast<int32_t>(v);
  return p;
}

}  // namespace zek
