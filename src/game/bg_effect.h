// Command 70's background effects: shaking, a shaking double image, two circling copies, a row wave, a
// rolling wave and a band wave, drawn into the background sprite's own bitmap by a worker thread about
// every 5 ms. Stopping puts the untouched pixels back (only into the picture they came from).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {
class Window;
}
namespace zek {
struct BitmapImage;
struct ScnOperand;
}  // namespace zek

namespace kest {

inline constexpr int kBgEffectParams = 16;
using BgEffectParamArray = std::array<int32_t, kBgEffectParams>;

/// A plain top-down 24-bit image (blue, green, red; rows of width x 3 bytes).
struct BgImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> px;
  uint8_t* Row(int32_t y) { return px.data() + static_cast<size_t>(y) * width * 3; }
  const uint8_t* Row(int32_t y) const { return px.data() + static_cast<size_t>(y) * width * 3; }
};

/// The parameters P0-P3 of `kind` with the defaults applied (a zero period or roll time, which would be
/// divided by, takes the default too; so does a negative amplitude).
std::array<int32_t, 4> BgEffectParamsResolve(int32_t kind, const int32_t* p);

/// One effect run on one picture: the untouched copy, the kind's work images and the state of its steps.
class BgEffectWork {
 public:
  /// Prepares `kind` (1-6) with raw parameters `p` for a 24-bit picture. False for another kind or
  /// depth, or an empty picture.
  bool Build(int32_t kind, const int32_t* p, const zek::BitmapImage& picture, uint32_t startMs);
  /// Draws the frame at `nowMs` into `picture` (24 bits, the size Build saw).
  void Frame(zek::BitmapImage* picture, uint32_t nowMs);
  /// Writes the untouched copy back into `picture` when it has the size Build saw; true when written.
  bool Restore(zek::BitmapImage* picture) const;
  const BgImage& Original() const { return original_; }
  const BgImage& WorkA() const { return a_; }
  const std::vector<int32_t>& RowTable() const { return table_; }
  int32_t RowReach() const { return reach_; }
  int32_t Dx() const { return dx_; }
  int32_t Dy() const { return dy_; }
  const std::array<int32_t, 4>& Params() const { return q_; }

 private:
  void Shake(uint32_t nowMs);
  int32_t Random(int32_t n);
  int32_t kind_ = 0;
  std::array<int32_t, 4> q_{};
  uint32_t start_ = 0, lastStep_ = 0;
  int32_t w_ = 0, h_ = 0;
  int32_t dx_ = 0, dy_ = 0, prevDx_ = 0, prevDy_ = 0;
  BgImage original_, a_, b_, c_;
  std::vector<int32_t> table_;
  int32_t reach_ = 0;
  bool ownRandom_ = false;  // a run without a player: the steps do not draw from the engine's generator
  uint32_t randomState_ = 1;
};

/// Nearest-neighbour stretch of the whole image to W x H (source x = x * w / W, y = y * h / H).
BgImage BgImageStretch(const BgImage& src, int32_t W, int32_t H);

/// Starts effect `kind` with `params` (null: all -1); kind 0 only stops. 1 when a thread runs.
int BgEffectStart(plat::Window* window, int32_t kind, const int32_t* params = nullptr);
/// Stops the running effect (redraw 1: the screen is redrawn with the untouched picture). 1 when a
/// thread was stopped.
int BgEffectStop(plat::Window* window, int redraw);
/// The running kind (0 none) and its parameters (for the save point).
int32_t BgEffectKindGet();
BgEffectParamArray BgEffectParamsGet();

/// Command 70: i kind, up to 16 i parameters. Result: the previous kind.
int CmdBgEffectStart(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                     int32_t* result);

}  // namespace kest
