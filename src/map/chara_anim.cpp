// The walk and action animations of units on the battle map, paced by the engine clock on the scene
// thread; every sprite they place is an object of the map group in band 4p + 3 of its cell.
#include "map/chara_anim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "graphics/bitmap.h"
#include "graphics/mask.h"
#include "graphics/picture_load.h"
#include "graphics/surface.h"
#include "map/battle_tables.h"
#include "map/chara_slots.h"
#include "map/map_display.h"
#include "map/map_info.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/bitmap_helpers.h"
#include "scenario/cmd_handler.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_renderer.h"
#include "sound/sound_slots.h"
#include "sound/voice_se.h"

namespace zek {

namespace {

using plat::Sjis;

// Plays two blocking animations on the battle map: a unit walking along a route, and an action
// with its reactions, effect, sounds and number popups. Both load their pictures into hidden
// sprites first, change the map group under the surface lock, gather the touched area in one
// DispRect and hand it to Redraw. While an animation picture takes a unit's place, the unit's own
// sprite is released or hidden, and it is made or shown again at the end. A stop request ends the
// loops early, but the restoring and freeing code after them still runs.
constexpr const char* kSourcePath = "..\\user\\map\\map";
constexpr int kBoxRange = 7611;
constexpr int kBoxUnused = 7612;
constexpr int kBoxRoute = 7613;
constexpr int kBoxRow = 7614;
constexpr int kLiftPerLevel = 10;

MapAnimObserver g_observer = nullptr;

// Polled by the loops of both animations. They leave through the normal path when it turns true,
// so slots and sprites end in a consistent state.
bool Stopping() {
  return Engine().quit.load() || Engine().runAbort.load();
}

// Packs red, green and blue as 0x00RRGGBB, for example {255, 0, 128} as 0xFF0080. The top byte
// stays zero, so Make adds nothing above the low 24 bits when it ORs the key into the display
// flags.
uint32_t KeyOf(const uint8_t (&rgb)[3]) {
  return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
}

// One animated sprite: its picture, mask and object, and where it sits in the group.
struct AnimSprite {
  // The object is set up over the addresses of `image` and `mask`, so an AnimSprite must stay
  // where it is once Make has run.
  BitmapImage image{};
  MaskData mask{};
  DispObj obj{};
  // True only once the object is initialised. While it is false, Place, Move, Frame, Show and
  // Remove do nothing, so an animation runs on without a picture that failed to load.
  bool made = false;

  // Reads the picture (its mask, or else colour `key`) into a hidden sprite of w x h at (x, y).
  bool Make(plat::Window* window, const char* name, uint32_t key, int32_t x, int32_t y, int32_t w, int32_t h,
            uint32_t loadFlags = 0) {
    if (!(BitmapFileReadMask(window, loadFlags | kPictureNoSolidMask, &image, &mask, name, nullptr, nullptr) &
          1))
      return false;
    const bool haveMask = mask.memory != 0;
    // A picture with a mask ignores the colour key; only one without a mask is keyed. The sprite
    // is w x h, the size of a single frame, and starts at the top of the picture.
    if (!DispSprtInit(&obj, kDispHidden | (haveMask ? 0 : (kDispKeyOn | key)), x, y, w, h, &image, 0, 0,
                      haveMask ? &mask : nullptr, 0, 0)) {
      // `made` is still false here, so Free skips the object and gives back just the picture and
      // mask.
      Free();
      return false;
    }
    made = true;
    return true;
  }
  // Links the sprite into `band`. A sprite that is already linked is taken out first, so it never
  // stands in the group twice, and its rectangle is added on both sides of the change.
  void Place(int band, DispRect* changed) {
    if (!made) return;
    if (DispObjIsLinked(&obj)) {
      *changed = DispRectUnion(*changed, obj.rect);
      MapGroupRemove(&obj);
    }
    MapGroupAdd(&obj, band);
    *changed = DispRectUnion(*changed, obj.rect);
    if (g_observer) g_observer(&obj, band);
  }
  // The rectangle is added before and after the move, so that the old place is repainted as well
  // as the new one.
  void Move(int32_t x, int32_t y, DispRect* changed) {
    if (!made) return;
    *changed = DispRectUnion(*changed, obj.rect);
    DispObjPosSet(0, &obj, x, y, nullptr, nullptr);
    *changed = DispRectUnion(*changed, obj.rect);
  }
  // Frames lie below one another in the picture: frame 3 of a 64-pixel-high motion starts at row
  // 192. Both offset pairs get the same values, so picture and mask step together.
  void Frame(int n, int32_t frameH, DispRect* changed) {
    if (!made) return;
    DispSprtUVSet(0, &obj, 0, n * frameH, 0, n * frameH, nullptr, nullptr);
    *changed = DispRectUnion(*changed, obj.rect);
  }
  void Show(int show, DispRect* changed) {
    if (!made) return;
    DispObjShow(0, &obj, show, MapSurfaceGet(), MapRootListGet());
    *changed = DispRectUnion(*changed, obj.rect);
  }
  // Only unlinks; the object and its picture stay ready, so the walk can place the same direction
  // again after a later turn.
  void Remove(DispRect* changed) {
    if (made && DispObjIsLinked(&obj)) {
      *changed = DispRectUnion(*changed, obj.rect);
      MapGroupRemove(&obj);
    }
  }
  // Releases the object before the picture and mask it draws from. It does not unlink the sprite,
  // so callers run Remove first.
  void Free() {
    if (made) DispObjRelease(&obj);
    BitmapFree(&image);
    MaskFree(&mask);
    made = false;
  }
};

void Redraw(const DispRect& r) {
  MapRectRedraw(r);
}

bool SlotOk(int32_t slot) {
  return slot >= 0 && slot < kCharaSlots;
}

// The range test must come first, because the flag test indexes the slot table.
bool SlotCheck(plat::Window* window, int32_t slot) {
  if (slot < 0 || slot >= kCharaSlots) {
    InternalErrorBox(window, kBoxRange, kSourcePath, RangeText());
    return false;
  }
  if (!(CharaSlotsGet()[slot].flags & kCharaUsed)) {
    InternalErrorBox(window, kBoxUnused, kSourcePath, Sjis("キャラクタスロットが初期化されていません。"));
    return false;
  }
  return true;
}

}  // namespace

void MapAnimObserverSet(MapAnimObserver fn) {
  g_observer = fn;
}

// For example (0, 0, -5) becomes one frame, one sub-step and no wait, while a time of -1 passes
// through unchanged.
WalkTiming WalkTimingOf(int32_t moveFrame, int32_t moveStep, int32_t moveTime) {
  // With F <= 0 the frame counter would never wrap, with S <= 0 a step would divide by zero.
  WalkTiming t{moveFrame < 1 ? 1 : moveFrame, moveStep < 1 ? 1 : moveStep, moveTime};
  if (t.time < -1) t.time = 0;
  return t;
}

// `route` is indexed by cell, not by step: each entry gives the direction in which to leave that
// cell, and a negative one ends the walk there. The slot's position is written only after the last
// step.
int CharaWalk(plat::Window* window, int32_t slot, const int32_t* route, int32_t finalDir) {
  if (!SlotCheck(window, slot) || !route) return 0;
  CharaSlot& c = CharaSlotsGet()[slot];
  const MapInfo& info = MapInfoGet();
  int cur = MapCoordValid(c.x) && MapCoordValid(c.y) ? MapCellIndex(c.x, c.y) : -1;
  // With no valid start cell, no loaded map or a route that stops at once, there is nothing to
  // walk. The unit then at most turns to `finalDir`, and the call still counts as done. `cur` is
  // tested first so that it never indexes `route` when it is -1.
  if (cur < 0 || !(info.flags & kMapInfoLoaded) || route[cur] < 0) {
    if (finalDir >= 0 && finalDir <= 3 && finalDir != c.dir) {
      c.dir = finalDir;
      CharaDisp(window, slot, -1);
    }
    return 1;
  }

  const WalkTiming t = WalkTimingOf(c.data.moveFrame, c.data.moveStep, c.data.moveTime);
  // The sub-step at which a moving unit changes to the next cell's height and band, for example 2
  // of 4 or 2 of 5.
  const int half = t.steps / 2;
  uint32_t se = 0;
  if (c.data.seName[0]) se = SEPlay(window, 3, 15, c.data.seName, 1);
  AnimSprite walk[4];
  const uint32_t key = KeyOf(c.data.through);
  // All four directions are loaded before the first step, so that no file is read between steps.
  for (int d = 0; d < 4; ++d)
    walk[d].Make(window, CharaPictureNameMake(c.data.prefix, 1, d), key, 0, 0, c.data.frameW, c.data.frameH);

  int frame = 0;
  // Gives the current frame and advances the counter, wrapping at the end: with 4 frames it yields
  // 0, 1, 2, 3, 0.
  auto frameNext = [&] {
    const int n = frame;
    frame = frame + 1 >= t.frames ? 0 : frame + 1;
    return n;
  };
  auto wait = [&] {
    ClickWaitRec rec;
    ClickWait(window, &rec, t.time, 0);
  };
  // The sprite's corner at a cell without its height. The lift is subtracted separately because it
  // changes in the middle of a step.
  auto pointOf = [&](int cell) {
    return MapPoint{MapGridPoint[cell].x + c.data.frameX, MapGridPoint[cell].y + c.data.frameY};
  };

  // No direction equals -1, so the first step always starts at frame 0.
  int prevDir = -1;
  int lastDir = c.dir;
  bool first = true;
  AnimSprite* last = nullptr;
  // The guard ends a route that runs in a circle, such as two cells pointing at each other, after
  // kMapCells steps.
  for (int guard = 0; guard < kMapCells && route[cur] >= 0 && !Stopping(); ++guard) {
    const int d = route[cur] & 3;
    const int next = info.link[cur].next[d];
    // No neighbour lies that way. The walk ends after the box, and the unit stays at the last cell
    // it reached.
    if (next < 0) {
      InternalErrorBox(window, kBoxRoute, kSourcePath, Sjis("経路情報のエラーです。"));
      break;
    }
    // Only a turn restarts the cycle; walking straight on keeps it running across cells.
    if (d != prevDir) frame = 0;
    const MapPoint a = pointOf(cur), b = pointOf(next);
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    // Height raises the picture by 10 pixels a level, so a cell of height 2 draws 20 pixels
    // higher.
    const int32_t lc = kLiftPerLevel * info.height[cur], ln = kLiftPerLevel * info.height[next];
    {
      DispRect changed{};
      SurfaceLockHold hold(MapSurfaceGet());
      // The unit's own sprite goes in the same redraw that brings in the first walk picture, so
      // the two are never seen together.
      if (first) {
        DispRect r{};
        if (CharaSpriteRectGet(window, slot, &r)) changed = DispRectUnion(changed, r);
        CharaSpriteRelease(window, slot, &changed);
      } else if (last && last != &walk[d]) {
        // After a turn the previous direction's sprite has to leave, or both would stay on the
        // map.
        last->Remove(&changed);
      }
      first = false;
      AnimSprite& s = walk[d];
      s.Move(a.x, a.y - lc, &changed);
      s.Place(MapBandOf(cur, 3), &changed);
      s.Show(1, &changed);
      s.Frame(frameNext(), c.data.frameH, &changed);
      Redraw(changed);
    }
    last = &walk[d];
    wait();
    for (int k = 1; k < t.steps && !Stopping(); ++k) {
      DispRect changed{};
      SurfaceLockHold hold(MapSurfaceGet());
      AnimSprite& s = walk[d];
      // Multiplying before dividing keeps the steps even: dx 30 in 4 sub-steps gives 7, 15 and 22,
      // and the next cell's start completes the 30. The height switches at `half` instead of
      // sliding.
      s.Move(a.x + dx * k / t.steps, a.y + dy * k / t.steps - (k < half ? lc : ln), &changed);
      // The band changes together with the height, so from here on the unit is layered as part of
      // the next cell.
      if (k == half) s.Place(MapBandOf(next, 3), &changed);
      s.Frame(frameNext(), c.data.frameH, &changed);
      Redraw(changed);
      wait();
    }
    prevDir = lastDir = d;
    // This also holds when a stop request cut the sub-steps short: the unit then counts as having
    // reached the next cell.
    cur = next;
  }
  // The last walk picture once more at the end cell.
  if (last) {
    DispRect changed{};
    SurfaceLockHold hold(MapSurfaceGet());
    const MapPoint e = pointOf(cur);
    last->Move(e.x, e.y - kLiftPerLevel * info.height[cur], &changed);
    last->Place(MapBandOf(cur, 3), &changed);
    last->Frame(frameNext(), c.data.frameH, &changed);
    Redraw(changed);
  }
  if (last) wait();

  // Turns the cell index back into coordinates. This must come before CharaSpriteMake, which is
  // given just the slot number.
  c.x = cur % kMapGridSize;
  c.y = cur / kMapGridSize;
  // Without a given direction the unit keeps that of its last step, or its old one if no step was
  // taken.
  c.dir = finalDir >= 0 ? (finalDir & 3) : lastDir;
  if (se) SEStop(se);
  {
    DispRect changed{};
    SurfaceLockHold hold(MapSurfaceGet());
    // The walk picture leaves and the standing sprite arrives under one lock and one redraw, so
    // the unit does not flicker.
    if (last) last->Remove(&changed);
    CharaSpriteMake(window, slot, -1, &changed);
    Redraw(changed);
  }
  for (auto& w : walk) w.Free();
  char line[48];
  std::snprintf(line, sizeof line, "walk %d %d,%d", slot, c.x, c.y);
  plat::TranscriptLine(line);
  return 1;
}

uint32_t DamageNumColour(const MapTarget& t) {
  if (t.flags & kTargetColour) return (uint32_t{t.red} << 16) | (uint32_t{t.green} << 8) | t.blue;
  if (t.number > 0) return 0xFF1F1F;
  if (t.number == 0) return 0xFFFFFF;
  return 0x00FFFF;
}

std::string DamageNumText(const MapTarget& t) {
  const uint32_t c = DamageNumColour(t);
  // Widened before negating, because the smallest int32 has no positive counterpart. A number of
  // -25 gives "[c0,255,255]25".
  const int64_t v = t.number < 0 ? -int64_t{t.number} : int64_t{t.number};
  char buf[64];
  std::snprintf(buf, sizeof buf, "[c%u,%u,%u]%lld", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF,
                static_cast<long long>(v));
  return buf;
}

namespace {

// One timed track of the playback: a sprite stepping through its frames, optionally hiding a unit.
struct Track {
  AnimSprite sprite;
  const MotionData* motion = nullptr;
  int32_t offset = 0;  // added to the frame times
  int next = 0;        // next frame to show
  int frames = 0;      // frames with a start time
  int32_t frameH = 0;
  int hideSlot = -1;  // the unit whose own sprite is hidden while this plays
  // A track lasts until its last time entry, not just its last picture. Times {0, 100, 200, 300}
  // show three frames and end at 300 plus the offset. A track whose picture failed has no frames
  // but still keeps this length.
  bool Done(uint32_t now) const {
    if (!motion) return true;
    if (next < frames) return false;
    const int32_t end = motion && motion->frameCount > 0 ? motion->frameTimes[motion->frameCount - 1] : 0;
    return int64_t{now} >= int64_t{offset} + end;
  }
};

// A preloaded sound and the time in milliseconds after the start at which it plays, once.
struct TimedSound {
  uint32_t handle = 0;
  int32_t at = 0;
  bool started = false;
};

// The last entry is the end time, so 4 entries make 3 frames. A row with all 16 entries filled has
// no room for an end time, and all 16 count as frames.
int FramesOf(const MotionData* m) {
  if (!m || (m->fileNo == -1 && !m->fileName[0]) || m->frameCount <= 0) return 0;
  return m->frameCount < kMotionFrameTimes ? m->frameCount - 1 : m->frameCount;
}

// The picture of motion `m` for a unit: FILENO with the unit's prefix, else FILENAME with the direction
// when that picture exists, else FILENAME alone.
bool MotionSpriteMake(plat::Window* window, Track* t, const MotionData* m, const CharaSlot& unit, int cell) {
  const MapInfo& info = MapInfoGet();
  // These positions come from `lifted`, so no height is subtracted here as it is in the walk.
  const int32_t x = info.lifted[cell][0] + m->frameX, y = info.lifted[cell][1] + m->frameY;
  bool ok;
  if (m->fileNo != -1) {
    ok = t->sprite.Make(window, CharaPictureNameMake(unit.data.prefix, m->fileNo, unit.dir),
                        KeyOf(unit.data.through), x, y, m->frameW, m->frameH);
  } else if (m->fileName[0]) {
    // The name with the direction is tried silently, since that picture is optional; only the
    // plain name may report a failure.
    ok = t->sprite.Make(window, MotionPictureNameMake(m->fileName, unit.dir), KeyOf(m->through), x, y,
                        m->frameW, m->frameH, kPictureSilent) ||
         t->sprite.Make(window, MotionPictureFileNameMake(m->fileName), KeyOf(m->through), x, y, m->frameW,
                        m->frameH);
  } else {
    return false;
  }
  t->motion = m;
  t->frames = FramesOf(m);
  t->frameH = m->frameH;
  return ok;
}

// A number popup: its own 50 x 18 picture and mask, hidden in the target's band until the impact.
struct Popup {
  BitmapImage image{};
  MaskData mask{};
  DispObj obj{};
  bool made = false;
};

// The fixed 8-pixel width is what lets the popup code centre a number by counting its digits.
FontRec* PopupFont(plat::Window* window) {
  plat::FontSpec spec;
  spec.height = -16;
  spec.width = 8;
  spec.weight = 400;
  spec.charSet = plat::kFontCharSetShiftJis;
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = Sjis("ＭＳ ゴシック");
  FontRec* font = nullptr;
  return FontCreate(window, &font, spec, 16, 16) == 1 ? font : nullptr;
}

const MotionData* MotionRow(int32_t id) {
  const int i = MotionDataFind(id);
  return i >= 0 ? MotionDataAt(i) : nullptr;
}

}  // namespace

// Runs in phases: build all tracks, sounds and popups hidden, play them against one clock, then
// restore and free. It returns only when everything has finished or a stop is requested.
int CharaActionPlay(plat::Window* window, int32_t slot, int32_t motionId, int32_t count,
                    const MapTarget* targets) {
  if (slot < -1 || slot >= kCharaSlots) {
    InternalErrorBox(window, kBoxRange, kSourcePath, RangeText());
    return 0;
  }
  if (count < 0 || (count > 0 && !targets)) count = 0;
  const MapInfo& info = MapInfoGet();
  CharaSlot* slots = CharaSlotsGet();
  // Tracks hold linked display objects over their own pictures: they are made in place and never move.
  std::deque<Track> tracks;
  std::vector<TimedSound> sounds;
  auto soundAdd = [&](const char* name, int32_t at) {
    if (!name || !*name) return;
    // Loading ahead lets the sound start on time. A zero handle is dropped, so every entry in
    // `sounds` can be started and freed.
    if (const uint32_t h = SoundPreload(window, 0, 3, 3, 15, name, 0)) sounds.push_back({h, at, false});
  };

  // Delays reactions and numbers. With an impact time of 300, a reaction sound at 50 plays at 350.
  // Without an actor it stays 0 and they start at once.
  int32_t impact = 0;
  const MotionData* effect = nullptr;
  int32_t effectTime = 0;
  bool actor = slot >= 0 && (slots[slot].flags & kCharaUsed);
  if (actor) {
    const CharaSlot& a = slots[slot];
    const MotionData* m = MotionRow(motionId);
    if (!m) {
      InternalErrorBox(window, kBoxRow, kSourcePath, Sjis("セット情報に存在しないID です。"));
    } else {
      Track& t = tracks.emplace_back();
      const int cell = MapCellIndex(a.x, a.y);
      DispRect dummy{};
      if (MotionSpriteMake(window, &t, m, a, cell)) {
        // Only a picture made from the unit's own prefix replaces the unit. A motion named by file
        // plays while the unit stays visible.
        t.hideSlot = m->fileNo != -1 ? slot : -1;
        t.sprite.Place(MapBandOf(cell, 3), &dummy);
      }
      // Set even when the picture failed, so that the action keeps its timing.
      t.motion = m;
      t.frames = t.sprite.made ? FramesOf(m) : 0;
      soundAdd(m->seName, m->seTime);
      impact = m->impactTime;
      if (m->effectMotion != -1) effect = MotionRow(m->effectMotion);
      effectTime = m->effectTime;
      // Added here once, not per target, so several targets do not multiply the effect's sound.
      if (effect) soundAdd(effect->seName, effect->seTime + effectTime);
    }
  }

  // A bad target gets its box and is skipped; the others still play.
  for (int i = 0; i < count; ++i) {
    const MapTarget& tg = targets[i];
    if (tg.slot < 0 || tg.slot >= kCharaSlots) {
      InternalErrorBox(window, kBoxRange, kSourcePath, RangeText());
      continue;
    }
    if (!(slots[tg.slot].flags & kCharaUsed)) {
      InternalErrorBox(window, kBoxUnused, kSourcePath, Sjis("キャラクタスロットが初期化されていません。"));
      continue;
    }
    const CharaSlot& u = slots[tg.slot];
    const int cell = MapCellIndex(u.x, u.y);
    if ((tg.flags & kTargetReaction) && tg.reaction > 0) {
      if (const MotionData* r = MotionRow(tg.reaction)) {
        Track& t = tracks.emplace_back();
        if (MotionSpriteMake(window, &t, r, u, cell)) {
          DispRect dummy{};
          t.sprite.Place(MapBandOf(cell, 3), &dummy);
          t.hideSlot = r->fileNo != -1 ? tg.slot : -1;
        }
        t.motion = r;
        t.frames = t.sprite.made ? FramesOf(r) : 0;
        t.offset = impact;
        soundAdd(r->seName, r->seTime + impact);
      }
    }
    // Each flagged target gets its own effect sprite, facing as the target does. Its times count
    // from `effectTime` after the start, not from the impact.
    if ((tg.flags & kTargetEffect) && effect && effect->fileName[0]) {
      Track& t = tracks.emplace_back();
      const int32_t x = info.lifted[cell][0] + effect->frameX, y = info.lifted[cell][1] + effect->frameY;
      if (t.sprite.Make(window, MotionPictureNameMake(effect->fileName, u.dir), KeyOf(effect->through), x, y,
                        effect->frameW, effect->frameH, kPictureSilent) ||
          t.sprite.Make(window, MotionPictureFileNameMake(effect->fileName), KeyOf(effect->through), x, y,
                        effect->frameW, effect->frameH)) {
        DispRect dummy{};
        t.sprite.Place(MapBandOf(cell, 3), &dummy);
      }
      t.motion = effect;
      t.frames = t.sprite.made ? FramesOf(effect) : 0;
      t.frameH = effect->frameH;
      t.offset = effectTime;
    }
  }

  // Number popups, drawn through a temporary text window.
  std::deque<Popup> popups;
  {
    FontRec* font = nullptr;
    uint32_t tw = 0;
    for (int i = 0; i < count; ++i) {
      const MapTarget& tg = targets[i];
      if (!(tg.flags & kTargetNumber) || !SlotOk(tg.slot) || !(slots[tg.slot].flags & kCharaUsed)) continue;
      // The font and text window are made for the first number, shared by the later ones and
      // released after the loop.
      if (!font) font = PopupFont(window);
      if (!tw && font)
        tw = MessageWindowCreate(window, 0x8002, 0, 0, 0xFFFFFF, 0, 0, 0, 48, 16, font, kMsgNoBackdrop);
      Popup& p = popups.emplace_back();
      // The entry stays in the list with `made` false, so the final clean-up still frees whatever
      // was created.
      if (!BitmapCreate(0, 24, 50, 18, nullptr, 0, &p.image) || !MaskCreate(&p.mask, 50, 18, 255)) continue;
      if (tw) {
        MessageWindowTextStyleSet(window, 0, tw, 0xC0);
        MessagePageClear(window, tw, nullptr);
        const std::string text = DamageNumText(tg);
        int digits = 0;
        // Counts only behind the ']' so that the colour's digits stay out: "[c255,31,31]120" has 3
        // digits and starts at x = (48 - 24) / 2 = 12. Seven or more digits start at 0.
        for (char ch : text.substr(text.find(']') + 1)) digits += ch >= '0' && ch <= '9';
        const int32_t x = std::max(0, (48 - 8 * digits) / 2);
        MessageDraw(window, tw, kDrawNoRecord, x, 0, 16, 16, text.c_str(), nullptr, 0, 0, 0);
        MessageWindowMaskedDraw(window, &p.image, &p.mask, 0, 0, 48, 16, tw, 0, 0, nullptr);
      }
      const CharaSlot& u = slots[tg.slot];
      const int cell = MapCellIndex(u.x, u.y);
      if (!DispSprtInit(&p.obj, kDispHidden, info.lifted[cell][0] - 24,
                        info.lifted[cell][1] - (u.data.frameH + 8), 50, 18, &p.image, 0, 0, &p.mask, 0, 0))
        continue;
      p.made = true;
      MapGroupAdd(&p.obj, MapBandOf(cell, 3));
      if (g_observer) g_observer(&p.obj, MapBandOf(cell, 3));
    }
    if (tw) MessageWindowFree(window, tw);
    if (font) FontDestroy(&font);
  }
  bool popupsShown = false;

  // Playback, polled every 5 ms against the start tick.
  const uint32_t start = plat::Clock::Tick();
  std::vector<int> hidden;
  while (!Stopping()) {
    // Unsigned subtraction gives the right elapsed time even when the tick counter wraps.
    const uint32_t now = plat::Clock::Tick() - start;
    for (TimedSound& s : sounds)
      if (!s.started && int64_t{now} >= s.at) {
        SoundPreloadStart(window, s.handle, 15, 0);
        s.started = true;
      }
    DispRect changed{};
    {
      SurfaceLockHold hold(MapSurfaceGet());
      // Each pass advances a track by at most one frame, so a late pass catches up without
      // skipping any.
      for (Track& t : tracks) {
        if (!t.motion || t.next >= t.frames ||
            int64_t{now} < int64_t{t.offset} + t.motion->frameTimes[t.next])
          continue;
        if (t.next == 0) {
          if (t.hideSlot >= 0) {
            // The unit disappears only when its replacement appears, and is noted so that the end
            // can show it again.
            CharaSpriteShow(t.hideSlot, 0, &changed);
            hidden.push_back(t.hideSlot);
          }
          t.sprite.Show(1, &changed);
        }
        t.sprite.Frame(t.next, t.frameH, &changed);
        ++t.next;
      }
      if (!popupsShown && int64_t{now} >= impact) {
        popupsShown = true;
        for (Popup& p : popups)
          if (p.made) {
            DispObjShow(0, &p.obj, 1, MapSurfaceGet(), MapRootListGet());
            changed = DispRectUnion(changed, p.obj.rect);
          }
      }
      Redraw(changed);
    }
    // Popups must have appeared, tracks must have reached their end and sounds must have started.
    // Sounds still playing are waited for after the loop.
    bool done = popups.empty() || popupsShown;
    for (const Track& t : tracks) done = done && t.Done(now);
    for (const TimedSound& s : sounds) done = done && s.started;
    if (done) break;
    plat::Clock::StepSleep(5);
  }
  for (TimedSound& s : sounds)
    if (s.started && !Stopping()) SoundPreloadWait(window, s.handle, 1);

  {
    DispRect changed{};
    SurfaceLockHold hold(MapSurfaceGet());
    for (int h : hidden) CharaSpriteShow(h, 1, &changed);
    for (Track& t : tracks) t.sprite.Remove(&changed);
    for (Popup& p : popups)
      if (p.made) {
        changed = DispRectUnion(changed, p.obj.rect);
        MapGroupRemove(&p.obj);
      }
    Redraw(changed);
  }
  for (Track& t : tracks) t.sprite.Free();
  // Picture and mask are freed for every popup, but the object only where it was initialised.
  for (Popup& p : popups) {
    if (p.made) DispObjRelease(&p.obj);
    BitmapFree(&p.image);
    MaskFree(&p.mask);
  }
  for (TimedSound& s : sounds) SoundPreloadFree(window, s.handle);
  (void)actor;
  return 1;
}

// Until this has run, the unit hooks do not lead to CharaWalk.
void CharaAnimInstall() {
  CharaDispHooksGet().charaWalk = CharaWalk;
}

}  // namespace zek
