// Small operand helpers shared by the picture command families (sprites, screen effects, backgrounds,
// bodies, bitmaps): reading runs of numbers, picture operands given as a string or a name code, and the
// stage the commands draw on.
#pragma once
#include <cstdint>
#include <string>

#include "base/sjis_text.h"
#include "graphics/bitmap_slots.h"
#include "graphics/screen_freeze.h"
#include "graphics/surface.h"
#include "scenario/cmd_handler.h"
#include "scenario/scn_machine.h"

namespace zek::pcmd {

/// True for an operand that designates a string (class 2: a data address or one of the engine's own).
inline bool IsString(const ScnOperand& op) {
  return (op.code >> 4) == 2;
}

/// Reads operands first..first+n-1 into out[0..n-1]; a failed read shows ScenarioErrorBox (false).
inline bool Ints(plat::Window* window, const ScnOperand* ops, int first, int n, int32_t* out) {
  for (int i = 0; i < n; ++i)
    if (!CmdIntGet(window, ops[first + i], &out[i])) return false;
  return true;
}

/// A picture operand: a string (cut to `size` - 1 bytes on a character boundary) or a name code turned
/// into a name by `make`. `code` receives the code (or 0 for a string); false after a failed read.
template <typename Make>
bool Picture(plat::Window* window, const ScnOperand& op, Make make, std::string* name,
             int32_t* code = nullptr, size_t size = 512) {
  if (IsString(op)) {
    const char* s = CmdStringGet(window, op);
    if (!s) return false;
    std::string buf(size, '\0');
    StringCopyLimit(buf.data(), s, size);
    name->assign(buf.c_str());
    if (code) *code = 0;
    return true;
  }
  int32_t v = 0;
  if (!CmdIntGet(window, op, &v)) return false;
  if (code) *code = v;
  *name = make(window, v);
  return true;
}

/// The window's presentation target for commands that draw straight to the window (null: none).
inline SurfaceTarget* StageTarget() {
  const ScreenFreezeStage& st = ScreenFreezeStageGet();
  return st.surface ? st.surface->target : nullptr;
}

/// The whole stage rectangle of the screen surface (empty without one).
inline DispRect StageRect() {
  DispRect r;
  if (const ScreenSurface* s = ScreenFreezeStageGet().surface) {
    r.right = s->width;
    r.bottom = s->height;
  }
  return r;
}

/// 0x00RRGGBB from three channel operands (each taken as a byte).
inline uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
  return (uint32_t(r) & 0xFF) << 16 | (uint32_t(g) & 0xFF) << 8 | (uint32_t(b) & 0xFF);
}
/// A COLORREF (red in the low byte) from three channel operands.
inline uint32_t ColourRef(int32_t r, int32_t g, int32_t b) {
  return (uint32_t(r) & 0xFF) | (uint32_t(g) & 0xFF) << 8 | (uint32_t(b) & 0xFF) << 16;
}

}  // namespace zek::pcmd
