// Engine utilities: tick arithmetic, the engine's random generator, freeing movable blocks and the
// number parser that scenario tools and settings use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/memblock.h"

namespace zek {

/// Milliseconds since `tick` (unsigned difference, so the 32-bit wrap is harmless).
uint32_t TimeElapsed(uint32_t tick);
/// later - earlier, unsigned.
uint32_t TimeDiff(uint32_t earlier, uint32_t later);

/// Seeds the generator (the same seed gives the same sequence).
void RandomSeedSet(uint32_t seed);
/// Seeds the generator from the local date and time (year x 31104000 + month x 2592000 + day x 86400
/// + hour x 3600 + minute x 60 + second).
void RandomSeed();
/// The generator's next raw value, 0-32767.
int RandomNext();
/// The next value modulo n (0 to n-1); 0 when n is 0 or negative.
int RandomGet(int n);
/// Draws (tick / 100) mod 100 values, so that the sequence depends on when the player acted.
void RandomStir();
/// For runs without a player, which must repeat themselves: while set, RandomSeed seeds with `seed`
/// and RandomStir draws nothing.
void RandomRepeatableSet(bool on, uint32_t seed = 1);
/// Whether RandomRepeatableSet is on.
bool RandomRepeatable();
/// The generator's step on a state of the caller's own (the same sequence as RandomNext from the same
/// seed), for draws that must not move the engine's generator.
int RandomNextFrom(uint32_t* state);

/// Unlocks a movable block down to lock count 0 and frees it. An id that names no live block is left
/// alone (answers 0); else 1.
int GlobalMemFree(plat::MemId block);

/// Forms a number literal may take beyond the plain ones; combine with |.
enum NumberForm : unsigned {
  kNumberPlain = 0,       ///< "0x" hex, "0b" binary, optional "-" and decimal digits
  kNumberPlusSign = 1,    ///< a "+" sign before decimal digits too
  kNumberQuotedBytes = 2  ///< 'c': one to four bytes between single quotes, the first byte lowest
};

/// Reads a number literal at the start of `text`: "0x" with 1-8 hex digits, "0b" with 1-32 binary
/// digits, or an optional "-" and 1-10 decimal digits whose value lies within -2147483648 to 2147483648
/// (the latter wraps to -2147483648), plus the extra `forms` asked for. Answers the bytes the literal
/// takes and stores the value, or 0 (value untouched) when there is no literal. Nothing is skipped
/// before or after the literal.
size_t NumberLiteralRead(std::string_view text, unsigned forms, int32_t* value);

/// NumberLiteralRead on NUL-terminated `text` with the plain forms: answers the position after the
/// literal, or nullptr (value untouched) when there is none.
const char* NumberParse(const char* text, int32_t* value);

}  // namespace zek
