// The LZ encoder for every container decoder variant: a greedy parser, and a writer of token scripts
// that also writes hand-made, deliberately broken streams for tests.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/lz_decode.h"

namespace kesttools {

/// One token of a script.
struct LzToken {
  enum Kind : uint8_t {
    kLiteral,   ///< flag 1 and the literal: a raw byte, or the code of `value` (for move-to-front
                ///< variants `value` is the position in the context row, not the byte)
    kOffset,    ///< flag 0 and an explicit offset `value` (stored as is: source = position-1-value),
                ///< one or two bytes (`width` 1 or 2; 0 picks the short form when it fits), then `length`
    kDistance,  ///< flag 0 and the 3-bit distance index `value`, then `length`
    kBits,      ///< `width` raw flag bits of `value`, most significant first
    kByte,      ///< one raw data byte `value`
  };
  Kind kind = kLiteral;
  uint32_t value = 0;
  uint64_t length = 0;
  uint8_t width = 0;

  static LzToken Literal(uint32_t v) { return {kLiteral, v, 0, 0}; }
  static LzToken Offset(uint32_t o, uint64_t len, uint8_t width = 0) { return {kOffset, o, len, width}; }
  static LzToken Distance(uint32_t k, uint64_t len) { return {kDistance, k, len, 0}; }
  static LzToken Bits(uint32_t v, uint8_t n) { return {kBits, v, 0, n}; }
  static LzToken Byte(uint8_t v) { return {kByte, v, 0, 0}; }
};

/// A whole packed entry as a script: the prefix (normally the first `unit` bytes of the output), the
/// code lengths and codes of literal-coded variants, and the tokens in order.
struct LzScript {
  zek::LzVariant variant;
  uint32_t unit = 1;
  std::vector<uint8_t> prefix;
  std::array<uint8_t, 256> codeLengths{};  ///< 0 = no code; 1-15
  std::array<uint16_t, 256> codes{};       ///< used when `explicitCodes`; else canonical codes
  bool explicitCodes = false;
  std::vector<LzToken> tokens;
};

/// Writes a script as packed bytes. nullopt when a token can't be written in the variant (a literal
/// without a code, an offset too far for its form, a length below the match's minimum).
std::optional<std::vector<uint8_t>> LzScriptWrite(const LzScript& script);

/// Greedy parse of `input` into a script for `variant` (distances needed for image sources): at each
/// position the longest match among the image distances and the offsets of the variant's window (a
/// distance wins ties; one-byte distance matches are not used, as they slow decoding for four bits),
/// else a literal. Literal codes are length-limited Huffman codes of what the parse emits. nullopt when the
/// input is shorter than the unit or an image source has no distances.
std::optional<LzScript> LzParse(zek::LzVariant variant, std::span<const uint8_t> input, uint32_t unit,
                                const uint32_t* distances);

/// LzParse then LzScriptWrite: the packed bytes of `input`.
std::optional<std::vector<uint8_t>> LzEncode(zek::LzVariant variant, std::span<const uint8_t> input,
                                             uint32_t unit = 1, const uint32_t* distances = nullptr);

/// Code lengths (at most 15 bits, 0 for unused symbols) of a Huffman code for the frequencies.
std::array<uint8_t, 256> LzCodeLengthsMake(const std::array<uint64_t, 256>& freq);
/// Canonical codes for the lengths (shorter codes first, then by value).
std::array<uint16_t, 256> LzCanonicalCodes(const std::array<uint8_t, 256>& lengths);

}  // namespace kesttools
