// Scenario files end to end: the loader's checks, file calls, jumps and returns with the common area,
// labels and entries, stack depth, versions, and saving, reloading and restoring the call stack.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "scn_test_host.h"

using namespace zek;
using scntest::ScnFixture;

namespace {

// Assembles small scenario files, hands them to an in-memory host and runs them, then compares the
// run's result and error with what the registers, the common area, the call stack and the host
// recorded. Instructions from 0x100 up reach the host, which keeps their operand values, so a
// script reports what it sees at that point. The stack tests hook the same instructions through
// host.onCommand and save, reload or restore from inside a running instruction. Host records and
// machine state carry over between the runs of one test, so a test that counts records over
// several runs clears them first.
class ScnFiles : public ScnFixture {};

// The common word shows the route taken: 1 at the start, 11 after the called "add", 111 after the
// jump to "jump". Each file's own int shows whether its data block was kept or loaded afresh.
TEST_F(ScnFiles, CommonAreaSurvivesCallsJumpsAndReturnsFileDataDoesNot) {
  AddFile("MAIN",
          ".entry main\n.int own 0\n"
          "main:: MOV int[0], 1\nMOV int[own], 11\nCALLF \"SUB\", \"add\"\n0x100 int[0], int[own]\n"
          "JMPF \"SUB\", \"jump\"\n"
          "back:: 0x101 int[0], int[own]\nEND 4\n");
  AddFile("SUB",
          ".int mine 0\n"
          "add:: ADD int[0], 10\n0x102 int[mine]\nMOV int[mine], 5\nRETF\n"
          "jump:: ADD int[0], 100\nJMPF \"MAIN\", \"back\"\n");
  RunResult r = Run("MAIN");
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.exit, 4);
  ASSERT_EQ(host.commands.size(), 3u);
  // Commands are in the order they ran, so SUB's 0x102 comes first although MAIN is the file
  // started.
  EXPECT_EQ(host.commands[0].values, (std::vector<int32_t>{0}));       // SUB's data starts at 0
  EXPECT_EQ(host.commands[1].values, (std::vector<int32_t>{11, 11}));  // MAIN's data kept over a call
  EXPECT_EQ(host.commands[2].values, (std::vector<int32_t>{111, 0}));  // lost after a jump away and back
  EXPECT_EQ(Common(0), 111);
  std::vector<int32_t> modes;
  for (const ScnFileInfo& e : host.enters) modes.push_back(e.mode);
  // Starting the run counts as a jump. The rest follow the script: call to SUB, return to MAIN,
  // jump to SUB, jump back to MAIN.
  EXPECT_EQ(modes, (std::vector<int32_t>{kScnEnterJump, kScnEnterCall, kScnEnterReturn, kScnEnterJump,
                                         kScnEnterJump}));
  EXPECT_STREQ(host.enters[1].name, "SUB");
  EXPECT_EQ(ScnCallStackGet().top, -1);
  EXPECT_EQ(ScnDataBlock(), ScnCommonArea());
}

TEST_F(ScnFiles, LabelsAndEntries) {
  const std::string name31(31, 'L');
  AddFile("F",
          ".export \"" + name31 + "\" here\n.entry start\nstart:: MOV r1, 1\nEND\nhere: MOV r1, 2\nEND\n");
  // The label is global, but the file names no entry, so a run without a label has nowhere to
  // start.
  AddFile("NOENTRY", "only:: END\n");
  EXPECT_EQ(Run("F").result, 1);
  EXPECT_EQ(Reg(1), 1);
  EXPECT_EQ(Run("F", "start").result, 1);
  EXPECT_EQ(Reg(1), 1);
  // A label is compared over its first 31 bytes.
  EXPECT_EQ(Run("F", (name31 + "XYZ").c_str()).result, 1);
  EXPECT_EQ(Reg(1), 2);
  RunResult missing = Run("F", "nowhere");
  EXPECT_EQ(missing.error, kScnErrNoLabel);
  RunResult noEntry = Run("NOENTRY");
  EXPECT_EQ(noEntry.error, kScnErrNoEntry);
  RunResult noFile = Run("ABSENT");
  EXPECT_EQ(noFile.error, kScnErrFileNotFound);
  // Also holds after the three failed starts above: none of them leaves a frame behind.
  EXPECT_EQ(ScnCallStackGet().top, -1);
}

// F calls itself, and registers are shared between files, so r1 counts the copies that ran. The
// started file takes the first of 8 frames and seven calls fill the others; the call made by the
// eighth copy fails.
TEST_F(ScnFiles, NinthNestedFileCallOverflows) {
  AddFile("F", ".entry main\nmain:: ADD r1, 1\nCALLF \"F\"\nEND\n");
  RunResult r = Run("F");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.error, kScnErrStackOverflow);
  EXPECT_EQ(Reg(1), 8);
  // The overflow is found before the host is asked for a ninth file.
  EXPECT_EQ(host.requests.size(), 8u);
}

TEST_F(ScnFiles, LongFileNamesAreCutAtCharacterBoundaries) {
  std::string longName;
  for (int i = 0; i < 150; ++i) longName += "あ";  // 300 Shift-JIS bytes
  AddFile("F", ".entry main\nmain:: CALLF \"" + longName + "\"\nEND\n");
  RunResult r = Run("F");
  EXPECT_EQ(r.error, kScnErrFileNotFound);
  ASSERT_EQ(host.requests.size(), 2u);
  // A 255-byte limit would split the 128th two-byte character, so 127 whole ones remain: 254
  // bytes. Request 0 was for F itself.
  EXPECT_EQ(host.requests[1].size(), 254u);
  EXPECT_EQ(host.requests[1], plat::Utf8ToSjis(longName)->substr(0, 254));
}

TEST_F(ScnFiles, VersionAndInstructionSetChecks) {
  std::vector<uint8_t> base = scntest::Asm(".entry main\nmain:: END\n");
  // The word at 0x3C names the instruction set the file was built for; -1 there suits a machine
  // with any requirement.
  auto withIsa = [&](int32_t isa) {
    std::vector<uint8_t> f = base;
    plat::StoreU32(f.data() + 0x3C, static_cast<uint32_t>(isa));
    return f;
  };
  ScnExit();
  // The first argument is the required instruction set, which makes 0x30002 below a mismatch.
  ASSERT_EQ(ScnInit(0x30001, 8192, 8, scntest::HostFn), 1);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int error;
  };
  std::vector<uint8_t> major = base, minor = base;
  // The version is stored as text, so a single changed digit is enough to make it differ.
  major[0x0A] = '3';
  minor[0x0C] = '1';
  const Case cases[] = {
      {"any instruction set", withIsa(-1), 0},
      {"the required instruction set", withIsa(0x30001), 0},
      {"another instruction set", withIsa(0x30002), kScnErrInstructionSet},
      {"major version", major, kScnErrVersion},
      {"minor version", minor, kScnErrVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.files["F"] = {c.bytes, 1, 0};
    RunResult r = Run("F");
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.result, c.error ? 0 : 1);
  }
}

TEST_F(ScnFiles, LoaderRefusesTruncatedAndInconsistentFiles) {
  const std::vector<uint8_t> good =
      scntest::Asm(".entry main\n.source \"a.txt\"\n.string s \"abc\"\nmain:: 0x100 &s, 12345678\nEND\n");
  // The label table ends the file: every shorter prefix loses part of an area.
  for (size_t n = 0; n < good.size(); ++n) {
    host.files["F"] = {std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), 1, 0};
    RunResult r = Run("F");
    ASSERT_EQ(r.error, kScnErrFileBad) << "prefix " << n;
  }
  // Changes one 32-bit word of a copy, so each case has a single fault and the good file stays
  // intact for the next.
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> f = good;
    plat::StoreU32(f.data() + at, v);
    return f;
  };
  // Instruction records take 16 bytes each, so codeSize / 16 + 1 is the smallest count that cannot
  // fit. The huge count checks the multiplication: 0x20000000 * 16 is 2^33, which is 0 in 32 bits.
  const uint32_t codeSize = plat::LoadU32(good.data() + 0x1C);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int error;
  };
  std::vector<uint8_t> magic = good;
  magic[3] = 'X';
  // Areas that do not fit give kScnErrFileBad, while a bad operand offset or entry has an error of
  // its own. Offset 64 + 4 lies in the first record after the 64-byte header. The file has two
  // instructions, so entry 2 is the first index past the end.
  const Case cases[] = {
      {"magic", magic, kScnErrFileBad},
      {"code offset past the file", patched(0x18, 0xFFFFFFF0u), kScnErrFileBad},
      {"code size past the file", patched(0x1C, static_cast<uint32_t>(good.size())), kScnErrFileBad},
      {"records past the code area", patched(0x38, codeSize / 16 + 1), kScnErrFileBad},
      {"huge instruction count", patched(0x38, 0x20000000u), kScnErrFileBad},
      {"data past the file", patched(0x24, 0xFFFFFFFFu), kScnErrFileBad},
      {"label table past the file", patched(0x2C, 0x10000000u), kScnErrFileBad},
      {"label offset past the file", patched(0x28, 0xFFFFFFFFu), kScnErrFileBad},
      {"debug block past the file", patched(0x34, 0x7FFFFFFFu), kScnErrFileBad},
      {"debug block ignored without its flag",
       [&] {
         // With the flag word at 0x10 cleared, the same bad debug field as in the case above must
         // not matter.
         std::vector<uint8_t> f = patched(0x10, 0);
         plat::StoreU32(f.data() + 0x34, 0x7FFFFFFFu);
         return f;
       }(),
       0},
      {"operand offset past the code", patched(64 + 4, 0xFFFFFFFCu), kScnErrOperandRange},
      {"entry below 0", patched(0x14, 0xFFFFFFFEu), kScnErrCodeRange},
      {"entry past the count", patched(0x14, 2), kScnErrCodeRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host = scntest::TestHost{};
    host.files["F"] = {c.bytes, 1, 0};
    RunResult r = Run("F");
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.result, c.error ? 0 : 1);
  }
  EXPECT_EQ(ScnCallStackGet().top, -1);
}

// A host that ends the run while it answers the file request, and then fails it or gives no file: the
// load fails, and a failed load never counts as a run that ended.
int g_requestAnswer = 0;
// Runs END with no operands in the middle of the file request, then returns the answer chosen by
// the test. Other instructions go to the usual host.
int EndingHost(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  if (code != kScnRequestFile) return scntest::HostFn(window, code, count, ops, result);
  ScnCoreExec(window, kScnEnd, 0, nullptr, result);
  return g_requestAnswer;
}

TEST_F(ScnFiles, FailedLoadGivesZeroEvenWhenTheHostEndedTheRun) {
  // EndingHost never hands this file over, so its exit value of 3 cannot appear; the file exists
  // only to show that the failure comes from the host's answer.
  AddFile("MAIN", ".entry main\nmain:: END 3\n");
  ScnExit();
  ASSERT_EQ(ScnInit(-1, 8192, 8, EndingHost), 1);
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    g_requestAnswer = answer;
    // Cleared so that the count of one below belongs to this run alone.
    host.errors.clear();
    RunResult r = Run("MAIN");
    EXPECT_EQ(r.result, 0);
    // Answer 1 claims success without giving a file, which is reported as a memory error; answer 0
    // means not found.
    EXPECT_EQ(r.error, answer ? kScnErrMemory : kScnErrFileNotFound);
    EXPECT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(ScnCallStackGet().top, -1);
  }
}

// A scenario that saves its stack inside a called file and later restores it, as the save code does.
class ScnStack : public ScnFixture {
 protected:
  void SetUp() override {
    ScnFixture::SetUp();
    AddFile("MAIN",
            ".entry main\n.int own 0\n"
            "main:: MOV int[0], 1\nMOV int[own], 7\nCALLF \"SUB\", \"go\"\n0x502 int[0], int[own]\nEND\n");
    AddFile("SUB", "go:: 0x500\nADD int[0], 10\n0x501\nRETF\n");
  }
  // Sized for a stack depth of 8, the depth the machine is given.
  std::vector<uint8_t> image = std::vector<uint8_t>(ScnStackImageSize(8));
};

// The restore goes back to 0x500, so 0x500 and 0x501 both run twice. The counters let only the
// first of each act; without them the second 0x501 would restore again and the run would never
// end.
TEST_F(ScnStack, SaveReloadRestoreResumesAtTheSavedInstruction) {
  int saves = 0, restores = 0;
  host.onCommand = [&](int32_t code, int32_t, ScnOperand*, int32_t*) {
    if (code == 0x500 && saves++ == 0) return ScnStackSave(image.data(), image.size(), 5);
    if (code == 0x501 && restores++ == 0) {
      ScnCallStack s;
      char name[256];
      if (!ScnStackReload(nullptr, image.data(), image.size(), s, name)) return 0;
      // After a successful restore the machine owns the frames, so s is not freed here.
      return ScnStackRestore(nullptr, s);
    }
    return 1;
  };
  RunResult r = Run("MAIN");
  EXPECT_EQ(r.result, 1) << r.error;
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(restores, 2);
  // The common area went on through the restore (1 + 10 + 10); MAIN's own data was reloaded from its
  // file and is 0 again.
  ASSERT_FALSE(host.commands.empty());
  EXPECT_EQ(host.commands.back().values, (std::vector<int32_t>{21, 0}));
  bool restored = false;
  for (const ScnFileInfo& e : host.enters)
    restored |= e.mode == kScnEnterRestore && std::string(e.name) == "SUB";
  EXPECT_TRUE(restored);

  // The image: size, top 1, depth 8, the top frame's index is the saving instruction (0), names.
  EXPECT_EQ(plat::LoadU32(image.data()), 2784u);
  EXPECT_EQ(plat::LoadU32(image.data() + 4), 1u);
  EXPECT_EQ(plat::LoadU32(image.data() + 8), 8u);
  EXPECT_EQ(plat::LoadU32(image.data() + 12 + 308 + 4), 0u);
  EXPECT_EQ(plat::LoadU32(image.data() + 12 + 4), 3u);  // MAIN resumes after its CALLF
  EXPECT_EQ(plat::LoadU32(image.data() + 12 + 8), 0u);  // handles cleared with flag 4
  EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 12 + 52), "MAIN");
  EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 12 + 308 + 52), "SUB");
}

TEST_F(ScnStack, ReloadFailsWhenAFileChanged) {
  // Neither start value is a possible outcome, so the checks after the run also prove that the
  // handler was reached.
  int result = -1;
  char name[256] = "x";
  host.onCommand = [&](int32_t code, int32_t, ScnOperand*, int32_t*) {
    if (code == 0x500) {
      EXPECT_EQ(ScnStackSave(image.data(), image.size(), 4), 1);
      // Changes the file's time after the save. MAIN, in the frame below, still matches, so the
      // name given back must be SUB.
      host.files["SUB"].timeLow = 99;  // rebuilt
      ScnCallStack s;
      result = ScnStackReload(nullptr, image.data(), image.size(), s, name);
      EXPECT_EQ(ScnErrorGet(), kScnErrFileChanged);
      // The error was expected and is cleared before the 0 returned here stops the run.
      ScnErrorSet(0);
      return 0;
    }
    return 1;
  };
  Run("MAIN");
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(name, "SUB");
}

TEST_F(ScnStack, SaveChecksItsBufferAndTheStack) {
  // One byte less than the 2784 that a depth of 8 needs.
  std::vector<uint8_t> small(2783);
  EXPECT_EQ(ScnStackSave(image.data(), image.size(), 0), 0);  // no run: empty stack
  EXPECT_EQ(ScnErrorGet(), kScnErrStackRange);
  host.onCommand = [&](int32_t code, int32_t, ScnOperand*, int32_t*) {
    if (code == 0x500) {
      EXPECT_EQ(ScnStackSave(small.data(), small.size(), 0), 0);
      EXPECT_EQ(ScnErrorGet(), kScnErrBufferSize);
      // The refused save has not harmed the stack: a large enough buffer works straight
      // afterwards, and the run goes on.
      EXPECT_EQ(ScnStackSave(image.data(), image.size(), 2), 1);
    }
    return 1;
  };
  Run("MAIN");
  // With flag 2 the top frame keeps the next index; without flag 4 the handles stay in the image.
  EXPECT_EQ(plat::LoadU32(image.data() + 12 + 308 + 4), 1u);
  EXPECT_NE(plat::LoadU32(image.data() + 12 + 8), 0u);
}

TEST_F(ScnStack, HostileImagesAreRefused) {
  std::vector<uint8_t> saved;
  host.onCommand = [&](int32_t code, int32_t, ScnOperand*, int32_t*) {
    if (code == 0x500 && saved.empty()) {
      saved.resize(image.size());
      // Saved only at the first 0x500, while SUB is on top of MAIN, which gives top 1 and two
      // frames to alter.
      ScnStackSave(saved.data(), saved.size(), 0);  // handles kept: they must be ignored on reload
    }
    return 1;
  };
  Run("MAIN");
  ASSERT_FALSE(saved.empty());
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> f = saved;
    plat::StoreU32(f.data() + at, v);
    return f;
  };
  std::vector<uint8_t> unterminated = saved;
  // Fills the whole name field, up to the end of the frame, leaving no NUL in it.
  std::memset(unterminated.data() + 12 + 308 + 52, 'A', 256);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int error;
  };
  // Valid tops are 0 to 7 at depth 8, so 8 is the first one refused. The depth and size fields
  // must match the machine's own, and the image may not be even one byte short.
  const Case cases[] = {
      {"as saved", saved, 0},
      {"top at the depth", patched(4, 8), kScnErrStackOverflow},
      {"top far past the depth", patched(4, 0x7FFFFFFF), kScnErrStackOverflow},
      {"top below 0", patched(4, 0xFFFFFFFFu), kScnErrStackRange},
      {"depth field", patched(8, 9), kScnErrBufferSize},
      {"size field", patched(0, 1), kScnErrBufferSize},
      {"short image", std::vector<uint8_t>(saved.begin(), saved.end() - 1), kScnErrBufferSize},
      {"unterminated name", unterminated, kScnErrFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScnCallStack s;
    char name[256];
    const int ok = ScnStackReload(nullptr, c.bytes.data(), c.bytes.size(), s, name);
    EXPECT_EQ(ok, c.error ? 0 : 1);
    EXPECT_EQ(ScnErrorGet(), c.error);
    if (c.error == kScnErrFileNotFound) {
      // The name is cut to 255 bytes plus its NUL, and the host has no such file.
      EXPECT_EQ(std::string(name), std::string(255, 'A'));
    }
    // Called after refused reloads as well as the good one, so it must cope with both.
    ScnStackFree(s);
  }
  // Restoring with nothing running makes the saved files current again; a run then starts afresh.
  ScnCallStack s;
  char name[256];
  ASSERT_EQ(ScnStackReload(nullptr, saved.data(), saved.size(), s, name), 1);
  ASSERT_EQ(ScnStackRestore(nullptr, s), 1);
  EXPECT_STREQ(ScnFileName(), "SUB");
  // SUB was saved at its first instruction, index 0, without flag 2.
  EXPECT_EQ(ScnNextPcGet(), 0);
  EXPECT_EQ(Run("MAIN").result, 1);
  // A stack restored and never run is freed with the machine (the fixture checks for leaks).
  ASSERT_EQ(ScnStackReload(nullptr, saved.data(), saved.size(), s, name), 1);
  // Left in place on purpose: s now belongs to the machine, and shutting it down has to release
  // the frames.
  ASSERT_EQ(ScnStackRestore(nullptr, s), 1);
}

}  // namespace
