// Command 77's picture choice.
#include "game/picture_choice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/engine_state.h"
#include "base/input.h"
#include "game/game_state.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/image_ops.h"
#include "graphics/mask.h"
#include "graphics/picture_load.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/bitmap_helpers.h"
#include "scenario/choice_commands.h"
#include "scenario/cmd_handler.h"
#include "scenario/scn_machine.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_choice.h"
#include "shell/text_renderer.h"

namespace kest {

// The message layout's pending font face (applied between passes as between instructions).
int MessageFontApply(plat::Window* window);

namespace {

// Draws the registered choice items as a column of picture buttons and runs the loop that picks
// one by mouse or keyboard. CmdPictureSelect calls PictureSelect, which builds the buttons, polls
// input until an item is picked or the choice ends, then releases them. An empty rectangle marks
// an item without a button, and the loop, the key helpers and the headless answer leave such items
// out. Results below zero mean that no item was picked; the command hands them back, and turns a
// picked item into a value, a jump or another showing of the choice.
constexpr int32_t kButtonX = 198;
constexpr int32_t kTextWindowW = 378, kTextWindowH = 18;
// Must equal the item font's width of 9, because the centring below works out the text width from
// it.
constexpr int32_t kCharW = 9;
constexpr int32_t kButtonLayer = 14;
constexpr uint32_t kVkTab = 0x09, kVkEnter = 0x0D, kVkShift = 0x10, kVkEsc = 0x1B, kVkSpace = 0x20;
constexpr uint32_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;

void Put(int32_t* result, int32_t v) {
  if (result) *result = v;
}

// The item font: 18 x 9 "ＭＳ ゴシック".
zek::FontRec* ItemFont(plat::Window* window) {
  plat::FontSpec spec;
  spec.height = -18;
  spec.width = 9;
  spec.weight = 400;
  spec.charSet = plat::kFontCharSetShiftJis;
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = plat::Sjis("ＭＳ ゴシック");
  zek::FontRec* font = nullptr;
  return zek::FontCreate(window, &font, spec, 18, 18) == 1 ? font : nullptr;
}

// A hook result of 1 sets stop. Any other result keeps the value already in the record, which the
// hook can also write through the pointer.
void RaiseEvent(plat::Window* window, int event, zek::ClickWaitRec* rec) {
  if (zek::MessageEventHookFn hook = zek::MessageEventHookGet())
    rec->stop = hook(window, 0, event, reinterpret_cast<intptr_t>(rec)) == 1 ? 1 : rec->stop;
}

bool Quitting() {
  return zek::Engine().quit.load() || zek::Engine().runAbort.load();
}

void Present() {
  const zek::SlotStage& st = zek::SlotStageGet();
  if (st.surface) zek::SurfaceUpdate(1, st.surface, nullptr, st.rootList);
}

}  // namespace

// The name for 90 ends in 0090 and takes 10 characters plus the terminator, so four-digit numbers
// fit the 16 bytes.
const char* SysBitmapNameMake(int32_t n, char out[16]) {
  std::snprintf(out, 16, "\\ZD\\ZD%04d", static_cast<int>(n));
  return out;
}

int PictureSelectBuild(plat::Window* window, int32_t count, const char* const* texts,
                       PictureChoiceButtons* out) {
  if (count < 0 || !out) return 0;
  char name[16];
  const zek::EngineHandle picture =
      zek::BitmapSlotCreate(window, 0, 0, zek::kSlotGame, SysBitmapNameMake(kPictureChoicePicture, name), 0);
  // The picture slot is needed only while building, since each button gets its own copy of the
  // pixels. It can therefore be released right after.
  const int r = PictureSelectBuildFrom(window, count, texts, picture, out);
  if (picture) zek::BitmapSlotRelease(picture);
  return r;
}

int PictureSelectBuildFrom(plat::Window* window, int32_t count, const char* const* texts,
                           zek::EngineHandle picture, PictureChoiceButtons* out) {
  if (count < 0 || !out) return 0;
  *out = PictureChoiceButtons{};
  // The count is set before the picture is checked, so without a picture the caller still gets the
  // item count, with empty rectangles.
  out->count = std::min(count, kPictureChoiceMax);
  zek::BitmapSlot* ps = picture ? zek::BitmapSlotGet(picture) : nullptr;
  if (!ps || !ps->picture) return 1;
  zek::FontRec* font = ItemFont(window);
  // One off-screen text window serves all items and is cleared before each. Without the font there
  // is no window, and the plates are made without text.
  const uint32_t textWindow =
      font ? zek::MessageWindowCreate(window, 0x8002, 0, 0, 0xFFFFFF, 0, 0, 0, kTextWindowW, kTextWindowH,
                                      font, zek::kMsgNoBackdrop)
           : 0;
  const int32_t w = ps->width, h = ps->height;
  // Centres the column of 55-pixel rows on y 315. Three items give 315 - 82 = 233, so the rows
  // start at 233, 288 and 343.
  const int32_t y0 = 315 - (out->count * 55) / 2;
  for (int32_t i = 0; i < out->count; ++i) {
    const zek::SlotPictureOps& ops = zek::SlotPictureOpsGet();
    // The bitmap is twice the plate's height: the normal state lies in the upper half, the
    // highlighted one in the lower half.
    const zek::EngineHandle bm =
        ops.createBlank ? ops.createBlank(window, 0, zek::kSlotGame, 1, 24, nullptr, 0, w, 2 * h) : 0;
    zek::BitmapSlot* bs = bm ? zek::BitmapSlotGet(bm) : nullptr;
    if (!bs || !bs->picture) {
      if (bm) zek::BitmapSlotRelease(bm);
      continue;
    }
    if (bs->mask && zek::MaskLock(bs->mask)) {
      std::memset(bs->mask->pixels, 255, bs->mask->size);
      zek::MaskUnlock(bs->mask);
    }
    zek::BitmapRectCopy(bs->picture, 0, 0, w, h, ps->picture, 0, 0);
    zek::BitmapRectCopy(bs->picture, 0, h, w, h, ps->picture, 0, 0);
    // The normal (upper) state is darker.
    if (uint8_t* px = zek::BitmapLock(bs->picture)) {
      // Halving each byte turns 200 into 100. Only the first h rows are touched, and rows are
      // stepped by stride because it may exceed rowBytes. This has to happen before the text is
      // drawn, or the text would darken too.
      const int32_t rowBytes = w * static_cast<int32_t>(bs->picture->bytesPerPixel);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < rowBytes; ++x) px[y * bs->picture->stride + x] >>= 1;
      zek::BitmapUnlock(bs->picture);
    }
    const char* text = texts && texts[i] ? texts[i] : "";
    if (textWindow) {
      zek::MessagePageClear(window, textWindow, nullptr);
      // strlen counts bytes, and a double-byte character is two bytes and two cells wide. Ten of
      // them make 20 * 9 = 180 pixels, so x is 99. Text over 42 bytes starts at 0.
      const int32_t x =
          std::max<int32_t>(0, (kTextWindowW - static_cast<int32_t>(std::strlen(text)) * kCharW) / 2);
      zek::MessageDraw(window, textWindow, zek::kDrawNoRecord, x, 0, 18, 18, text, nullptr, 0, 0, 0);
      zek::MessageWindowTextDraw(window, bs->picture, 15, 11, kTextWindowW, kTextWindowH, textWindow, 0, 0);
      zek::MessageWindowTextDraw(window, bs->picture, 15, h + 11, kTextWindowW, kTextWindowH, textWindow, 0,
                                 0);
    }
    bs->attributes |= zek::kBitmapAttDrawn;
    const int32_t y = y0 + 55 * i;
    zek::ButtonLayout layout;
    layout.x = kButtonX;
    layout.y = y;
    layout.width = w;
    layout.height = h;
    layout.states[0] = {-1, -1};
    // State 1 takes the dark upper half and state 2 the lower one; PictureSelect switches between
    // these two.
    layout.states[1] = {0, 0};
    layout.states[2] = {0, h};
    // On failure the bitmap is released here and the rectangle stays empty, so the item cannot be
    // chosen. On success the bitmap belongs to out until PictureSelectRelease.
    if (zek::ButtonCreate(window, &out->buttons[i], zek::kSlotGame, 0, kButtonLayer, &layout, bm) != 1) {
      zek::BitmapSlotRelease(bm);
      continue;
    }
    out->bitmaps[i] = bm;
    out->rects[i] = {kButtonX, y, kButtonX + w, y + h};
  }
  if (textWindow) zek::MessageWindowFree(window, textWindow);
  if (font) zek::FontDestroy(&font);
  return 1;
}

// Each button goes before the bitmap it was created on. Setting count to 0 makes a second call
// release nothing.
void PictureSelectRelease(plat::Window* window, PictureChoiceButtons* b) {
  for (int32_t i = 0; i < b->count; ++i) {
    zek::ButtonRelease(window, &b->buttons[i], 0, nullptr);
    if (b->bitmaps[i]) zek::BitmapSlotRelease(b->bitmaps[i]);
    b->bitmaps[i] = 0;
  }
  b->count = 0;
  if (!Quitting()) Present();
}

int PictureChoiceTab(const bool* enabled, int count, int from, int forward) {
  for (int step = 1; step <= count; ++step) {
    // Without a highlight the start lies just outside the list, so forward reaches item 0 first
    // and back reaches the last. Adding count keeps the remainder from going negative: with 4
    // items, back from 0 gives -1, then 3. The last step returns to the start, so a sole enabled
    // item finds itself.
    const int base = from < 0 ? (forward > 0 ? -1 : count) : from;
    const int i = ((base + (forward > 0 ? step : -step)) % count + count) % count;
    if (enabled[i]) return i;
  }
  return -1;
}

int PictureChoiceArrow(const bool* enabled, int count, int from, int dir) {
  const bool back = dir == 0 || dir == 2;
  // Without a highlight, up or left starts past the end and finds the last enabled item, while
  // down or right finds the first. Unlike Tab, the arrows do not wrap round.
  if (from < 0) from = back ? count : -1;
  if (back) {
    for (int i = from - 1; i >= 0; --i)
      if (enabled[i]) return i;
  } else {
    for (int i = from + 1; i < count; ++i)
      if (enabled[i]) return i;
  }
  return -1;
}

int PictureSelect(plat::Window* window, int cancellable, int32_t* chosen) {
  *chosen = -2;
  zek::TextSelectState& items = zek::TextSelectStateGet();
  const int n = std::min<int>(items.count, kPictureChoiceMax);
  const char* texts[kPictureChoiceMax] = {};
  // These pointers lead into the registered items' strings, so the items must stay unchanged while
  // texts is in use.
  for (int i = 0; i < n; ++i) texts[i] = items.items[i].text.c_str();
  PictureChoiceButtons b;
  PictureSelectBuild(window, n, texts, &b);
  bool enabled[kPictureChoiceMax] = {};
  int64_t mask = 0;
  for (int i = 0; i < n; ++i)
    if ((enabled[i] = !b.rects[i].Empty())) mask |= int64_t{1} << i;
  zek::WheelClear();
  zek::ClickWaitRec rec{};
  RaiseEvent(window, zek::kChoiceEventBegin, &rec);
  // The transcript names the plates that can be chosen, as a text choice names its items.
  std::string offered;
  for (int i = 0; i < n; ++i)
    if (enabled[i]) {
      if (!offered.empty()) offered += "|";
      offered += zek::MessageTranscriptText(window, texts[i]);
    }
  plat::TranscriptLineSjis("choice ", offered);

  int hover = -1, result = -2;
  if (zek::HeadlessAnswering()) {
    // A headless run answers at once (the enabled items only).
    const int k = zek::HeadlessChoiceTake(n, mask);
    // A negative headless answer counts as a cancel only where cancelling is allowed.
    result = k >= 0 ? k : (cancellable ? -1 : -2);
  } else {
    auto show = [&] {
      zek::SurfaceLockHold lock(zek::SlotStageGet().surface);
      for (int i = 0; i < n; ++i)
        if (enabled[i]) zek::ButtonStateSet(window, i == hover ? 2 : 1, &b.buttons[i], nullptr);
      Present();
    };
    show();
    // No pointer position has been seen yet, so the first pass normally highlights an item already
    // under the mouse.
    int32_t lastX = -1, lastY = -1;
    while (!Quitting()) {
      plat::Clock::Sleep(1);
      GameState& g = G();
      if (g.fontMutex) {
        plat::MutexHold hold(*g.fontMutex, 100);
        // If the mutex is not obtained, the face stays pending and a later pass tries again.
        if (hold.Held() && g.facePending) MessageFontApply(window);
      }
      int next = hover;
      int32_t mx = 0, my = 0;
      // Only a moved pointer changes the highlight, so a resting mouse does not undo a choice made
      // with the keys. Moving off the plates clears it.
      if (zek::PointerPosGet(&mx, &my) && (mx != lastX || my != lastY)) {
        lastX = mx, lastY = my;
        next = -1;
        for (int i = 0; i < n; ++i)
          if (enabled[i] && mx >= b.rects[i].left && mx < b.rects[i].right && my >= b.rects[i].top &&
              my < b.rects[i].bottom)
            next = i;
      }
      if (zek::KeyPushGet(kVkTab)) {
        // Keys are handled after the mouse and start from the shown highlight, so in one pass they
        // override the pointer.
        const int t = PictureChoiceTab(enabled, n, hover, zek::KeyIsDown(kVkShift) ? -1 : 1);
        if (t >= 0) next = t;
      }
      static constexpr uint32_t kArrows[4] = {kVkUp, kVkDown, kVkLeft, kVkRight};
      for (int d = 0; d < 4; ++d)
        if (zek::KeyPushGet(kArrows[d])) {
          const int t = PictureChoiceArrow(enabled, n, hover, d);
          if (t >= 0) next = t;
        }
      if (cancellable && (zek::KeyPushGet(kVkEsc) || zek::Button(zek::kButtonRight).click.exchange(false))) {
        result = -1;
        break;
      }
      rec = zek::ClickWaitRec{};
      RaiseEvent(window, zek::kChoiceEventPass, &rec);
      // A stop from the hook gives -1 even when the choice is not cancellable. Leaving the loop
      // through Quitting keeps -2.
      if (rec.stop) {
        result = -1;
        break;
      }
      if (next != hover) {
        hover = next;
        show();
        // Input that arrived along with a change of highlight is dropped, so a click must fall on
        // an item already shown as highlighted.
        zek::Button(zek::kButtonLeft).click = false;
        zek::KeyClear();
        continue;
      }
      // The click is taken before hover is tested, so one made beside the plates is used up and
      // does not pick an item later.
      const bool click = zek::Button(zek::kButtonLeft).click.exchange(false);
      if (hover >= 0 && (click || zek::KeyPushGet(kVkEnter) || zek::KeyPushGet(kVkSpace))) {
        result = hover;
        break;
      }
    }
  }
  rec = zek::ClickWaitRec{};
  RaiseEvent(window, zek::kChoiceEventEnd, &rec);
  PictureSelectRelease(window, &b);
  // Clears leftover input so that the key or click that answered does not also act on what
  // follows.
  zek::KeyClear();
  zek::WheelClear();
  zek::ButtonFlagsClear();
  *chosen = result;
  return 1;
}

int CmdPictureSelect(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands,
                     int32_t* result) {
  Put(result, 0);
  // With fewer than two operands no choice is shown and the result stays 0.
  if (count < 2) return 1;
  int32_t unused = 0, cancellable = 0;
  if (!zek::CmdIntGet(window, operands[0], &unused) || !zek::CmdIntGet(window, operands[1], &cancellable))
    return 0;
  while (true) {
    int32_t k = -2;
    PictureSelect(window, cancellable, &k);
    // The transcript counts items from 1, so index 0 is logged as 1; negative results are logged
    // unchanged.
    plat::TranscriptLine("chose " + std::to_string(k >= 0 ? k + 1 : k));
    if (k < 0) {
      Put(result, k);
      return 1;
    }
    const zek::TextSelectItem& item = zek::TextSelectStateGet().items[k];
    if (item.isValue) {
      Put(result, item.target);
      return 1;
    }
    if (item.target == -1) {
      // The headless path does not test Quitting itself, so without this test an item with target
      // -1 could be shown again endlessly during shutdown.
      if (Quitting()) {
        Put(result, -1);
        return 1;
      }
      continue;  // an item without a jump address shows the choice again
    }
    zek::ScnOperand op;
    op.code = 0x17;
    op.value = item.target;
    return zek::ScnHostCall(window, zek::kScnJmp, 1, &op, result);
  }
}

}  // namespace kest
