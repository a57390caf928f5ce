// The battle map's display group: building and releasing it from the map pictures, showing and hiding
// it with the engine background, the per-cell marks and the redraw of changed rectangles.
#include "map/map_display.h"

#include "map/chara_slots.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "graphics/background.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/image_ops.h"
#include "graphics/picture_load.h"
#include "graphics/surface.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"

namespace zek {

namespace {

using plat::Sjis;

// Passed as the source name to the error boxes raised from this code.
constexpr const char* kSourcePath = "..\\user\\map\\map";
constexpr int kBoxRange = 7511;
constexpr int kBoxNoMap = 7512;
constexpr int kBoxResource = 7513;
constexpr uint32_t kGreenKey = 0x00FF00;  // pure green, the same in either colour order
constexpr uint32_t kTraceBit = 1u << 20;

// All zero is the empty state: the flag words inside record what was made, and MapSpriteRelease
// goes by them and ends by zeroing the whole struct.
MapSprite g_sprite{};
// Whether g_sprite was ever handed out or built. Until then it is still all zero, and resetting it again
// would only write its 2.4 MB of zeros and make every page of it resident.
bool g_spriteTouched = false;
// Backing store for `units` of the map sprite. That pointer is set in MapSpriteMake and zeroed
// again by the release, so the unit functions test it to learn whether a map sprite exists.
MapUnitSprite g_units[kMapUnitSprites];

// Per-cell flag bits of the marker objects: made, linked.
constexpr uint32_t kLayerMade[kMapMarkerLayers] = {0x10, 0x40, 0x100};
// Each linked bit is the made bit shifted left by one. The layers start at 0x10 because the low
// four bits of the same `cellFlags` word belong to the foreground part of that index: 0x1 image,
// 0x2 mask, 0x4 object, 0x8 linked.
constexpr uint32_t kLayerLinked[kMapMarkerLayers] = {0x20, 0x80, 0x200};
constexpr int kLayerPicture[kMapMarkerLayers] = {kMapSysMarker3, kMapSysMarker1, kMapSysMarker2};
// These two tables are bits of `MapSprite::flags`, not of `cellFlags`, although some values
// coincide with the tables above.
constexpr uint32_t kLayerImageHeld[kMapMarkerLayers] = {0x100, 0x400, 0x1000};
constexpr uint32_t kLayerMaskHeld[kMapMarkerLayers] = {0x200, 0x800, 0x2000};

// Reads a picture with its mask through the map module's picture hook and the loader's mask reader.
int PictureRead(plat::Window* window, BitmapImage* image, MaskData* mask, const char* name) {
  // A picture without a mask file keeps no mask: the caller falls back to its colour key.
  return BitmapFileReadMask(window, kPictureNoSolidMask, image, mask, name, nullptr, nullptr);
}

// Only reports. The caller still has to undo what it has built and return 0.
void ResourceFail(plat::Window* window) {
  InternalErrorBox(window, kBoxResource, kSourcePath, ErrorText(kErrResource));
}

// A sprite object over a whole picture, with its mask or else pure green as colour key.
DispObj* SpriteOf(DispObj* obj, uint32_t hidden, int32_t x, int32_t y, BitmapImage* image, MaskData* mask) {
  const bool haveMask = mask && mask->memory;
  // The key colour travels in the low 24 bits of the same word as the display flags, so it is
  // or-ed in only when there is no mask.
  const uint32_t flags = hidden | (haveMask ? 0 : (kDispKeyOn | kGreenKey));
  return DispSprtInit(obj, flags, x, y, image->width, image->height, image, 0, 0, haveMask ? mask : nullptr,
                      0, 0);
}

}  // namespace

MapSprite& MapSpriteGet() {
  // The caller gets a writable reference and may fill the struct, so from here on the free and
  // reset hooks have to do a real release.
  g_spriteTouched = true;
  return g_sprite;
}

ScreenSurface* MapSurfaceGet() {
  return SlotStageGet().surface;
}
DispObj* MapRootListGet() {
  return SlotStageGet().rootList;
}

// Answers 0 until kMapSpriteBuilt is set, which MapSpriteMake does last, so a half-built map is
// not treated as shown.
int MapShownGet(const MapSprite* ms) {
  if (!ms || !(ms->flags & kMapSpriteBuilt) || !(ms->flags & kMapSpriteGroupMade)) return 0;
  return DispObjIsVisible(&ms->group) ? 1 : 0;
}

// Skipping the draw while the map is hidden loses nothing: the objects already carry their new
// state, and MapDispSetMain updates the surface without a rectangle when the map is shown.
void MapRectRedraw(const DispRect& rect) {
  if (rect.Empty() || !MapShownGet(&g_sprite)) return;
  if (ScreenSurface* s = MapSurfaceGet()) SurfaceUpdate(1, s, &rect, MapRootListGet());
}

// Works on the group of g_sprite. -1 means there is no group yet; callers take any result of 0 or
// more as linked and record that in their flags.
int MapGroupAdd(DispObj* obj, int band) {
  if (!(g_sprite.flags & kMapSpriteGroupMade)) return -1;
  return DispGroupAdd(0, MapSurfaceGet(), MapRootListGet(), &g_sprite.group, band, obj);
}

void MapGroupRemove(DispObj* obj) {
  // The parent test leaves an object alone that is linked into some other list.
  if (obj && DispObjIsLinked(obj) && obj->parent == &g_sprite.group)
    DispGroupRemove(0, MapSurfaceGet(), MapRootListGet(), &g_sprite.group, obj);
}

// Parts 1 to 17 run down column 0 (rows 0 to 16), parts 18 to 33 along row 16 (columns 1 to 16),
// and any other number falls to the corner cell (16, 16). Part 17 gives (0, 16), part 18 gives (1,
// 16) and part 20 gives (3, 16).
int MapPartBand(int part) {
  int cell;
  if (part >= 1 && part <= 17)
    cell = MapCellIndex(0, part - 1);
  else if (part >= 18 && part <= 33)
    cell = MapCellIndex(part - 17, 16);
  else
    cell = MapCellIndex(16, 16);
  // Within a cell, parts take sub-band 0, markers 1 and units 3, so the three kinds keep a fixed
  // order against each other.
  return MapBandOf(cell, 0);
}

// Finds the smallest box around the pixels that are not pure green. Right and bottom are exclusive
// and the coordinates are those of the picture, not relative to `x`, `y`: a single visible pixel
// at (5, 7) gives {5, 7, 6, 8}. The box stays empty when all pixels are green or the picture can't
// be locked.
DispRect MapPartBox(BitmapImage* picture, int32_t x, int32_t y, int32_t width, int32_t height) {
  DispRect box{};
  if (!picture || !BitmapLock(picture)) return box;
  const int32_t x0 = std::max(0, x), y0 = std::max(0, y);
  // The area is clipped to the picture on both ends: x = -4 with width 10 scans columns 0 to 5.
  const int32_t x1 = std::min(picture->width, x + width), y1 = std::min(picture->height, y + height);
  bool any = false;
  for (int32_t py = y0; py < y1; ++py)
    for (int32_t px = x0; px < x1; ++px) {
      if (BitmapPixelGet(picture, px, py) == kGreenKey) continue;
      // The first hit has to seed the box. Growing from the zero box would pin left and top at 0.
      if (!any) box = {px, py, px + 1, py + 1};
      any = true;
      box.left = std::min(box.left, px);
      box.top = std::min(box.top, py);
      box.right = std::max(box.right, px + 1);
      box.bottom = std::max(box.bottom, py + 1);
    }
  BitmapUnlock(picture);
  return box;
}

// The same search as MapPartBox, with a nonzero mask byte as the sign of a visible pixel.
DispRect MapPartMaskBox(MaskData* mask, int32_t x, int32_t y, int32_t width, int32_t height) {
  DispRect box{};
  if (!mask) return box;
  const uint8_t* p = MaskLock(mask);
  if (!p) return box;
  const int32_t x0 = std::max(0, x), y0 = std::max(0, y);
  const int32_t x1 = std::min(mask->width, x + width), y1 = std::min(mask->height, y + height);
  bool any = false;
  for (int32_t py = y0; py < y1; ++py)
    for (int32_t px = x0; px < x1; ++px) {
      // Rows are `pitch` bytes apart, which need not equal the width.
      if (!p[static_cast<size_t>(py) * mask->pitch + px]) continue;
      if (!any) box = {px, py, px + 1, py + 1};
      any = true;
      box.left = std::min(box.left, px);
      box.top = std::min(box.top, py);
      box.right = std::max(box.right, px + 1);
      box.bottom = std::max(box.bottom, py + 1);
    }
  MaskUnlock(mask);
  return box;
}

// Also serves as the cleanup of a build that stopped half way, so each object is released only if
// its made bit is set. The order matters: hide and unlink the group, release the objects, then
// free the pictures and masks those objects point to.
void MapSpriteRelease(plat::Window* window, MapSprite* ms) {
  if (!ms) return;
  ScreenSurface* surface = MapSurfaceGet();
  DispObj* root = MapRootListGet();
  {
    SurfaceLockHold hold(surface);
    if (ms->flags & kMapSpriteGroupMade) {
      // Goes through MapDispSetMain rather than just hiding the group, so the engine background is
      // changed from the map picture to black as well.
      if (DispObjIsVisible(&ms->group)) MapDispSetMain(window, 0, ms);
      if (DispObjIsLinked(&ms->group)) DispObjUnlink(0, surface, root, &ms->group);
    }
    if (ms->units)
      for (int i = 0; i < kMapUnitSprites; ++i) {
        MapUnitSprite& u = ms->units[i];
        if (u.flags & kUnitSpriteObj) DispObjRelease(&u.obj);
        BitmapFree(&u.image);
        MaskFree(&u.mask);
        std::memset(static_cast<void*>(&u), 0, sizeof u);
      }
    if (ms->flags & kMapSpriteCursorObj) DispObjRelease(&ms->cursor);
    for (int l = 0; l < kMapMarkerLayers; ++l)
      for (int c = 0; c < kMapCells; ++c)
        if (ms->cellFlags[c] & kLayerMade[l]) DispObjRelease(&ms->layer[l].obj[c]);
    for (int k = 0; k < kMapPartCount; ++k)
      if (ms->cellFlags[k] & 0x4) DispObjRelease(&ms->part[k]);
    // The group goes after its members, which were linked into it.
    if (ms->flags & kMapSpriteGroupMade) DispObjRelease(&ms->group);
  }
  BitmapFree(&ms->cursorImage);
  MaskFree(&ms->cursorMask);
  for (auto& l : ms->layer) {
    BitmapFree(&l.image);
    MaskFree(&l.mask);
  }
  for (int k = 0; k < kMapPartCount; ++k) {
    BitmapFree(&ms->partImage[k]);
    MaskFree(&ms->partMask[k]);
  }
  // Besides the flags this clears `units`, which makes the unit functions return early until the
  // next build.
  std::memset(static_cast<void*>(ms), 0, sizeof *ms);
}

// Builds into an emptied `ms`; any failure after that releases everything again and returns 0, so
// the caller is left with either a complete sprite or an empty one. If the map info isn't loaded,
// the old contents stay untouched.
int MapSpriteMake(plat::Window* window, MapInfo* info, MapSprite* ms) {
  if (!info || !(info->flags & kMapInfoLoaded) || !ms) return 0;
  // Must come before `units` is set, since the release zeroes the struct.
  MapSpriteRelease(window, ms);
  std::memset(static_cast<void*>(g_units), 0, sizeof g_units);
  ms->units = g_units;
  ScreenSurface* surface = MapSurfaceGet();
  DispObj* root = MapRootListGet();
  auto fail = [&] {
    MapSpriteRelease(window, ms);
    return 0;
  };

  if (!DispGroupInit(&ms->group, kDispHidden, kMapGroupAnchors, ms->anchors)) {
    ResourceFail(window);
    return fail();
  }
  ms->flags |= kMapSpriteGroupMade;
  // Without a root list the group is still made and filled, just not linked.
  if (root) {
    SurfaceLockHold hold(surface);
    if (DispObjInsertBefore(0, surface, root, &root[4], &ms->group)) ms->flags |= kMapSpriteGroupLinked;
  }

  // The map system pictures: the cursor and the three marker layers.
  if (!(PictureRead(window, &ms->cursorImage, &ms->cursorMask, MapSysPictureNameMake(kMapSysCursor)) & 1))
    return fail();
  ms->flags |= kMapSpriteCursorImage | (ms->cursorMask.memory ? kMapSpriteCursorMask : 0);
  for (int l = 0; l < kMapMarkerLayers; ++l) {
    MapMarkerLayer& layer = ms->layer[l];
    if (!(PictureRead(window, &layer.image, &layer.mask, MapSysPictureNameMake(kLayerPicture[l])) & 1))
      return fail();
    ms->flags |= kLayerImageHeld[l] | (layer.mask.memory ? kLayerMaskHeld[l] : 0);
  }

  // The foreground parts, each cut to the box of its visible pixels.
  const bool trace = (Engine().flags.load() & kTraceBit) != 0;
  for (int k = 0; k < kMapPartCount; ++k) {
    // Part pictures are numbered from 1, the arrays from 0.
    const int part = k + 1;
    BitmapImage whole{};
    MaskData wholeMask{};
    // A missing part is skipped silently: look it up without the loader's retry box.
    if (!(BitmapFileReadMask(window, kPictureSilent | kPictureNoSolidMask, &whole, &wholeMask,
                             MapPictureNameMake(info->mapNo, part), nullptr, nullptr) &
          1))
      continue;
    const DispRect box = wholeMask.memory
                             ? MapPartMaskBox(&wholeMask, 0, 0, wholeMask.width, wholeMask.height)
                             : MapPartBox(&whole, 0, 0, whole.width, whole.height);
    // A part with nothing visible gets no object, and its flag bits stay 0.
    if (box.Empty()) {
      BitmapFree(&whole);
      MaskFree(&wholeMask);
      continue;
    }
    BitmapImage& img = ms->partImage[k];
    // Only the visible box is kept, in the depth and palette of the full picture. With a box of
    // {100, 50, 180, 130} the copy is 80x80.
    if (!BitmapCreate(0, whole.header.bitCount, box.Width(), box.Height(), whole.palette, whole.coloursUsed,
                      &img)) {
      BitmapFree(&whole);
      MaskFree(&wholeMask);
      ResourceFail(window);
      return fail();
    }
    BitmapRectCopy(&img, 0, 0, box.Width(), box.Height(), &whole, box.left, box.top);
    ms->cellFlags[k] |= 0x1;
    if (wholeMask.memory) {
      if (!MaskCreate(&ms->partMask[k], box.Width(), box.Height(), 0)) {
        BitmapFree(&whole);
        MaskFree(&wholeMask);
        ResourceFail(window);
        return fail();
      }
      MaskCopy(&ms->partMask[k], 0, 0, box.Width(), box.Height(), &wholeMask, box.left, box.top);
      ms->cellFlags[k] |= 0x2;
    }
    BitmapFree(&whole);
    MaskFree(&wholeMask);
    const bool haveMask = ms->partMask[k].memory != 0;
    // Placing the object at the left and top of the box puts the cropped pixels back where they
    // were in the full picture.
    if (!DispSprtInit(&ms->part[k], haveMask ? 0 : (kDispKeyOn | kGreenKey), box.left, box.top, box.Width(),
                      box.Height(), &img, 0, 0, haveMask ? &ms->partMask[k] : nullptr, 0, 0)) {
      ResourceFail(window);
      return fail();
    }
    ms->cellFlags[k] |= 0x4;
    const int band = MapPartBand(part);
    // A failed link does not fail the build; the object exists with bit 0x8 left off.
    if (MapGroupAdd(&ms->part[k], band) >= 0) ms->cellFlags[k] |= 0x8;
    // Map 1203, part 4 is traced as "M3_4": the map number is cut to its last two digits without
    // padding.
    if (trace)
      TraceLineReport(std::string("M") + std::to_string(info->mapNo % 100) + "_" + std::to_string(part) +
                      "  " + std::to_string(box.left) + "," + std::to_string(box.top) + " ( " +
                      std::to_string(box.Width()) + "x" + std::to_string(box.Height()) + " ) ," +
                      std::to_string(band / 4) + "(" + std::to_string(band % 4) + ")");
  }

  // The marker objects, hidden, one per cell of each layer.
  for (int l = 0; l < kMapMarkerLayers; ++l) {
    MapMarkerLayer& layer = ms->layer[l];
    for (int c = 0; c < kMapCells; ++c) {
      // All objects of a layer share its one picture and mask. Each sits 32 pixels left of and
      // above the lifted point of its cell: (400, 300) gives (368, 268).
      if (!SpriteOf(&layer.obj[c], kDispHidden, info->lifted[c][0] - 32, info->lifted[c][1] - 32,
                    &layer.image, &layer.mask)) {
        ResourceFail(window);
        return fail();
      }
      // Set before linking, so that a failure on a later cell still releases this object.
      ms->cellFlags[c] |= kLayerMade[l];
      if (MapGroupAdd(&layer.obj[c], MapBandOf(c, 1)) >= 0) ms->cellFlags[c] |= kLayerLinked[l];
    }
  }

  // The cursor, made but not linked.
  if (!SpriteOf(&ms->cursor, 0, 0, 0, &ms->cursorImage, &ms->cursorMask)) {
    ResourceFail(window);
    return fail();
  }
  // Set last: the mark and unit functions refuse to work, and MapShownGet answers 0, until this
  // bit is there.
  ms->flags |= kMapSpriteCursorObj | kMapSpriteBuilt;
  return 1;
}

int MapDispSetMain(plat::Window* window, int show, MapSprite* ms) {
  if (!ms || !(ms->flags & kMapSpriteGroupMade)) return 0;
  ScreenSurface* surface = MapSurfaceGet();
  // MapSpriteRelease calls in here while it already holds the same surface, so the hold has to
  // nest.
  SurfaceLockHold hold(surface);
  const int before = DispObjShow(0, &ms->group, show ? 1 : 0, surface, MapRootListGet());
  if (show)
    BGNameSet(window, 11, MapPictureNameMake(MapInfoGet().mapNo, kMapPartBackground), 0);
  else
    BGNameSet(window, 33, ".rgb0,0,0", 0);
  if (surface) SurfaceUpdate(1, surface, nullptr, MapRootListGet());
  return before;
}

int MapDispSet(plat::Window* window, int show) {
  return MapDispSetMain(window, show, &g_sprite);
}

// Bad indexes and cells without a marker object are ignored. `changed` only grows when the
// visibility really flips, so one rectangle can collect many cells for a single redraw.
void MapLayerCellShow(int layer, int cell, int show, DispRect* changed) {
  if (layer < 0 || layer >= kMapMarkerLayers || !MapIndexValid(cell)) return;
  if (!(g_sprite.cellFlags[cell] & kLayerMade[layer])) return;
  DispObj* obj = &g_sprite.layer[layer].obj[cell];
  // Both sides are reduced to 0 or 1, so any nonzero `show` counts as shown.
  if ((DispObjIsVisible(obj) ? 1 : 0) == (show ? 1 : 0)) return;
  DispObjShow(0, obj, show, MapSurfaceGet(), MapRootListGet());
  if (changed) *changed = DispRectUnion(*changed, obj->rect);
}

// Returns whether the mark was shown before the call; 0 is also the answer after an error box.
int MapMarkSet(plat::Window* window, int32_t x, int32_t y, int show) {
  if (!MapCoordValid(x) || !MapCoordValid(y)) {
    InternalErrorBox(window, kBoxRange, kSourcePath, RangeText());
    return 0;
  }
  if (!(g_sprite.flags & kMapSpriteBuilt)) {
    InternalErrorBox(window, kBoxNoMap, kSourcePath, Sjis("マップが初期化されていません。"));
    return 0;
  }
  const int cell = MapCellIndex(x, y);
  DispRect changed{};
  int before;
  {
    SurfaceLockHold hold(MapSurfaceGet());
    before = DispObjIsVisible(&g_sprite.layer[kMapLayerMark].obj[cell]) ? 1 : 0;
    MapLayerCellShow(kMapLayerMark, cell, show, &changed);
    MapRectRedraw(changed);
  }
  return before;
}

// Returns 1 if at least one mark changed, 0 if all were already in the wanted state or no map is
// built. The cells share one redraw.
int MapMarkAllSet(plat::Window* window, int show) {
  if (!(g_sprite.flags & kMapSpriteBuilt)) {
    InternalErrorBox(window, kBoxNoMap, kSourcePath, Sjis("マップが初期化されていません。"));
    return 0;
  }
  DispRect changed{};
  SurfaceLockHold hold(MapSurfaceGet());
  for (int c = 0; c < kMapCells; ++c) MapLayerCellShow(kMapLayerMark, c, show, &changed);
  MapRectRedraw(changed);
  return changed.Empty() ? 0 : 1;
}

// Picks the pose from the unit's state: 9 when down, otherwise 0, which is also the answer for a
// slot out of range.
int CharaPoseGet(int32_t slot) {
  if (slot < 0 || slot >= kCharaSlots) return 0;
  return (CharaSlotsGet()[slot].flags & kCharaDown) ? 9 : 0;
}

void CharaSpriteRelease(plat::Window*, int32_t slot, DispRect* changed) {
  if (slot < 0 || slot >= kMapUnitSprites || !g_sprite.units) return;
  MapUnitSprite& u = g_sprite.units[slot];
  if (u.flags & kUnitSpriteLinked) {
    // The rectangle has to be taken before the object is unlinked and its struct zeroed. The
    // caller does the redraw.
    if (changed) *changed = DispRectUnion(*changed, u.obj.rect);
    MapGroupRemove(&u.obj);
  }
  if (u.flags & kUnitSpriteObj) DispObjRelease(&u.obj);
  BitmapFree(&u.image);
  MaskFree(&u.mask);
  std::memset(static_cast<void*>(&u), 0, sizeof u);
}

// Replaces the unit's sprite by one for its current position, direction and pose; pose -1 lets
// CharaPoseGet choose. Nothing is drawn here: `changed` collects the old and the new area.
int CharaSpriteMake(plat::Window* window, int32_t slot, int32_t pose, DispRect* changed) {
  if (slot < 0 || slot >= kCharaSlots) {
    InternalErrorBox(window, kBoxRange, kSourcePath, RangeText());
    return 0;
  }
  const MapInfo& info = MapInfoGet();
  if (!(info.flags & kMapInfoLoaded) || !(g_sprite.flags & kMapSpriteBuilt) || !g_sprite.units) {
    InternalErrorBox(window, kBoxNoMap, kSourcePath, Sjis("マップが初期化されていません。"));
    return 0;
  }
  const CharaSlot& c = CharaSlotsGet()[slot];
  if (!(c.flags & kCharaUsed)) {
    InternalErrorBox(window, kBoxNoMap, kSourcePath, Sjis("キャラクタスロットが初期化されていません。"));
    return 0;
  }
  if (pose == -1) pose = CharaPoseGet(slot);
  BitmapImage image{};
  MaskData mask{};
  const int read = BitmapFileReadMask(window, kPictureNoSolidMask, &image, &mask,
                                      CharaPictureNameMake(c.data.prefix, pose, c.dir), nullptr, nullptr);
  // Done whether or not the read worked, so a unit whose picture can't be read ends up without a
  // sprite instead of keeping the outdated one.
  CharaSpriteRelease(window, slot, changed);
  if (!(read & 1)) {
    MaskFree(&mask);
    return 0;
  }
  MapUnitSprite& u = g_sprite.units[slot];
  // The slot takes over the picture and mask from the locals, which must not be freed after this;
  // CharaSpriteRelease does that.
  u.image = image;
  u.mask = mask;
  u.flags = kUnitSpriteUsed | kUnitSpriteImage | (u.mask.memory ? kUnitSpriteMask : 0);
  // A unit with coordinates off the grid is placed at cell 0, which keeps the index into `lifted`
  // valid.
  const int cell = MapCoordValid(c.x) && MapCoordValid(c.y) ? MapCellIndex(c.x, c.y) : 0;
  // Packs the three bytes with the first one highest: {0, 255, 0} gives 0x00FF00, the same value
  // as kGreenKey.
  const uint32_t key =
      (uint32_t{c.data.through[0]} << 16) | (uint32_t{c.data.through[1]} << 8) | c.data.through[2];
  const bool haveMask = u.mask.memory != 0;
  if (!DispSprtInit(&u.obj, haveMask ? 0 : (kDispKeyOn | key), info.lifted[cell][0] + c.data.frameX,
                    info.lifted[cell][1] + c.data.frameY, c.data.frameW, c.data.frameH, &u.image, 0, 0,
                    haveMask ? &u.mask : nullptr, 0, 0)) {
    ResourceFail(window);
    // No rectangle is needed: the old area was added above and the new object was not linked yet.
    CharaSpriteRelease(window, slot, nullptr);
    return 0;
  }
  u.flags |= kUnitSpriteObj;
  // If linking fails the sprite is kept and the result is still 1, but CharaSpriteRectGet and
  // CharaSpriteShow then treat it as absent.
  if (MapGroupAdd(&u.obj, MapBandOf(cell, 3)) >= 0) {
    u.flags |= kUnitSpriteLinked;
    if (changed) *changed = DispRectUnion(*changed, u.obj.rect);
  }
  return 1;
}

int CharaDisp(plat::Window* window, int32_t slot, int32_t pose) {
  DispRect changed{};
  SurfaceLockHold hold(MapSurfaceGet());
  const int r = CharaSpriteMake(window, slot, pose, &changed);
  // Runs after a failure too, so that the area of a removed old sprite is repainted.
  MapRectRedraw(changed);
  return r;
}

// The rectangle is emptied first, so a result of 0 leaves an empty one. A linked but hidden sprite
// still answers 1.
int CharaSpriteRectGet(plat::Window*, int32_t slot, DispRect* rect) {
  if (rect) *rect = {};
  if (slot < 0 || slot >= kMapUnitSprites || !g_sprite.units) return 0;
  const MapUnitSprite& u = g_sprite.units[slot];
  if (!(u.flags & kUnitSpriteUsed) || !(u.flags & kUnitSpriteObj) || !(u.flags & kUnitSpriteLinked)) return 0;
  if (rect) *rect = u.obj.rect;
  return 1;
}

// Toggles an existing sprite without rebuilding it and, like MapLayerCellShow, leaves the redraw
// to the caller.
void CharaSpriteShow(int32_t slot, int show, DispRect* changed) {
  if (slot < 0 || slot >= kMapUnitSprites || !g_sprite.units) return;
  MapUnitSprite& u = g_sprite.units[slot];
  if (!(u.flags & kUnitSpriteLinked)) return;
  if ((DispObjIsVisible(&u.obj) ? 1 : 0) == (show ? 1 : 0)) return;
  DispObjShow(0, &u.obj, show, MapSurfaceGet(), MapRootListGet());
  if (changed) *changed = DispRectUnion(*changed, u.obj.rect);
}

// Connects the unit and map modules to this display through their hook tables; until it has run,
// those hooks don't lead here.
void MapDisplayInstall() {
  CharaDispHooks& ch = CharaDispHooksGet();
  ch.charaDisp = CharaDisp;
  // Unlike CharaSpriteRelease, this hook also takes the surface lock and redraws the freed area.
  ch.spriteRelease = [](plat::Window* window, int32_t slot) {
    if (!(g_sprite.flags & kMapSpriteBuilt)) return;
    DispRect changed{};
    SurfaceLockHold hold(MapSurfaceGet());
    CharaSpriteRelease(window, slot, &changed);
    MapRectRedraw(changed);
  };
  ch.mapShown = [] { return MapShownGet(&g_sprite); };
  ch.mapDispSet = [](plat::Window* window, int32_t show) { return MapDispSet(window, show); };
  MapHooks& h = MapHooksGet();
  h.spriteMake = [](plat::Window* window, MapInfo* info) {
    g_spriteTouched = true;
    return MapSpriteMake(window, info, &g_sprite);
  };
  h.spriteFree = [](plat::Window* window) {
    // Read before the release, which zeroes the flags.
    const int had = (g_sprite.flags & (kMapSpriteBuilt | kMapSpriteGroupMade)) ? 1 : 0;
    if (g_spriteTouched) MapSpriteRelease(window, &g_sprite);
    return had;
  };
  h.spriteReset = [] {
    if (g_spriteTouched) MapSpriteRelease(nullptr, &g_sprite);
  };
}

}  // namespace zek
