// The scenario assembler: the file layout pinned byte for byte, names of data and labels, and the
// errors it reports for bad sources.
#include <gtest/gtest.h>

#include "lib/ex2asm.h"
#include "platform/bytes.h"
#include "scn_test_host.h"

namespace {

using kesttools::Ex2Assemble;

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(Ex2Asm, SmallFileLaidOutByteForByte) {
  kesttools::Ex2AsmResult r = Ex2Assemble(".entry go\n.source \"s\"\n.int n 5\ngo:: MOV int[n], r1\nEND\n");
  ASSERT_TRUE(r.ok) << r.error;
  // clang-format off
  const std::vector<uint8_t> expect = Bytes({
      // header
      'F', 'Z', 'E', 'K', '_', 'S', 'C', 'N', ' ', 'v', '2', '.', '0', ' ', 0x1A, 0,
      1, 0, 0, 0,              // flags: debug block
      0, 0, 0, 0,              // entry 0
      64, 0, 0, 0, 36, 0, 0, 0,  // code area: two records and one operand word
      100, 0, 0, 0, 4, 0, 0, 0,  // data area
      104, 0, 0, 0, 1, 0, 0, 0,  // label table, one label
      140, 0, 0, 0, 2, 0, 0, 0,  // debug block "s"
      2, 0, 0, 0,              // instructions
      0xFF, 0xFF, 0xFF, 0xFF,  // any instruction set
      // MOV int[2048], r1: operands at code offset 32, line 4
      2, 0, 0, 0, 32, 0, 0, 0, 2, 0, 4, 0, 0, 0, 0, 0,
      // END: no operands, line 5
      62, 0, 0, 0, 36, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0,
      // int 2048 = 0x800 as a two-byte class 6 operand, then register 1 (class 3, value 1)
      0x65, 0x00, 0x08, 0x31,
      // data: n = 5
      5, 0, 0, 0,
      // label "go" -> 0
      'g', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0,
      // debug block
      's', 0,
  });
  // clang-format on
  EXPECT_EQ(r.bytes, expect);
}

TEST(Ex2Asm, DataNamesBecomeIndexesOfTheirClass) {
  kesttools::Ex2AsmOptions opt;
  opt.commonSize = 16;
  kesttools::Ex2AsmResult r = Ex2Assemble(
      ".byte b 1\n.int i 2, 3\n.string s \"x\"\n"
      "0x100 byte[b], bit[b+1], int[i+1], uint[i], *int[i], !int[i], &s, &i+4, \"x\", \"y\"\n",
      opt);
  ASSERT_TRUE(r.ok) << r.error;
  // b at data offset 0 (block offset 16), i at 4 (block offset 20), s at 12; the literals get their own
  // copies at 14 and 16 (a named string may be changed by the scenario). Each operand is its code byte
  // (class, then low nibble 4: one value byte) and that byte, packed in order into 32-bit words.
  const std::vector<uint8_t> stream = {
      0x54, 16,   // byte[b]: byte 16
      0x44, 129,  // bit[b+1]: bit 16 * 8 + 1
      0x64, 6,    // int[i+1]: int 24 / 4
      0x74, 5,    // uint[i]: int 20 / 4
      0xA4, 5,    // *int[i]
      0xE4, 5,    // !int[i]
      0x24, 12,   // &s (data offset; the machine adds the common size)
      0x24, 8,    // &i+4
      0x24, 14,   // "x"
      0x24, 16,   // "y"
  };
  ASSERT_GE(r.bytes.size(), 64 + 16 + stream.size());
  EXPECT_EQ(
      std::vector<uint8_t>(r.bytes.begin() + 80, r.bytes.begin() + 80 + static_cast<long>(stream.size())),
      stream);
}

class Ex2AsmRun : public scntest::ScnFixture {};

// Round trip through the machine: what the source says is what runs.
TEST_F(Ex2AsmRun, RoundTripThroughTheMachine) {
  AddFile("F",
          ".entry main\n.int n 3\n.int p 0\n.string s \"漢字\"\n.byte flags 0\n"
          "main:: MOV *int[p], 44      ; int[int[p]] = int[0]\n"
          "MOV bit[flags+3], 1\n"
          "MOV r1, byte[flags]\n"
          "ADD int[n], -70000\n"
          "0x100 \"\\x41\\\\\\\"\", &s, int[n], r1\n"
          "a: b:: END 0x7FFFFFFF\n");
  RunResult r = Run("F");
  EXPECT_EQ(r.result, 1) << r.error;
  EXPECT_EQ(r.exit, 0x7FFFFFFF);
  EXPECT_EQ(Common(0), 44);
  EXPECT_EQ(Reg(1), 8);
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0].strings[0], "A\\\"");
  EXPECT_EQ(host.commands[0].strings[1], *plat::Utf8ToSjis("漢字"));
  EXPECT_EQ(host.commands[0].values[2], 3 - 70000);
  EXPECT_EQ(Run("F", "b").exit, 0x7FFFFFFF);
  EXPECT_EQ(Run("F", "a").error, zek::kScnErrNoLabel);  // only exported labels are in the table
}

TEST(Ex2Asm, ErrorsNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"NOP\nFROB r1\n", "2: unknown instruction 'FROB'"},
      {"ADD r1\n", "1: ADD takes 2-2 operands"},
      {"JMP @nowhere\n", "1: unknown label 'nowhere'"},
      {"x: NOP\nx: NOP\n", "2: label defined twice: x"},
      {"0x100 \"open\n", "1: unterminated string"},
      {"0x100 int[nothing]\n", "1: unknown data name 'nothing'"},
      {".byte a 1\n.byte b 1\n0x100 int[b]\n", "3: 'b' is not on a 4-byte boundary"},
      {".entry gone\nNOP\n", "1: unknown entry label 'gone'"},
      {"0x100 1,\n", "1: empty operand"},
      {"0x100 0x100000000\n", "1: bad operand '0x100000000'"},
      {".frob\n", "1: unknown directive .frob"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa::\n",
       "1: exported label longer than 31 bytes: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
  };
  for (const auto& [src, msg] : cases) {
    kesttools::Ex2AsmResult r = Ex2Assemble(src);
    EXPECT_FALSE(r.ok) << src;
    EXPECT_EQ(r.error, msg) << src;
    EXPECT_TRUE(r.bytes.empty());
  }
  // Commands by number are never count-checked, so a test can build a wrong count on purpose.
  EXPECT_TRUE(Ex2Assemble("8 r1\n").ok);
  // Family tables add their names (here the array commands), matched without regard to case.
  kesttools::Ex2AsmResult named = Ex2Assemble("arraycountset 0, 4\n");
  ASSERT_TRUE(named.ok) << named.error;
  EXPECT_EQ(plat::LoadU32(named.bytes.data() + 64), 0x322u);
}

}  // namespace
