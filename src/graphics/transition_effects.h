// The transition effects: pairs of a set-up and a per-frame routine that turn the frozen picture in the
// `WipeSurface` into the newly composed scene (hard and soft masks, slides, zoom, cross-fade, fades).
#pragma once
#include <cstdint>

#include "graphics/display_list.h"
#include "graphics/transition_surface.h"

namespace zek {

/// The running effect kinds held in the low byte of the `WipeSurface` flags.
enum WipeKind : uint32_t {
  kWipeKindNone = 0,
  kWipeKindRule = 1,         // hard or soft mask, stretched
  kWipeKindRuleTile = 2,     // hard mask, tiled
  kWipeKindSlide = 3,        // slides, wipes, pushes, squeezes
  kWipeKindFadeThrough = 4,  // out to black or white and back in
  kWipeKindFadeInBlack = 5,
  kWipeKindFadeOutBlack = 6,
  kWipeKindFadeInWhite = 7,
  kWipeKindFadeOutWhite = 8,
  kWipeKindFadeThroughColor = 9,
  kWipeKindFadeInColor = 10,
  kWipeKindFadeOutColor = 11,
  kWipeKindCross = 12,
  kWipeKindRuleSoftTile = 14,  // soft mask, tiled
  kWipeKindZoom = 17,
};

/// The soft families' colour argument: bit 31 marks "through the colour"; the low 24 bits are the
/// colour (0x00BBGGRR, red in the low byte).
inline constexpr uint32_t kWipeThroughColour = 0x80000000u;

// Every set-up takes the DC to paint on (null: the window's target), the surface, the time T in ms and
// the palette of the scene (`colours`: `count` entries of blue, green, red, 0; an 8-bit surface takes
// them as its colour table), then its family's arguments. It stores T, progress 0, its work block and its
// kind, paints the first frame and takes the start tick. It answers 1, or 0 when the surface is not shown,
// a precondition fails or memory runs out; then the surface is released.
//
// Every per-frame routine takes the DC, the surface, the new scene's pixels (the surface's own size,
// depth and stride; fades out also fill them), the palette and the skip flag. It answers 1 to go on, 0
// when the effect is over: then the whole new scene is in the surface and painted, the kind and the
// shown bit are clear and the work block is freed. Callers hold the screen surface lock; each routine
// takes the `WipeSurface` lock while it draws.

/// A per-frame routine.
using WipeStepFn = int (*)(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                           int32_t count, int skip);

/// Hard mask stretched over the stage (kind 1); `invert` uses highest level − cell.
int WipeRuleStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                  WipePattern* pattern, int invert);
int WipeRuleStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                 int skip);

/// Hard mask tiled over the stage (kind 2).
int WipeRuleTileStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                      int32_t count, WipePattern* pattern, int invert);
int WipeRuleTileStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                     int32_t count, int skip);

/// Soft-edged mask stretched over the stage (kind 1; 24-bit surfaces). `softness` is clamped to 1-255;
/// `colour` with kWipeThroughColour passes through that colour.
int WipeRuleSoftStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                      int32_t count, WipePattern* pattern, int invert, uint32_t softness, uint32_t colour);
int WipeRuleSoftStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                     int32_t count, int skip);

/// Soft-edged mask tiled over the stage (kind 14; 24-bit surfaces).
int WipeRuleSoftTileStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                          int32_t count, WipePattern* pattern, int invert, uint32_t softness,
                          uint32_t colour);
int WipeRuleSoftTileStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                         int32_t count, int skip);

/// Slides, wipes, pushes and squeezes 0-19 (kind 3).
int WipeSlideStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                   uint32_t number);
int WipeSlideStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                  int skip);

/// Zoom 0-4 (kind 17): the old picture shrinks into B (with B opacity), the new grows from A (with A
/// opacity); number 4 goes through `colour` (0x00BBGGRR) in two phases. Numbers 2 and 3 draw nothing.
int WipeZoomStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                  uint32_t number, uint8_t bOpacity, const DispRect& b, uint8_t aOpacity, const DispRect& a,
                  uint32_t colour);
int WipeZoomStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                 int skip);

/// Cross-fade (kind 12).
int WipeCrossStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count);
int WipeCrossStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                  int skip);

/// Fade out to black (`black` 1) or white, then in from it (kind 4; two phases of T each).
int WipeFadeThroughStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                         int32_t count, int black);
int WipeFadeThroughStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                        int32_t count, int skip);

/// Fade out to `colour` (0x00BBGGRR), then in from it (kind 9; 24-bit surfaces; two phases).
int WipeFadeThroughColorStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                              int32_t count, uint32_t colour);
int WipeFadeThroughColorStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                             int32_t count, int skip);

/// Fade out to black (kind 6) or white (kind 8); at the end the scene pixels are that colour too.
int WipeFadeOutStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                     int black);
int WipeFadeOutStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                    int skip);

/// Fade in from black (kind 5) or white (kind 7); only from kind 0, 5 or 7.
int WipeFadeInStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                    int black);
int WipeFadeInStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                   int skip);

/// Fade out to `colour` (kind 11; 24-bit surfaces); at the end the scene pixels are that colour too.
int WipeFadeOutColorStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                          int32_t count, uint32_t colour);
int WipeFadeOutColorStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                         int32_t count, int skip);

/// Fade in from `colour` (kind 10; 24-bit surfaces).
int WipeFadeInColorStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                         int32_t count, uint32_t colour);
int WipeFadeInColorStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                        int32_t count, int skip);

/// For a freeze that starts from a colour: fills the surface with 0 (kind 5, `black` 1) or 255 (kind 7),
/// keeps the palette and marks it shown. 1, or 0 for a surface without pixels.
int WipeFadeInPrepare(WipeSurface* ws, const uint8_t* colours, int32_t count, int black);
/// The same with `colour` (0x00BBGGRR; bytes blue, green, red; an 8-bit surface takes its low byte as
/// the index); the kind is left as it is.
int WipeFadeInColorPrepare(WipeSurface* ws, const uint8_t* colours, int32_t count, uint32_t colour);

}  // namespace zek
