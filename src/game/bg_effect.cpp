// Command 70's background effects and their worker thread.
#include "game/bg_effect.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/engine_state.h"
#include "base/utility.h"
#include "graphics/background.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/image_ops.h"
#include "graphics/pixel_kernels.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/timing.h"
#include "scenario/cmd_handler.h"

namespace kest {

namespace {

// Animates the background picture by overwriting its pixels from a worker thread. BgEffectStart
// launches the thread, which finds the current background, has Build copy the pixels and prepare
// enlarged versions, then lets Frame redraw the picture on each pass and Restore put the copy back
// at the end. Commands and thread share one state object: a mutex covers the kind and parameters,
// while atomics carry the stop request, the first-pass signal and the generation. Build must
// precede Frame, because Frame destroys the pixels that Build copies.
constexpr double kPi = 3.14159265358979323846;

// Packs the rows without padding, so the copy's row length is width * 3 whatever the picture's
// stride. The pixels must be 24-bit and accessible, which Build checks first.
BgImage FromPicture(const zek::BitmapImage& pic) {
  BgImage img;
  img.width = pic.width;
  img.height = pic.height;
  img.px.resize(static_cast<size_t>(pic.width) * pic.height * 3);
  for (int32_t y = 0; y < pic.height; ++y)
    std::memcpy(img.Row(y), pic.pixels + static_cast<size_t>(y) * pic.stride,
                static_cast<size_t>(pic.width) * 3);
  return img;
}

uint8_t* PicRow(zek::BitmapImage* pic, int32_t y) {
  return pic->pixels + static_cast<size_t>(y) * pic->stride;
}

// Copies (op 0) or adds with saturation (op 1) the whole of `src` into `pic` at (x, y), clipped.
void Place(zek::BitmapImage* pic, const BgImage& src, int32_t x, int32_t y, int op) {
  // The clipped rectangle is in picture coordinates; subtracting x and y turns it into source
  // coordinates. With x = -6 and a source 12 pixels wider than the picture, x0 is 0 and copying
  // starts at source column 6.
  const int32_t x0 = std::max(0, x), x1 = std::min(pic->width, x + src.width);
  const int32_t y0 = std::max(0, y), y1 = std::min(pic->height, y + src.height);
  if (x0 >= x1 || y0 >= y1) return;
  uint8_t* d = PicRow(pic, y0) + static_cast<size_t>(x0) * 3;
  const uint8_t* s = src.Row(y0 - y) + static_cast<size_t>(x0 - x) * 3;
  zek::BlitKernel(op == 0 ? zek::BlitOp::kNormal : zek::BlitOp::kAdd, zek::KernelFormats::k24, d, pic->stride,
                  s, src.width * 3, x1 - x0, y1 - y0, zek::KernelExtra{});
}

}  // namespace

// Nearest-neighbour scaling: each output index maps back by integer division, so 4 columns
// stretched to 6 read 0, 0, 1, 2, 2, 3. The index stays below the source size, and the 64-bit
// product keeps large sizes from overflowing. A non-positive size gives an empty image, which
// Build reports as failure.
BgImage BgImageStretch(const BgImage& src, int32_t W, int32_t H) {
  BgImage out;
  if (W <= 0 || H <= 0 || src.width <= 0 || src.height <= 0) return out;
  out.width = W;
  out.height = H;
  out.px.resize(static_cast<size_t>(W) * H * 3);
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* s = src.Row(static_cast<int32_t>(static_cast<int64_t>(y) * src.height / H));
    uint8_t* d = out.Row(y);
    for (int32_t x = 0; x < W; ++x)
      std::memcpy(d + x * 3, s + static_cast<size_t>(static_cast<int64_t>(x) * src.width / W) * 3, 3);
  }
  return out;
}

// Replaces omitted parameters with the defaults of the kind; p must hold at least four values.
// Which values count as omitted differs by kind, because zero is meaningful for some parameters
// and would be a divisor for others.
std::array<int32_t, 4> BgEffectParamsResolve(int32_t kind, const int32_t* p) {
  std::array<int32_t, 4> q{p[0], p[1], p[2], p[3]};
  switch (kind) {
    case 1:
    case 2:
      // Zero is kept here: a zero amplitude switches that axis off in Shake, and a zero interval
      // allows a step on each frame.
      if (q[0] < 0) q[0] = 100;
      if (q[1] < 0) q[1] = 4;
      if (q[2] < 0) q[2] = 4;
      break;
    case 3:
      // These two are the periods of the circles in milliseconds. Zero would divide by zero in
      // Frame, but negative values other than -1 stay, since the sign sets the direction: the
      // default -7000 turns against the 4000 one.
      if (q[0] == -1 || q[0] == 0) q[0] = 4000;
      if (q[1] == -1 || q[1] == 0) q[1] = -7000;
      if (q[2] < 1) q[2] = 5;
      if (q[3] < 1) q[3] = 10;
      break;
    case 4:
    case 5:
    case 6: {
      static constexpr int32_t kT[] = {5000, 5000, 10000}, kA[] = {40, 20, 5}, kS[] = {0, 1000, 6000};
      const int i = kind - 4;
      if (q[0] < 1) q[0] = kT[i];
      if (q[1] < 0) q[1] = kA[i];
      if (kind != 4 && q[2] <= 0) q[2] = kS[i];
      break;
    }
    default:
      break;
  }
  return q;
}

// Starts from a blank object, so a call refused by the first check leaves no kind set and Frame
// and Restore then do nothing. The pixels must already be locked, as a null pointer is refused.
bool BgEffectWork::Build(int32_t kind, const int32_t* p, const zek::BitmapImage& picture, uint32_t startMs) {
  *this = BgEffectWork();
  if (kind < 1 || kind > 6 || picture.header.bitCount != 24 || !picture.pixels || picture.width <= 0 ||
      picture.height <= 0)
    return false;
  kind_ = kind;
  q_ = BgEffectParamsResolve(kind, p);
  start_ = lastStep_ = startMs;
  ownRandom_ = zek::RandomRepeatable();
  // A fixed seed makes each build draw the same sequence when the work uses its own generator.
  randomState_ = 1;
  w_ = picture.width;
  h_ = picture.height;
  original_ = FromPicture(picture);
  const int32_t w = w_, h = h_;
  switch (kind) {
    case 1:
    case 2: {
      // The enlargement leaves about one and a half amplitudes on each side. For amplitude 4 the
      // margin is 6 and a shake moves at most 2 + 3 = 5, so no edge of the picture is uncovered.
      a_ = BgImageStretch(original_, w + 3 * q_[1], h + 3 * q_[2]);
      if (kind == 2) {
        // Splits the brightness into one third and two thirds, which Frame adds back together: 200
        // becomes 66 and 132, sum 198. Dividing first keeps the doubling within a byte, at most
        // 170.
        for (uint8_t& b : a_.px) b = static_cast<uint8_t>(b / 3);
        b_ = a_;
        for (uint8_t& b : b_.px) b = static_cast<uint8_t>(b * 2);
      }
      break;
    }
    case 3: {
      c_ = original_;
      for (uint8_t& b : c_.px) b = static_cast<uint8_t>(b / 3);
      // Frame shifts each layer by -2r to 0 pixels, so twice the larger radius is the extra size
      // needed. With radii 5 and 10 the layer is 20 pixels larger and still covers the picture at
      // shift -20.
      const int32_t m = 2 * std::max(q_[2], q_[3]);
      a_ = BgImageStretch(c_, w + m, h + m);
      break;
    }
    default: {
      // G centres the sway within the side margins. For A = 40 it is 20 + 80 = 100, and the two
      // waves reach at most 60, so the row shift stays between -160 and -40, inside the 200 extra
      // columns.
      const int32_t A = q_[1], G = (A + 1) / 2 + 2 * A;
      if (kind >= 5) {
        const int32_t period = kind == 5 ? h : 45;
        table_.resize(h);
        const double c0 = std::cos(kPi / 6), c1 = std::cos(5 * kPi / 6);
        for (int32_t j = 0; j < h; ++j) {
          const int32_t k = kind == 5 ? j : j % 45;
          // Turns a row into an angle from 30 to 150 degrees through the arc cosine, then scales
          // that 120-degree span back to the period. The table holds the difference from the plain
          // row, which is zero at the start and vanishes again towards the middle and end. For
          // period 45, row 9 maps to 10 and stores 1.
          const double v = c0 + k * (c1 - c0) / period;
          const double theta = std::acos(std::clamp(v, -1.0, 1.0)) - kPi / 6;
          table_[j] = static_cast<int32_t>(period * theta * 3 / (2 * kPi)) - k;
          // The largest displacement becomes the number of spare rows above and below, so the row
          // lookup in Frame stays inside the enlarged image.
          reach_ = std::max(reach_, std::abs(table_[j]));
        }
      }
      a_ = BgImageStretch(original_, w + 2 * G, h + 2 * reach_);
      break;
    }
  }
  return !a_.px.empty();
}

// The thread steps as often as the machine lets it, so the number of draws depends on its speed. A run
// without a player must repeat itself: there the steps draw from the work's own generator, and the
// numbers the scenario draws later (an enemy's choice in a battle) stay the same on any machine.
int32_t BgEffectWork::Random(int32_t n) {
  if (!ownRandom_) return zek::RandomGet(n);
  return n > 0 ? zek::RandomNextFrom(&randomState_) % n : 0;
}

// Picks a new offset once the interval has passed and keeps the old one as the previous offset,
// which kind 2 draws as a trailing layer. The unsigned difference stays right when the tick
// counter wraps.
void BgEffectWork::Shake(uint32_t nowMs) {
  if (nowMs - lastStep_ < static_cast<uint32_t>(q_[0])) return;
  lastStep_ = nowMs;
  const int32_t ax = q_[1], ay = q_[2];
  bool mx = ax != 0, my = ay != 0;
  // When both axes move, a draw of 0 or 1 out of four returns one axis to the centre, but only if
  // it is displaced. The two tests exclude each other, so at least one axis keeps moving.
  if (mx && my) {
    const int32_t r = Random(4);
    if (r == 0 && dy_ != 0) my = false;
    if (r == 1 && dx_ != 0) mx = false;
  }
  auto step = [this](int32_t amp, int32_t last) {
    const int32_t mag = amp / 2 + Random(amp);
    // The sign opposes the last offset, so the picture swings from side to side; from the centre
    // it is random. With amplitude 4 and last offset +3, the next lies between -5 and -2 for draws
    // of 0 to 3.
    const int32_t sign = last > 0 ? -1 : last < 0 ? 1 : (Random(2) ? 1 : -1);
    return sign * mag;
  };
  prevDx_ = dx_;
  prevDy_ = dy_;
  dx_ = mx ? step(ax, dx_) : 0;
  dy_ = my ? step(ay, dy_) : 0;
}

// Computes the whole picture from the prepared copies and the elapsed time, never from the pixels
// already there, so frames do not accumulate. A picture of another size or depth than the built
// one is left alone.
void BgEffectWork::Frame(zek::BitmapImage* pic, uint32_t nowMs) {
  if (!kind_ || !pic || !pic->pixels || pic->width != w_ || pic->height != h_ || pic->header.bitCount != 24)
    return;
  const double t = static_cast<double>(nowMs - start_);
  switch (kind_) {
    case 1: {
      Shake(nowMs);
      Place(pic, a_, dx_ - (q_[1] + q_[1] / 2), dy_ - (q_[2] + q_[2] / 2), 0);
      break;
    }
    case 2: {
      Shake(nowMs);
      const int32_t mx = q_[1] + q_[1] / 2, my = q_[2] + q_[2] / 2;
      Place(pic, a_, prevDx_ - mx, prevDy_ - my, 0);
      Place(pic, b_, dx_ - mx, dy_ - my, 1);
      break;
    }
    case 3: {
      // The base and both circling layers each hold a third of the brightness, so the sum cannot
      // exceed 255. The base must come first because it overwrites, while the others add.
      Place(pic, c_, 0, 0, 0);
      const int32_t p0 = q_[0], p1 = q_[1], r1 = q_[2], r2 = q_[3];
      const double a1 = std::fmod(t, p0) / (p0 / 2.0) * kPi;
      Place(pic, a_, static_cast<int32_t>(std::sin(a1) * r1) - r1,
            static_cast<int32_t>(std::cos(a1) * r1) - r1, 1);
      const double a2 = std::fmod(t, p1) / (p1 / 2.0) * kPi;
      Place(pic, a_, static_cast<int32_t>(std::sin(a2) * r2) - r2,
            static_cast<int32_t>(std::cos(a2) * r2) - r2, 1);
      break;
    }
    default: {
      const int32_t T = q_[0], A = q_[1], G = (A + 1) / 2 + 2 * A;
      // The second wave is 1.3 times as long as the first, so the sway does not repeat with either
      // alone: 5000 and 6500 ms line up again only after 65000 ms.
      const int32_t T2 = std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(T) * 13 / 10));
      const double f1 = std::fmod(t, T) / (T / 2.0) * kPi, f2 = std::fmod(t, T2) / (T2 / 2.0) * kPi;
      int32_t base = 0;
      if (kind_ >= 5) {
        // The table's starting row drifts with two sines whose periods are 23 and 17 times the
        // parameter in milliseconds; 1000 gives 23 and 17 seconds.
        const int64_t s23 = static_cast<int64_t>(q_[2]) * 23000 / 1000,
                      s17 = static_cast<int64_t>(q_[2]) * 17000 / 1000;
        const double s1 =
            std::sin(2 * kPi * std::fmod(t, static_cast<double>(s23)) / static_cast<double>(s23));
        const double s2 =
            std::sin(2 * kPi * std::fmod(t, static_cast<double>(s17)) / static_cast<double>(s17));
        base = static_cast<int32_t>((s1 + s2) * 0.5 * h_) % h_;
        // The remainder keeps the sign of a negative sum, so it is lifted into 0 to h_ - 1 before
        // it serves as a table index.
        if (base < 0) base += h_;
      }
      for (int32_t y = 0; y < h_; ++y) {
        const int32_t d = static_cast<int32_t>(std::cos(2 * kPi * y / (1.3 * h_) + f2) * A / 2 +
                                               static_cast<int32_t>(std::sin(2 * kPi * y / h_ + f1) * A)) -
                          G;
        int32_t src = y;
        if (kind_ >= 5 && !table_.empty()) src = reach_ + y + table_[(base + y) % h_];
        src = std::clamp(src, 0, a_.height - 1);
        const uint8_t* s = a_.Row(src);
        uint8_t* out = PicRow(pic, y);
        if (d < 0) {
          const int32_t from = std::min(-d, a_.width - w_);
          std::memcpy(out, s + static_cast<size_t>(from) * 3, static_cast<size_t>(w_) * 3);
        } else if (d < w_) {
          std::memcpy(out + static_cast<size_t>(d) * 3, s, static_cast<size_t>(w_ - d) * 3);
        }
      }
      break;
    }
  }
}

// Returns false without writing when nothing was built or the picture no longer matches the copied
// size or depth; the caller reloads the background only on true.
bool BgEffectWork::Restore(zek::BitmapImage* pic) const {
  if (!kind_ || !pic || !pic->pixels || pic->width != w_ || pic->height != h_ || pic->header.bitCount != 24)
    return false;
  for (int32_t y = 0; y < h_; ++y) std::memcpy(PicRow(pic, y), original_.Row(y), static_cast<size_t>(w_) * 3);
  return true;
}

// ---- The thread ----

namespace {

// The thread pointer has no lock of its own, so starting and stopping must not run concurrently.
struct EffectState {
  std::mutex m;  // kind and parameters (the save point reads them from another thread)
  int32_t kind = 0;
  BgEffectParamArray params{};
  std::unique_ptr<plat::Thread> thread;
  std::atomic<int> stopMode{0};  // 0 run, 1 stop and redraw, 2 stop without redraw
  std::atomic<bool> started{false};
  std::atomic<uint32_t> generation{0};  // a thread runs only while this is its own number
};
EffectState& S() {
  static EffectState s;
  return s;
}

// The background sprite's bitmap slot and picture, or null for a colour background.
zek::BitmapImage* BackgroundPicture(zek::EngineHandle* bitmap) {
  *bitmap = 0;
  const zek::EngineHandle sprite = zek::BGHandleGet();
  zek::SprtSlot* s = sprite ? zek::SprtSlotGet(sprite) : nullptr;
  zek::BitmapSlot* b = s && s->bitmap ? zek::BitmapSlotGet(s->bitmap) : nullptr;
  if (!b || !b->picture) return nullptr;
  *bitmap = s->bitmap;
  return b->picture;
}

void ScreenRedraw() {
  const zek::SlotStage& st = zek::SlotStageGet();
  if (st.surface) zek::SurfaceUpdate(1, st.surface, nullptr, st.rootList);
}

// Takes its kind and parameters by value, so a later start cannot change them under a running
// thread. Each pass gives up the surface, sleeps, takes it again and only then checks for a stop,
// so a request made during the wait is seen before anything is drawn.
void EffectThread(uint32_t generation, int32_t kind, BgEffectParamArray params) {
  EffectState& st = S();
  zek::ScreenSurface* surface = zek::SlotStageGet().surface;
  zek::RandomStir();
  BgEffectWork work;
  zek::EngineHandle workBitmap = 0;
  int32_t workW = 0, workH = 0;
  bool built = false;
  const uint32_t start = plat::Clock::Tick();
  bool locked = surface && zek::SurfaceLock(surface) == plat::kWaitDone;
  while (true) {
    if (locked) zek::SurfaceUnlock(surface);
    plat::Clock::Sleep(5);
    locked = surface && zek::SurfaceLock(surface) == plat::kWaitDone;
    // Leaving here keeps the surface lock, so the pixels are put back under it; the unlock follows
    // after the loop.
    if (zek::Engine().quit.load() || st.stopMode.load() || st.generation.load() != generation) break;
    zek::EngineHandle bitmap = 0;
    zek::BitmapImage* pic = BackgroundPicture(&bitmap);
    if (pic && (bitmap != workBitmap || pic->width != workW || pic->height != workH)) {
      // A new picture: the old one is not put back (it is no longer the background).
      workBitmap = bitmap;
      workW = pic->width;
      workH = pic->height;
      // Build and Frame accept 24-bit pixels only, so other depths are converted in place first.
      if (pic->header.bitCount != 24) zek::BitmapDepthConvert(24, pic);
      // Null pixels mean that the bitmap is not locked yet. Only a lock taken here is released
      // here, so another holder's lock is left in place.
      const bool lockedHere = pic->pixels == nullptr;
      if (lockedHere) zek::BitmapLock(pic);
      built = work.Build(kind, params.data(), *pic, start);
      if (lockedHere) zek::BitmapUnlock(pic);
    }
    if (pic && built && bitmap == workBitmap) {
      const plat::TimingFrameScope frame;
      const bool lockedHere = pic->pixels == nullptr;
      if (lockedHere) zek::BitmapLock(pic);
      work.Frame(pic, plat::Clock::Tick());
      if (lockedHere) zek::BitmapUnlock(pic);
      zek::BGReloadForce();
      ScreenRedraw();
    }
    // Set even when there was no picture to draw, so that BgEffectStart does not wait out its
    // limit.
    st.started = true;
  }
  // Put the untouched pixels back only into the picture they came from, when it has kept its size.
  zek::EngineHandle bitmap = 0;
  zek::BitmapImage* pic = BackgroundPicture(&bitmap);
  if (pic && built && bitmap == workBitmap) {
    const bool lockedHere = pic->pixels == nullptr;
    if (lockedHere) zek::BitmapLock(pic);
    if (work.Restore(pic)) zek::BGReloadForce();
    if (lockedHere) zek::BitmapUnlock(pic);
  }
  if (locked) zek::SurfaceUnlock(surface);
  // A superseded thread must not signal or redraw on behalf of its successor. Setting the flag
  // here also frees a waiting start when the loop ended before its first full pass.
  if (st.generation.load() == generation) {
    st.started = true;
    if (st.stopMode.load() == 1) ScreenRedraw();
  }
}

}  // namespace

// Returns 1 if a thread was stopped and 0 if there was none. The generation rises only after the
// join, because a thread ending in time must still find its own number to do the requested redraw.
int BgEffectStop(plat::Window* window, int redraw) {
  EffectState& st = S();
  if (!st.thread) {
    std::lock_guard<std::mutex> l(st.m);
    st.kind = 0;
    return 0;
  }
  st.stopMode = redraw ? 1 : 2;
  st.thread->RequestStop();
  // A thread that does not end in time is left to end on its own (it sees the stop at its next pass).
  st.thread->Join(5000);
  st.thread.reset();
  ++st.generation;  // a thread still running ends at its next pass, whatever the next start sets
  {
    std::lock_guard<std::mutex> l(st.m);
    st.kind = 0;
  }
  return 1;
}

// Kind 0 only stops, with a redraw; replacing one effect by another skips that redraw, since the
// new thread draws its own frame. Null parameters become -1 throughout. The stored parameters are
// the raw ones, before defaults are filled in.
int BgEffectStart(plat::Window* window, int32_t kind, const int32_t* params) {
  EffectState& st = S();
  if (st.thread) BgEffectStop(window, kind == 0 ? 1 : 0);
  BgEffectParamArray p;
  p.fill(-1);
  if (params) std::copy(params, params + kBgEffectParams, p.begin());
  {
    std::lock_guard<std::mutex> l(st.m);
    st.kind = kind;
    st.params = p;
  }
  st.stopMode = 0;
  st.started = false;
  if (kind == 0) return 0;
  // The routine sees the stop through the stop mode only: a thread left running after a time-out
  // outlives its Thread object.
  auto thread = std::make_unique<plat::Thread>();
  const uint32_t generation = st.generation.load();
  if (!thread->Start([generation, kind, p] { EffectThread(generation, kind, p); })) return 0;
  st.thread = std::move(thread);
  // Waits for the first pass, at most 5 seconds in steps of 10 ms, so the effect is normally
  // visible on return. Running out of time still counts as started.
  for (uint32_t waited = 0; !st.started.load() && waited < 5000; waited += 10) plat::Clock::Sleep(10);
  return 1;
}

int32_t BgEffectKindGet() {
  std::lock_guard<std::mutex> l(S().m);
  return S().kind;
}

BgEffectParamArray BgEffectParamsGet() {
  std::lock_guard<std::mutex> l(S().m);
  return S().params;
}

// Omitted operands stay -1 and get their defaults in Build: operands 3 and 2000 end up as 2000,
// -7000, 5, 10. An unreadable operand returns 0 before the running effect is touched.
int CmdBgEffectStart(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands,
                     int32_t* result) {
  if (count < 1) {
    if (result) *result = 0;
    return 1;
  }
  int32_t kind = 0;
  if (!zek::CmdIntGet(window, operands[0], &kind)) {
    if (result) *result = 0;
    return 0;
  }
  BgEffectParamArray p;
  p.fill(-1);
  for (int32_t i = 1; i < count && i <= kBgEffectParams; ++i) {
    if (!zek::CmdIntGet(window, operands[i], &p[i - 1])) {
      if (result) *result = 0;
      return 0;
    }
  }
  if (kind < 0 || kind > 6) {
    zek::CommandWarningBox(window, __LINE__, zek::RangeText());
    // An out-of-range kind is turned into a plain stop after the warning.
    kind = 0;
  }
  // Must be read before the start, which overwrites the stored kind; the script receives the kind
  // that was active before.
  const int32_t previous = BgEffectKindGet();
  BgEffectStart(window, kind, p.data());
  if (result) *result = previous;
  return 1;
}

}  // namespace kest
