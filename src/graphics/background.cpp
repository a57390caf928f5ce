// The engine's background state, its colour names and its changes (see background.h).
#include "graphics/background.h"

#include <cstdio>

#include "base/utility.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "platform/sync.h"

namespace zek {
namespace {

// Keeps the one background record and carries out its changes: a clear that falls back to the
// black fill, then a fill colour or a new sprite, then a redraw. BGNameSet and BGBitmapApply share
// that path through Clear, and BGEffectChange calls BGNameSet once or twice with transition hooks
// around it. The record and the stage objects change under the surface lock, and the redraw
// follows when the lock is let go. The fill object, the screen mutex and the transitions come from
// the hooks, which must be set before they can take part.
BGInfo& Info() {
  static BGInfo info;
  return info;
}
BGHooks& Hooks() {
  static BGHooks hooks;
  return hooks;
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// Case-insensitive equality of ASCII letters (other bytes compare as they are).
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}
bool StartsWith(const std::string& text, const char* prefix) {
  const std::string p = prefix;
  return text.size() >= p.size() && SameName(text.substr(0, p.size()), p);
}

constexpr const char* kBlackName = ".rgb0,0,0";
constexpr const char* kWhiteName = ".rgb255,255,255";
constexpr uint32_t kWhite = 0xFFFFFF;

// A colour number: taken unsigned and limited to 255.
uint32_t Channel(int32_t v) {
  // A negative number becomes a huge unsigned one, so -1 gives 255, as 300 does.
  const uint32_t u = static_cast<uint32_t>(v);
  return u > 255 ? 255 : u;
}

// Draws the whole stage now, or only marks it pending (frozen, or redraw 0).
void StageRedraw(int redraw) {
  const SlotStage& st = SlotStageGet();
  const BGHooks& h = Hooks();
  if (redraw == 1) {
    // Starting from the success value lets a missing mutex take the same path as one that was
    // obtained.
    uint32_t wait = plat::kWaitDone;
    if (h.screenMutex) wait = h.screenMutex->Wait(2000);
    if (h.frozen && h.frozen()) {
      if (st.dirtySet) st.dirtySet();
    } else if (st.surface) {
      SurfaceUpdate(1, st.surface, nullptr, st.rootList);
    }
    // After a time-out the work went on without the mutex, which is then not released.
    if (h.screenMutex && wait == plat::kWaitDone) h.screenMutex->Release();
  } else if (st.dirtySet) {
    st.dirtySet();
  }
}

// Places a created background sprite: hides the fill when it covers the stage and takes its palette.
void PictureShown(EngineHandle sprite) {
  const SlotStage& st = SlotStageGet();
  DispRect r;
  // The fill is hidden only when the picture reaches all four stage edges. A smaller picture keeps
  // the fill visible around it.
  if (st.surface && SprtRectGet(sprite, &r) && r.left < 1 && r.top < 1 && r.right >= st.surface->width &&
      r.bottom >= st.surface->height && Hooks().fill)
    DispObjShow(0, Hooks().fill, 0, st.surface, st.rootList);
  SprtSlot* s = SprtSlotGet(sprite);
  BitmapSlot* b = s ? BitmapSlotGet(s->bitmap) : nullptr;
  if (st.surface && b && b->picture)
    SurfacePaletteSet(reinterpret_cast<const uint8_t*>(b->picture->palette), b->picture->coloursUsed,
                      st.surface);
}

}  // namespace

void BGHooksSet(const BGHooks& hooks) {
  Hooks() = hooks;
}

uint32_t BGColourParse(const std::string& name, std::string* stored) {
  // The first character is dropped without a test, so callers pass names that begin with a dot.
  const std::string rest = name.empty() ? std::string() : name.substr(1);
  if (SameName(rest, "WHITE") || SameName(rest, "SIRO")) {
    if (stored) *stored = kWhiteName;
    return kWhite;
  }
  if (StartsWith(name, ".rgb")) {
    const char* p = name.c_str() + 4;
    int32_t v[3] = {};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      p = NumberParse(p, &v[i]);
      if (!p) {
        ok = false;
      } else if (i < 2) {
        if (*p == ',')
          ++p;
        else
          ok = false;
      }
    }
    // The whole text has to be used up: ".rgb1,2,3x" falls through to black. ".rgb10,300,0" gives
    // 0x0AFF00, while the stored name keeps the 300 as written.
    if (ok && *p == 0) {
      if (stored) *stored = name;
      return Channel(v[0]) << 16 | Channel(v[1]) << 8 | Channel(v[2]);
    }
  }
  if (stored) *stored = kBlackName;
  return 0;
}

void BGReset() {
  // Only the record is reset. A sprite it still refers to is not released here, so its handle is
  // lost to this module.
  Info() = BGInfo{};
}

const BGInfo& BGInfoGet() {
  return Info();
}

namespace {

// BGClear. A background sprite whose release is refused (the surface lock timed out) stays linked and
// shown, so it stays the background: nothing is changed and `refused` is set.
int Clear(plat::Window* window, int present, bool* refused) {
  BGInfo& info = Info();
  const SlotStage& st = SlotStageGet();
  *refused = false;
  const int released = info.sprite ? SprtSlotRelease(window, info.sprite, 0, -1) : 0;
  // A failed release counts as refused only while the slot still exists. A stale handle whose slot
  // is gone does not block the clear.
  if (info.sprite && !released && SprtSlotGet(info.sprite)) {
    *refused = true;
    return 0;
  }
  // The fill is made black and shown again here because PictureShown may have hidden it.
  if (DispObj* fill = Hooks().fill) {
    DispFillColorSet(0, fill, 0, st.surface, st.rootList);
    DispObjShow(0, fill, 1, st.surface, st.rootList);
  }
  info.colour = 0;
  info.name = kBlackName;
  info.sprite = 0;
  info.reloadForced = 0;
  if (st.surface) SurfaceUpdate(present == 1 ? 1 : 0, st.surface, nullptr, st.rootList);
  return released ? 1 : 0;
}

}  // namespace

int BGClear(plat::Window* window, int present) {
  bool refused = false;
  return Clear(window, present, &refused);
}

EngineHandle BGNameSet(plat::Window* window, int32_t anchor, const char* name, int redraw) {
  BGInfo& info = Info();
  const std::string asked = name ? name : "";
  // Asking for the current name again only moves the sprite when the anchor differs, and skips
  // loading and redrawing. An empty stored name or a forced reload defeats this shortcut, since
  // the name then no longer describes what is shown.
  if (!asked.empty() && !info.name.empty() && info.reloadForced == 0 && SameName(asked, info.name)) {
    if (anchor != info.anchor) {
      if (info.sprite && Hooks().moveAnchor) Hooks().moveAnchor(info.sprite, anchor);
      info.anchor = anchor;
    }
    return info.sprite;
  }
  const SlotStage& st = SlotStageGet();
  EngineHandle sprite = 0;
  {
    // The change under the surface lock; the redraw after it is let go, so that the screen mutex is
    // always taken before the surface lock, as the window's paint takes them.
    SurfaceLockHold lock(st.surface);
    bool refused = false;
    Clear(window, 0, &refused);
    if (refused) return info.sprite;  // the old background could not be taken down: it stays
    // An empty name ends after the clear: the background is black, StageRedraw is not called, and
    // the recorded anchor keeps its old value.
    if (asked.empty()) return 0;
    std::string stored = asked;
    if (asked[0] == '.') {
      const uint32_t colour = BGColourParse(asked, &stored);
      if (DispObj* fill = Hooks().fill) {
        DispFillColorSet(0, fill, colour, st.surface, st.rootList);
        DispObjShow(0, fill, 1, st.surface, st.rootList);
      }
      // Clear has already set the colour to 0, so a failed picture load needs no reset of its own.
      info.colour = colour;
    } else {
      sprite =
          SprtCreateAnchor(window, kSlotBackground, 0, asked.c_str(), 0, 2, 0, anchor, -1, -1, 0, 0, -1, -1);
      if (sprite) {
        PictureShown(sprite);
        info.colour = kBGPictureColour;
      } else {
        stored = kBlackName;  // the picture could not be made: the background stays black
      }
    }
    // Names are cut to 511 characters. A longer one never equals its stored form, so asking for it
    // again loads it again.
    info.name = stored.substr(0, kBGNameSize - 1);
    info.sprite = sprite;
    info.anchor = anchor;
    info.reloadForced = 0;
  }
  StageRedraw(redraw);
  return sprite;
}

EngineHandle BGBitmapApply(plat::Window* window, int32_t anchor, EngineHandle bitmap) {
  BGInfo& info = Info();
  const SlotStage& st = SlotStageGet();
  EngineHandle sprite = 0;
  {
    // As BGNameSet: the change under the surface lock, the redraw after it.
    SurfaceLockHold lock(st.surface);
    bool refused = false;
    Clear(window, 0, &refused);
    if (refused) return info.sprite;
    // With no bitmap, or when the sprite cannot be made, the black left by Clear stays.
    if (bitmap) {
      sprite =
          SprtCreateAnchor(window, kSlotBackground, 0, nullptr, bitmap, 2, 0, anchor, -1, -1, 0, 0, -1, -1);
      if (sprite) {
        PictureShown(sprite);
        info.colour = kBGPictureColour;
      }
    }
    info.sprite = sprite;
    // The empty name and the forced reload make the next BGNameSet do a full change, whatever name
    // it is given.
    info.name.clear();
    info.reloadForced = 1;
  }
  StageRedraw(1);
  return sprite;
}

EngineHandle BGEffectChange(plat::Window* window, SurfaceTarget* dc, int32_t anchor, const char* name,
                            int32_t effect, int32_t time, uint32_t colourRef, const char* bgm, int bgmLoop) {
  BGInfo& info = Info();
  const BGHooks& h = Hooks();
  const std::string asked = name ? name : "";
  const bool change = (h.redrawPending && h.redrawPending()) || info.name.empty() ||
                      !SameName(asked, info.name) || info.reloadForced == 1 || anchor != info.anchor;
  // Runs both when the background stays as it is and between the halves of a transition. Music
  // that is already playing under the same name is not restarted.
  auto bgmStep = [&] {
    if (bgm && h.bgmPlay) {
      const char* current = h.bgmName ? h.bgmName() : nullptr;
      if (!current || !SameName(bgm, current)) h.bgmPlay(window, 15, bgm, bgmLoop);
    }
  };
  if (!change) {
    bgmStep();
    return info.sprite;
  }
  enum { kOther, kBlack, kWhite_, kColour } via = kOther;
  if (effect == 256 || effect == 512 || effect == 513) via = kBlack;
  if (effect == 257 || effect == 514 || effect == 515) via = kWhite_;
  if (effect == 258 || effect == 516 || effect == 517) via = kColour;
  // The two words hold the same colour in different byte orders: `target` is compared with the
  // record (0x00RRGGBB), `fillRef` goes to the hook (0x00BBGGRR). For red, colourRef 0x0000FF
  // gives target 0xFF0000 and fillRef 0x0000FF.
  const uint32_t target = via == kBlack ? 0 : via == kWhite_ ? kWhite : DispColorSwapRB(colourRef & 0xFFFFFF);
  const uint32_t fillRef = via == kBlack ? 0 : via == kWhite_ ? 0xFFFFFF : colourRef & 0xFFFFFF;
  if (via == kOther) {
    // Freezing before the change keeps the old picture on screen until the effect runs.
    if (h.freeze) h.freeze();
  } else {
    const bool isPicture = info.colour == kBGPictureColour;
    // The first half is skipped when the background already is the flat intermediate colour.
    if (isPicture || info.colour != target) {
      char colourName[40];
      // The low byte of colourRef is red, so 0x0000FF becomes ".rgb255,0,0".
      snprintf(colourName, sizeof colourName, ".rgb%u,%u,%u", colourRef & 0xFF, colourRef >> 8 & 0xFF,
               colourRef >> 16 & 0xFF);
      const char* n = via == kBlack ? kBlackName : via == kWhite_ ? kWhiteName : colourName;
      const int32_t e = via == kBlack ? 513 : via == kWhite_ ? 515 : 517;
      if (h.freeze) h.freeze();
      BGNameSet(window, 11, n, 1);
      if (h.effectRun) h.effectRun(e, time, colourRef, 1);
    }
    // Quitting in the middle returns with the intermediate background in place; the requested one
    // is not loaded.
    if (h.quitting && h.quitting()) return info.sprite;
    // The frozen screen is filled with the flat colour before the new background is set, so the
    // second half starts from that colour.
    if (h.freezeFill) h.freezeFill(fillRef);
  }
  BGNameSet(window, anchor, asked.c_str(), 1);
  bgmStep();
  if (via == kOther) {
    if (h.effectRun) h.effectRun(effect, time, colourRef, 0);
    return info.sprite;
  }
  // Worked out again because BGNameSet has just changed the recorded colour.
  const bool isPicture = info.colour == kBGPictureColour;
  if (!isPicture && info.colour == target) {
    // When the new background is the intermediate colour itself there is nothing to fade to, so
    // the screen is simply unfrozen.
    if (h.unfreeze) h.unfreeze(dc);
  } else if (h.effectRun) {
    h.effectRun(via == kBlack ? 512 : via == kWhite_ ? 514 : 516, time, colourRef, 0);
  }
  return info.sprite;
}

EngineHandle BGHandleGet() {
  return Info().sprite;
}

void BGNameStore(const char* text) {
  // The text is only recorded; no picture is loaded and the stage is not changed.
  Info().name = std::string(text ? text : "").substr(0, kBGNameSize - 1);
}

void BGReloadForce() {
  Info().reloadForced = 1;
}

}  // namespace zek
