// Tests of the container decoders and the LZ encoder: pinned byte streams, round trips of every variant
// from memory and from files in pieces, and each error number provoked by a token script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/lz_decode.h"
#include "lib/lz_encoder.h"
#include "platform/files.h"

namespace {

using kesttools::LzScript;
using kesttools::LzToken;
using zek::LzLiteral;
using zek::LzSource;
using zek::LzVariant;
using Bytes = std::vector<uint8_t>;

const LzSource kSources[] = {LzSource::kPlain, LzSource::kPlainShort, LzSource::kImage,
                             LzSource::kImageOffsets, LzSource::kImageShortOffsets};
const LzLiteral kLiterals[] = {LzLiteral::kRaw, LzLiteral::kTable, LzLiteral::kMtf};

Bytes B(const char* s) {
  return Bytes(s, s + std::strlen(s));
}

// A temporary file holding some bytes, removed at the end of the test.
class TempFile {
 public:
  explicit TempFile(const Bytes& data) {
    static std::atomic<int> serial{0};
    path_ = plat::TempFolder() / ("kest_lz_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    EXPECT_TRUE(plat::FileWriteAtomic(path_, data));
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Result {
  int code;
  Bytes out;
};

Result DecodeMem(LzVariant v, const Bytes& packed, size_t unpacked, uint32_t unit = 1,
                 const uint32_t* dist = nullptr) {
  Result r{0, Bytes(unpacked + 1, 0xEE)};  // one guard byte past the end
  zek::LzJob job{r.out.data(), unpacked, packed.size(), unit, dist};
  // An exact-size copy, so that the sanitizers see a read past the packed bytes.
  std::unique_ptr<uint8_t[]> src(new uint8_t[packed.size() + (packed.empty() ? 1 : 0)]);
  if (!packed.empty()) std::memcpy(src.get(), packed.data(), packed.size());
  r.code = zek::LzDecodeMem(v, job, src.get());
  EXPECT_EQ(r.out.back(), 0xEE) << "wrote past the output";
  r.out.pop_back();
  return r;
}

// Decodes from a file whose packed bytes start after some unrelated leading bytes.
Result DecodeFile(LzVariant v, const Bytes& packed, size_t unpacked, uint32_t unit, const uint32_t* dist,
                  size_t piece) {
  Bytes file = B("lead");
  file.insert(file.end(), packed.begin(), packed.end());
  file.push_back(0x55);  // a byte after the entry that must not be read as part of it
  TempFile tmp(file);
  plat::File f;
  EXPECT_TRUE(f.Open(tmp.Path()));
  EXPECT_TRUE(f.Seek(4));
  Result r{0, Bytes(unpacked, 0xEE)};
  zek::LzJob job{r.out.data(), unpacked, packed.size(), unit, dist};
  r.code = zek::LzDecodeFile(v, job, f, nullptr, piece);
  return r;
}

// --- Pinned examples -------------------------------------------------------------------------------

TEST(LzDecode, PinnedLiteralRunAndItsSizeCheck) {
  // Prefix 'A', three padding bytes, one flag byte with four 1 bits, four literals.
  const Bytes packed = {'A', 0, 0, 0, 0xF0, 'B', 'C', 'D', 'E'};
  const LzVariant plain{};
  auto r = DecodeMem(plain, packed, 5);
  EXPECT_EQ(r.code, zek::kLzOk);
  EXPECT_EQ(r.out, B("ABCDE"));
  EXPECT_EQ(DecodeMem(plain, Bytes(packed.begin(), packed.end() - 1), 5).code, zek::kLzInput);
  // The encoder writes exactly these bytes.
  EXPECT_EQ(kesttools::LzEncode(plain, B("ABCDE")), packed);
  // The size check counts the first flag byte: the prefix and padding alone are refused.
  EXPECT_EQ(DecodeMem(plain, {'A', 0, 0, 0}, 1).code, zek::kLzInput);
  EXPECT_EQ(DecodeMem(plain, {'A', 0, 0, 0, 0}, 1).code, zek::kLzOk);
}

TEST(LzDecode, PinnedOneByteOffsetZeroRepeatsTheByte) {
  // Flag bits: 0 match, 1 one-byte offset, then length 5 = min 2 + 3 as 0,0,1,0,0; offset byte 0.
  const Bytes packed = {'X', 0, 0, 0, 0x48, 0x00};
  auto r = DecodeMem({}, packed, 6);
  EXPECT_EQ(r.code, zek::kLzOk);
  EXPECT_EQ(r.out, B("XXXXXX"));
  EXPECT_EQ(kesttools::LzEncode({}, B("XXXXXX")), packed);
}

TEST(LzDecode, PinnedDistanceTables) {
  uint32_t d[8];
  zek::LzDistancesMake(3, 12, d);
  EXPECT_EQ(std::vector<uint32_t>(d, d + 8), (std::vector<uint32_t>{3, 6, 9, 12, 15, 18, 21, 24}));
  zek::LzDistancesMake(3, 48, d);
  EXPECT_EQ(std::vector<uint32_t>(d, d + 8), (std::vector<uint32_t>{3, 6, 9, 45, 48, 51, 54, 96}));
  zek::LzDistancesMake(1, 5, d);  // 5u == s: no row distances
  EXPECT_EQ(std::vector<uint32_t>(d, d + 8), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(LzDecode, PinnedPrefixAndPadding) {
  // Unit 3: three prefix bytes and one padding byte; unit 4: none. A distance match of index 0 (the
  // unit) repeats the prefix; min is 1 for units above 1.
  uint32_t d[8];
  zek::LzDistancesMake(3, 48, d);
  // Flag bits: 0 match, 000 index 0, 0 1 1 length min + 2 = 3.
  const Bytes unit3 = {1, 2, 3, 0, 0b00000110};
  auto r = DecodeMem({LzSource::kImage}, unit3, 6, 3, d);
  EXPECT_EQ(r.code, zek::kLzOk);
  EXPECT_EQ(r.out, (Bytes{1, 2, 3, 1, 2, 3}));
  zek::LzDistancesMake(4, 64, d);
  const Bytes unit4 = {1, 2, 3, 4, 0b00000110};
  r = DecodeMem({LzSource::kImage}, unit4, 7, 4, d);
  EXPECT_EQ(r.code, zek::kLzOk);
  EXPECT_EQ(r.out, (Bytes{1, 2, 3, 4, 1, 2, 3}));
  // An unpacked size equal to the unit is complete after the prefix; a smaller one is refused.
  EXPECT_EQ(DecodeMem({LzSource::kImage}, unit4, 4, 4, d).out, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(DecodeMem({LzSource::kImage}, unit4, 3, 4, d).code, zek::kLzOverrun);
}

TEST(LzDecode, PinnedLengthCodes) {
  // After 'X' a one-byte-offset match (bits 0 1, offset byte 0), then the length bits, then a literal
  // 'Y' (bit 1, byte): the output length shows the decoded length exactly.
  struct Case {
    std::vector<int> bits;
    size_t length;
  } cases[] = {{{1}, 2}, {{0, 1, 0}, 3}, {{0, 1, 1}, 4}, {{0, 0, 1, 0, 0}, 5}, {{0, 0, 1, 1, 1}, 8}};
  for (const auto& c : cases) {
    LzScript sc;
    sc.prefix = {'X'};
    sc.tokens = {LzToken::Bits(0b01, 2), LzToken::Byte(0)};
    for (int b : c.bits) sc.tokens.push_back(LzToken::Bits(static_cast<uint32_t>(b), 1));
    sc.tokens.push_back(LzToken::Literal('Y'));
    auto packed = kesttools::LzScriptWrite(sc);
    ASSERT_TRUE(packed);
    // The script writer's own length coding agrees with the hand-written bits.
    LzScript same = sc;
    same.tokens = {LzToken::Offset(0, c.length), LzToken::Literal('Y')};
    EXPECT_EQ(kesttools::LzScriptWrite(same), packed);
    auto r = DecodeMem({}, *packed, 1 + c.length + 1);
    EXPECT_EQ(r.code, zek::kLzOk) << c.length;
    Bytes want(1 + c.length, 'X');
    want.push_back('Y');
    EXPECT_EQ(r.out, want);
  }
}

TEST(LzDecode, PinnedLengthTable) {
  // Lengths: 'a' (97, odd) in the high nibble of byte 48, 'b' (98, even) in the low nibble of byte 49,
  // both 1 bit. The codes follow the first flag byte in value order: 'a' 0, 'b' 1. Then the literals
  // 'b' (flag 1, code 1) and 'a' (flag 1, code 0): bits 0 1 1 1 1 0.
  Bytes packed = {'p', 0, 0, 0};
  Bytes table(128, 0);
  table[48] = 0x10;
  table[49] = 0x01;
  packed.insert(packed.end(), table.begin(), table.end());
  packed.push_back(0b01111000);
  const LzVariant v{LzSource::kPlain, LzLiteral::kTable};
  auto r = DecodeMem(v, packed, 3);
  EXPECT_EQ(r.code, zek::kLzOk);
  EXPECT_EQ(r.out, B("pba"));
  LzScript sc;
  sc.variant = v;
  sc.prefix = {'p'};
  sc.codeLengths['a'] = sc.codeLengths['b'] = 1;
  sc.tokens = {LzToken::Literal('b'), LzToken::Literal('a')};
  EXPECT_EQ(kesttools::LzScriptWrite(sc), packed);
}

TEST(LzDecode, MoveToFrontTable) {
  zek::MtfTable t;
  zek::MtfTableInit(&t);
  EXPECT_EQ(t.row[0][0], 255);
  EXPECT_EQ(t.row[1][0], 254);
  EXPECT_EQ(t.row[3][255], 255 - 3 - 255 + 256);  // wraps
  // Two equal values in one context: position p, then 0; other rows are untouched.
  const uint8_t p = zek::MtfEncode(t, 'A', 'Q');
  EXPECT_EQ(p, static_cast<uint8_t>(255 - 'A' - 'Q'));
  EXPECT_EQ(zek::MtfEncode(t, 'A', 'Q'), 0);
  EXPECT_EQ(t.row['B'][0], 255 - 'B');
  EXPECT_EQ(zek::MtfDecode(t, 'A', 0), 'Q');
  // Decoding follows encoding step for step.
  zek::MtfTable e, d;
  zek::MtfTableInit(&e);
  zek::MtfTableInit(&d);
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    const uint8_t ctx = rng() % 4, v = rng() % 8;
    EXPECT_EQ(zek::MtfDecode(d, ctx, zek::MtfEncode(e, ctx, v)), v);
  }
  // In a move-to-front entry two equal literals in the context 'A' (unit 2: the byte two back) code as
  // positions p and then 0.
  uint32_t d8[8];
  zek::LzDistancesMake(2, 8, d8);
  LzScript sc;
  sc.variant = {LzSource::kImage, LzLiteral::kMtf};
  sc.unit = 2;
  sc.prefix = {'A', 'A'};
  sc.codeLengths[p] = 1;
  sc.codeLengths[0] = 1;
  sc.tokens = {LzToken::Literal(p), LzToken::Literal(0)};
  auto packed = kesttools::LzScriptWrite(sc);
  ASSERT_TRUE(packed);
  EXPECT_EQ(DecodeMem(sc.variant, *packed, 4, 2, d8).out, B("AAQQ"));
  // The encoder does the same.
  auto parsed = kesttools::LzParse(sc.variant, B("AAQQ"), 2, d8);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->tokens.size(), 2u);
  EXPECT_EQ(parsed->tokens[0].value, p);
  EXPECT_EQ(parsed->tokens[1].value, 0u);
}

TEST(LzDecode, VariantSelection) {
  struct Case {
    bool image;
    uint8_t method;
    LzSource source;
    LzLiteral literal;
  } cases[] = {
      {false, 0x00, LzSource::kPlain, LzLiteral::kRaw},
      {false, 0x01, LzSource::kPlain, LzLiteral::kRaw},  // 0x01 means nothing without geometry
      {false, 0x08, LzSource::kPlainShort, LzLiteral::kRaw},
      {false, 0x02, LzSource::kPlain, LzLiteral::kTable},
      {false, 0x06, LzSource::kPlain, LzLiteral::kMtf},  // 0x04 wins over 0x02
      {true, 0x08, LzSource::kImage, LzLiteral::kRaw},   // 0x08 means nothing without 0x01
      {true, 0x01, LzSource::kImageOffsets, LzLiteral::kRaw},
      {true, 0x09, LzSource::kImageShortOffsets, LzLiteral::kRaw},
      {true, 0x0D, LzSource::kImageShortOffsets, LzLiteral::kMtf},
  };
  for (const auto& c : cases) {
    const LzVariant v = zek::LzVariantSelect(c.image, c.method);
    EXPECT_EQ(v.source, c.source) << int(c.method);
    EXPECT_EQ(v.literal, c.literal) << int(c.method);
    const LzVariant back = zek::LzVariantSelect(c.image, zek::LzVariantMethod(v));
    EXPECT_EQ(back.source, v.source);
    EXPECT_EQ(back.literal, v.literal);
  }
}

// --- Errors by token script -----------------------------------------------------------------------

TEST(LzDecode, ErrorsFromScripts) {
  uint32_t d[8];
  zek::LzDistancesMake(3, 48, d);
  struct Case {
    const char* what;
    LzVariant variant;
    uint32_t unit;
    std::vector<LzToken> tokens;
    size_t unpacked;
    int code;
    size_t cut = 0;  // bytes cut off the end
  } cases[] = {
      {"offset before the start", {}, 1, {LzToken::Offset(1, 2)}, 3, zek::kLzOverrun},
      {"two-byte offset before the start", {}, 1, {LzToken::Offset(300, 3, 2)}, 4, zek::kLzOverrun},
      {"distance before the start", {LzSource::kImage}, 3, {LzToken::Distance(7, 3)}, 6, zek::kLzOverrun},
      {"length one past the end", {}, 1, {LzToken::Offset(0, 4)}, 4, zek::kLzOverrun},
      {"length equal to what is left", {}, 1, {LzToken::Offset(0, 3)}, 4, zek::kLzOk},
      // A gamma code of 40 zero bits would wrap in 32 bits: it fails as soon as it is too long.
      {"endless gamma code",
       {},
       1,
       {LzToken::Bits(0b01, 2), LzToken::Byte(0), LzToken::Bits(0, 40), LzToken::Bits(1, 1),
        LzToken::Bits(0, 40)},
       100,
       zek::kLzOverrun},
      {"gamma too long by its first bits",
       {},
       1,
       {LzToken::Bits(0b01, 2), LzToken::Byte(0), LzToken::Bits(0b0001, 4)},
       8,
       zek::kLzOverrun},
      {"stream ends inside a token", {}, 1, {LzToken::Offset(0, 3)}, 4, zek::kLzInput, 1},
      {"stream ends before a literal", {}, 1, {LzToken::Literal('a')}, 3, zek::kLzInput},
      {"extra bytes after the last token",
       {},
       1,
       {LzToken::Literal('a'), LzToken::Byte(9), LzToken::Byte(9)},
       2,
       zek::kLzOk},
      {"short variant ignores a two-byte form",
       {LzSource::kPlainShort},
       1,
       {LzToken::Offset(0, 2)},
       3,
       zek::kLzOk},
  };
  for (const auto& c : cases) {
    LzScript sc;
    sc.variant = c.variant;
    sc.unit = c.unit;
    sc.prefix.assign(c.unit, 'p');
    sc.tokens = c.tokens;
    auto packed = kesttools::LzScriptWrite(sc);
    ASSERT_TRUE(packed) << c.what;
    packed->resize(packed->size() - c.cut);
    const uint32_t* dist = zek::LzSourceIsImage(c.variant.source) ? d : nullptr;
    EXPECT_EQ(DecodeMem(c.variant, *packed, c.unpacked, c.unit, dist).code, c.code) << c.what;
    EXPECT_EQ(DecodeFile(c.variant, *packed, c.unpacked, c.unit, dist, 1).code, c.code) << c.what;
  }
}

TEST(LzDecode, CallerErrors) {
  Bytes out(4);
  const Bytes packed = {'A', 0, 0, 0, 0};
  zek::LzJob job{out.data(), 1, packed.size(), 1, nullptr};
  EXPECT_EQ(zek::LzDecodeMem({}, job, nullptr), zek::kLzNoSource);
  plat::File closed;
  EXPECT_EQ(zek::LzDecodeFile({}, job, closed), zek::kLzNoSource);
  job.unit = 0;
  EXPECT_EQ(zek::LzDecodeMem({}, job, packed.data()), zek::kLzOverrun);
  job.unit = 1;
  EXPECT_EQ(zek::LzDecodeMem({LzSource::kImage}, job, packed.data()), zek::kLzOverrun);  // no distances
  EXPECT_EQ(zek::LzDecodeMem({}, job, packed.data()), zek::kLzOk);
}

TEST(LzDecode, LiteralCodeErrors) {
  // No code at all: the first literal fails with 12 after 15 bits, or with 15 when the stream ends first.
  LzScript sc;
  sc.variant.literal = LzLiteral::kTable;
  sc.prefix = {'p'};
  sc.tokens = {LzToken::Bits(0xFFFF, 16)};
  auto packed = kesttools::LzScriptWrite(sc);
  ASSERT_TRUE(packed);
  EXPECT_EQ(DecodeMem(sc.variant, *packed, 2).code, zek::kLzBadCode);
  sc.tokens = {LzToken::Bits(0xFF, 8)};
  packed = kesttools::LzScriptWrite(sc);
  EXPECT_EQ(DecodeMem(sc.variant, *packed, 2).code, zek::kLzInput);
  // A code absent from the table: only "0" (value 'a') exists, the stream sends 1 and then 1s.
  sc.codeLengths['a'] = 1;
  sc.tokens = {LzToken::Bits(1, 1), LzToken::Bits(0x7FFF, 15)};
  packed = kesttools::LzScriptWrite(sc);
  EXPECT_EQ(DecodeMem(sc.variant, *packed, 2).code, zek::kLzBadCode);
  EXPECT_EQ(DecodeFile(sc.variant, *packed, 2, 1, nullptr, 3).code, zek::kLzBadCode);
  sc.tokens = {LzToken::Literal('a')};
  EXPECT_EQ(DecodeMem(sc.variant, *kesttools::LzScriptWrite(sc), 2).out, B("pa"));
  // The length table must be there whole.
  packed = kesttools::LzScriptWrite(sc);
  EXPECT_EQ(DecodeMem(sc.variant, Bytes(packed->begin(), packed->begin() + 4 + 128), 2).code, zek::kLzInput);
  // The writer refuses a literal that has no code.
  sc.tokens = {LzToken::Literal('b')};
  EXPECT_FALSE(kesttools::LzScriptWrite(sc));
}

TEST(LzDecode, CollidingCodesLaterValueWins) {
  // Values 'a' and 'b' both get the 1-bit code 0: 'b' comes later and replaces 'a'.
  LzScript sc;
  sc.variant.literal = LzLiteral::kTable;
  sc.prefix = {'p'};
  sc.codeLengths['a'] = sc.codeLengths['b'] = 1;
  sc.explicitCodes = true;
  sc.tokens = {LzToken::Bits(1, 1), LzToken::Bits(0, 1)};
  EXPECT_EQ(DecodeMem(sc.variant, *kesttools::LzScriptWrite(sc), 2).out, B("pb"));
}

// --- Round trips ----------------------------------------------------------------------------------

Bytes PictureLike(size_t w, size_t h, uint32_t unit, uint32_t seed) {
  std::mt19937 rng(seed);
  const size_t stride = (w * unit + 3) & ~size_t{3};
  Bytes px(stride * h, 0);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      for (size_t c = 0; c < unit; ++c) {
        int v = static_cast<int>((x * (c + 1) + y * 2) / 3) + ((x / 7 + y / 5) % 3 == 0 ? 40 : 0);
        if (rng() % 16 == 0) v += static_cast<int>(rng() % 5);
        px[y * stride + x * unit + c] = static_cast<uint8_t>(v);
      }
  return px;
}

struct Input {
  const char* name;
  Bytes data;
  uint32_t unit;
  uint32_t stride;
};

std::vector<Input> RoundTripInputs() {
  std::mt19937 rng(11);
  Bytes random(3000);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  Bytes text;
  const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog\n"};
  for (int i = 0; i < 600; ++i) {
    const char* w = words[rng() % 8];
    text.insert(text.end(), w, w + std::strlen(w));
  }
  Bytes far(70000);  // repeats further back than 256 and 65536 bytes
  for (size_t i = 0; i < far.size(); ++i)
    far[i] = static_cast<uint8_t>(i < 300 ? rng() : far[i % 300] ^ (i > 66000));
  return {
      {"one byte", {7}, 1, 4},
      {"text", text, 1, 64},
      {"random", random, 1, 64},
      {"runs", Bytes(5000, 'z'), 1, 64},
      {"far", far, 1, 1024},
      {"pixels24", PictureLike(37, 23, 3, 1), 3, 112},
      {"alpha", PictureLike(41, 9, 1, 2), 1, 44},
      {"pixels32", PictureLike(16, 16, 4, 3), 4, 64},
      {"palette", PictureLike(16, 4, 3, 4), 3, 48},
  };
}

TEST(LzRoundTrip, EveryVariantFromMemoryAndFile) {
  for (const auto& in : RoundTripInputs()) {
    uint32_t d[8];
    zek::LzDistancesMake(in.unit, in.stride, d);
    for (LzSource s : kSources) {
      const bool image = zek::LzSourceIsImage(s);
      const uint32_t unit = image ? in.unit : 1;
      for (LzLiteral l : kLiterals) {
        const LzVariant v{s, l};
        auto packed = kesttools::LzEncode(v, in.data, unit, image ? d : nullptr);
        ASSERT_TRUE(packed) << in.name;
        const std::string what =
            std::string(in.name) + " source " + std::to_string(int(s)) + " literal " + std::to_string(int(l));
        auto r = DecodeMem(v, *packed, in.data.size(), unit, image ? d : nullptr);
        ASSERT_EQ(r.code, zek::kLzOk) << what;
        ASSERT_EQ(r.out, in.data) << what;
        for (size_t piece : {size_t{1}, size_t{5}, zek::kLzFilePiece}) {
          auto f = DecodeFile(v, *packed, in.data.size(), unit, image ? d : nullptr, piece);
          ASSERT_EQ(f.code, zek::kLzOk) << what << " piece " << piece;
          ASSERT_EQ(f.out, in.data) << what << " piece " << piece;
        }
        // Every cut of the stream fails cleanly (15) and never reads past it.
        if (in.data.size() < 400) {
          for (size_t cut = 0; cut < packed->size(); ++cut) {
            Bytes shorter(packed->begin(), packed->begin() + static_cast<ptrdiff_t>(cut));
            EXPECT_EQ(DecodeMem(v, shorter, in.data.size(), unit, image ? d : nullptr).code, zek::kLzInput)
                << what << " cut " << cut;
          }
        }
      }
    }
  }
}

TEST(LzRoundTrip, CompressesRepetitiveInput) {
  const Bytes px = PictureLike(64, 64, 3, 9);
  uint32_t d[8];
  zek::LzDistancesMake(3, 192, d);
  for (LzLiteral l : kLiterals) {
    auto plain = kesttools::LzEncode({LzSource::kPlain, l}, px);
    auto image = kesttools::LzEncode({LzSource::kImageOffsets, l}, px, 3, d);
    ASSERT_TRUE(plain && image);
    EXPECT_LT(plain->size(), px.size() * 3 / 4);
    EXPECT_LT(image->size(), plain->size());  // the distances find the pixel above
    auto runs = kesttools::LzEncode({LzSource::kPlainShort, l}, Bytes(10000, 'r'));
    ASSERT_TRUE(runs);
    EXPECT_LT(runs->size(), 200u);
  }
}

TEST(LzRoundTrip, TwoByteOffsetAcrossEveryPieceBoundary) {
  // 'a'..'z' then a two-byte-form match of the start: its offset bytes land on each piece boundary as
  // the piece size runs through every value up to the stream's size.
  LzScript sc;
  sc.prefix = {'a'};
  Bytes want = {'a'};
  for (char c = 'b'; c <= 'z'; ++c) {
    sc.tokens.push_back(LzToken::Literal(static_cast<uint8_t>(c)));
    want.push_back(static_cast<uint8_t>(c));
  }
  sc.tokens.push_back(LzToken::Offset(25, 10, 2));
  for (int i = 0; i < 10; ++i) want.push_back(want[static_cast<size_t>(i)]);
  sc.tokens.push_back(LzToken::Literal('!'));
  want.push_back('!');
  auto packed = kesttools::LzScriptWrite(sc);
  ASSERT_TRUE(packed);
  EXPECT_EQ(DecodeMem({}, *packed, want.size()).out, want);
  for (size_t piece = 1; piece <= packed->size(); ++piece) {
    auto f = DecodeFile({}, *packed, want.size(), 1, nullptr, piece);
    EXPECT_EQ(f.code, zek::kLzOk) << piece;
    EXPECT_EQ(f.out, want) << piece;
  }
}

TEST(LzRoundTrip, FullSizePiecesOfALargeEntry) {
  // Larger than several 32 KB pieces, through the file decoder's own piece size.
  const Bytes px = PictureLike(200, 180, 3, 21);
  uint32_t d[8];
  zek::LzDistancesMake(3, 600, d);
  for (LzLiteral l : kLiterals) {
    const LzVariant v{LzSource::kPlain, l};
    Bytes noisy = px;
    for (size_t i = 0; i < noisy.size(); i += 3) noisy[i] ^= static_cast<uint8_t>(i * 2654435761u >> 13);
    auto packed = kesttools::LzEncode(v, noisy);
    ASSERT_TRUE(packed);
    ASSERT_GT(packed->size(), 2 * zek::kLzFilePiece);
    auto f = DecodeFile(v, *packed, noisy.size(), 1, nullptr, zek::kLzFilePiece);
    EXPECT_EQ(f.code, zek::kLzOk);
    EXPECT_EQ(f.out, noisy);
  }
}

TEST(LzRoundTrip, MoveToFrontDecodesOnTwoThreadsAtOnce) {
  // Each decode has its own tables, so concurrent decodes don't disturb each other.
  const Bytes a = PictureLike(60, 40, 1, 31), b = PictureLike(50, 50, 1, 32);
  const LzVariant v{LzSource::kPlain, LzLiteral::kMtf};
  auto pa = kesttools::LzEncode(v, a), pb = kesttools::LzEncode(v, b);
  ASSERT_TRUE(pa && pb);
  std::atomic<int> bad{0};
  auto run = [&](const Bytes& packed, const Bytes& want) {
    for (int i = 0; i < 40; ++i) {
      Bytes out(want.size());
      zek::LzJob job{out.data(), out.size(), packed.size(), 1, nullptr};
      if (zek::LzDecodeMem(v, job, packed.data()) != zek::kLzOk || out != want) ++bad;
    }
  };
  std::thread t1(run, std::cref(*pa), std::cref(a)), t2(run, std::cref(*pb), std::cref(b));
  t1.join();
  t2.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(LzEncoder, CodeLengthsAreLimitedAndPrefixFree) {
  std::array<uint64_t, 256> freq{};
  uint64_t f0 = 1, f1 = 1;
  for (int i = 0; i < 40; ++i) {  // Fibonacci frequencies want codes far longer than 15 bits
    freq[i] = f0;
    const uint64_t n = f0 + f1;
    f0 = f1;
    f1 = n;
  }
  auto lengths = kesttools::LzCodeLengthsMake(freq);
  auto codes = kesttools::LzCanonicalCodes(lengths);
  double kraft = 0;
  for (int i = 0; i < 256; ++i) {
    EXPECT_LE(lengths[i], 15);
    EXPECT_EQ(lengths[i] != 0, freq[i] != 0);
    if (lengths[i]) kraft += 1.0 / (1 << lengths[i]);
    for (int j = 0; j < 256; ++j) {
      if (i == j || !lengths[i] || !lengths[j] || lengths[i] > lengths[j]) continue;
      EXPECT_NE(codes[j] >> (lengths[j] - lengths[i]), codes[i]) << i << " is a prefix of " << j;
    }
  }
  EXPECT_LE(kraft, 1.0);
}

}  // namespace
