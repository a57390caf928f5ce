// The battle map on screen: one display group holding the map's foreground parts, three marker layers,
// the cursor and a sprite per unit, in bands that follow the cells' drawing order; showing and hiding the
// map, the per-cell marks and the redraw of changed rectangles.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "map/map_info.h"

namespace plat {
class Window;
}

namespace zek {

struct ScreenSurface;

/// Anchors of the map group (bands 1-1155): cell priority p uses 4p (foreground parts), 4p + 1 (markers),
/// 4p + 2 (cursor) and 4p + 3 (the unit standing there and its popups).
inline constexpr int kMapGroupAnchors = 1156;
/// Foreground parts of a map picture (parts 1-34).
inline constexpr int kMapPartCount = 34;
/// Unit sprite records.
inline constexpr int kMapUnitSprites = 32;
/// Marker layers in their order: 9013 (marks), 9011 and 9012 (the two selection layers).
inline constexpr int kMapMarkerLayers = 3;
inline constexpr int kMapLayerMark = 0;
inline constexpr int kMapLayerSelect1 = 1;
inline constexpr int kMapLayerSelect2 = 2;

/// The band of a cell for one of the four kinds (0 parts, 1 markers, 2 cursor, 3 units).
constexpr int MapBandOf(int cell, int kind) {
  return 4 * MapGrid2Pri[cell] + kind;
}

/// `MapSprite` flags.
inline constexpr uint32_t kMapSpriteBuilt = 0x1;
inline constexpr uint32_t kMapSpriteCursorImage = 0x10;
inline constexpr uint32_t kMapSpriteCursorMask = 0x20;
inline constexpr uint32_t kMapSpriteCursorObj = 0x40;
inline constexpr uint32_t kMapSpriteGroupMade = 0x10000;
inline constexpr uint32_t kMapSpriteGroupLinked = 0x20000;
/// Unit sprite record flags.
inline constexpr uint32_t kUnitSpriteUsed = 0x1;
inline constexpr uint32_t kUnitSpriteImage = 0x10;
inline constexpr uint32_t kUnitSpriteMask = 0x20;
inline constexpr uint32_t kUnitSpriteObj = 0x40;
inline constexpr uint32_t kUnitSpriteLinked = 0x80;

/// One unit's sprite.
struct MapUnitSprite {
  uint32_t flags;
  BitmapImage image;
  MaskData mask;
  DispObj obj;
};

/// One marker layer: its picture, mask and an object per cell.
struct MapMarkerLayer {
  BitmapImage image;
  MaskData mask;
  DispObj obj[kMapCells];
};

/// `MapSprite`: the one map display state (all zero when no map is built). Scene thread only.
struct MapSprite {
  uint32_t flags;
  /// Per cell: 0x10/0x20, 0x40/0x80, 0x100/0x200 marker object made/linked of the three layers; entries
  /// 0-33 also hold foreground part (entry + 1): 0x1 picture, 0x2 mask, 0x4 object made, 0x8 linked.
  uint32_t cellFlags[kMapCells];
  BitmapImage cursorImage;
  MaskData cursorMask;
  DispObj cursor;
  MapMarkerLayer layer[kMapMarkerLayers];
  BitmapImage partImage[kMapPartCount];
  MaskData partMask[kMapPartCount];
  DispObj part[kMapPartCount];
  DispObj group;
  DispObj anchors[kMapGroupAnchors];
  MapUnitSprite* units;  ///< 32 records while built
};

/// The one display state.
MapSprite& MapSpriteGet();

/// The stage the map draws on (the slot tables' stage: surface and root list).
ScreenSurface* MapSurfaceGet();
DispObj* MapRootListGet();

/// `MapSpriteMake`: builds the display state for the loaded map (group hidden). 1, or 0 after releasing
/// whatever was built.
int MapSpriteMake(plat::Window* window, MapInfo* info, MapSprite* ms);
/// `MapSpriteRelease`: hides the map, unlinks the group and frees every object, picture, mask and unit
/// sprite; zeroes the record.
void MapSpriteRelease(plat::Window* window, MapSprite* ms);
/// `MapDispSetMain`: shows or hides the map group and switches the engine background (map part 0 at
/// anchor 11, or ".rgb0,0,0" at 33); the group's previous visibility, 0 when nothing is built.
int MapDispSetMain(plat::Window* window, int show, MapSprite* ms);
/// `MapDispSet` on the one display state.
int MapDispSet(plat::Window* window, int show);
/// `MapShownGet`: 1 when built and the group is visible.
int MapShownGet(const MapSprite* ms);
/// Recomposes and presents `rect` when the map is shown (the caller holds the surface lock or not).
void MapRectRedraw(const DispRect& rect);

/// Links / unlinks an object of the map group at `band` (under the surface lock, without redraw).
int MapGroupAdd(DispObj* obj, int band);
void MapGroupRemove(DispObj* obj);

/// `MapMarkSet`: shows or hides the mark of cell (x, y); the previous state. Range box or "マップが初期
/// 化されていません。" and 0.
int MapMarkSet(plat::Window* window, int32_t x, int32_t y, int show);
/// `MapMarkAllSet`: the same for all cells with one redraw; 1 when any changed.
int MapMarkAllSet(plat::Window* window, int show);
/// Shows or hides a selection layer object of a cell (no redraw); its rectangle is added to `changed`.
void MapLayerCellShow(int layer, int cell, int show, DispRect* changed);

/// `MapPartBox`: the box of the pixels that are not pure green (an 8-bit picture through its palette).
DispRect MapPartBox(BitmapImage* picture, int32_t x, int32_t y, int32_t width, int32_t height);
/// `MapPartMaskBox`: the box of the non-zero mask bytes.
DispRect MapPartMaskBox(MaskData* mask, int32_t x, int32_t y, int32_t width, int32_t height);

/// The foreground part's band: parts 1-17 take cells (0, 0)-(0, 16), parts 18-33 cells (1, 16)-(16, 16),
/// part 34 the bottom corner (16, 16).
int MapPartBand(int part);

// ---- Unit sprites ----

/// `CharaPoseGet`: 9 for a unit that is down, else 0.
int CharaPoseGet(int32_t slot);
/// `CharaSpriteMake`: (re)makes the unit's sprite from "\CHARA\%s%02d%02d" (PREFIX, pose, direction) in
/// band 4p + 3 of its cell at the lifted point plus the frame offset; the old and new rectangles go to
/// `changed`. 1 when drawn; 0 after a range, no-map or unused-slot box or when the picture is missing.
int CharaSpriteMake(plat::Window* window, int32_t slot, int32_t pose, DispRect* changed);
/// `CharaDisp`: CharaSpriteMake under the surface lock, then the redraw when the map is shown.
int CharaDisp(plat::Window* window, int32_t slot, int32_t pose);
/// `CharaSpriteRelease`: unlinks and frees the unit's sprite; its rectangle goes to `changed`.
void CharaSpriteRelease(plat::Window* window, int32_t slot, DispRect* changed);
/// `CharaSpriteRectGet`: the sprite's rectangle when made and linked; else empty and 0.
int CharaSpriteRectGet(plat::Window* window, int32_t slot, DispRect* rect);
/// Shows or hides a unit's own sprite (the action playback hides it while a motion plays).
void CharaSpriteShow(int32_t slot, int show, DispRect* changed);

/// Installs the display state's build, release and reset into the map module's hooks, and CharaDisp,
/// the sprite release, MapShownGet and MapDispSet into the unit hooks.
void MapDisplayInstall();

}  // namespace zek
