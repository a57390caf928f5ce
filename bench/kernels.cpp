// Every pixel kernel on a full 800 × 600 stage, in nanoseconds per pixel, beside pixman doing the
// nearest matching operation on the same buffers: SRC solid fills for fills, SRC copies for plain
// copies, ADD for the adding blits, OVER of r8g8b8 through an a8 mask for everything that blends or
// skips pixels. Prints "ratio CASE VALUE" (ours / pixman, medians of calls taken in turn) after the
// benchmark report.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "graphics/pixel_kernels.h"

namespace {

using namespace zek;

// Entries pairs each of our kernels, as a closure over one full-stage call, with the pixman
// function that serves as its yardstick. Both sides read and write the buffers of one Stage, built
// on first use and kept for the life of the process, so closures may hold raw pointers into it.
// Destinations are not refilled between calls; a blending case starts from whatever the previous
// call left there. main registers both sides, runs the report, and only then times the pairs again
// for the ratio lines.
constexpr int kW = 800, kH = 600;
// The strides are 2400 and 800 bytes. Both divide by 4, which pixman demands of a row stride, so a
// new stage width must keep kW * 3 and kW multiples of 4 or add padding.
constexpr int kP24 = kW * 3, kP8 = kW;

// The pixman images wrap the vectors' memory instead of copying it, so the vectors must not be
// resized or moved once the constructor has made the images.
struct Stage {
  std::vector<uint8_t> dst24, dst8, src24, src8, mask;
  PaletteEntry pal[256];
  pixman_image_t *pDst24 = nullptr, *pDst8 = nullptr, *pSrc24 = nullptr, *pSrc8 = nullptr, *pSrcIdx = nullptr,
                 *pMask = nullptr, *pSolid = nullptr;
  // pixman keeps only a pointer to this table, so it has to live as long as pSrcIdx does.
  pixman_indexed_t indexed{};
  Stage() {
    // The fixed seed gives the same pixels in each run. The order of the fills and of the palette
    // draws decides the contents, so changing it changes the input of all later buffers.
    std::mt19937 rng(1);
    auto fill = [&](std::vector<uint8_t>& v, size_t n) {
      v.resize(n);
      for (auto& b : v) b = static_cast<uint8_t>(rng());
    };
    fill(dst24, size_t{kP24} * kH);
    fill(dst8, size_t{kP8} * kH);
    fill(src24, size_t{kP24} * kH);
    fill(src8, size_t{kP8} * kH);
    fill(mask, size_t{kP8} * kH);
    for (int i = 0; i < 256; ++i) {
      pal[i] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
      // Packs the same palette our kernels get into pixman's opaque a8r8g8b8 form: red 0x12, green
      // 0x34, blue 0x56 become 0xFF123456. Both sides then look up identical colours.
      indexed.rgba[i] =
          0xFF000000u | (uint32_t{pal[i].red} << 16) | (uint32_t{pal[i].green} << 8) | pal[i].blue;
    }
    auto bits = [](std::vector<uint8_t>& v) { return reinterpret_cast<uint32_t*>(v.data()); };
    pDst24 = pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, bits(dst24), kP24);
    pDst8 = pixman_image_create_bits(PIXMAN_a8, kW, kH, bits(dst8), kP8);
    pSrc24 = pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, bits(src24), kP24);
    pSrc8 = pixman_image_create_bits(PIXMAN_a8, kW, kH, bits(src8), kP8);
    // This views the same bytes as pSrc8, but as palette indices instead of alpha values.
    pSrcIdx = pixman_image_create_bits(PIXMAN_c8, kW, kH, bits(src8), kP8);
    pixman_image_set_indexed(pSrcIdx, &indexed);
    pMask = pixman_image_create_bits(PIXMAN_a8, kW, kH, bits(mask), kP8);
    // pixman colours have 16 bits per channel, so the bytes 7F, 20 and F0 sit in the upper halves.
    // They are the bytes of the 0xF0207F given to our 24-bit fills, read from the low byte up.
    const pixman_color_t c = {0x7F00, 0x2000, 0xF000, 0xFFFF};
    pSolid = pixman_image_create_solid_fill(&c);
  }
};

// Entries makes the first call, so building the stage falls before anything is timed.
Stage& S() {
  static Stage s;
  return s;
}

struct Entry {
  std::string name;
  std::function<void()> ours;
  std::function<void()> peer;
};

// The pixman counterparts.
void PeerFill24() {
  pixman_image_composite32(PIXMAN_OP_SRC, S().pSolid, nullptr, S().pDst24, 0, 0, 0, 0, 0, 0, kW, kH);
}
// An a8 destination stores only the alpha of the solid colour, which is opaque, so this writes 255
// to each byte.
void PeerFill8() {
  pixman_image_composite32(PIXMAN_OP_SRC, S().pSolid, nullptr, S().pDst8, 0, 0, 0, 0, 0, 0, kW, kH);
}
void PeerCopy24() {
  pixman_image_composite32(PIXMAN_OP_SRC, S().pSrc24, nullptr, S().pDst24, 0, 0, 0, 0, 0, 0, kW, kH);
}
void PeerCopy8() {
  pixman_image_composite32(PIXMAN_OP_SRC, S().pSrc8, nullptr, S().pDst8, 0, 0, 0, 0, 0, 0, kW, kH);
}
void PeerCopyIdx() {
  pixman_image_composite32(PIXMAN_OP_SRC, S().pSrcIdx, nullptr, S().pDst24, 0, 0, 0, 0, 0, 0, kW, kH);
}
void PeerAdd24() {
  pixman_image_composite32(PIXMAN_OP_ADD, S().pSrc24, nullptr, S().pDst24, 0, 0, 0, 0, 0, 0, kW, kH);
}
// r8g8b8 has no alpha and counts as opaque, so the a8 mask alone decides how much of each source
// pixel replaces the destination.
void PeerOver24() {
  pixman_image_composite32(PIXMAN_OP_OVER, S().pSrc24, S().pMask, S().pDst24, 0, 0, 0, 0, 0, 0, kW, kH);
}
void PeerOverSolid() {
  pixman_image_composite32(PIXMAN_OP_OVER, S().pSolid, S().pMask, S().pDst24, 0, 0, 0, 0, 0, 0, kW, kH);
}

const char* FillName(FillOp op) {
  // The enum value is the index, so the names must stay in the order of FillOp; a new operation
  // needs its name at the matching place.
  static const char* n[] = {"copy", "xor", "checker", "half", "add", "subtract", "screen", "multiply"};
  return n[static_cast<int>(op)];
}
const char* BlitName(BlitOp op) {
  static const char* n[] = {"normal", "opacity",     "checker",  "half",
                            "add",    "add_opacity", "subtract", "subtract_opacity"};
  return n[static_cast<int>(op)];
}

std::vector<Entry> Entries() {
  std::vector<Entry> e;
  KernelExtra x;
  x.palette = S().pal;
  // All three bytes of the key are equal, so the channel order of a pixel does not affect which
  // colours match.
  x.key = 0x5A5A5A;
  x.opacity = 100;
  for (FillOp op : {FillOp::kCopy, FillOp::kXor, FillOp::kChecker})
    e.push_back({std::string("fill8_") + FillName(op),
                 [op] { FillKernel(op, KernelFormats::k8, S().dst8.data(), kP8, kW, kH, 0x7F, 1); },
                 PeerFill8});
  for (FillOp op : {FillOp::kCopy, FillOp::kXor, FillOp::kHalf, FillOp::kAdd, FillOp::kSubtract,
                    FillOp::kScreen, FillOp::kMultiply})
    e.push_back({std::string("fill24_") + FillName(op),
                 [op] { FillKernel(op, KernelFormats::k24, S().dst24.data(), kP24, kW, kH, 0xF0207F); },
                 PeerFill24});
  for (bool keyed : {false, true}) {
    // Each pass sets keyed on its own copy, which the closures then capture by value. Capturing k
    // by reference would leave them with a dead local.
    KernelExtra k = x;
    k.keyed = keyed;
    const std::string suffix = keyed ? "_keyed" : "";
    for (BlitOp op : {BlitOp::kNormal, BlitOp::kChecker})
      e.push_back({std::string("blit8_") + BlitName(op) + suffix,
                   [op, k] {
                     BlitKernel(op, KernelFormats::k8, S().dst8.data(), kP8, S().src8.data(), kP8, kW, kH, k);
                   },
                   keyed ? PeerOver24 : PeerCopy8});
    // The casts count on the two formats with a 24-bit destination having the enum values 1 and 2.
    // The loop below likewise needs kSubtractOpacity to be the last BlitOp.
    for (int f = 1; f <= 2; ++f) {
      const KernelFormats fm = static_cast<KernelFormats>(f);
      for (int o = 0; o <= static_cast<int>(BlitOp::kSubtractOpacity); ++o) {
        const BlitOp op = static_cast<BlitOp>(o);
        if (op == BlitOp::kChecker) continue;
        // OVER through the mask is the default and stays for all keyed cases. Without a key, a
        // normal blit is set against a copy, and the adding and subtracting ones against ADD. For
        // instance blit8to24_add gets PeerAdd24, although pixman then reads a 24-bit source and
        // ours an 8-bit one.
        void (*peer)() = PeerOver24;
        if (!keyed && op == BlitOp::kNormal) peer = fm == KernelFormats::k24 ? PeerCopy24 : PeerCopyIdx;
        if (!keyed && (op == BlitOp::kAdd || op == BlitOp::kAddOpacity || op == BlitOp::kSubtract ||
                       op == BlitOp::kSubtractOpacity))
          peer = PeerAdd24;
        // The source pointer and its stride must be picked together: 2400 bytes per row for src24,
        // 800 for src8.
        const uint8_t* src = fm == KernelFormats::k24 ? S().src24.data() : S().src8.data();
        const int sp = fm == KernelFormats::k24 ? kP24 : kP8;
        e.push_back({std::string(fm == KernelFormats::k24 ? "blit24_" : "blit8to24_") + BlitName(op) + suffix,
                     [op, k, fm, src, sp] { BlitKernel(op, fm, S().dst24.data(), kP24, src, sp, kW, kH, k); },
                     peer});
      }
    }
  }
  static const char* maskNames[] = {"onoff", "alpha", "alpha_opacity"};
  for (int f = 0; f <= 2; ++f) {
    const KernelFormats fm = static_cast<KernelFormats>(f);
    for (int o = 0; o <= 2; ++o) {
      if (fm == KernelFormats::k8 && o != 0) continue;  // alpha onto 8 bits draws nothing
      const MaskBlitOp op = static_cast<MaskBlitOp>(o);
      const bool to8 = fm == KernelFormats::k8;
      const uint8_t* src = fm == KernelFormats::k24 ? S().src24.data() : S().src8.data();
      const int sp = fm == KernelFormats::k24 ? kP24 : kP8;
      const char* fname = to8 ? "mask8_" : fm == KernelFormats::k24 ? "mask24_" : "mask8to24_";
      e.push_back({std::string(fname) + maskNames[o],
                   [op, x, fm, src, sp, to8] {
                     MaskBlitKernel(op, fm, to8 ? S().dst8.data() : S().dst24.data(), to8 ? kP8 : kP24, src,
                                    sp, S().mask.data(), kP8, kW, kH, x);
                   },
                   PeerOver24});
    }
  }
  static const char* dodgeNames[] = {"plain", "opacity", "mask", "mask_opacity"};
  // Both formats write 24 bits, and the mask is passed for all four operations, including those
  // whose names don't mention one.
  for (int f = 1; f <= 2; ++f) {
    const KernelFormats fm = static_cast<KernelFormats>(f);
    for (int o = 0; o <= 3; ++o) {
      const DodgeOp op = static_cast<DodgeOp>(o);
      const uint8_t* src = fm == KernelFormats::k24 ? S().src24.data() : S().src8.data();
      const int sp = fm == KernelFormats::k24 ? kP24 : kP8;
      e.push_back({std::string(fm == KernelFormats::k24 ? "dodge24_" : "dodge8to24_") + dodgeNames[o],
                   [op, x, fm, src, sp] {
                     DodgeKernel(op, fm, S().dst24.data(), kP24, src, sp, S().mask.data(), kP8, kW, kH, x);
                   },
                   PeerOver24});
    }
  }
  e.push_back({"mask_colour24",
               [] { MaskColorKernel(S().dst24.data(), kP24, S().mask.data(), kP8, 0xF0207F, kW, kH); },
               PeerOverSolid});
  return e;
}

// The medians of 31 timed calls of each, ours and the peer's taken in turn, so that a change of the
// machine's load meanwhile weighs on both alike. Both are first called in turn for at least 10 ms and
// 10 times each: with a single warm-up call the first cases were timed while the caches still settled
// from the report's runs, which slowed the kernels that read their destination by about a quarter and
// left the peer's plain stores alone.
std::pair<double, double> MedianNsPair(const std::function<void()>& ours, const std::function<void()>& peer) {
  const auto start = std::chrono::steady_clock::now();
  // The loop goes on while either limit is unmet: pairs of 2 ms stop after 10 rounds at about 20
  // ms, pairs of 0.1 ms need about 100 rounds.
  for (int pairs = 0; pairs < 10 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(10);
       ++pairs) {
    ours();
    peer();
  }
  std::vector<double> a, b;
  for (int i = 0; i < 31; ++i) {
    // A count of 1 yields a single timing, so the two sides can alternate; a larger count here
    // would time one side in a block.
    a.push_back(kestbench::MedianTime<std::nano>(1, ours));
    b.push_back(kestbench::MedianTime<std::nano>(1, peer));
  }
  // Of 31 values, index 15 is the middle one, with 15 on each side. nth_element settles just that
  // place without a full sort.
  std::nth_element(a.begin(), a.begin() + 15, a.end());
  std::nth_element(b.begin(), b.begin() + 15, b.end());
  return {a[15], b[15]};
}

void Register(const std::vector<Entry>& entries) {
  for (const Entry& en : entries) {
    for (int which = 0; which < 2; ++which) {
      // The closure is copied into the benchmark, so the registration does not depend on the entry
      // staying alive.
      const std::function<void()> fn = which ? en.peer : en.ours;
      benchmark::RegisterBenchmark(
          (en.name + (which ? "/pixman" : "/ours")).c_str(),
          [fn](benchmark::State& st) {
            for (auto _ : st) fn();
            // The rate flag turns pixels per iteration into pixels per second and kInvert flips
            // that into seconds per pixel. A call of 480 µs over 480000 pixels gives 1e-9, which
            // is 1 ns per pixel.
            st.counters["ns_per_px"] = benchmark::Counter(
                double(kW) * kH, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
          })
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(0.05);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto entries = Entries();
  Register(entries);
  // A failed report ends the program before any ratio is printed.
  if (!kestbench::ReportRun(&argc, argv)) return 1;
  for (const Entry& en : entries) {
    const auto [ours, peer] = MedianNsPair(en.ours, en.peer);
    kestbench::RatioPrint(en.name, ours, peer);
  }
  return 0;
}
