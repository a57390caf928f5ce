// The cross-fade compositor: two groups of sprites flattened into two pictures with alpha planes, and a
// rising mix of the two shown through two hidden page sprites that are filled and shown in turn.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"

namespace zek {

struct ScreenSurface;

/// `FadePicture` flag bits.
inline constexpr uint32_t kFadeHasContent = 1u << 0;  // something was composed (or mixed) into it
inline constexpr uint32_t kFadeReady = 1u << 1;
inline constexpr uint32_t kFadeColourMade = 1u << 2;
inline constexpr uint32_t kFadeAlphaMade = 1u << 3;

/// A flattened picture: 24-bit colours, stored straight (not multiplied by their alpha), and an alpha
/// plane of the same size (0 transparent).
struct FadePicture {
  uint32_t flags = 0;
  BitmapImage colour;
  MaskData alpha;
};

/// `CrossFade` flag bits.
inline constexpr uint32_t kCrossFadeReady = 1u << 1;
inline constexpr uint32_t kCrossFadeOldMade = 1u << 2;
inline constexpr uint32_t kCrossFadeNewMade = 1u << 3;
inline constexpr uint32_t kCrossFadePagesMade = 1u << 4;
inline constexpr uint32_t kCrossFadeSpritesMade =
    1u << 5;  // page sprites made (and linked when a node was given)

/// A cross-fade of one area of the screen.
struct CrossFade {
  uint32_t flags = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  DispRect area;            // (x, y, x + width, y + height)
  int32_t nextPage = 0;     // the page CrossFadeMix fills next
  int32_t shownPage = -1;   // -1 before the first flip
  DispObj* node = nullptr;  // the page sprites are linked before it (null: not linked)
  ScreenSurface* surface = nullptr;
  DispObj pageSprite[2];  // type 5, hidden until flipped in
  FadePicture page[2];
  FadePicture oldPicture;
  FadePicture newPicture;
};

// --- Fade pictures ---

/// Zeroes `picture` and makes its width × height colour picture and an alpha plane of zeros. 1 (ready),
/// or 0 with nothing kept.
int FadePictureCreate(int32_t width, int32_t height, FadePicture* picture);
/// Frees what the picture made and zeroes the record; null does nothing.
void FadePictureFree(FadePicture* picture);
/// Sets every alpha byte to 0 (colours stay). 1, or 0 when not ready or the plane cannot be locked.
int FadePictureClear(FadePicture* picture);
/// Copies the colour bytes and the alpha bytes (each the smaller of the two sizes). 1, or 0 when either
/// is not ready or cannot be locked.
int FadePictureCopy(FadePicture* dst, FadePicture* src);
/// Copies the colour bytes; alpha = M[level][src alpha]. 1 or 0 as FadePictureCopy.
int FadePictureCopyLevel(FadePicture* dst, uint8_t level, FadePicture* src);
/// Mixes two pictures per pixel (n, o: the new and old alphas): both non-zero: colour = M[level][new] +
/// M[255 − level][old], alpha = M[level][n] + M[255 − level][o]; only n: the new colour, M[level][n];
/// only o: the old colour, M[255 − level][o]; neither: the pixel is left. Over the size all three share.
/// 1, or 0 when one is not ready or cannot be locked.
int FadePictureMix(FadePicture* dst, uint8_t level, FadePicture* newPicture, FadePicture* oldPicture);

// --- Composition into a fade picture ---

/// Composes `sprite` (type 5) over width × height pixels of a 24-bit colour plane and its alpha plane.
/// (ox, oy) is the first pixel's offset inside the sprite's rectangle: the source is the sprite's
/// picture at (ox + u, oy + v) and its mask at (ox + mu, oy + mv); both must lie inside, and the size is
/// cut to what remains of each. Opacity and mask choose the kernel; key and blend mode are not used.
/// 1 when something was composed; 0 for opacity 0, a start outside, another depth than 8 or 24, or a
/// picture or mask that cannot be locked.
int CrossFadeSprtCompose(int32_t width, int32_t height, uint8_t* colour, int32_t colourStride, uint8_t* alpha,
                         int32_t alphaStride, int32_t ox, int32_t oy, DispObj* sprite);
/// Composes the part of `object` that lies in `area` (the picture's place on the screen) into a ready
/// picture: a sprite through CrossFadeSprtCompose; a colour through a mask (type 7) contributes nothing
/// but counts. 1 when composed (the picture then has content), else 0 (other types, no overlap).
int CrossFadeDraw(const DispRect* area, FadePicture* picture, DispObj* object);

// --- Cross-fade ---

/// Zeroes `crossFade` and makes the old, new and two page pictures of the area and the two hidden page
/// sprites over the pages; with a node, links the sprites before it (page 1 above page 0) under the
/// surface lock. 1 (ready; next page 0, none shown), or 0 with everything made undone and a zeroed record.
int CrossFadeCreate(int32_t x, int32_t y, int32_t width, int32_t height, CrossFade* crossFade,
                    ScreenSurface* surface, DispObj* node);
/// Unlinks and releases the page sprites (without redraw), frees every picture and zeroes the record.
/// 1; 0 when a page sprite could not be unlinked (the surface lock timed out): the record is then kept
/// whole, so that nothing in the list points at freed pictures, and the call may be repeated.
int CrossFadeFree(CrossFade* crossFade);
/// Fills the next page from the old picture O and the new picture N at the low byte of `level`: 0 copies
/// O, 255 copies N, between them a mix (or a copy at a level of the one that has content); a page with
/// nothing to show gets alpha 0. 1, or 0 when not ready or a picture cannot be locked.
int CrossFadeMix(int32_t level, CrossFade* crossFade);
/// Under the surface lock (the cross-fade's own when `surface` is null): shows the next page, hides the
/// page shown before, and with redraw 1 composes and presents both pages' rectangle from `list`. Then
/// the pages swap roles. Answers the page now shown, -1 when not ready.
int CrossFadeFlip(int redraw, ScreenSurface* surface, DispObj* list, CrossFade* crossFade);
/// Shows or hides the page now shown (DispObjShow) under the surface lock: its old visibility, 0 when
/// no page has been shown, -1 when not ready.
int CrossFadeShow(int redraw, CrossFade* crossFade, int show, ScreenSurface* surface, DispObj* list);

/// What CrossFadeRun asks of its caller; every member may be null.
struct CrossFadeRunHooks {
  /// True to end the fade early (skip, quit, a reset).
  bool (*stop)(void* context) = nullptr;
  /// Sleeps `ms` (the caller releases its screen mutex around it); null: plat::Clock::Sleep.
  void (*sleep)(uint32_t ms, void* context) = nullptr;
  void* context = nullptr;
};

/// The timed part of a cross-fade whose level 0 was shown at tick `start`: until `timeMs` have passed
/// (or hooks->stop says so), level = elapsed × 255 / timeMs; an unchanged level sleeps 1 ms, a new one
/// is mixed and flipped in with redraw, then 5 ms are slept. Answers the last level shown (0 when none
/// after the first).
int CrossFadeRun(CrossFade* crossFade, uint32_t start, int32_t timeMs, ScreenSurface* surface, DispObj* list,
                 const CrossFadeRunHooks* hooks);

}  // namespace zek
