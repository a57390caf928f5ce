// ex2run's fixed output: commands handed to the host, registers, the common area, result and error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "lib/ex2asm.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test assembles its sources into a temporary folder, starts the ex2run binary on one of them
// and compares the whole printed text, so a change in line order or spacing fails too.
class Ex2Run : public ::testing::Test {
 protected:
  void SetUp() override {
    tool = fs::path(KEST_BINARY_DIR) / "tools" / "ex2run" / "ex2run";
    if (!fs::exists(tool)) GTEST_SKIP() << "ex2run is not built";
    dir = testsup::TestFolderMake("ex2run_test_");
  }
  void TearDown() override {
    std::error_code ec;
    // TearDown also runs after SetUp has skipped, when dir is still empty.
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  void Write(const std::string& name, const char* src) {
    kesttools::Ex2AsmResult r = kesttools::Ex2Assemble(src);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(plat::FileWriteAtomic(dir / name, r.bytes));
  }
  std::string Run(const std::string& args) {
    // Standard error is merged in, so stray diagnostics break the comparison as well.
    std::string cmd = tool.string() + " " + args + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    return out;
  }
  fs::path tool, dir;
};

TEST_F(Ex2Run, PrintsCommandsStateAndResult) {
  Write("MAIN.EX2",
        ".entry main\n.string s \"かな\"\n"
        "main:: MOV r2, -7\nMOV int[3], 12\n0x100 &s, r2, 300\nCALLF \"sub\", \"go\"\nEND 2\n");
  // CALLF asks for "sub" and must find this file despite the different case and the extension.
  Write("SUB.ex2", "go:: ADD int[3], 1\n0xA01\nRETF\n");
  // The common area survives the call between files: MAIN stores 12, SUB adds 1, and 13 is
  // printed.
  EXPECT_EQ(Run((dir / "MAIN.EX2").string()),
            "host 0x100 \"かな\" -7 300\n"
            "host 0xA01\n"
            "reg 0 -1\n"
            "reg 2 -7\n"
            "common 3 13\n"
            "result 1 exit 2\n");
}

TEST_F(Ex2Run, ReportsTheErrorThatStoppedTheRun) {
  Write("F.EX2", ".entry main\nmain:: MOV r1, 5\nDIV r1, 0\nEND\nother:: MOV r3, 1\nEND 9\n");
  // The division by zero stops the run before END, so r1 keeps 5 and exit stays -1.
  EXPECT_EQ(Run((dir / "F.EX2").string()), "reg 1 5\nresult 0 exit -1\nerror 23\n");
  EXPECT_EQ(Run((dir / "F.EX2").string() + " other"), "reg 3 1\nresult 1 exit 9\n");
  EXPECT_EQ(Run((dir / "F.EX2").string() + " missing"), "result 0 exit -1\nerror 10\n");
}

}  // namespace
