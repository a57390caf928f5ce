// One full 800 × 600 frame of each transition family, drawn into the transition surface and copied to a
// shadow buffer of the window's size, at half of the effect's time; each step also composes the stage
// (bench/compose_stage.h), as a real step does before it mixes. After the report, each family's step
// and composition in milliseconds and "ratio FAMILY_vs_memcpy" against a memcpy of the frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "compose_stage.h"

#include "base/utility.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "graphics/transition_effects.h"
#include "graphics/transition_surface.h"
#include "platform/clock.h"
#include "platform/present.h"

namespace {

using namespace zek;

// kT is the duration handed to the start functions; the runners advance the clock by kT / 2 = 500
// to reach the middle of the effect.
constexpr uint32_t kW = 800, kH = 600, kT = 1000;

class ShadowTarget : public SurfaceTarget {
 public:
  ShadowTarget() { buffer.Resize(kW, kH); }
  // The damage is taken straight after the blit, so both calls count in the time of a step that
  // presents through this target.
  void Put(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr, int32_t stride) override {
    buffer.Blit(x, y, w, h, bgr, static_cast<size_t>(stride));
    buffer.DamageTake();
  }
  plat::ShadowBuffer buffer;
};

// What one family needs to run: a virtual clock, the transition surface, the old and new pictures,
// the target and the rule patterns. Both runners build a new one for each family, so no effect
// state carries over. The clock is declared first and so destroyed last, which keeps it in place
// while the destructor body frees the surface and the patterns.
struct Rig {
  plat::ScopedVirtualClock clock{100};
  WipeSurface ws;
  std::vector<uint8_t> oldPic, scene;
  ShadowTarget dc;
  WipePatternTable patterns;

  Rig() {
    BlendTablesInit();
    // The fixed seeds, here and for the generator below, make repeated runs work on the same data.
    RandomSeedSet(7);
    WipePatternTableCreate(&patterns);
    WipeSurfaceCreate(nullptr, 0, 0, kW, kH, 24, &ws);
    std::mt19937 rng(3);
    // Both pictures take their size from the surface, so it must have been created before this.
    oldPic.resize(ws.pixelSize);
    scene.resize(ws.pixelSize);
    for (size_t i = 0; i < oldPic.size(); ++i) {
      // The old picture is noise, while the scene is a regular pattern that wraps at 256: byte 600
      // is 4200 + 1 = 4201, stored as 105.
      oldPic[i] = static_cast<uint8_t>(rng());
      scene[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    }
  }
  ~Rig() {
    WipeSurfaceDestroy(&ws);
    WipePatternTableFree(&patterns);
  }
};

// One stage shared by both runners, built on the first call. They fetch it before their timed
// part, so that building it is not measured.
kestbench::Stage& TheStage() {
  static kestbench::Stage s;
  return s;
}

// Starts an effect, moves to half its time and draws one frame per iteration (progress reset, so each
// iteration draws the whole frame of that moment), the stage composed first.
struct Family {
  std::function<int(Rig&)> start;
  WipeStepFn step;
};

// The start function is passed in as a closure because each family takes different arguments,
// while the step functions share one signature. A start that returns 0 skips the benchmark with an
// error.
void RunFamily(benchmark::State& state, const std::function<int(Rig&)>& start, WipeStepFn step) {
  Rig rig;
  kestbench::Stage& stage = TheStage();
  // The old picture goes into the surface before the effect starts, as the start functions are not
  // given it themselves.
  WipeSurfaceCapture(&rig.ws, rig.oldPic.data(), nullptr, 0);
  if (!start(rig)) {
    state.SkipWithError("set-up failed");
    return;
  }
  // The clock is moved once, after the start and before the loop. Nothing in the loop advances it,
  // so the iterations all draw the same moment and their times can be compared.
  rig.clock.clock().Advance(kT / 2);
  for (auto _ : state) {
    stage.Compose();
    rig.ws.progress = 0;
    // A step returning 0 means that the effect is over. The loop is left at once, since later
    // iterations would time the composition alone.
    if (!step(&rig.dc, &rig.ws, rig.scene.data(), nullptr, 0, 0)) {
      state.SkipWithError("effect ended");
      return;
    }
    benchmark::DoNotOptimize(rig.ws.pixels[0]);
  }
}

// The median of 51 steps with their composition, in milliseconds; negative when the effect fails.
double FamilyMs(const std::function<int(Rig&)>& start, WipeStepFn step) {
  // The same set-up as in RunFamily, in the same order, but timed by MedianTime so that main can
  // set the result against the memcpy.
  Rig rig;
  kestbench::Stage& stage = TheStage();
  WipeSurfaceCapture(&rig.ws, rig.oldPic.data(), nullptr, 0);
  if (!start(rig)) return -1;
  rig.clock.clock().Advance(kT / 2);
  bool ok = true;
  const double ms = kestbench::MedianTime<std::milli>(51, [&] {
    stage.Compose();
    rig.ws.progress = 0;
    // Once a step fails, ok stays false and the && keeps further steps from being called. The
    // remaining runs then only compose, and their median is dropped in favour of -1.
    ok = ok && step(&rig.dc, &rig.ws, rig.scene.data(), nullptr, 0, 0);
  });
  return ok ? ms : -1;
}

// From here on, each benchmark pairs a start function and its arguments with the matching step
// function. The two must belong to the same effect, as the step continues what the start set up in
// the surface. This one takes the default pattern, the other rule benchmarks the first user
// pattern.
void BM_RuleStretched(benchmark::State& s) {
  RunFamily(
      s, [](Rig& r) { return WipeRuleStart(&r.dc, &r.ws, kT, nullptr, 0, &r.patterns.defaultPattern, 0); },
      WipeRuleStep);
}
void BM_RuleTiled(benchmark::State& s) {
  RunFamily(
      s, [](Rig& r) { return WipeRuleTileStart(&r.dc, &r.ws, kT, nullptr, 0, &r.patterns.user[0], 0); },
      WipeRuleTileStep);
}
void BM_RuleSoftStretched(benchmark::State& s) {
  RunFamily(
      s,
      [](Rig& r) { return WipeRuleSoftStart(&r.dc, &r.ws, kT, nullptr, 0, &r.patterns.user[0], 0, 255, 0); },
      WipeRuleSoftStep);
}
void BM_RuleSoftTiled(benchmark::State& s) {
  RunFamily(
      s,
      [](Rig& r) {
        return WipeRuleSoftTileStart(&r.dc, &r.ws, kT, nullptr, 0, &r.patterns.user[0], 0, 255, 0);
      },
      WipeRuleSoftTileStep);
}
void BM_RuleSoftTiledThroughColour(benchmark::State& s) {
  RunFamily(
      s,
      [](Rig& r) {
        // Differs from the plain soft tiled case only in the last argument, which is 0 there.
        return WipeRuleSoftTileStart(&r.dc, &r.ws, kT, nullptr, 0, &r.patterns.user[0], 0, 255, 0x80336699u);
      },
      WipeRuleSoftTileStep);
}
void BM_Slide(benchmark::State& s) {
  // The benchmark's argument selects the variant, so one function serves all the slides registered
  // below.
  const uint32_t n = static_cast<uint32_t>(s.range(0));
  RunFamily(
      s, [n](Rig& r) { return WipeSlideStart(&r.dc, &r.ws, kT, nullptr, 0, n); }, WipeSlideStep);
}
void BM_Zoom(benchmark::State& s) {
  const uint32_t n = static_cast<uint32_t>(s.range(0));
  RunFamily(
      s,
      [n](Rig& r) {
        return WipeZoomStart(&r.dc, &r.ws, kT, nullptr, 0, n, 0, DispRect{300, 200, 500, 400}, 0,
                             DispRect{350, 250, 450, 350}, 0);
      },
      WipeZoomStep);
}
void BM_Cross(benchmark::State& s) {
  RunFamily(
      s, [](Rig& r) { return WipeCrossStart(&r.dc, &r.ws, kT, nullptr, 0); }, WipeCrossStep);
}
void BM_FadeThrough(benchmark::State& s) {
  RunFamily(
      s, [](Rig& r) { return WipeFadeThroughStart(&r.dc, &r.ws, kT, nullptr, 0, 1); }, WipeFadeThroughStep);
}
void BM_FadeThroughColour(benchmark::State& s) {
  RunFamily(
      s, [](Rig& r) { return WipeFadeThroughColorStart(&r.dc, &r.ws, kT, nullptr, 0, 0x336699); },
      WipeFadeThroughColorStep);
}
void BM_FadeOut(benchmark::State& s) {
  RunFamily(
      s, [](Rig& r) { return WipeFadeOutStart(&r.dc, &r.ws, kT, nullptr, 0, 0); }, WipeFadeOutStep);
}
void BM_FadeIn(benchmark::State& s) {
  RunFamily(
      s, [](Rig& r) { return WipeFadeInStart(&r.dc, &r.ws, kT, nullptr, 0, 1); }, WipeFadeInStep);
}

BENCHMARK(BM_RuleStretched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleTiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleSoftStretched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleSoftTiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleSoftTiledThroughColour)->Unit(benchmark::kMillisecond);
// 0 slide in, 4 slide out, 8 uncover, 12 push, 16 squeeze.
BENCHMARK(BM_Slide)->Arg(0)->Arg(4)->Arg(8)->Arg(12)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cross)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeThroughColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeIn)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs the registered benchmarks first, then measures the families again with FamilyMs for the
// ratios. If the report fails, the ratios are not attempted.
int main(int argc, char** argv) {
  if (!kestbench::ReportRun(&argc, argv)) return 1;
  struct Case {
    const char* name;
    std::function<int(Rig&)> start;
    WipeStepFn step;
  };
  auto slide = [](uint32_t n) {
    // n is captured by value because the returned closure is stored in the case table and called
    // long after slide has returned; a reference would dangle. The same holds for zoom.
    return [n](Rig& r) { return WipeSlideStart(&r.dc, &r.ws, kT, nullptr, 0, n); };
  };
  auto zoom = [](uint32_t n) {
    return [n](Rig& r) {
      return WipeZoomStart(&r.dc, &r.ws, kT, nullptr, 0, n, 0, DispRect{300, 200, 500, 400}, 0,
                           DispRect{350, 250, 450, 350}, 0);
    };
  };
  // These repeat the start arguments and variants of the benchmarks above. A change to one list
  // has to be made in the other as well, or the report and the ratios will describe different
  // work.
  const std::vector<Case> cases = {
      {"rule_stretched",
       [](Rig& r) { return WipeRuleStart(&r.dc, &r.ws, kT, nullptr, 0, &r.patterns.defaultPattern, 0); },
       WipeRuleStep},
      {"rule_tiled",
       [](Rig& r) { return WipeRuleTileStart(&r.dc, &r.ws, kT, nullptr, 0, &r.patterns.user[0], 0); },
       WipeRuleTileStep},
      {"rule_soft_stretched",
       [](Rig& r) { return WipeRuleSoftStart(&r.dc, &r.ws, kT, nullptr, 0, &r.patterns.user[0], 0, 255, 0); },
       WipeRuleSoftStep},
      {"rule_soft_tiled",
       [](Rig& r) {
         return WipeRuleSoftTileStart(&r.dc, &r.ws, kT, nullptr, 0, &r.patterns.user[0], 0, 255, 0);
       },
       WipeRuleSoftTileStep},
      {"rule_soft_tiled_through_colour",
       [](Rig& r) {
         return WipeRuleSoftTileStart(&r.dc, &r.ws, kT, nullptr, 0, &r.patterns.user[0], 0, 255, 0x80336699u);
       },
       WipeRuleSoftTileStep},
      {"slide_in", slide(0), WipeSlideStep},
      {"slide_out", slide(4), WipeSlideStep},
      {"uncover", slide(8), WipeSlideStep},
      {"push", slide(12), WipeSlideStep},
      {"squeeze", slide(16), WipeSlideStep},
      {"slide_18", slide(18), WipeSlideStep},
      {"zoom_0", zoom(0), WipeZoomStep},
      {"zoom_1", zoom(1), WipeZoomStep},
      {"zoom_4", zoom(4), WipeZoomStep},
      {"cross", [](Rig& r) { return WipeCrossStart(&r.dc, &r.ws, kT, nullptr, 0); }, WipeCrossStep},
      {"fade_through", [](Rig& r) { return WipeFadeThroughStart(&r.dc, &r.ws, kT, nullptr, 0, 1); },
       WipeFadeThroughStep},
      {"fade_through_colour",
       [](Rig& r) { return WipeFadeThroughColorStart(&r.dc, &r.ws, kT, nullptr, 0, 0x336699); },
       WipeFadeThroughColorStep},
      {"fade_out", [](Rig& r) { return WipeFadeOutStart(&r.dc, &r.ws, kT, nullptr, 0, 0); }, WipeFadeOutStep},
      {"fade_in", [](Rig& r) { return WipeFadeInStart(&r.dc, &r.ws, kT, nullptr, 0, 1); }, WipeFadeInStep},
  };
  // The physical floor: one copy of the 800 × 600 × 3 frame.
  std::vector<uint8_t> from(size_t{kW} * kH * 3, 1), to(from.size());
  // The frame is 800 * 600 * 3 = 1440000 bytes. Both buffers were filled when they were made, so
  // their memory has been touched before the first timed copy.
  const double copy = kestbench::MedianTime<std::milli>(101, [&] {
    std::memcpy(to.data(), from.data(), from.size());
    // Nothing reads the copy, so the compiler could drop it; this call and the next make it count
    // as used.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  });
  std::printf("memcpy of the frame %.3f ms\n", copy);
  int rc = 0;
  for (const Case& c : cases) {
    const double ms = FamilyMs(c.start, c.step);
    // A failed family is reported and makes the exit code 1, but the others are still measured.
    if (ms < 0) {
      std::fprintf(stderr, "transition: %s did not run\n", c.name);
      rc = 1;
      continue;
    }
    std::printf("%s: step and composition %.3f ms\n", c.name, ms);
    // The step's time includes composing the stage, so the ratio covers both, not the transition
    // alone.
    kestbench::RatioPrint(std::string(c.name) + "_vs_memcpy", ms, copy);
  }
  return rc;
}
