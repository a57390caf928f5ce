// Sprite animation: fades through private copies scaled by the multiply table, moves, scrolls and
// batches, each stepping every 5 ms with the screen mutex and the surface lock released while it sleeps.
#include "graphics/sprite_anim.h"

#include <algorithm>
#include <cstring>

#include "base/engine_state.h"
#include "base/input.h"
#include "base/utility.h"
#include "graphics/compose.h"
#include "graphics/image_ops.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/sync.h"

namespace zek {

namespace {

// Animates sprites by time and not by frame count: each loop asks AnimClock for the elapsed
// milliseconds and works out position or level from them, so a slow frame makes a bigger step and
// the duration holds. The loops stop short of the end state, which the code after them sets
// exactly, so a skip or a quit lands where a full run would. A ToneFade record lends an object a
// scaled copy and goes through Init, Level, Attach, Detach and Free in that order. Times of 0 or
// less change things at once: 0 redraws, a negative time marks the screen dirty, and -2 does
// neither.
SprtAnimHooks g_hooks;

// Saturates instead of wrapping: INT32_MAX plus 1 stays INT32_MAX, so a huge coordinate from a
// caller cannot jump to the opposite side.
int32_t Add32(int64_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// Without the hook the screen counts as never frozen.
bool Frozen() {
  return g_hooks.frozen && g_hooks.frozen() != 0;
}

bool Quitting() {
  return Engine().quit.load() || Engine().runAbort.load();
}

void DirtyMark() {
  if (SlotStageGet().dirtySet) SlotStageGet().dirtySet();
}

// A handle with no slot and a handle to a free slot both give null, so callers need one test only.
SprtSlot* UsedSlot(EngineHandle handle) {
  SprtSlot* s = SprtSlotGet(handle);
  return s && s->kind != kSlotFree ? s : nullptr;
}

void Update(const DispRect& rect) {
  const SlotStage& st = SlotStageGet();
  if (st.surface && !rect.Empty()) SurfaceUpdate(1, st.surface, &rect, st.rootList);
}

// p0 + (p1 - p0) * t / T, truncated toward zero.
int32_t Lerp(int32_t p0, int32_t p1, uint32_t t, int32_t total) {
  // The product is formed in 64 bits, since a long distance times a long time would overflow 32.
  // From 10 to 0 with t 250 of 1000 it is -2500 / 1000 = -2, so 8. The total must not be 0.
  return static_cast<int32_t>(p0 + (int64_t{p1} - p0) * static_cast<int64_t>(t) / total);
}

// L(t) = t * 255 / T while t < T, else 255.
int LevelAt(uint32_t t, int32_t total) {
  // With T 1000, t 500 gives 127 and t 999 gives 254. AnimClock ends the loop at T, so 255 is not
  // reached inside a loop and the end state has to be set afterwards.
  return t < static_cast<uint32_t>(total) ? static_cast<int>(int64_t{t} * 255 / total) : 255;
}

// The screen mutex for the whole operation and, while drawing, the surface lock; both are let go during
// each sleep. A lock that timed out is not released.
class AnimLocks {
 public:
  AnimLocks() {
    if (g_hooks.screenMutex) screenHeld_ = g_hooks.screenMutex->Wait(2000) == plat::kWaitDone;
  }
  ~AnimLocks() {
    // The surface lock goes first, the reverse of the order in which the two are taken.
    SurfaceRelease();
    if (screenHeld_) g_hooks.screenMutex->Release();
  }
  AnimLocks(const AnimLocks&) = delete;
  AnimLocks& operator=(const AnimLocks&) = delete;

  void SurfaceTake() {
    // A second call while the lock is held does nothing, so a loop may call this on each frame
    // without counting.
    if (surfaceHeld_ || !SlotStageGet().surface) return;
    surfaceHeld_ = SurfaceLock(SlotStageGet().surface) == plat::kWaitDone;
    // Set even when the wait timed out, so the next Sleep tries again for the surface lock.
    surfaceWanted_ = true;
  }
  void SurfaceRelease() {
    if (surfaceHeld_) SurfaceUnlock(SlotStageGet().surface);
    surfaceHeld_ = false;
    surfaceWanted_ = false;
  }
  // Lets both go, sleeps one step, takes them again.
  void Sleep() {
    // Read before the release and used after the sleep, so a caller that had not asked for the
    // surface lock does not come back holding it.
    const bool wanted = surfaceWanted_;
    if (surfaceHeld_) SurfaceUnlock(SlotStageGet().surface);
    surfaceHeld_ = false;
    if (screenHeld_) g_hooks.screenMutex->Release();
    plat::Clock::StepSleep(kSprtAnimStepMs);
    // The mutex is waited for again only if it was held before. Once this wait times out, the rest
    // of the operation goes on without it.
    if (screenHeld_) screenHeld_ = g_hooks.screenMutex->Wait(2000) == plat::kWaitDone;
    if (wanted) SurfaceTake();
  }

 private:
  bool screenHeld_ = false;
  bool surfaceHeld_ = false;
  bool surfaceWanted_ = false;
};

// The loop frame: clears earlier input, takes the start tick; Next() sleeps and answers the elapsed time,
// or -1 when the loop must end (time reached, frozen, quitting, or a skip when tested).
class AnimClock {
 public:
  // Earlier clicks and keys are dropped here, or the input that started the animation could also
  // skip it. The clock starts now, so slow preparation before this point does not shorten the
  // animation.
  AnimClock(AnimLocks& locks, int32_t total, bool testSkip) : locks_(locks), total_(total), skip_(testSkip) {
    Button(kButtonLeft).click = false;
    KeyClear();
    start_ = plat::Clock::Tick();
  }
  int64_t Next() {
    locks_.Sleep();
    const uint32_t t = TimeElapsed(start_);
    // The test comes after the sleep, as another thread may have frozen the screen or asked to
    // quit while the locks were free. Time 0 ends the loop on the first call.
    if (t >= static_cast<uint32_t>(total_) || Frozen() || Quitting()) return -1;
    if (skip_ && SkipCheck()) return -1;
    return t;
  }

 private:
  AnimLocks& locks_;
  int32_t total_;
  bool skip_;
  uint32_t start_ = 0;
};

void ObjShow(int redraw, DispObj* obj, int show) {
  const SlotStage& st = SlotStageGet();
  DispObjShow(redraw, obj, show, st.surface, st.rootList);
}

void ObjPos(int redraw, DispObj* obj, int32_t x, int32_t y) {
  const SlotStage& st = SlotStageGet();
  DispObjPosSet(redraw, obj, x, y, st.surface, st.rootList);
}

void ObjUV(int redraw, DispObj* obj, int32_t u, int32_t v, int32_t mu, int32_t mv) {
  const SlotStage& st = SlotStageGet();
  DispSprtUVSet(redraw, obj, u, v, mu, mv, st.surface, st.rootList);
}

// Forgets the anchor code of a moved sprite (and of the background when it is its sprite).
void AnchorSet(SprtSlot& s, int32_t code) {
  s.anchor = code;
  // The background keeps an anchor of its own, which would go stale if only the slot were changed.
  if (g_hooks.backgroundSprite && g_hooks.backgroundAnchorSet && g_hooks.backgroundSprite() == s.handle)
    g_hooks.backgroundAnchorSet(code);
}

}  // namespace

void SprtAnimHooksSet(const SprtAnimHooks& hooks) {
  // AnimLocks goes back to these hooks to release the mutex, so they must not be replaced while an
  // animation runs.
  g_hooks = hooks;
  // A sprite released with a time fades out through SprtShow.
  SprtShowFnSet(SprtShow);
}

// ---- Fade records ----

int ToneFadeInit(ToneFade* rec, DispObj* obj) {
  // On failure the answer is 0 and the state stays 0, which makes the other ToneFade functions
  // ignore the record. On success picture or mask points into the record's own store, so the
  // record must not be copied or moved until it is freed.
  if (!rec || !obj || obj->type != kDispSprt || !obj->image) return 0;
  *rec = ToneFade{};
  BitmapImage* own = obj->image;
  rec->obj = obj;
  rec->blendMode = DispBlendMode(*obj);
  rec->rect = obj->rect;
  rec->width = obj->drawWidth;
  rec->height = obj->drawHeight;
  rec->ownPicture = own;
  rec->ownMask = obj->mask;
  rec->u = rec->savedU = obj->u;
  rec->v = rec->savedV = obj->v;
  rec->mu = rec->savedMu = obj->mu;
  rec->mv = rec->savedMv = obj->mv;
  rec->depth = own->header.bitCount;
  if (rec->width <= 0 || rec->height <= 0) return 0;
  // Blend modes 2 to 4 fade by scaling the colours of a picture copy; the other modes keep the
  // picture and fade by scaling a mask copy.
  if (rec->blendMode >= 2 && rec->blendMode <= 4) {
    BitmapImage& p = rec->pictureStore;
    if (!BitmapCreate(0, rec->depth, rec->width, -rec->height, own->palette, own->coloursUsed, &p)) return 0;
    if (!BitmapLock(&p) || !BitmapLock(own)) {
      if (own->pixels && own->owner == BitmapOwner::kBlock) BitmapUnlock(own);
      BitmapFree(&p);
      *rec = ToneFade{};
      return 0;
    }
    rec->picture = &p;
    const int32_t bpp = static_cast<int32_t>(std::max<uint32_t>(own->bytesPerPixel, 1));
    // Bytes to scale in each row, without padding: a width of 10 gives 30 at 24 bits, 20 at two
    // bytes per pixel and 10 at 8 bits or less.
    rec->rowBytes = rec->depth == 24 ? 3 * rec->width : rec->depth > 8 ? bpp * rec->width : rec->width;
    // When the copy has the same size and byte count as the source, ToneFadeLevel can scale the
    // whole block in one run, padding included, instead of going row by row.
    rec->pictureWhole = rec->u == 0 && rec->v == 0 && rec->width == own->width &&
                        rec->height == own->height && rec->depth == 24 && p.pixelBytes == own->pixelBytes;
    rec->srcStride = own->stride;
    // Points at the first drawn pixel of the source. With v 2, a stride of 300, u 5 and 3 bytes
    // per pixel the offset is 600 + 15 = 615.
    rec->src = rec->pictureWhole ? own->pixels
                                 : own->pixels + static_cast<size_t>(rec->v) * own->stride +
                                       static_cast<size_t>(rec->u) * (rec->depth > 8 ? bpp : 1);
    // Every level is computed from this untouched palette and not from the last result; otherwise
    // rounding would add up and a fade-in could not climb back from black.
    memcpy(rec->basePalette, own->palette, sizeof rec->basePalette);
    // With a palette the pixels are copied once, because a level then changes the colours only.
    if (rec->depth <= 8) BitmapRectCopy(&p, 0, 0, rec->width, rec->height, own, rec->u, rec->v);
  } else {
    MaskData& m = rec->maskStore;
    if (!MaskCreate(&m, rec->width, rec->height, 0) || !MaskLock(&m)) {
      MaskFree(&m);
      *rec = ToneFade{};
      return 0;
    }
    rec->mask = &m;
    // A mask without memory is treated as no mask. maskSrc then stays null, which tells
    // ToneFadeLevel to fill evenly and ToneFadeFree that there is no lock to give back.
    MaskData* om = rec->ownMask && rec->ownMask->memory ? rec->ownMask : nullptr;
    if (om && !MaskLock(om)) {
      MaskFree(&m);
      *rec = ToneFade{};
      return 0;
    }
    rec->maskWhole = !om || (rec->mu == 0 && rec->mv == 0 && om->width == m.width && om->height == m.height &&
                             om->size == m.size);
    if (om) {
      rec->srcStride = static_cast<int32_t>(om->pitch);
      rec->maskSrc = om->pixels + (rec->maskWhole ? 0 : static_cast<size_t>(rec->mv) * om->pitch + rec->mu);
    }
  }
  rec->state = 1;
  return 1;
}

void ToneFadeAttach(ToneFade* rec, DispObj* obj) {
  // Refuses a record that was not set up or is already attached, so calling it twice is harmless.
  if (!rec || !obj || !(rec->state & 1) || (rec->state & 2)) return;
  if (rec->picture) {
    obj->image = rec->picture;
    // The copy holds just the drawn part, so its source offset becomes 0,0, while the object's own
    // mask is still in use and keeps its offset. The mask branch below does the opposite.
    ObjUV(0, obj, 0, 0, rec->mu, rec->mv);
  } else {
    obj->mask = rec->mask;
    ObjUV(0, obj, rec->u, rec->v, 0, 0);
  }
  // A sprite that fades in is hidden until now, so its starting level must have been written first
  // or it would flash at the wrong strength.
  ObjShow(0, obj, 1);
  rec->state |= 2;
}

void ToneFadeLevel(DispRect* dirty, ToneFade* rec, DispObj* obj, int level) {
  if (!rec || !(rec->state & 1)) return;
  // The table has one row of 256 entries per level, so level 128 starts at 32768 and M maps a byte
  // to its scaled value. Clamping keeps the row inside the table.
  const uint8_t* M = &MulTable[std::clamp(level, 0, 255) * 256];
  if (BitmapImage* p = rec->picture) {
    if (rec->depth <= 8) {
      for (int i = 0; i < 256; ++i) {
        p->palette[i].blue = M[rec->basePalette[i].blue];
        p->palette[i].green = M[rec->basePalette[i].green];
        p->palette[i].red = M[rec->basePalette[i].red];
      }
    } else if (rec->pictureWhole) {
      for (uint32_t i = 0; i < p->pixelBytes; ++i) p->pixels[i] = M[rec->src[i]];
    } else {
      for (int32_t y = 0; y < rec->height; ++y) {
        const uint8_t* s = rec->src + static_cast<size_t>(y) * rec->srcStride;
        uint8_t* d = p->pixels + static_cast<size_t>(y) * p->stride;
        for (int32_t x = 0; x < rec->rowBytes; ++x) d[x] = M[s[x]];
      }
    }
  } else if (MaskData* m = rec->mask) {
    if (!rec->maskSrc) {
      // Without a mask of its own the sprite counts as 255 everywhere, so one scaled value fills
      // the copy.
      memset(m->pixels, M[255], m->size);
    } else if (rec->maskWhole) {
      for (uint32_t i = 0; i < m->size; ++i) m->pixels[i] = M[rec->maskSrc[i]];
    } else {
      for (int32_t y = 0; y < rec->height; ++y) {
        const uint8_t* s = rec->maskSrc + static_cast<size_t>(y) * rec->srcStride;
        uint8_t* d = m->pixels + static_cast<size_t>(y) * m->pitch;
        for (int32_t x = 0; x < rec->width; ++x) d[x] = M[s[x]];
      }
    }
  }
  // Adds to the rectangle instead of replacing it, so several fades can collect one area to
  // redraw. The live rectangle is preferred because a batch may have moved the object since
  // set-up.
  if (dirty) *dirty = DispRectUnion(*dirty, obj ? obj->rect : rec->rect);
}

void ToneFadeDetach(ToneFade* rec, DispObj* obj) {
  if (!rec || !obj || !(rec->state & 2)) return;
  // Puts back the pointers and offsets saved at set-up, so a change made to them while attached is
  // lost. Position and visibility are left alone.
  obj->image = rec->ownPicture;
  obj->mask = rec->ownMask;
  ObjUV(0, obj, rec->savedU, rec->savedV, rec->savedMu, rec->savedMv);
  rec->state &= ~2u;
}

void ToneFadeFree(ToneFade* rec, DispObj* obj) {
  if (!rec || !(rec->state & 1)) return;
  // Detaching comes first, so the object does not keep pointing at the copy that is freed next.
  ToneFadeDetach(rec, obj);
  if (rec->picture) {
    // Gives back the lock that ToneFadeInit took on the sprite's own picture and held for the
    // whole fade.
    BitmapUnlock(rec->ownPicture);
    BitmapFree(rec->picture);
  }
  if (rec->mask) {
    if (rec->maskSrc) MaskUnlock(rec->ownMask);
    MaskFree(rec->mask);
  }
  *rec = ToneFade{};
}

// ---- Show and fades ----

int SprtShow(EngineHandle handle, int show, int32_t time) {
  SprtSlot* s = UsedSlot(handle);
  if (!s) return 0;
  const int was = DispObjIsVisible(&s->obj) ? 1 : 0;
  // Only 1 means show; any other value hides. The answer is the visibility before the call, also
  // when nothing had to change.
  const int want = show == 1 ? 1 : 0;
  if (was == want) return was;
  if (time > 0) {
    SprtShowFade(want, handle, time);
  } else {
    ObjShow(time == 0 ? 1 : 0, &s->obj, want);
    if (time == -1) DirtyMark();
  }
  return was;
}

void SprtShowFade(int show, EngineHandle handle, int32_t time) {
  AnimLocks locks;
  SprtSlot* s = UsedSlot(handle);
  if (!s || !s->obj.type) return;
  DispObj* obj = &s->obj;
  show = show ? 1 : 0;
  if ((DispObjIsVisible(obj) ? 1 : 0) == show) return;
  const bool frozen = Frozen();
  // A frozen screen would not display a fade, so the change is made at once and left to be drawn
  // later.
  if (time <= 0 || frozen) {
    const int redraw = time == 0 && !frozen ? 1 : 0;
    ObjShow(redraw, obj, show);
    if (!redraw && time != -2) DirtyMark();
    return;
  }
  ToneFade rec;
  // When no copy can be made the sprite still reaches its final visibility, just without the fade.
  if (!ToneFadeInit(&rec, obj)) {
    ObjShow(1, obj, show);
    return;
  }
  locks.SurfaceTake();
  DispRect dirty;
  int last = show ? 0 : 255;
  // The level is written before attaching, so the first frame already has the starting strength: 0
  // for a fade-in, 255 for a fade-out.
  ToneFadeLevel(&dirty, &rec, obj, last);
  ToneFadeAttach(&rec, obj);
  Update(obj->rect);
  AnimClock clock(locks, time, true);
  for (int64_t t; (t = clock.Next()) >= 0;) {
    const int L = LevelAt(static_cast<uint32_t>(t), time);
    const int level = show ? L : 255 - L;
    // In a long fade many frames share a level: over 2000 ms, t 5 gives 0 and t 10 gives 1. Frames
    // without a change are not drawn.
    if (level == last) continue;
    last = level;
    dirty = DispRect{};
    ToneFadeLevel(&dirty, &rec, obj, level);
    Update(dirty);
  }
  // The own picture returns and the final visibility is set before the one redraw, so no frame
  // shows a faded-out sprite back at full strength.
  ToneFadeDetach(&rec, obj);
  ObjShow(0, obj, show);
  Update(obj->rect);
  ToneFadeFree(&rec, obj);
}

void SprtOLFade(EngineHandle in, EngineHandle out, int32_t time) {
  SprtSlot* a = UsedSlot(in);
  SprtSlot* b = UsedSlot(out);
  if (a && !a->obj.type) a = nullptr;
  if (b && !b->obj.type) b = nullptr;
  if (!a || !b) {  // before the locks: the fade takes them and must let them go while it sleeps
    if (b) SprtShowFade(0, out, time);
    if (a) SprtShowFade(1, in, time);
    return;
  }
  AnimLocks locks;
  DispObj* ai = &a->obj;
  DispObj* bo = &b->obj;
  const bool frozen = Frozen();
  if (time <= 0 || frozen) {
    locks.SurfaceTake();
    // The area covers both sprites, so the switch appears in a single redraw instead of one
    // vanishing before the other appears.
    const DispRect both = DispRectUnion(ai->rect, bo->rect);
    ObjShow(0, bo, 0);
    ObjShow(0, ai, 1);
    if (time == 0 && !frozen)
      Update(both);
    else if (time != -2)
      DirtyMark();
    return;
  }
  ToneFade ra, rb;
  // Each record may fail by itself. That sprite then switches at the start while the other still
  // fades; if both fail, the code goes straight to the final switch below.
  const bool okA = ToneFadeInit(&ra, ai) == 1;
  const bool okB = ToneFadeInit(&rb, bo) == 1;
  locks.SurfaceTake();
  if (okA || okB) {
    DispRect dirty;
    // Matches the levels painted just below, 0 for the incoming sprite and 255 for the outgoing
    // one, so a first frame still at 0 is not drawn again.
    int last = 0;
    if (okA) {
      ToneFadeLevel(&dirty, &ra, ai, 0);
      ToneFadeAttach(&ra, ai);
    } else {
      ObjShow(0, ai, 1);
    }
    if (okB) {
      ToneFadeLevel(&dirty, &rb, bo, 255);
      ToneFadeAttach(&rb, bo);
    } else {
      ObjShow(0, bo, 0);
    }
    Update(DispRectUnion(ai->rect, bo->rect));
    AnimClock clock(locks, time, true);
    for (int64_t t; (t = clock.Next()) >= 0;) {
      const int L = LevelAt(static_cast<uint32_t>(t), time);
      if (L == last) continue;
      last = L;
      dirty = DispRect{};
      if (okA) ToneFadeLevel(&dirty, &ra, ai, L);
      // The two levels add up to 255: at half time the incoming sprite is at 127 and the outgoing
      // one at 128.
      if (okB) ToneFadeLevel(&dirty, &rb, bo, 255 - L);
      Update(dirty);
    }
    // A record whose set-up failed has no attached flag, so this and the later free do nothing for
    // it.
    ToneFadeDetach(&ra, ai);
    ToneFadeDetach(&rb, bo);
  }
  ObjShow(0, bo, 0);
  ObjShow(0, ai, 1);
  Update(DispRectUnion(ai->rect, bo->rect));
  ToneFadeFree(&ra, ai);
  ToneFadeFree(&rb, bo);
}

// ---- Moves and scrolls ----

namespace {

// Clamps a source offset so that offset + drawn size stays within the limit, then to >= 0.
int32_t ClampUV(int32_t want, int32_t drawn, int32_t limit) {
  // With 100 drawn out of 200, a wish of 150 becomes 100. If more is drawn than exists the
  // difference is negative and the offset becomes 0.
  return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(want, int64_t{limit} - drawn)));
}

// The scroll target of a sprite, clamped; false when it cannot scroll.
bool ScrollTarget(const SprtSlot& s, int32_t& u, int32_t& v) {
  const DispObj& o = s.obj;
  if (s.whole || !o.image) return false;
  int32_t w = o.image->width, h = o.image->height;
  // The smaller of picture and mask sets the limit, so the offset suits both. On a false answer u
  // and v are left as the caller gave them.
  if (o.mask && o.mask->memory) {
    w = std::min(w, o.mask->width);
    h = std::min(h, o.mask->height);
  }
  u = ClampUV(u, o.rect.Width(), w);
  v = ClampUV(v, o.rect.Height(), h);
  return true;
}

// One timed move and scroll. Either part may be off.
void MoveRun(SprtSlot& s, int32_t time, bool move, int32_t x1, int32_t y1, bool scroll, int32_t u1,
             int32_t v1, int skippable, AnimLocks& locks) {
  DispObj* obj = &s.obj;
  const int32_t x0 = obj->rect.left, y0 = obj->rect.top;
  const int32_t u0 = obj->u, v0 = obj->v;
  // With u 10 and mu 30 the distance is 20, so scrolling the picture to 50 takes the mask to 70.
  const int32_t du = obj->mu - obj->u, dv = obj->mv - obj->v;  // the mask keeps its distance
  auto uvSet = [&](int redraw, int32_t u, int32_t v) {
    ObjUV(redraw, obj, u, v, Add32(u, du), Add32(v, dv));
  };
  // Nothing would be seen moving here, so the target is set without drawing. A hidden sprite does
  // not mark the screen dirty either, as its place changes nothing visible.
  if (!DispObjIsVisible(obj) || time < 0 || Frozen()) {
    if (scroll) uvSet(0, u1, v1);
    if (move) ObjPos(0, obj, x1, y1);
    if (DispObjIsVisible(obj) && time != -2) DirtyMark();
    return;
  }
  if (time > 0) {
    AnimClock clock(locks, time, skippable == 1);
    int32_t lx = x0, ly = y0, lu = u0, lv = v0;
    for (int64_t t; (t = clock.Next()) >= 0;) {
      const uint32_t tt = static_cast<uint32_t>(t);
      const int32_t cx = move ? Lerp(x0, x1, tt, time) : x0, cy = move ? Lerp(y0, y1, tt, time) : y0;
      const int32_t cu = scroll ? Lerp(u0, u1, tt, time) : u0, cv = scroll ? Lerp(v0, v1, tt, time) : v0;
      const bool moved = cx != lx || cy != ly, scrolled = cu != lu || cv != lv;
      // Slow moves often round to the same pixel; such frames are left out before the surface lock
      // is asked for.
      if (!moved && !scrolled) continue;
      locks.SurfaceTake();
      // When both change, the scroll is stored without drawing and the move below redraws, so the
      // new offset is not shown at the old place.
      if (scrolled) uvSet(moved ? 0 : 1, cu, cv);
      if (moved) ObjPos(1, obj, cx, cy);
      lx = cx, ly = cy, lu = cu, lv = cv;
    }
  }
  // Sets the exact target, because the loop ends before t reaches the full time and may have been
  // skipped. A time of 0 comes straight here.
  locks.SurfaceTake();
  if (move && scroll) {
    uvSet(0, u1, v1);
    ObjPos(1, obj, x1, y1);
    Update(obj->rect);
  } else if (scroll) {
    uvSet(1, u1, v1);
  } else {
    ObjPos(1, obj, x1, y1);
  }
}

}  // namespace

int SprtMoveTimed(EngineHandle handle, int32_t time, int32_t x, int32_t y, int skippable) {
  AnimLocks locks;
  SprtSlot* s = UsedSlot(handle);
  if (!s) return 0;
  const int32_t tx = Add32(x, s->offsetX), ty = Add32(y, s->offsetY);
  // A sprite already in place reports success and keeps its anchor code.
  if (tx == s->obj.rect.left && ty == s->obj.rect.top) return 1;
  AnchorSet(*s, -1);
  MoveRun(*s, time, true, tx, ty, false, 0, 0, skippable, locks);
  return 1;
}

int SprtMoveAnchor(EngineHandle handle, int32_t time, int32_t anchor, int skippable) {
  // The move takes the locks itself: held here too, the mutex would stay taken through its sleeps.
  SprtSlot* s = UsedSlot(handle);
  if (!s) return -1;
  int32_t x = 0, y = 0, w = 0, h = 0, ax = 0, ay = 0;
  SprtPosGet(handle, &x, &y, &w, &h);
  // A bad digit places its coordinate at 0; the sprite moves there all the same and keeps the code, so
  // that placing it anew by the code it keeps puts it where it is.
  const SlotPictureOps& ops = SlotPictureOpsGet();
  if (!ops.anchorPos) return 0;
  const int placed = ops.anchorPos(&ax, &ay, anchor, w, h);
  SprtMoveTimed(handle, time, ax, ay, skippable);
  // Has to follow the move, because SprtMoveTimed sets the code to -1 when the sprite changes
  // place.
  AnchorSet(*s, anchor);
  return placed == 1 ? 1 : 0;
}

void SprtMoveUVTimed(EngineHandle handle, int32_t time, int32_t u, int32_t v, int skippable) {
  AnimLocks locks;
  SprtSlot* s = UsedSlot(handle);
  if (!s || !ScrollTarget(*s, u, v)) return;
  // Compared after clamping, so a wish beyond the edge ends at once when the sprite is already at
  // that edge.
  if (u == s->obj.u && v == s->obj.v) return;
  MoveRun(*s, time, false, 0, 0, true, u, v, skippable, locks);
}

void SprtMoveXYUVTimed(EngineHandle handle, int32_t time, int32_t x, int32_t y, int32_t u, int32_t v,
                       int skippable) {
  AnimLocks locks;
  SprtSlot* s = UsedSlot(handle);
  if (!s) return;
  const int32_t tx = Add32(x, s->offsetX), ty = Add32(y, s->offsetY);
  const bool move = tx != s->obj.rect.left || ty != s->obj.rect.top;
  // ScrollTarget also clamps u and v, so it must run before they are compared. If it refuses, the
  // position can still be animated alone.
  const bool scroll = ScrollTarget(*s, u, v) && (u != s->obj.u || v != s->obj.v);
  if (!move && !scroll) return;
  if (move) AnchorSet(*s, -1);
  MoveRun(*s, time, move, move ? tx : s->obj.rect.left, move ? ty : s->obj.rect.top, scroll,
          scroll ? u : s->obj.u, scroll ? v : s->obj.v, skippable, locks);
}

// ---- Batches ----

namespace {

// The entry's target top-left corner on the stage (offsets included).
void BatchTarget(const SprtBatchEntry& e, const SprtSlot& s, int32_t& tx, int32_t& ty) {
  int32_t x = e.x, y = e.y;
  if (e.anchor != -1) {
    int32_t px = 0, py = 0, w = 0, h = 0, ax = 0, ay = 0;
    SprtPosGet(s.handle, &px, &py, &w, &h);
    const SlotPictureOps& ops = SlotPictureOpsGet();
    // A code that cannot be placed leaves the entry's own x and y in force, unlike SprtMoveAnchor,
    // which moves to whatever came back.
    if (ops.anchorPos && ops.anchorPos(&ax, &ay, e.anchor, w, h) == 1) x = ax, y = ay;
  }
  tx = Add32(x, s.offsetX);
  ty = Add32(y, s.offsetY);
}

}  // namespace

void SprtMultiDMRun(int count, SprtBatchEntry* entries, int32_t time, int skippable) {
  AnimLocks locks;
  if (!entries || count <= 0) return;
  const bool frozen = Frozen();
  DispRect all;
  if (time <= 0 || frozen) {
    bool changed = false;
    for (int i = 0; i < count; ++i) {
      SprtBatchEntry& e = entries[i];
      SprtSlot* s = UsedSlot(e.handle);
      if (!s) continue;
      // The old place is kept because it has to be repainted once the sprite has left it.
      const DispRect before = s->obj.rect;
      const bool wasShown = DispObjIsVisible(&s->obj);
      // The changes draw nothing and mark nothing here: the pending flag is set once below.
      if (wasShown != (e.show == 1)) {
        SprtShow(e.handle, e.show == 1 ? 1 : 0, -2);
        changed = true;
      }
      int32_t tx = 0, ty = 0;
      BatchTarget(e, *s, tx, ty);
      if (tx != s->obj.rect.left || ty != s->obj.rect.top) changed = true;
      // BatchTarget has already added the offsets and SprtMoveTimed adds them again, so they are
      // taken off here: x 100 with offset 20 gives 120, 100 is passed and the sprite lands on 120.
      SprtMoveTimed(e.handle, -2, tx - s->offsetX, ty - s->offsetY, skippable);
      AnchorSet(*s, e.anchor);
      if (wasShown) all = DispRectUnion(all, before);
      if (DispObjIsVisible(&s->obj)) all = DispRectUnion(all, s->obj.rect);
    }
    if (time < 0 || frozen) {
      if (changed && time != -2) DirtyMark();
    } else {
      locks.SurfaceTake();
      Update(all);
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    SprtBatchEntry& e = entries[i];
    // The entries belong to the caller and may come from an earlier run, so the working flags are
    // cleared before any is tested.
    e.flags &= ~(kBatchFading | kBatchMoving | kBatchActive);
    e.slot = UsedSlot(e.handle);
    e.obj = e.slot ? &e.slot->obj : nullptr;
    if (!e.obj) continue;
    SprtSlot& s = *e.slot;
    e.startShown = DispObjIsVisible(e.obj) ? 1 : 0;
    e.startX = e.lastX = e.obj->rect.left;
    e.startY = e.lastY = e.obj->rect.top;
    int32_t tx = 0, ty = 0;
    BatchTarget(e, s, tx, ty);
    e.distX = static_cast<int32_t>(std::clamp<int64_t>(int64_t{tx} - e.startX, INT32_MIN, INT32_MAX));
    e.distY = static_cast<int32_t>(std::clamp<int64_t>(int64_t{ty} - e.startY, INT32_MIN, INT32_MAX));
    const int target = e.show == 1 ? 1 : 0;
    if (e.startShown || target) {
      if (e.startShown != target) {
        if (ToneFadeInit(&e.fade, e.obj)) {
          e.flags |= kBatchFading;
        } else {
          if (e.startShown) all = DispRectUnion(all, e.obj->rect);
          // No copy could be made, so the visibility switches now without drawing; the rectangle
          // gathered around the call is redrawn after this loop.
          SprtShow(e.handle, target, -1);
          if (target) all = DispRectUnion(all, e.obj->rect);
        }
      }
      if (e.distX || e.distY) e.flags |= kBatchMoving;
      if (e.flags & (kBatchFading | kBatchMoving)) e.flags |= kBatchActive;
    } else {
      // A sprite that is hidden and stays hidden needs no frames, so it is placed at its target
      // now and left out of the loop.
      SprtMoveTimed(e.handle, -1, tx - s.offsetX, ty - s.offsetY, skippable);
    }
  }
  locks.SurfaceTake();
  Update(all);
  all = DispRect{};
  // No real level is -1, so the first frame writes its fade levels even when they equal the
  // starting ones.
  int last = -1;
  for (int i = 0; i < count; ++i) {
    SprtBatchEntry& e = entries[i];
    if (!(e.flags & kBatchActive)) continue;
    if (e.flags & kBatchFading) {
      ToneFadeLevel(&all, &e.fade, e.obj, e.show == 1 ? 0 : 255);
      ToneFadeAttach(&e.fade, e.obj);
    }
    ObjShow(0, e.obj, 1);
    all = DispRectUnion(all, e.obj->rect);
  }
  Update(all);
  AnimClock clock(locks, time, true);
  for (int64_t t; (t = clock.Next()) >= 0;) {
    const uint32_t tt = static_cast<uint32_t>(t);
    const int L = LevelAt(tt, time);
    DispRect dirty;
    for (int i = 0; i < count; ++i) {
      SprtBatchEntry& e = entries[i];
      if (!(e.flags & kBatchActive)) continue;
      if ((e.flags & kBatchFading) && L != last)
        ToneFadeLevel(&dirty, &e.fade, e.obj, e.show == 1 ? L : 255 - L);
      if (e.flags & kBatchMoving) {
        // Computed from the start position each time and not from the last frame, so truncation
        // does not build up along the way.
        const int32_t cx = Lerp(e.startX, Add32(e.startX, e.distX), tt, time);
        const int32_t cy = Lerp(e.startY, Add32(e.startY, e.distY), tt, time);
        if (cx != e.lastX || cy != e.lastY) {
          // The rectangle is added before and after the move, so the place left behind is cleaned
          // and the new one drawn. All sprites share one redraw per frame and stay in step.
          dirty = DispRectUnion(dirty, e.obj->rect);
          ObjPos(0, e.obj, cx, cy);
          dirty = DispRectUnion(dirty, e.obj->rect);
          e.lastX = cx, e.lastY = cy;
        }
      }
    }
    // Set after the inner loop, since every fading entry must compare with the level of the
    // previous frame.
    last = L;
    Update(dirty);
  }
  all = DispRect{};
  for (int i = 0; i < count; ++i) {
    SprtBatchEntry& e = entries[i];
    if (!(e.flags & kBatchActive)) continue;
    all = DispRectUnion(all, e.obj->rect);
    ToneFadeDetach(&e.fade, e.obj);
    ObjShow(0, e.obj, e.show == 1 ? 1 : 0);
    // Puts the sprite exactly on its target, whatever frame the loop stopped at.
    ObjPos(0, e.obj, Add32(e.startX, e.distX), Add32(e.startY, e.distY));
    all = DispRectUnion(all, e.obj->rect);
  }
  // The loop may have ended because the screen was frozen; the final state is then only marked for
  // a later redraw.
  if (Frozen()) {
    if (!all.Empty()) DirtyMark();
  } else {
    Update(all);
  }
  for (int i = 0; i < count; ++i) {
    SprtBatchEntry& e = entries[i];
    // Freed after the final redraw, when every object is back on its own picture and mask.
    if (e.flags & kBatchFading) ToneFadeFree(&e.fade, e.obj);
    e.flags &= ~(kBatchFading | kBatchMoving | kBatchActive);
  }
}

}  // namespace zek
