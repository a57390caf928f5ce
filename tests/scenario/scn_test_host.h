// A scenario machine host for tests: serves files from memory, records every command, notification
// and request, and sends the core codes back to the machine.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lib/ex2asm.h"
#include "platform/memblock.h"
#include "platform/text.h"
#include "scenario/scn_machine.h"

namespace scntest {

/// One file the host can give out.
struct MemFile {
  std::vector<uint8_t> bytes;
  uint32_t timeLow = 1;
  uint32_t timeHigh = 0;
};

/// A command the host received, with its operands read as the machine reads them.
struct HostCommand {
  int32_t code = 0;
  std::vector<uint8_t> codes;        // operand code bytes as decoded
  std::vector<int32_t> raw;          // operand values as decoded
  std::vector<int32_t> values;       // operand values as ScnValueGet reads them
  std::vector<std::string> strings;  // "" where the operand is not a readable string
  std::string source;                // ScnSourceName() at the time
  int32_t line = 0;
};

struct TestHost {
  std::map<std::string, MemFile> files;
  std::vector<HostCommand> commands;
  std::vector<std::string> requests;
  std::vector<zek::ScnFileInfo> enters;  // file-enter notifications with a record
  int leaves = 0;                        // file-enter notifications without one
  std::vector<int32_t> errors;           // places of error notifications
  std::vector<uint8_t> writes;           // code bytes of watched-write notifications
  std::vector<int32_t> unknown;          // codes reported as unknown
  int endOfCode = 0;
  /// Called for each command after it is recorded; answers the command (default 1).
  std::function<int(int32_t code, int32_t count, zek::ScnOperand* ops, int32_t* result)> onCommand;
};

inline TestHost* g_host = nullptr;

inline int HostFn(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* ops, int32_t* result) {
  TestHost& h = *g_host;
  if (zek::ScnIsCoreCode(code)) return zek::ScnCoreExec(window, code, count, ops, result);
  switch (code) {
    case zek::kScnRequestFile: {
      zek::ScnFileRequest* req = zek::ScnFileRequestOf(count, ops);
      if (!req) return 0;
      h.requests.push_back(req->name);
      auto it = h.files.find(req->name);
      if (it == h.files.end()) return 0;
      const std::vector<uint8_t>& b = it->second.bytes;
      plat::MemId id = plat::MemAlloc(b.empty() ? 1 : b.size());
      uint8_t* p = plat::MemLock(id);
      if (!b.empty()) std::memcpy(p, b.data(), b.size());
      plat::MemUnlock(id);
      if (b.empty()) plat::MemRealloc(id, 0);
      req->block = id;
      req->timeLow = it->second.timeLow;
      req->timeHigh = it->second.timeHigh;
      return 1;
    }
    case zek::kScnNoteFileEnter:
      if (const zek::ScnFileInfo* info = zek::ScnFileInfoOf(count, ops))
        h.enters.push_back(*info);
      else
        h.leaves++;
      return 1;
    case zek::kScnNoteError:
      h.errors.push_back(count);
      return 1;
    case zek::kScnNoteWrite:
      h.writes.push_back(ops[0].code);
      return 1;
    case zek::kScnNoteUnknown:
      h.unknown.push_back(count);
      return 1;
    case zek::kScnNoteEndOfCode:
      h.endOfCode++;
      return 1;
    default:
      break;
  }
  HostCommand c;
  c.code = code;
  const int error = zek::ScnErrorGet();
  for (int32_t i = 0; i < count; ++i) {
    int32_t v = 0;
    zek::ScnValueGet(&v, ops[i]);
    c.values.push_back(v);
    c.codes.push_back(ops[i].code);
    c.raw.push_back(ops[i].value);
    const char* s = (ops[i].code >> 4) == 2 ? zek::ScnStringGet(ops[i]) : nullptr;
    c.strings.push_back(s ? s : "");
  }
  zek::ScnErrorSet(error);
  c.source = zek::ScnSourceName();
  c.line = zek::ScnSourceLine();
  h.commands.push_back(c);
  return h.onCommand ? h.onCommand(code, count, ops, result) : 1;
}

/// Assembles a source or fails the test.
inline std::vector<uint8_t> Asm(std::string_view src) {
  kesttools::Ex2AsmResult r = kesttools::Ex2Assemble(src);
  EXPECT_TRUE(r.ok) << r.error << "\n" << src;
  return r.bytes;
}

/// One instruction of a hand-made file: its code, operand count and operand bytes.
struct RawIns {
  int32_t code = 0;
  uint8_t count = 0;
  std::vector<uint8_t> operands;
};

/// A file laid out by hand (header, records, operand bytes, data area), without the assembler.
inline std::vector<uint8_t> RawFile(const std::vector<RawIns>& ins, const std::vector<uint8_t>& data = {},
                                    int32_t entry = 0) {
  std::vector<uint8_t> code(ins.size() * 16, 0);
  for (size_t i = 0; i < ins.size(); ++i) {
    while (code.size() % 4) code.push_back(0);
    uint8_t* r = code.data() + i * 16;
    const uint32_t off = static_cast<uint32_t>(code.size());
    uint32_t c = static_cast<uint32_t>(ins[i].code);
    std::memcpy(r, &c, 4);
    std::memcpy(r + 4, &off, 4);
    r[8] = ins[i].count;
    code.insert(code.end(), ins[i].operands.begin(), ins[i].operands.end());
  }
  std::vector<uint8_t> f(64 + code.size() + data.size(), 0);
  std::memcpy(f.data(), "FZEK_SCN v2.0 \x1A", 15);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); };
  put(0x14, static_cast<uint32_t>(entry));
  put(0x18, 64);
  put(0x1C, static_cast<uint32_t>(code.size()));
  put(0x20, static_cast<uint32_t>(64 + code.size()));
  put(0x24, static_cast<uint32_t>(data.size()));
  put(0x28, static_cast<uint32_t>(64 + code.size() + data.size()));
  put(0x2C, 0);
  put(0x30, 0xFFFFFFFFu);
  put(0x38, static_cast<uint32_t>(ins.size()));
  put(0x3C, 0xFFFFFFFFu);
  std::copy(code.begin(), code.end(), f.begin() + 64);
  std::copy(data.begin(), data.end(), f.begin() + 64 + static_cast<long>(code.size()));
  return f;
}

/// A machine set up for each test (common 8192, depth 8, any instruction set) with a TestHost.
class ScnFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_host = &host;
    blocksBefore = plat::MemBlockCount();
    std::memset(zek::ScnRegisters(), 0, 256 * sizeof(int32_t));
    ASSERT_EQ(zek::ScnInit(-1, 8192, 8, HostFn), 1);
  }
  void TearDown() override {
    zek::ScnExit();
    EXPECT_EQ(plat::MemBlockCount(), blocksBefore) << "movable blocks leaked";
    g_host = nullptr;
  }
  void AddFile(const std::string& name, std::string_view src, uint32_t time = 1) {
    host.files[name] = MemFile{Asm(src), time, 0};
  }
  struct RunResult {
    int result = 0;
    int32_t exit = 0;
    int error = 0;
  };
  RunResult Run(const char* name, const char* label = nullptr) {
    RunResult r;
    r.result = zek::ScnRun(nullptr, name, label, &r.exit);
    r.error = zek::ScnErrorGet();
    return r;
  }
  int32_t Common(int i) {
    int32_t v;
    std::memcpy(&v, zek::ScnCommonArea() + 4 * i, 4);
    return v;
  }
  int32_t Reg(int i) { return zek::ScnRegisters()[i]; }

  TestHost host;
  size_t blocksBefore = 0;
};

}  // namespace scntest
