// Core instructions run end to end from assembled files: arithmetic, logic, comparisons, jumps, local
// calls and returns, FILL, the end operations and the errors of each.
#include <gtest/gtest.h>

#include <climits>

#include "scn_test_host.h"

using namespace zek;
using scntest::ScnFixture;

namespace {

struct CoreCase {
  const char* what;
  const char* body;                           // instructions; the file ends with END after them
  std::vector<std::pair<int, int32_t>> regs;  // register, expected value
  int error;                                  // 0: the run ends normally
};

class CoreExec : public ScnFixture {};

TEST_F(CoreExec, Table) {
  const CoreCase cases[] = {
      // Arithmetic wraps in 32 bits.
      {"add", "MOV r1, 5\nADD r1, 7", {{1, 12}}, 0},
      {"add wraps", "MOV r1, 0x7FFFFFFF\nADD r1, 1", {{1, INT_MIN}}, 0},
      {"sub", "MOV r1, 5\nSUB r1, 7", {{1, -2}}, 0},
      {"sub wraps", "MOV r1, 0x80000000\nSUB r1, 1", {{1, INT_MAX}}, 0},
      {"mul low bits", "MOV r1, 0x10001\nMUL r1, 0x10001", {{1, 0x20001}}, 0},
      {"div truncates", "MOV r1, -7\nDIV r1, 2", {{1, -3}}, 0},
      {"mod takes the sign of op1", "MOV r1, -7\nMOD r1, 2\nMOV r2, 7\nMOD r2, -2", {{1, -1}, {2, 1}}, 0},
      {"most negative by -1",
       "MOV r1, 0x80000000\nDIV r1, -1\nMOV r2, 0x80000000\nMOD r2, -1",
       {{1, INT_MIN}, {2, 0}},
       0},
      {"div by zero keeps op1", "MOV r1, 9\nDIV r1, 0", {{1, 9}}, kScnErrDivZero},
      {"mod by zero keeps op1", "MOV r1, 9\nMOD r1, 0", {{1, 9}}, kScnErrDivZero},
      {"neg", "MOV r1, 5\nNEG r1\nMOV r2, 0x80000000\nNEG r2", {{1, -5}, {2, INT_MIN}}, 0},
      {"logic",
       "MOV r1, 12\nAND r1, 10\nMOV r2, 12\nOR r2, 3\nMOV r3, 12\nXOR r3, 10\nMOV r4, 0\nNOT r4",
       {{1, 8}, {2, 15}, {3, 6}, {4, -1}},
       0},
      {"set -1 and 0", "SETM1 r1\nMOV r2, 4\nSET0 r2", {{1, -1}, {2, 0}}, 0},
      // Shifts and rotations.
      {"shl masks the count", "MOV r1, 1\nSHL r1, 33\nMOV r2, 1\nSHL r2, 31", {{1, 2}, {2, INT_MIN}}, 0},
      {"shr is logical", "MOV r1, -1\nSHR r1, 28", {{1, 15}}, 0},
      {"rol and ror",
       "MOV r1, 0x80000001\nROL r1, 1\nMOV r2, 0x80000001\nROR r2, 1\nMOV r3, 1\nROL r3, -1",
       {{1, 3}, {2, static_cast<int32_t>(0xC0000000u)}, {3, INT_MIN}},
       0},
      {"rol on a byte",
       "MOV byte[4], 0x81\nROL byte[4], 1\nMOV r1, byte[4]\nMOV byte[5], 0x81\nROR byte[5], 9\nMOV r2, "
       "byte[5]",
       {{1, 3}, {2, static_cast<int8_t>(0xC0)}},
       0},
      {"rol leaves a bit", "MOV bit[3], 1\nROL bit[3], 1\nMOV r1, bit[3]", {{1, 1}}, 0},
      {"shr on a byte and a bit",
       "MOV byte[4], 0x80\nSHR byte[4], 4\nMOV r1, byte[4]\nMOV bit[3], 1\nSHR bit[3], 1\nMOV r2, bit[3]",
       {{1, 8}, {2, 0}},
       0},
      // Comparisons are signed: 0xFFFFFFFF is -1.
      {"comparisons",
       "LT r1, 0xFFFFFFFF, 0\nGT r2, 0xFFFFFFFF, 0\nEQ r3, 4, 4\nNE r4, 4, 4\nGE r5, 4, 4\nLE r6, 5, 4",
       {{1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}},
       0},
      {"true false nz z test",
       "TRUE r1, 0, 0\nFALSE r2, 0, 0\nNZ r3, 7\nZ r4, 7\nTESTZ r5, 6, 1\nTESTNZ r6, 6, 2",
       {{1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 1}},
       0},
      {"comparison needs three operands", "0x22 r1, 1", {}, kScnErrOperandCount},
      {"a bit destination keeps bit 0", "EQ bit[0], 1, 1\nMOV r1, byte[0]", {{1, 1}}, 0},
      // Jumps and calls.
      {"loop", "MOV r1, 3\nloop: ADD r2, 10\nSUB r1, 1\nJNZ r1, @loop", {{1, 0}, {2, 30}}, 0},
      {"jz", "JZ 0, @over\nMOV r1, 1\nover: MOV r2, 1", {{1, 0}, {2, 1}}, 0},
      {"local call and return", "CALL @sub\nMOV r2, r0\nEND\nsub: MOV r1, 5\nRET 42", {{1, 5}, {2, 42}}, 0},
      {"jump needs a code address", "JMP 3", {}, kScnErrOperandCode},
      {"jz needs a code address", "JZ 0, 3", {}, kScnErrOperandCode},
      {"jump below 0", "JMP @-1", {}, kScnErrCodeRange},
      {"jump past the end", "JMP @1000", {}, kScnErrCodeRange},
      {"local calls fill depth + 1 frames",
       "MOV r1, 0\nCALL @f\nEND\nf: ADD r1, 1\nCALL @f",
       {{1, 8}},
       kScnErrStackOverflow},
      // FILL.
      {"fill bits", "FILL bit[0], bit[7], 3\nMOV r1, byte[0]", {{1, -1}}, 0},
      {"fill ints",
       "FILL int[2], int[4], 6\nMOV r1, int[2]\nMOV r2, int[4]\nMOV r3, int[5]",
       {{1, 6}, {2, 6}, {3, 0}},
       0},
      {"fill non-negative ints with a negative",
       "MOV int[2], 5\nFILL uint[2], int[2], -4\nMOV r1, int[2]",
       {{1, 0}},
       0},
      {"fill backwards", "FILL int[10], int[9], 1", {}, kScnErrOperandCombination},
      {"fill mixed kinds", "FILL int[1], byte[9], 1", {}, kScnErrOperandCombination},
      {"fill past the block", "FILL byte[0], byte[0x7FFFFFFF], 1\nMOV r1, 1", {{1, 0}}, kScnErrDataRange},
      // Other codes.
      {"hlt", "HLT", {}, kScnErrHlt},
      {"reserved code", "3", {}, kScnErrNotBuilt},
      {"reserved negative code", "-5", {}, kScnErrNotBuilt},
      {"wrong count", "8 r1", {}, kScnErrOperandCount},
      {"immediate destination", "MOV 3, 4", {}, kScnErrOperandCombination},
      {"register out of range", "MOV r256, 1", {}, kScnErrRegister},
      {"nop takes any count", "NOP 1, 2, 3\nMOV r1, 1", {{1, 1}}, 0},
      {"host call answered", "HOST 1\nMOV r1, 1", {{1, 1}}, 0},
  };
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    host = scntest::TestHost{};
    std::memset(ScnRegisters(), 0, 256 * 4);
    AddFile("F", std::string(".entry main\nmain:\n") + c.body + "\nEND\n");
    RunResult r = Run("F");
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.result, c.error ? 0 : 1);
    for (auto [reg, value] : c.regs) EXPECT_EQ(Reg(reg), value) << "r" << reg;
  }
}

TEST_F(CoreExec, UnknownCodesGoToTheHost) {
  AddFile("F", ".entry main\nmain: 100 5\n0x5000\nEND 3\n");
  // ScnCoreExec is what the host sends every code it does not know back to.
  host.onCommand = [](int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
    return ScnCoreExec(nullptr, code, count, ops, result);
  };
  RunResult r = Run("F");
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.exit, 3);
  EXPECT_EQ(host.unknown, (std::vector<int32_t>{100, 0x5000}));
}

TEST_F(CoreExec, NotificationCodesDoNothing) {
  int32_t result = 0;
  for (int32_t code : {0x1000000, 0x1000003, 0x7FFFFFFF})
    EXPECT_EQ(ScnCoreExec(nullptr, code, 0, nullptr, &result), 1);
  EXPECT_EQ(ScnHostCall(nullptr, kScnNop, 0, nullptr, &result), 1);
}

TEST_F(CoreExec, HostCallAndEndOfCode) {
  AddFile("F", ".entry main\nmain: HOST 7\nMOV int[1], 9\nEOC 4\nMOV r1, 1\n");
  RunResult r = Run("F");
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.exit, -1);
  EXPECT_EQ(host.endOfCode, 1);
  EXPECT_EQ(Reg(1), 0);
  // The end-of-code marker leaves the file, so its common values are kept.
  EXPECT_EQ(Common(1), 9);
  EXPECT_EQ(host.leaves, 1);
  // A host that refuses the host call stops the run with error 21.
  host.onCommand = [](int32_t code, int32_t, ScnOperand*, int32_t*) {
    return code == kScnNoteHostCall ? 0 : 1;
  };
  RunResult refused = Run("F");
  EXPECT_EQ(refused.result, 0);
  EXPECT_EQ(refused.error, kScnErrCallback);
}

TEST_F(CoreExec, EndAndReturnSetTheExitValue) {
  AddFile("A", ".entry main\nmain: END\n");
  AddFile("B", ".entry main\nmain: RETF 8\n");
  AddFile("C", ".entry main\nmain: RET\n");
  AddFile("D", ".entry main\nmain: NOP\n");
  RunResult a = Run("A");
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.exit, 0);
  RunResult b = Run("B");
  EXPECT_EQ(b.result, 1);
  EXPECT_EQ(b.exit, 8);
  EXPECT_EQ(Reg(0), 8);
  RunResult c = Run("C");
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.exit, -1);
  // Running off the last instruction is an error.
  RunResult d = Run("D");
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.error, kScnErrCodeRange);
  EXPECT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(ScnCallStackGet().top, -1);
}

TEST_F(CoreExec, WatchedWritesNotifyOnceAndFillDoesNot) {
  AddFile("F", ".entry main\nmain: MOV !int[3], 4\nFILL !int[0], int[2], 1\nADD !byte[1], 1\nEND\n");
  RunResult r = Run("F");
  EXPECT_EQ(r.result, 1);
  // The class is made plain and the encoding nibble kept: !byte[1] (0xD1) notifies as 0x51.
  EXPECT_EQ(host.writes, (std::vector<uint8_t>{0x64, 0x51}));
  EXPECT_EQ(Common(3), 4);
  EXPECT_EQ(Common(2), 1);
  EXPECT_EQ(Common(0), 0x101);
}

TEST_F(CoreExec, SourceNamesAndLinesFromTheDebugBlock) {
  AddFile("F",
          ".entry main\n.source \"a.txt\"\nmain: 0x100\n.source \"b.txt\"\n0x101\n.source "
          "\"c.txt\"\n0x102\nEND\n");
  RunResult r = Run("F");
  ASSERT_EQ(r.result, 1);
  ASSERT_EQ(host.commands.size(), 3u);
  EXPECT_EQ(host.commands[0].source, "a.txt");
  EXPECT_EQ(host.commands[0].line, 3);
  EXPECT_EQ(host.commands[1].source, "b.txt");
  EXPECT_EQ(host.commands[2].source, "c.txt");
  EXPECT_EQ(host.commands[2].line, 7);
  EXPECT_EQ(ScnSourceLine(), -1);
  EXPECT_STREQ(ScnFileName(), "");
}

}  // namespace
