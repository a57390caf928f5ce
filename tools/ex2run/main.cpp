// ex2run FILE [LABEL]: runs a scenario file on the machine (common size 8192, depth 8, any instruction
// set) with a minimal host, and prints each command handed to the host and the final state.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/text.h"
#include "scenario/scn_machine.h"

namespace {

// Sets up the scenario machine with Host as its callback, runs one file, then prints the nonzero
// registers and common-area words, the result and any error. While ScnRun works, control comes
// back into Host, which passes core codes to ScnCoreExec and file requests to FileOpen and prints
// ordinary commands. FileOpen looks in g_folder, so main sets it before the run. Once the machine
// is set up the exit status is 0, and a scenario's error shows only in the printed lines.
plat::fs::path g_folder;

// Answers a file request from the folder of the file being run.
int FileOpen(zek::ScnFileRequest& req) {
  std::string name(req.name);
  size_t sep = name.find_last_of("\\/");
  std::string last = sep == std::string::npos ? name : name.substr(sep + 1);
  // The dot is looked for after the last separator only, so "a.b\start" becomes "a.b\start.EX2"
  // while "start.dat" stays as it is.
  if (last.find('.') == std::string::npos) name += ".EX2";
  auto host = plat::PathResolve(g_folder, name);
  if (!host || !host->exists) return 0;
  std::vector<uint8_t> bytes;
  if (!plat::FileReadAll(host->path, bytes)) return 0;
  // At least one byte is asked for, so that an empty file also gets a block to lock.
  plat::MemId block = plat::MemAlloc(bytes.empty() ? 1 : bytes.size());
  uint8_t* p = block ? plat::MemLock(block) : nullptr;
  if (!p) return 0;
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  plat::MemUnlock(block);
  // Takes back the extra byte, so the block's size agrees with the empty file.
  if (bytes.empty()) plat::MemRealloc(block, 0);
  const uint64_t t = plat::FileTimeGet(host->path);
  // The block is handed over through the request and is not freed here.
  req.block = block;
  req.timeLow = static_cast<uint32_t>(t);
  req.timeHigh = static_cast<uint32_t>(t >> 32);
  return 1;
}

// The order of the tests matters: only a code that is neither a core code nor the file request,
// and lies below 0x1000000, reaches the printing. A file request gives 0 when it fails; a printed
// command gives 1 even if an operand could not be read.
int Host(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* ops, int32_t* result) {
  if (zek::ScnIsCoreCode(code)) return zek::ScnCoreExec(window, code, count, ops, result);
  if (code == zek::kScnRequestFile) {
    zek::ScnFileRequest* req = zek::ScnFileRequestOf(count, ops);
    return req ? FileOpen(*req) : 0;
  }
  if (code >= 0x1000000) return 1;  // notifications
  // A command: print it with its operand values, leaving the machine's error word as it was.
  const int error = zek::ScnErrorGet();
  std::string line = "host 0x";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(code));
  line += buf;
  for (int32_t i = 0; i < count; ++i) {
    line += ' ';
    // The bits above the low four tell the kind, so 0x21 >> 4 is 2 and the operand is tried as a
    // string. If no string comes back, it is tried as a number below.
    if ((ops[i].code >> 4) == 2) {
      const char* s = zek::ScnStringGet(ops[i]);
      if (s) {
        line += '"' + plat::SjisToUtf8(s) + '"';
        continue;
      }
    }
    int32_t v = 0;
    if (zek::ScnValueGet(&v, ops[i])) {
      line += std::to_string(v);
    } else {
      line += '?';
    }
  }
  zek::ScnErrorSet(error);
  std::printf("%s\n", line.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: ex2run FILE [LABEL]\n");
    return 2;
  }
  plat::fs::path file(argv[1]);
  // A bare file name has an empty parent path, so the current folder stands in for it.
  g_folder = file.parent_path().empty() ? plat::fs::path(".") : file.parent_path();
  std::string name = file.filename().string();
  // A name without a Shift-JIS form goes on with its bytes unchanged.
  if (auto s = plat::Utf8ToSjis(name)) name = *s;
  std::string label;
  if (argc == 3) label = plat::Utf8ToSjis(argv[2]).value_or(argv[2]);
  if (!zek::ScnInit(-1, 8192, 8, Host)) {
    std::fprintf(stderr, "ex2run: the machine could not be set up (error %d)\n", zek::ScnErrorGet());
    return 1;
  }
  int32_t exitValue = -1;
  const int result = zek::ScnRun(nullptr, name.c_str(), argc == 3 ? label.c_str() : nullptr, &exitValue);
  // Taken before the state is read out, so the error printed at the end is the run's own.
  const int error = zek::ScnErrorGet();
  const int32_t* regs = zek::ScnRegisters();
  for (int i = 0; i < 256; ++i)
    if (regs[i] != 0) std::printf("reg %d %d\n", i, regs[i]);
  const uint8_t* common = zek::ScnCommonArea();
  for (uint32_t i = 0; i < zek::ScnCommonSize() / 4; ++i) {
    // The index counts 4-byte words, not bytes: "common 3" is the value at byte 12.
    const int32_t v = static_cast<int32_t>(plat::LoadU32(common + 4 * i));
    if (v != 0) std::printf("common %u %d\n", i, v);
  }
  std::printf("result %d exit %d\n", result, exitValue);
  if (error != 0) std::printf("error %d\n", error);
  zek::ScnExit();
  return 0;
}
