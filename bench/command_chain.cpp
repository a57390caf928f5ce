// Instructions per second through the full command chain (host callback with read-log lookup, skip
// state and marking, then the engine dispatcher) in skip mode, beside the bare machine (a host that
// hands every instruction straight back to the core executor) on the same scenario.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/input.h"
#include "bench_ratio.h"
#include "lib/ex2asm.h"
#include "platform/clock.h"
#include "scenario/cmd_chain.h"
#include "scenario/read_log.h"
#include "scenario/scn_machine.h"

namespace {

constexpr int kLoops = 20000;  // three instructions per loop
constexpr int kInstructions = kLoops * 3 + 2;

const char* kSource = R"(
.entry s
s:
  MOV r1, 0
loop:
  ADD r1, 1
  LT r2, r1, 20000
  JNZ r2, @loop
  END
)";

zek::MemoryFileSource g_files;

int BareHost(plat::Window* w, int32_t code, int32_t count, zek::ScnOperand* ops, int32_t* result) {
  if (code == zek::kScnRequestFile) return zek::ScenarioCommandExec(w, code, count, ops, result);
  return zek::ScnCoreExec(w, code, count, ops, result);
}

void Setup(bool chain) {
  static bool once = false;
  if (!once) {
    once = true;
    auto r = kesttools::Ex2Assemble(kSource);
    if (!r.ok) std::abort();
    g_files.Add("LOOP", r.bytes, 1);
    zek::ScenarioFileSourceSet(&g_files);
    zek::ReadLogFolderSet(std::filesystem::temp_directory_path() / "kest_bench_command_chain");
    zek::ReadLogOpen();
    zek::SkipEnableSet(1);
    zek::SkipStopAtUnreadSet(nullptr, 1);
    zek::SkipReadAdvanceSet(nullptr, 1);
    zek::SkipModeSet(nullptr, 1);
  }
  zek::ScnInit(-1, 8192, 8, chain ? zek::ScenarioCommandCallback : BareHost);
}

void RunOnce() {
  int32_t ex = 0;
  if (zek::ScnRun(nullptr, "LOOP", nullptr, &ex) != 1) std::abort();
}

void BM_FullChainSkipMode(benchmark::State& state) {
  Setup(true);
  for (auto _ : state) RunOnce();
  state.SetItemsProcessed(state.iterations() * kInstructions);
  zek::ScnExit();
}

void BM_BareMachine(benchmark::State& state) {
  Setup(false);
  for (auto _ : state) RunOnce();
  state.SetItemsProcessed(state.iterations() * kInstructions);
  zek::ScnExit();
}

BENCHMARK(BM_FullChainSkipMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareMachine)->Unit(benchmark::kMicrosecond);

double MedianUs(bool chain) {
  Setup(chain);
  const double us = kestbench::MedianTime<std::micro>(15, RunOnce);
  zek::ScnExit();
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  if (!kestbench::ReportRun(&argc, argv)) return 1;
  const double chain = MedianUs(true), bare = MedianUs(false);
  // Not a peer comparison: how much the command chain costs over the bare machine.
  kestbench::RatioPrint("command_chain_over_bare_machine", chain, bare);
  return 0;
}
