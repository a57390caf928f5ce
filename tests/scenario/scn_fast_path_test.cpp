// The core handlers' short forms (immediate and register operands) against the general path, which
// the same instructions take with data-block operands: the results must be the same for every value.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "scn_test_host.h"

using namespace zek;
using scntest::ScnFixture;

namespace {

class CoreFastPath : public ScnFixture {
 protected:
  // Runs `body` and gives r1 and the run's error.
  std::pair<int32_t, int> R1(const std::string& body) {
    host = scntest::TestHost{};
    std::memset(ScnRegisters(), 0, 256 * 4);
    AddFile("F", ".entry main\nmain:\n" + body + "\nEND\n");
    const RunResult r = Run("F");
    return {Reg(1), r.error};
  }
};

TEST_F(CoreFastPath, RegistersAndDataBlockAgree) {
  const int32_t values[] = {0, 1, -1, 7, INT_MIN, INT_MAX};
  for (const char* op : {"ADD", "SUB", "MOV"})
    for (int32_t a : values)
      for (int32_t b : values) {
        const std::string sa = std::to_string(a), sb = std::to_string(b), o = op;
        const auto fastImm = R1("MOV r1, " + sa + "\n" + o + " r1, " + sb);
        const auto fastReg = R1("MOV r1, " + sa + "\nMOV r2, " + sb + "\n" + o + " r1, r2");
        const auto slow = R1("MOV int[1], " + sa + "\nMOV int[2], " + sb + "\n" + o + " int[1], int[2]\n" +
                             "MOV r1, int[1]");
        EXPECT_EQ(fastImm, slow) << o << " " << a << " " << b;
        EXPECT_EQ(fastReg, slow) << o << " " << a << " " << b;
      }
  for (const char* op : {"EQ", "NE", "GT", "LT", "GE", "LE"})
    for (int32_t a : values)
      for (int32_t b : values) {
        const std::string sa = std::to_string(a), sb = std::to_string(b), o = op;
        const auto fast = R1("MOV r2, " + sa + "\n" + o + " r1, r2, " + sb);
        const auto slow = R1("MOV int[2], " + sa + "\n" + o + " int[1], int[2], " + sb + "\nMOV r1, int[1]");
        EXPECT_EQ(fast, slow) << o << " " << a << " " << b;
      }
  for (const char* op : {"JZ", "JNZ"})
    for (int32_t a : values) {
      const std::string sa = std::to_string(a), o = op;
      const auto fast = R1("MOV r2, " + sa + "\n" + o + " r2, @t\nMOV r1, 1\nEND\nt: MOV r1, 2");
      const auto slow = R1("MOV int[2], " + sa + "\n" + o + " int[2], @t\nMOV r1, 1\nEND\nt: MOV r1, 2");
      EXPECT_EQ(fast, slow) << o << " " << a;
    }
  // Shapes the short forms leave to the general path fail there as before.
  EXPECT_EQ(R1("ADD r256, 1").second, kScnErrRegister);
  EXPECT_EQ(R1("ADD 3, 1").second, kScnErrOperandCombination);
  EXPECT_EQ(R1("JNZ 1, 5").second, kScnErrOperandCode);
  EXPECT_EQ(R1("0x21 r1, 1").second, kScnErrOperandCount);  // EQ with two operands
}

}  // namespace
