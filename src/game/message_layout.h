// How the game lays out its message windows: the two font-size modes, the main and speaker name windows,
// the nine-part frames tiled from a template picture, the animated click-wait mark, the speaker name
// line, and the font-face and text-style changes applied on the scene thread.
//
// Threads: the scene thread (window creation, waits, the commands); the window thread only writes the
// pending face and attribute under their mutexes.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "scenario/scn_machine.h"

namespace plat {
class Window;
}

namespace kest {

/// One row of `FontSizeTable`.
struct MessageLayoutRow {
  int32_t fontSize;
  int32_t mainX, mainY, mainW, mainH;
  int32_t pitchX, pitchY;
  int32_t frameX, frameY;  ///< system picture 1
  int32_t markX, markY;    ///< -1: no click mark
  int32_t nameGlyph;
  int32_t nameX, nameY, nameW, nameH;
  int32_t nameFrameX, nameFrameY;  ///< system picture 9
  uint32_t nameText, nameBack;
};
/// The row of `mode` (0 or 1; others give row 0).
const MessageLayoutRow& MessageLayoutRowOf(int32_t mode);
/// The row of the current mode.
const MessageLayoutRow& MessageLayoutRowGet();
/// The current font-size mode (2 before the first FontSizeModeSet).
int32_t MessageFontSizeModeGet();
/// The main message window and the speaker name window (0 none).
uint32_t MessageMainWindowGet();
uint32_t MessageNameWindowGet();

/// Forgets the windows and the mode (2, no layout) without freeing anything (tests that cleared the
/// window table themselves).
void MessageLayoutForget();

/// `MessageWindowBuild` and `FontSizeModeSet` (previous mode).
int MessageWindowBuild(plat::Window* window);
int32_t FontSizeModeSet(plat::Window* window, int32_t mode, int32_t time);

/// System picture `n` ("\\ZD\\ZD%04d") with its mask in a new bitmap slot of `kind`, loaded silently
/// through the slot tables' loader (a missing picture leaves its part out without a box). 0 when missing.
uint32_t SysPictureLoad(plat::Window* window, int32_t kind, int n);

/// A sprite of system picture `n` at stage (x, y) in band 4 of message window `handle`. 0 when missing.
uint32_t MessageWindowSpriteAdd(plat::Window* window, uint32_t handle, int n, int32_t x, int32_t y);

/// A veil over the whole stage: a fill of one colour (0x00RRGGBB) in a blend mode, linked into the root
/// list at the bottom (top false) or the top of a band.
struct StageVeil {
  zek::DispObj obj;
  bool linked = false;
};
/// Links the veil (shown, with a redraw, unless `hidden`). False when there is no stage.
bool StageVeilLink(StageVeil* veil, uint32_t colour, int blend, int band, bool top, bool hidden);
/// Shows a hidden veil (with a redraw).
void StageVeilShow(StageVeil* veil);
/// Unlinks and releases the veil (with a redraw).
void StageVeilRemove(StageVeil* veil);

/// Moves message window `handle`'s layer group to the top of root band `band`.
void MessageLayerBandTop(uint32_t handle, int band);

// ---- Frames ----

/// `FrameTemplate`: the picture and how its 3 x 3 cells are cut.
struct FrameTemplate {
  uint32_t bitmap = 0;  ///< bitmap slot; 0: no frame
  int32_t srcX = 0, srcY = 0, marginX = 18, marginY = 18, cellW = 24, cellH = 24;
};
FrameTemplate& FrameTemplateGet();
/// Whether a picture of width x height holds the 3 x 3 cells (cells of at least one pixel).
bool FrameTemplateFits(int32_t width, int32_t height, int32_t srcX, int32_t srcY, int32_t cellW,
                       int32_t cellH);
/// Tiles `dst` (the whole record) from the template's cells: corners, edges repeated, later tiles over
/// earlier ones, every tile clipped to both pictures. 8-bit and deeper records of the same depth.
void FrameTile(zek::BitmapImage* dst, zek::BitmapImage* src, int32_t srcX, int32_t srcY, int32_t cellW,
               int32_t cellH);
/// The same for mask planes.
void FrameTileMask(zek::MaskData* dst, zek::MaskData* src, int32_t srcX, int32_t srcY, int32_t cellW,
                   int32_t cellH);
/// `MessageFrameDecorate`: hook event 1 for the new window `handle` of `kind` at x, y, w, h.
void MessageFrameDecorate(plat::Window* window, uint32_t handle, int32_t kind, int32_t x, int32_t y,
                          int32_t w, int32_t h);

/// `MessageLayerLoad` / `MessageLayerFree`: the frame template and the click mark.
int MessageLayerLoad(plat::Window* window);
void MessageLayerFree(plat::Window* window, int redraw);

// ---- Click mark ----

inline constexpr int kClickMarkFrames = 16;
struct ClickMark {
  uint32_t strip = 0;  ///< bitmap slot of the strip
  uint32_t sprites[kClickMarkFrames] = {};
  int32_t loaded = 0;    ///< frames in the strip
  int32_t animated = 0;  ///< frames that take part in the animation
  int32_t times[kClickMarkFrames];
  int32_t current = 0;
  uint32_t lastSwitch = 0;
  bool running = false;
  ClickMark();
};
ClickMark& ClickMarkGet();
void ClickMarkStart();
void ClickMarkStep();
void ClickMarkStop(int redraw);

/// `NameLineShow`: the speaker name (null or empty: none) in the name window over the main window.
void NameLineShow(plat::Window* window, const char* text);

/// `MessageFontApply` (1 when a pending face was applied) and `TextAttrApply` (0).
int MessageFontApply(plat::Window* window);
int TextAttrApply(plat::Window* window);

/// Commands 88 `RegistMessageFrameValiable`, 69 `CmdMessageFrameTimeSet`, 89 `CmdFontSizeMode`.
int RegistMessageFrameValiable(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                               int32_t* result);
int CmdMessageFrameTimeSet(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                           int32_t* result);
int CmdFontSizeMode(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                    int32_t* result);

}  // namespace kest
