// Tick arithmetic, the random generator, block freeing and the number parser.
#include "base/utility.h"

#include <atomic>

#include "platform/clock.h"

namespace zek {

namespace {
// A 32-bit linear congruential generator giving 15-bit values (bits 16-30 of the state).
std::atomic<uint32_t> g_randomState{1};

// Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. From state 1 the next state
// is 2745024, and RandomValue gives 2745024 >> 16 = 41 as the first draw.
uint32_t RandomStep(uint32_t s) {
  return s * 214013u + 2531011u;
}
int RandomValue(uint32_t s) {
  return static_cast<int>((s >> 16) & 0x7FFF);
}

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

namespace {
std::atomic<bool> g_randomRepeatable{false};
std::atomic<uint32_t> g_randomRepeatSeed{1};
}  // namespace

void RandomRepeatableSet(bool on, uint32_t seed) {
  // The seed is stored before the flag, so a thread that sees the flag go on also reads the new
  // seed. The generator itself moves only at the next RandomSeed.
  g_randomRepeatSeed = seed;
  g_randomRepeatable = on;
}

bool RandomRepeatable() {
  return g_randomRepeatable;
}

void RandomSeed() {
  if (g_randomRepeatable) {
    RandomSeedSet(g_randomRepeatSeed);
    return;
  }
  const plat::LocalTime t = plat::Clock::Now();
  // The sum exceeds 32 bits for present-day years and wraps. The casts to unsigned keep that wrap
  // well defined.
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
    // When another thread advanced the state first, the failed exchange reloads s and the step is
    // computed again, so each draw consumes exactly one step of the sequence.
    n = RandomStep(s);
  } while (!g_randomState.compare_exchange_weak(s, n));
  return RandomValue(n);
}

int RandomNextFrom(uint32_t* state) {
  *state = RandomStep(*state);
  return RandomValue(*state);
}

int RandomGet(int n) {
  if (n <= 0) return 0;
  return RandomNext() % n;
}

void RandomStir() {
  if (g_randomRepeatable) return;
  // A tick of 12345 gives 123 % 100 = 23 draws.
  const uint32_t draws = (plat::Clock::Tick() / 100) % 100;
  for (uint32_t i = 0; i < draws; ++i) RandomNext();
}

int GlobalMemFree(plat::MemId block) {
  return plat::MemFreeFully(block) ? 1 : 0;
}

size_t NumberLiteralRead(std::string_view text, unsigned forms, int32_t* value) {
  const size_t len = text.size();
  if (len == 0) return 0;
  if ((forms & kNumberQuotedBytes) && text[0] == '\'') {
    // One to four bytes, then the closing quote.
    for (size_t j = 2; j <= 5 && j < len; ++j) {
      // The search starts at index 2, so the content is never empty and a quote at index 1 counts
      // as content. For 'AB' the closing quote is at j = 3, the value is 0x4241 and 4 bytes are
      // taken.
      if (text[j] != '\'') continue;
      uint32_t v = 0;
      for (size_t k = 1; k < j; ++k)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(text[k])) << (8 * (k - 1));
      if (value) *value = static_cast<int32_t>(v);
      return j + 1;
    }
    return 0;
  }
  if (text[0] == '0' && len > 1 && (text[1] == 'x' || text[1] == 'X')) {
    size_t p = 2;
    uint32_t v = 0;
    int digits = 0;
    for (int d; p < len && (d = HexDigit(text[p])) >= 0; ++p) {
      // Leading zeros count towards the eight digits, which fill all 32 bits: 0xFFFFFFFF is stored
      // as -1.
      if (++digits > 8) return 0;
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    if (digits == 0) return 0;
    if (value) *value = static_cast<int32_t>(v);
    return p;
  }
  if (text[0] == '0' && len > 1 && (text[1] == 'b' || text[1] == 'B')) {
    size_t p = 2;
    uint32_t v = 0;
    int digits = 0;
    for (; p < len && (text[p] == '0' || text[p] == '1'); ++p) {
      if (++digits > 32) return 0;
      v = (v << 1) | static_cast<uint32_t>(text[p] - '0');
    }
    if (digits == 0) return 0;
    if (value) *value = static_cast<int32_t>(v);
    return p;
  }
  size_t p = 0;
  // A sign leads only to decimal: "-0x10" reads as "-0" and takes 2 bytes, stopping at the x.
  const bool negative = text[0] == '-';
  if (negative || ((forms & kNumberPlusSign) && text[0] == '+')) ++p;
  if (p >= len || text[p] < '0' || text[p] > '9') return 0;
  // Exact range test in 64 bits (a single-precision copy would let 2147483700 through): -2147483648 ..
  // 2147483648, the latter wrapping, as stored files expect.
  int64_t exact = 0;
  int digits = 0;
  for (; p < len && text[p] >= '0' && text[p] <= '9'; ++p) {
    // The ten-digit cap, leading zeros included, keeps the sum far inside 64 bits.
    if (++digits > 10) return 0;
    exact = exact * 10 + (text[p] - '0');
  }
  if (exact > 2147483648LL) return 0;
  uint32_t v = static_cast<uint32_t>(exact);
  // Negating as unsigned avoids signed overflow for 2147483648, which gives the same bits with or
  // without the minus.
  if (negative) v = 0u - v;
  if (value) *value = static_cast<int32_t>(v);
  return p;
}

const char* NumberParse(const char* text, int32_t* value) {
  if (!text) return nullptr;
  const size_t used = NumberLiteralRead(text, kNumberPlain, value);
  // A literal takes at least one byte, so 0 can only mean none was found.
  return used ? text + used : nullptr;
}

}  // namespace zek
