// Operand decoding from hand-made operand bytes, the readers and writers of every class, and strings.
#include <gtest/gtest.h>

#include <climits>

#include "scn_test_host.h"

using namespace zek;
using scntest::RawIns;
using scntest::ScnFixture;

namespace {

struct DecodeCase {
  const char* what;
  uint8_t count;
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint8_t, int32_t>> expect;  // code byte, value (empty when an error is expected)
  int error;
};

class OperandDecode : public ScnFixture {};

TEST_F(OperandDecode, EveryEncodingFromBytes) {
  const DecodeCase cases[] = {
      {"zero", 1, {0x00, 0, 0, 0}, {{0x00, 0}}, 0},
      {"one", 1, {0x01, 0, 0, 0}, {{0x01, 1}}, 0},
      {"minus one", 1, {0x02, 0, 0, 0}, {{0x02, -1}}, 0},
      {"one byte", 1, {0x04, 0xFF, 0, 0}, {{0x04, 255}}, 0},
      {"two bytes", 1, {0x05, 0x34, 0x12, 0}, {{0x05, 0x1234}}, 0},
      {"three bytes", 1, {0x06, 0x01, 0x02, 0x03}, {{0x06, 0x030201}}, 0},
      {"byte minus 256", 1, {0x08, 0x01, 0, 0}, {{0x08, -255}}, 0},
      {"two bytes minus 65536", 1, {0x09, 0x00, 0x00, 0}, {{0x09, -65536}}, 0},
      {"three bytes minus 2^24", 1, {0x0A, 0x00, 0x00, 0xFF}, {{0x0A, -65536}}, 0},
      {"whole word", 1, {0x07, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}, {{0x07, 0x12345678}}, 0},
      // The whole word is the next word of the stream; the second code byte and its value byte still
      // come from the first, kept word.
      {"byte after a kept word",
       2,
       {0x47, 0x04, 0x05, 0, 0xFF, 0xFF, 0xFF, 0x7F},
       {{0x47, INT_MAX}, {0x04, 5}},
       0},
      {"values cross words",
       2,
       {0x05, 0x10, 0x27, 0x06, 0x01, 0x02, 0x03, 0},
       {{0x05, 10000}, {0x06, 0x030201}},
       0},
      {"data address adds the common size", 1, {0x20, 0, 0, 0}, {{0x20, 8192}}, 0},
      {"register class", 1, {0x34, 7, 0, 0}, {{0x34, 7}}, 0},
      {"encoding 3", 1, {0x03, 0, 0, 0}, {}, kScnErrOperandCode},
      {"encoding 11", 1, {0x0B, 0, 0, 0}, {}, kScnErrOperandCode},
      {"encoding 15", 1, {0x6F, 0, 0, 0}, {}, kScnErrOperandCode},
      {"word past the code", 1, {0x07, 0, 0, 0}, {}, kScnErrOperandRange},
      {"second operand past the code", 2, {0x05, 1, 0, 0x04}, {}, kScnErrOperandRange},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    host = {};
    host.files["F"] = {scntest::RawFile({{0x100, c.count, c.bytes}, {kScnEnd, 0, {}}}), 1, 0};
    RunResult r = Run("F");
    if (c.error) {
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.error, c.error);
      EXPECT_TRUE(host.commands.empty());
      EXPECT_EQ(host.errors.size(), 1u);
      continue;
    }
    EXPECT_EQ(r.result, 1);
    ASSERT_EQ(host.commands.size(), 1u);
    ASSERT_EQ(host.commands[0].codes.size(), c.expect.size());
    for (size_t i = 0; i < c.expect.size(); ++i) {
      EXPECT_EQ(host.commands[0].codes[i], c.expect[i].first) << i;
      EXPECT_EQ(host.commands[0].raw[i], c.expect[i].second) << i;
    }
  }
}

// The assembler writes the same operand bytes that the decoder reads above.
TEST(OperandEncode, ShortestEncodingAndStreamBytes) {
  const std::pair<int32_t, std::vector<uint8_t>> values[] = {
      {0, {0x00}},
      {1, {0x01}},
      {-1, {0x02}},
      {2, {0x04, 0x02}},
      {255, {0x04, 0xFF}},
      {256, {0x05, 0x00, 0x01}},
      {65535, {0x05, 0xFF, 0xFF}},
      {65536, {0x06, 0x00, 0x00, 0x01}},
      {0xFFFFFF, {0x06, 0xFF, 0xFF, 0xFF}},
      {0x1000000, {0x07, 0x00, 0x00, 0x00, 0x01}},
      {-2, {0x08, 0xFE}},
      {-256, {0x08, 0x00}},
      {-257, {0x09, 0xFF, 0xFE}},
      {-65536, {0x09, 0x00, 0x00}},
      {-65537, {0x0A, 0xFF, 0xFF, 0xFE}},
      {-16777216, {0x0A, 0x00, 0x00, 0x00}},
      {-16777217, {0x07, 0xFF, 0xFF, 0xFF, 0xFE}},
      {INT_MIN, {0x07, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const auto& [v, bytes] : values) EXPECT_EQ(kesttools::Ex2OperandEncode(0, v), bytes) << v;
  EXPECT_EQ(kesttools::Ex2OperandEncode(3, 7), (std::vector<uint8_t>{0x34, 0x07}));
  // A whole word takes the next word; later bytes fill the first word.
  const std::vector<uint8_t> stream = kesttools::Ex2OperandStream(
      {kesttools::Ex2OperandEncode(4, INT_MAX), kesttools::Ex2OperandEncode(0, 5)});
  EXPECT_EQ(stream, (std::vector<uint8_t>{0x47, 0x04, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}));
}

class OperandValues : public ScnFixture {};

// With no file current the data block is the common area, so the readers work on it directly.
TEST_F(OperandValues, ReadAndWriteEveryClass) {
  uint8_t* d = ScnCommonArea();
  auto op = [](uint8_t code, int32_t value) {
    ScnOperand o;
    o.code = code;
    o.value = value;
    return o;
  };
  int32_t v = 0;

  // Registers and immediates.
  ScnOperand r5 = op(0x34, 5);
  EXPECT_EQ(ScnValueSet(nullptr, r5, -9), 1);
  EXPECT_EQ(ScnRegisters()[5], -9);
  ScnOperand r256 = op(0x35, 256);
  EXPECT_EQ(ScnValueGet(&v, r256), 0);
  EXPECT_EQ(ScnErrorGet(), kScnErrRegister);
  for (uint8_t code : {0x04, 0x14, 0x24}) {
    ScnOperand imm = op(code, 3);
    EXPECT_EQ(ScnValueSet(nullptr, imm, 1), 0);
    EXPECT_EQ(ScnErrorGet(), kScnErrOperandCombination);
    EXPECT_EQ(ScnOperandIsWritable(code), 0);
  }
  EXPECT_EQ(ScnOperandIsWritable(0x34), 1);
  EXPECT_EQ(ScnOperandIsWritable(0xF4), 1);

  // Bit n is bit n mod 8 of byte n/8.
  ScnOperand bit = op(0x44, 11);
  EXPECT_EQ(ScnValueSet(nullptr, bit, 3), 1);
  EXPECT_EQ(d[1], 0x08);
  EXPECT_EQ(ScnValueGet(&v, bit), 1);
  EXPECT_EQ(v, 1);
  // A byte is sign-extended on reading: 200 reads back as -56.
  ScnOperand byte = op(0x54, 20);
  EXPECT_EQ(ScnValueSet(nullptr, byte, 200), 1);
  EXPECT_EQ(ScnValueGet(&v, byte), 1);
  EXPECT_EQ(v, -56);
  // Int n is the word at 4n; the non-negative class stores and reads negatives as 0.
  ScnOperand i6 = op(0x64, 10);
  EXPECT_EQ(ScnValueSet(nullptr, i6, -5), 1);
  ScnOperand u7 = op(0x74, 10);
  EXPECT_EQ(ScnValueGet(&v, u7), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ScnValueSet(nullptr, u7, -5), 1);
  EXPECT_EQ(ScnValueGet(&v, i6), 1);
  EXPECT_EQ(v, 0);

  // Indirect classes take the index from int[value].
  ScnOperand ptr = op(0x64, 30);
  ASSERT_EQ(ScnValueSet(nullptr, ptr, 12), 1);  // int 30 holds 12
  ScnOperand ind = op(0xA4, 30);
  EXPECT_EQ(ScnValueSet(nullptr, ind, 777), 1);
  ScnOperand i12 = op(0x64, 12);
  EXPECT_EQ(ScnValueGet(&v, i12), 1);
  EXPECT_EQ(v, 777);
  ScnOperand indBit = op(0x84, 30);  // bit 12 = bit 4 of byte 1
  EXPECT_EQ(ScnValueSet(nullptr, indBit, 1), 1);
  EXPECT_EQ(d[1], 0x18);
  ASSERT_EQ(ScnValueSet(nullptr, ptr, 48), 1);
  ScnOperand indByte = op(0x94, 30);  // byte 48, the low byte of int 12
  EXPECT_EQ(ScnValueGet(&v, indByte), 1);
  EXPECT_EQ(v, 777 & 0xFF);

  // Watched classes store, then notify once with the class made plain.
  ScnOperand watched = op(0xE4, 40);
  EXPECT_EQ(ScnValueSet(nullptr, watched, 4), 1);
  ASSERT_EQ(host.writes.size(), 1u);
  EXPECT_EQ(host.writes[0], 0x64);
  EXPECT_EQ(watched.code, 0x64);

  // Every index is checked against the data block, also through an int.
  for (ScnOperand bad :
       {op(0x44, 8192 * 8), op(0x54, 8192), op(0x64, 2048), op(0x64, -1), op(0x54, INT_MIN)}) {
    EXPECT_EQ(ScnValueGet(&v, bad), 0);
    EXPECT_EQ(ScnErrorGet(), kScnErrDataRange);
    EXPECT_EQ(ScnValueSet(nullptr, bad, 1), 0);
    EXPECT_EQ(ScnErrorGet(), kScnErrDataRange);
  }
  ASSERT_EQ(ScnValueSet(nullptr, ptr, 2048), 1);
  EXPECT_EQ(ScnValueGet(&v, ind), 0);
  EXPECT_EQ(ScnErrorGet(), kScnErrDataRange);
  ASSERT_EQ(ScnValueSet(nullptr, ptr, INT_MAX), 1);
  EXPECT_EQ(ScnValueSet(nullptr, indBit, 1), 0);
  EXPECT_EQ(ScnErrorGet(), kScnErrDataRange);
}

TEST_F(OperandValues, StringsNeedTheirTerminatorInsideTheBlock) {
  uint8_t* d = ScnCommonArea();
  std::memcpy(d + 100, "abc", 4);
  std::memset(d + 8190, 'x', 2);  // the block's last two bytes, no NUL after them
  auto str = [](uint8_t code, int32_t value) {
    ScnOperand o;
    o.code = code;
    o.value = value;
    return ScnStringGet(o);
  };
  EXPECT_STREQ(str(0x24, 100), "abc");
  EXPECT_EQ(str(0x24, 8190), nullptr);
  EXPECT_EQ(ScnErrorGet(), kScnErrDataRange);
  EXPECT_EQ(ScnDataPtr(8190), nullptr);
  EXPECT_EQ(str(0x24, 8192), nullptr);
  EXPECT_EQ(str(0x24, -1), nullptr);
  // Int classes hold the offset; B takes a negative offset as 0.
  std::memcpy(d + 0, "z", 2);
  int32_t off = 100;
  std::memcpy(d + 4 * 50, &off, 4);
  EXPECT_STREQ(str(0x64, 50), "abc");
  EXPECT_STREQ(str(0x74, 50), "abc");
  int32_t idx = 50, neg = -7;
  std::memcpy(d + 4 * 51, &idx, 4);
  std::memcpy(d + 4 * 52, &neg, 4);
  EXPECT_STREQ(str(0xA4, 51), "abc");
  idx = 52;
  std::memcpy(d + 4 * 51, &idx, 4);
  EXPECT_STREQ(str(0xB4, 51), "z");
  EXPECT_EQ(str(0xA4, 51), nullptr);
  for (uint8_t code : {0x04, 0x14, 0x34, 0x44, 0x54, 0x84, 0x94}) {
    EXPECT_EQ(str(code, 1), nullptr);
    EXPECT_EQ(ScnErrorGet(), kScnErrNoAddress) << int(code);
  }
  for (uint8_t code : {0xC4, 0xD4}) {
    EXPECT_EQ(str(code, 1), nullptr);
    EXPECT_EQ(ScnErrorGet(), kScnErrOperandCode);
  }
  // The engine's own strings ride in the pointer member, which no file can set.
  ScnOperand engine;
  engine.code = kScnOperandEngineString;
  char text[] = "engine";
  engine.ptr = text;
  EXPECT_EQ(ScnStringGet(engine), text);
}

TEST(StringCopyLimit, CutsOnCharacterBoundaries) {
  char buf[8];
  StringCopyLimit(buf, "abc", 8);
  EXPECT_STREQ(buf, "abc");
  StringCopyLimit(buf, "abcdefghij", 4);
  EXPECT_STREQ(buf, "abc");
  // A complete double-byte character whose trail byte is also a lead-byte value stays whole.
  StringCopyLimit(buf,
                  "\x88\x9F"
                  "B",
                  3);
  EXPECT_STREQ(buf, "\x88\x9F");
  // A character that does not fit is dropped whole.
  StringCopyLimit(buf, "A\x88\x9F", 3);
  EXPECT_STREQ(buf, "A");
  StringCopyLimit(buf, "\x82\xA0\x82\xA0\x82\xA0", 6);
  EXPECT_STREQ(buf, "\x82\xA0\x82\xA0");
}

}  // namespace
