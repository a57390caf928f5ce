// The LZ encoder: greedy matching over hash chains and the image distances, Huffman code lengths for
// the literal-coded variants, and the bit writer that mirrors the decoders' reading order.
#include "lz_encoder.h"

#include <algorithm>
#include <queue>

namespace kesttools {

using zek::LzLiteral;
using zek::LzSource;

namespace {

// Compresses bytes in two stages joined by a token script. LzParse picks literals and matches
// greedily and derives the literal code lengths from what it emitted; LzScriptWrite checks each
// literal and match against the variant and turns the script into a stream where flag bits and
// whole bytes interleave. Both stages must agree on the minimum match lengths, because lengths are
// written relative to them. LzEncode chains the two, while a hand-made script can go straight to
// the writer.
constexpr bool IsShort(LzSource s) {
  return s == LzSource::kPlainShort || s == LzSource::kImageShortOffsets;
}
constexpr bool HasOffsets(LzSource s) {
  return s != LzSource::kImage;
}
constexpr bool HasChoiceBit(LzSource s) {
  return s == LzSource::kImageOffsets || s == LzSource::kImageShortOffsets;
}

// Flag bits go into the current flag byte, which is reserved in the stream when its first bit is
// written, exactly where the decoder takes it.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void FlagStart() {
    flagAt_ = out_.size();
    out_.push_back(0);
    used_ = 0;
  }
  void Bit(uint32_t b) {
    // The next flag byte is opened only when a ninth bit arrives, so data bytes written after the
    // eighth bit come before it in the stream.
    if (used_ == 8) FlagStart();
    if (b) out_[flagAt_] |= static_cast<uint8_t>(0x80u >> used_);
    ++used_;
  }
  void Bits(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((v >> i) & 1);
  }
  void Byte(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }

 private:
  std::vector<uint8_t>& out_;
  // An index rather than a pointer, since appending to the vector can move its storage.
  size_t flagAt_ = 0;
  int used_ = 8;
};

// Needs `len` to be at least `min`; callers check this first. With min 2 and len 6, v is 5 and k
// is 2, so the bits are 0, then 01, then 01.
void LengthWrite(BitWriter& w, uint64_t len, uint64_t min) {
  if (len == min) {
    w.Bit(1);
    return;
  }
  const uint64_t v = len - min + 1;  // at least 2
  int k = 63 - __builtin_clzll(v);
  w.Bit(0);
  w.Bits(1, k);  // k-1 zeros, then a 1
  w.Bits(v, k);  // the bits below the leading 1
}

}  // namespace

// Builds a Huffman tree from the counts and reads each symbol's length as its depth. If a depth
// exceeds 15, it flattens the counts and rebuilds the tree.
std::array<uint8_t, 256> LzCodeLengthsMake(const std::array<uint64_t, 256>& freqIn) {
  std::array<uint8_t, 256> lengths{};
  std::array<uint64_t, 256> freq = freqIn;
  int used = 0, only = 0;
  for (int i = 0; i < 256; ++i)
    if (freq[i]) ++used, only = i;
  if (used == 0) return lengths;
  // A lone symbol would sit at depth 0, which means "no code", so it is given one bit.
  if (used == 1) {
    lengths[only] = 1;
    return lengths;
  }
  for (;;) {
    // Nodes 0-255 are symbols, the rest inner nodes; depth is found by walking parents.
    std::vector<int> parent(512, -1);
    using Item = std::pair<uint64_t, int>;
    // Smallest count first, then lowest node number, so ties resolve the same way on every run.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    for (int i = 0; i < 256; ++i)
      if (freq[i]) q.push({freq[i], i});
    // 256 symbols need at most 255 inner nodes, so numbers stop at 510, inside the parent table.
    int next = 256;
    while (q.size() > 1) {
      auto a = q.top();
      q.pop();
      auto b = q.top();
      q.pop();
      parent[a.second] = parent[b.second] = next;
      q.push({a.first + b.first, next++});
    }
    int maxLen = 0;
    for (int i = 0; i < 256; ++i) {
      if (!freq[i]) continue;
      int d = 0;
      for (int n = i; parent[n] >= 0; n = parent[n]) ++d;
      lengths[i] = static_cast<uint8_t>(d);
      maxLen = std::max(maxLen, d);
    }
    if (maxLen <= 15) return lengths;
    // A count of 100 becomes 51, and 1 stays 1, so no symbol drops out. Repeated rounds lead
    // towards equal counts, whose depth is at most 8, so the loop ends.
    for (auto& f : freq)
      if (f) f = (f >> 1) | 1;  // flatten and try again
  }
}

std::array<uint16_t, 256> LzCanonicalCodes(const std::array<uint8_t, 256>& lengths) {
  std::array<uint16_t, 256> codes{};
  uint32_t code = 0;
  for (int len = 1; len <= 15; ++len) {
    for (int v = 0; v < 256; ++v)
      if (lengths[v] == len) codes[v] = static_cast<uint16_t>(code++);
    // Lengths 1, 2, 2 give the codes 0, 10, 11: after code 0 the counter is 1, and the shift makes
    // it 2.
    code <<= 1;
  }
  return codes;
}

std::optional<std::vector<uint8_t>> LzScriptWrite(const LzScript& sc) {
  std::vector<uint8_t> out(sc.prefix.begin(), sc.prefix.end());
  // Pads the prefix to a multiple of four: unit 3 adds one byte, unit 4 none.
  out.resize(out.size() + (4 - sc.unit % 4) % 4, 0);
  const bool coded = sc.variant.literal != LzLiteral::kRaw;
  std::array<uint16_t, 256> codes = sc.explicitCodes ? sc.codes : LzCanonicalCodes(sc.codeLengths);
  if (coded) {
    // Two lengths share a byte, the even symbol in the low nibble, which is why 15 is the longest
    // length.
    for (int k = 0; k < 128; ++k)
      out.push_back(static_cast<uint8_t>((sc.codeLengths[2 * k] & 15) | (sc.codeLengths[2 * k + 1] << 4)));
  }
  BitWriter w(out);
  // Opened after the prefix and length table, so the first flag byte follows them.
  w.FlagStart();
  if (coded) {
    for (int v = 0; v < 256; ++v)
      if (sc.codeLengths[v]) w.Bits(codes[v], sc.codeLengths[v] & 15);
  }
  const LzSource src = sc.variant.source;
  const uint64_t distMin = sc.unit == 1 ? 2 : 1;
  for (const LzToken& t : sc.tokens) {
    switch (t.kind) {
      case LzToken::kLiteral:
        w.Bit(1);
        if (!coded) {
          w.Byte(t.value);
        } else {
          if (t.value > 255 || sc.codeLengths[t.value] == 0) return std::nullopt;
          w.Bits(codes[t.value], sc.codeLengths[t.value]);
        }
        break;
      case LzToken::kOffset: {
        if (!HasOffsets(src) || t.value > 0xFFFF) return std::nullopt;
        // A one-byte form holds values up to 255, which is distance 256.
        const bool one = IsShort(src) || t.width == 1 || (t.width == 0 && t.value <= 0xFF);
        if (one && t.value > 0xFF) return std::nullopt;
        const uint64_t min = one ? 2 : 3;
        if (t.length < min) return std::nullopt;
        w.Bit(0);
        if (HasChoiceBit(src)) w.Bit(1);
        if (!IsShort(src)) w.Bit(one ? 1 : 0);
        // The offset bytes go out before the length bits; swapping them would move any flag byte
        // that the length opens.
        w.Byte(t.value & 0xFF);
        if (!one) w.Byte(t.value >> 8);
        LengthWrite(w, t.length, min);
        break;
      }
      case LzToken::kDistance:
        if (!zek::LzSourceIsImage(src) || t.value > 7 || t.length < distMin) return std::nullopt;
        w.Bit(0);
        if (HasChoiceBit(src)) w.Bit(0);
        w.Bits(t.value, 3);
        LengthWrite(w, t.length, distMin);
        break;
      // Raw bits and bytes skip the variant checks, so a script can hold streams that the parser
      // would not produce.
      case LzToken::kBits:
        w.Bits(t.value, t.width);
        break;
      case LzToken::kByte:
        w.Byte(t.value);
        break;
    }
  }
  return out;
}

std::optional<LzScript> LzParse(zek::LzVariant variant, std::span<const uint8_t> in, uint32_t unit,
                                const uint32_t* distances) {
  if (unit == 0 || in.size() < unit) return std::nullopt;
  const LzSource src = variant.source;
  const bool image = zek::LzSourceIsImage(src);
  if (image && !distances) return std::nullopt;
  LzScript sc;
  sc.variant = variant;
  sc.unit = unit;
  sc.prefix.assign(in.begin(), in.begin() + unit);

  const size_t n = in.size();
  const size_t maxDist = IsShort(src) ? 256 : 65536;
  const size_t distMin = unit == 1 ? 2 : 1;
  constexpr size_t kWindow = 65536, kChain = 48;
  // `head` holds the latest position for each two-byte pair, and `prev` links to earlier ones in a
  // ring indexed by position modulo the window.
  std::vector<int64_t> head(65536, -1), prev(kWindow, -1);
  auto insert = [&](size_t i) {
    if (i + 1 >= n) return;
    const size_t h = in[i] | (in[i + 1] << 8);
    prev[i % kWindow] = head[h];
    head[h] = static_cast<int64_t>(i);
  };
  // The match may run past `i` into its own bytes: at distance 1, a run of equal bytes matches to
  // its end. `dist` must not exceed `i`.
  auto matchLen = [&](size_t i, size_t dist) {
    size_t len = 0;
    while (i + len < n && in[i + len] == in[i + len - dist]) ++len;
    return len;
  };
  // The prefix is indexed too, so the first token can already refer to it.
  for (size_t i = 0; i < unit; ++i) insert(i);

  zek::MtfTable mtf;
  zek::MtfTableInit(&mtf);
  size_t i = unit;
  while (i < n) {
    size_t bestLen = 0, bestDist = 0;
    int bestK = -1;
    if (image) {
      for (int k = 0; k < 8; ++k) {
        // Skips unused distances and those reaching before the start of the data.
        if (distances[k] == 0 || distances[k] > i) continue;
        const size_t len = matchLen(i, distances[k]);
        // A one-byte match saves only four bits and breaks up literal runs, so it is not used.
        if (len >= std::max<size_t>(distMin, 2) && len > bestLen) bestLen = len, bestK = k;
      }
    }
    if (HasOffsets(src) && i + 1 < n) {
      int64_t p = head[in[i] | (in[i + 1] << 8)];
      // Walks from the newest position back, at most 48 steps, so the nearest of equally long
      // matches is kept.
      for (size_t c = 0; p >= 0 && c < kChain; ++c, p = prev[static_cast<size_t>(p) % kWindow]) {
        const size_t dist = i - static_cast<size_t>(p);
        if (dist > maxDist) break;
        const size_t len = matchLen(i, dist);
        // Matches the writer's minimum: distance 256 is stored as 255 in one byte, while 257 needs
        // two bytes and a length of 3.
        const size_t min = dist <= 256 ? 2 : 3;
        // A distance index costs fewer bits, so an offset has to be strictly longer to win.
        if (len >= min && len > bestLen) bestLen = len, bestDist = dist, bestK = -1;
      }
    }
    if (bestLen > 0) {
      if (bestK >= 0) {
        sc.tokens.push_back(LzToken::Distance(static_cast<uint32_t>(bestK), bestLen));
      } else {
        sc.tokens.push_back(LzToken::Offset(static_cast<uint32_t>(bestDist - 1), bestLen));
      }
      // Positions inside the match are indexed as well, so later matches can start there.
      for (size_t j = 0; j < bestLen; ++j) insert(i + j);
      i += bestLen;
      continue;
    }
    uint32_t v = in[i];
    // The context is the byte one unit back, which exists because parsing starts at `unit`. Bytes
    // covered by matches are not passed to the table.
    if (variant.literal == LzLiteral::kMtf) v = zek::MtfEncode(mtf, in[i - unit], in[i]);
    sc.tokens.push_back(LzToken::Literal(v));
    insert(i);
    ++i;
  }
  // Counts are taken after parsing, so for move-to-front variants they are counts of row
  // positions, not of bytes.
  if (variant.literal != LzLiteral::kRaw) {
    std::array<uint64_t, 256> freq{};
    for (const auto& t : sc.tokens)
      if (t.kind == LzToken::kLiteral) ++freq[t.value];
    sc.codeLengths = LzCodeLengthsMake(freq);
  }
  return sc;
}

std::optional<std::vector<uint8_t>> LzEncode(zek::LzVariant variant, std::span<const uint8_t> input,
                                             uint32_t unit, const uint32_t* distances) {
  auto sc = LzParse(variant, input, unit, distances);
  if (!sc) return std::nullopt;
  return LzScriptWrite(*sc);
}

}  // namespace kesttools
