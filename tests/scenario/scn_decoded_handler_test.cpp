// The handlers chosen when an instruction is decoded, which run from an instruction's second visit on
// (the first runs through the general path): results against the general path, the host chain still
// seeing and able to change every instruction, and the run loop's stops on every step of its turn.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "scn_test_host.h"

using namespace zek;
using scntest::ScnFixture;

namespace {

class DecodedHandlers : public ScnFixture {
 protected:
  // Runs `body` three times in a loop (r9 counts the passes; the body must leave r9 alone) and gives
  // r1 after the last pass with the run's error.
  std::pair<int32_t, int> Looped(const std::string& body) {
    host = scntest::TestHost{};
    std::memset(ScnRegisters(), 0, 256 * 4);
    AddFile("F", ".entry main\nmain:: MOV r9, 3\nagain:\n" + body + "\nSUB r9, 1\nJNZ r9, @again\nEND\n");
    const RunResult r = Run("F");
    return {Reg(1), r.error};
  }
};

TEST_F(DecodedHandlers, AgreeWithTheGeneralPathOnLaterPasses) {
  const int32_t values[] = {0, 1, -1, 7, INT_MIN, INT_MAX};
  for (const char* op : {"ADD", "SUB", "MOV"})
    for (int32_t a : values)
      for (int32_t b : values) {
        const std::string sa = std::to_string(a), sb = std::to_string(b), o = op;
        const auto imm = Looped("MOV r1, " + sa + "\n" + o + " r1, " + sb);
        const auto reg = Looped("MOV r1, " + sa + "\nMOV r2, " + sb + "\n" + o + " r1, r2");
        const auto slow = Looped("MOV int[1], " + sa + "\nMOV int[2], " + sb + "\n" + o +
                                 " int[1], int[2]\n" + "MOV r1, int[1]");
        EXPECT_EQ(imm, slow) << o << " " << a << " " << b;
        EXPECT_EQ(reg, slow) << o << " " << a << " " << b;
      }
  // The comparisons with each mix of immediate and register sources.
  for (const char* op : {"EQ", "NE", "GT", "LT", "GE", "LE"})
    for (int32_t a : values)
      for (int32_t b : values) {
        const std::string sa = std::to_string(a), sb = std::to_string(b), o = op;
        const auto slow = Looped("MOV int[2], " + sa + "\nMOV int[3], " + sb + "\n" + o +
                                 " int[1], int[2], int[3]\nMOV r1, int[1]");
        const std::string forms[] = {o + " r1, " + sa + ", " + sb,
                                     "MOV r2, " + sa + "\n" + o + " r1, r2, " + sb,
                                     "MOV r3, " + sb + "\n" + o + " r1, " + sa + ", r3",
                                     "MOV r2, " + sa + "\nMOV r3, " + sb + "\n" + o + " r1, r2, r3"};
        for (const std::string& f : forms) EXPECT_EQ(Looped(f), slow) << f;
      }
  // Conditional jumps on an immediate and on a register, and JMP.
  for (const char* op : {"JZ", "JNZ"})
    for (int32_t a : values) {
      const std::string sa = std::to_string(a), o = op;
      const auto imm = Looped(o + " " + sa + ", @t\nMOV r1, 1\nJMP @d\nt: MOV r1, 2\nd:");
      const auto reg = Looped("MOV r2, " + sa + "\n" + o + " r2, @t\nMOV r1, 1\nJMP @d\nt: MOV r1, 2\nd:");
      const auto slow =
          Looped("MOV int[2], " + sa + "\n" + o + " int[2], @t\nMOV r1, 1\nJMP @d\nt: MOV r1, 2\nd:");
      EXPECT_EQ(imm, slow) << o << " " << a;
      EXPECT_EQ(reg, slow) << o << " " << a;
    }
  // r1 counts the passes through a JMP over an instruction that would spoil it.
  EXPECT_EQ(Looped("ADD r1, 1\nJMP @s\nMOV r1, -100\ns:"), std::make_pair(3, 0));
}

// A host of its own in front of the machine: rewrites or answers the instructions it is told to.
struct Chain {
  int32_t adds = 0;          // ADD instructions the host saw
  bool answer = false;       // answer ADD itself without running it
  bool asSub = false;        // run ADD as SUB on the same operands from the second ADD on
  bool oneOperand = false;   // run ADD with a count of 1 from the second ADD on
  bool ownOperands = false;  // run ADD on operands of the host's own (r1, r5) from the second ADD on
  int failAt = 0;            // fail the n-th ADD (1-based; 0 never)
};
Chain* g_chain = nullptr;

int ChainHost(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  if (code == kScnAdd) {
    Chain& c = *g_chain;
    ++c.adds;
    if (c.adds == c.failAt) return 0;
    if (c.answer) return 1;
    if (c.adds > 1 && c.asSub) code = kScnSub;
    if (c.adds > 1 && c.oneOperand) count = 1;
    if (c.adds > 1 && c.ownOperands) {
      ScnOperand own[2];
      own[0].code = own[1].code = 0x37;  // registers
      own[0].value = 1;
      own[1].value = 5;
      return scntest::HostFn(window, code, count, own, result);
    }
  }
  return scntest::HostFn(window, code, count, ops, result);
}

TEST_F(DecodedHandlers, TheHostChainSeesAndChangesEveryPass) {
  struct Case {
    const char* what;
    Chain chain;
    int32_t r1;    // r1 at the end (starts at 10; three passes of ADD r1, 2)
    int error;     // the run's error
    int32_t adds;  // ADD instructions the host saw
  };
  const Case cases[] = {
      {"plain", {}, 16, 0, 3},
      {"answered by the host", {0, true}, 10, 0, 3},
      {"run as SUB from the second on", {0, false, true}, 8, 0, 3},
      {"with one operand from the second on", {0, false, false, true}, 12, kScnErrOperandCount, 2},
      {"on the host's own operands from the second on", {0, false, false, false, true}, 212, 0, 3},
      {"failed by the host on the third", {0, false, false, false, false, 3}, 14, 0, 3},
  };
  for (const Case& k : cases) {
    Chain chain = k.chain;
    g_chain = &chain;
    host = scntest::TestHost{};
    ASSERT_EQ(ScnInit(-1, 8192, 8, ChainHost), 1);
    ScnRegisters()[1] = 10;
    ScnRegisters()[5] = 100;
    AddFile("F", ".entry main\nmain:: MOV r9, 3\nagain: ADD r1, 2\nSUB r9, 1\nJNZ r9, @again\nEND\n");
    const RunResult r = Run("F");
    EXPECT_EQ(Reg(1), k.r1) << k.what;
    EXPECT_EQ(chain.adds, k.adds) << k.what;
    if (k.chain.failAt) {
      EXPECT_EQ(r.result, 0) << k.what;
      EXPECT_EQ(host.errors, std::vector<int32_t>{6}) << k.what;  // stopped by the host's answer
    } else {
      EXPECT_EQ(r.error, k.error) << k.what;
      EXPECT_EQ(r.result, k.error ? 0 : 1) << k.what;
    }
    g_chain = nullptr;
  }
}

TEST_F(DecodedHandlers, EndsOnEveryStepOfTheLoopsTurn) {
  // END, RET and the end-of-code marker on later passes, at each place of a loop of n instructions,
  // so that every step of the run loop's turn meets them; the exit value is the pass count.
  for (int n = 1; n <= 5; ++n)
    for (const char* stop : {"END r1", "RET r1", "0xFFFFFF"}) {
      std::string body = "ADD r1, 1\nJZ r2, @s\n" + std::string(stop) + "\ns: EQ r2, r1, 3\n";
      for (int i = 0; i < n; ++i) body += "MOV r3, " + std::to_string(i) + "\n";
      host = scntest::TestHost{};
      std::memset(ScnRegisters(), 0, 256 * 4);
      AddFile("F", ".entry main\nmain::\nagain:\n" + body + "JMP @again\n");
      const RunResult r = Run("F");
      EXPECT_EQ(r.result, 1) << stop << " " << n;
      EXPECT_EQ(Reg(1), 4) << stop << " " << n;
      if (std::string(stop) != "0xFFFFFF") {
        EXPECT_EQ(r.exit, 4) << stop << " " << n;
      }
      EXPECT_EQ(Reg(3), n - 1) << stop << " " << n;
    }
}

TEST_F(DecodedHandlers, FileCallsInALoopRunTheReturnedFileAgain) {
  // Each pass calls a file, which replaces the decoded table; the caller's instructions decode again
  // after the return and run on.
  AddFile("SUBF", ".entry s\ns:: ADD r1, 10\nRETF\n");
  AddFile(
      "F",
      ".entry main\nmain:: MOV r9, 4\nagain: ADD r1, 1\nCALLF \"SUBF\"\nSUB r9, 1\nJNZ r9, @again\nEND\n");
  const RunResult r = Run("F");
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(Reg(1), 44);
}

}  // namespace
