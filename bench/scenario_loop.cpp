// The scenario machine's instruction loop: a 10^6-iteration counting loop (ADD and a conditional jump)
// run on the machine, beside the same loop in Lua 5.4 in the same program; then the ratio per iteration.
// The Lua peer is built when Lua's headers come with the link (bench/scenario_loop.libs: lua5.4).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "lib/ex2asm.h"
#include "platform/memblock.h"
#include "scenario/scn_machine.h"

#if __has_include(<lua.hpp>)
#include <lua.hpp>
#define SCENARIO_LOOP_LUA 1
#endif

namespace {

constexpr int kIterations = 1000000;
// The assembled program. main fills it before the machine first runs, because Host copies it out
// whenever the machine asks for a file.
std::vector<uint8_t> g_file;

// The loop: r1 counts up from -10^6 to 0, two instructions an iteration.
const char* const kSource =
    ".entry main\n"
    "main:: MOV r1, -1000000\n"
    "loop: ADD r1, 1\n"
    "JNZ r1, @loop\n"
    "END r1\n";

// Answers the machine's requests. A file request gets g_file whatever name was asked for, copied
// into a new block that is unlocked but not freed here, its id passed on in req->block. A request
// that does not parse, or a block that cannot be locked, returns 0.
int Host(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* ops, int32_t* result) {
  if (code == zek::kScnRequestFile) {
    zek::ScnFileRequest* req = zek::ScnFileRequestOf(count, ops);
    if (!req) return 0;
    plat::MemId id = plat::MemAlloc(g_file.size());
    uint8_t* p = plat::MemLock(id);
    if (!p) return 0;
    std::memcpy(p, g_file.data(), g_file.size());
    plat::MemUnlock(id);
    req->block = id;
    req->timeLow = 1;
    return 1;
  }
  // Codes from 0x1000000 up are answered with 1 and no work done; the remaining ones go to the
  // core handler. The file request is tested first, so neither branch can catch it.
  if (code >= 0x1000000) return 1;
  return zek::ScnCoreExec(window, code, count, ops, result);
}

bool MachineRun() {
  // Starts at -1 so that a run which leaves it unwritten does not pass for a good one: the loop
  // ends with r1 at 0, and END r1 hands that back.
  int32_t exitValue = -1;
  return zek::ScnRun(nullptr, "LOOP", nullptr, &exitValue) == 1 && exitValue == 0;
}

void BM_Machine(benchmark::State& state) {
  for (auto _ : state)
    if (!MachineRun()) state.SkipWithError("run failed");
  // MOV and END run once, ADD and JNZ a million times each: 2 * 1000000 + 2 = 2000002 instructions
  // a run.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (2 * kIterations + 2));
  state.counters["instr/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * (2 * kIterations + 2), benchmark::Counter::kIsRate);
  // Rate and invert together give seconds per loop iteration: 10 ms for a run of 1000000
  // iterations is 1e-8 s, shown as 10n.
  state.counters["ns/iter"] = benchmark::Counter(static_cast<double>(state.iterations()) * kIterations,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#ifdef SCENARIO_LOOP_LUA
lua_State* g_lua = nullptr;
const char* const kLuaSource = "local i = -1000000 while i ~= 0 do i = i + 1 end return i";

bool LuaRun() {
  // The call consumes the function it is given, so a copy of the compiled chunk is pushed. Popping
  // the result afterwards leaves the chunk on top again for the next run.
  lua_pushvalue(g_lua, -1);
  if (lua_pcall(g_lua, 0, 1, 0) != LUA_OK) return false;
  const bool ok = lua_tointeger(g_lua, -1) == 0;
  lua_pop(g_lua, 1);
  return ok;
}

void BM_Lua(benchmark::State& state) {
  for (auto _ : state)
    if (!LuaRun()) state.SkipWithError("lua failed");
  state.counters["ns/iter"] = benchmark::Counter(static_cast<double>(state.iterations()) * kIterations,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
#endif

template <class F>
double MedianMs(F run) {
  return kestbench::MedianTime<std::milli>(15, run);
}

}  // namespace

int main(int argc, char** argv) {
  kesttools::Ex2AsmResult asmResult = kesttools::Ex2Assemble(kSource);
  if (!asmResult.ok) {
    std::fprintf(stderr, "scenario_loop: %s\n", asmResult.error.c_str());
    return 1;
  }
  g_file = asmResult.bytes;
  // g_file has to be set by now, since the trial run loads it through Host. A broken loop is thus
  // reported before anything is timed.
  if (!zek::ScnInit(-1, 8192, 8, Host) || !MachineRun()) {
    std::fprintf(stderr, "scenario_loop: the machine did not run the loop\n");
    return 1;
  }
  benchmark::RegisterBenchmark("scenario_loop/machine", BM_Machine)->Unit(benchmark::kMillisecond);
#ifdef SCENARIO_LOOP_LUA
  g_lua = luaL_newstate();
  luaL_openlibs(g_lua);
  // Loading leaves the compiled chunk on top of the stack, where LuaRun expects it.
  if (luaL_loadstring(g_lua, kLuaSource) != LUA_OK || !LuaRun()) {
    std::fprintf(stderr, "scenario_loop: lua did not run the loop\n");
    return 1;
  }
  benchmark::RegisterBenchmark("scenario_loop/lua", BM_Lua)->Unit(benchmark::kMillisecond);
#endif
  if (!kestbench::ReportRun(&argc, argv)) return 1;

  const double ours = MedianMs(MachineRun);
  // The median is in milliseconds, hence the division: 20 ms gives 2000002 / 0.02, about 100
  // million a second.
  std::printf("instructions per second %.0f\n", (2.0 * kIterations + 2) / (ours / 1000.0));
#ifdef SCENARIO_LOOP_LUA
  const double lua = MedianMs(LuaRun);
  // Per loop iteration: below 1 means the machine is faster than Lua.
  kestbench::RatioPrint("scenario_loop_vs_lua", ours, lua);
  lua_close(g_lua);
#else
  std::printf("scenario_loop: built without Lua 5.4 (liblua5.4-dev), no ratio\n");
#endif
  zek::ScnExit();
  return 0;
}
