// Fuzz target: a scenario file given to the loader and run on the machine (instructions capped), with
// file calls answered by the same bytes and the call stack saved, reloaded and restored on request.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "lib/ex2asm.h"
#include "platform/memblock.h"
#include "scenario/scn_machine.h"

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0;
int g_steps = 0;

int Host(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* ops, int32_t* result) {
  if (code == zek::kScnRequestFile) {
    zek::ScnFileRequest* req = zek::ScnFileRequestOf(count, ops);
    if (!req) return 0;
    plat::MemId id = plat::MemAlloc(g_size ? g_size : 1);
    uint8_t* p = id ? plat::MemLock(id) : nullptr;
    if (!p) return 0;
    if (g_size) std::memcpy(p, g_data, g_size);
    plat::MemUnlock(id);
    if (!g_size) plat::MemRealloc(id, 0);
    req->block = id;
    req->timeLow = 1;
    return 1;
  }
  if (code >= 0x1000000) return 1;
  // Long runs end as a quitting host ends them: with END.
  if (++g_steps > 500) return zek::ScnCoreExec(window, zek::kScnEnd, 0, nullptr, result);
  if (zek::ScnIsCoreCode(code)) return zek::ScnCoreExec(window, code, count, ops, result);
  if (code == 0x500) {
    std::vector<uint8_t> image(zek::ScnStackImageSize(8));
    if (!zek::ScnStackSave(image.data(), image.size(), 5)) return 1;
    zek::ScnCallStack s;
    char name[256];
    if (zek::ScnStackReload(window, image.data(), image.size(), s, name) && !zek::ScnStackRestore(window, s))
      zek::ScnStackFree(s);
    return 1;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t v;
    zek::ScnValueGet(&v, ops[i]);
    zek::ScnStringGet(ops[i]);
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = zek::ScnInit(-1, 8192, 8, Host) == 1;
  if (!ready) return 0;
  const size_t blocks = plat::MemBlockCount();
  g_data = data;
  g_size = size;
  for (const char* label : {static_cast<const char*>(nullptr), "L"}) {
    g_steps = 0;
    int32_t exitValue;
    zek::ScnRun(nullptr, "F", label, &exitValue);
  }
  // Every block the machine took must be free again after a run.
  if (plat::MemBlockCount() != blocks) std::abort();
  return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  const char* sources[] = {
      ".entry main\n.int n 0\nmain:: MOV r1, 20\nloop: ADD int[n], r1\nSUB r1, 1\nJNZ r1, @loop\nEND "
      "int[n]\n",
      ".entry main\n.source \"a.txt\"\n.string s \"text\"\nmain:: 0x100 \"abc\", &s, r3\nCALL @sub\n"
      "FILL byte[0], byte[15], 7\nEND\nsub: MOV *int[2], 4\nRET 1\nL:: 0x500\nRETF\n",
      ".entry main\nmain:: CALLF \"F\", \"L\"\nJMPF \"F\", \"L\"\nL:: 0x500\nMOV !int[1], -3\nROL byte[3], "
      "9\n"
      "SHR bit[5], 1\nDIV r1, -1\nEOC\n",
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* s : sources) seeds.push_back(kesttools::Ex2Assemble(s).bytes);
  return seeds;
}
