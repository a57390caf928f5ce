// The message window table: handles, locks, slots, colours, pitch, vertical mapping, text styles and the
// right-click pause.
#include "shell/message_window.h"

#include <atomic>
#include <climits>
#include <cstdint>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/image_ops.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace zek {
namespace {

MessageWindowTable g_table;
// Each slot's lock lives as long as the program, so that a thread still waiting for a window whose
// slot is freed or re-created never waits on a destroyed mutex.
plat::Mutex g_slotLocks[kMessageWindowCount];
plat::Mutex g_tableMutex;
std::atomic<uint32_t> g_lockWait{kMessageLockTimeoutMs};
MessageStage g_stage;
MessageWindowOps g_ops;

// The screen mutex's wait in the right-click pause.
constexpr uint32_t kScreenWaitMs = 2000;

uint32_t HandleLoad(MessageWindowRec& rec) {
  return std::atomic_ref<uint32_t>(rec.handle).load();
}
void HandleStore(MessageWindowRec& rec, uint32_t h) {
  std::atomic_ref<uint32_t>(rec.handle).store(h);
}

void Report(plat::Window* hwnd, int place, const std::string& text) {
  ErrorBox(hwnd, AppTitle(), 3, place, text);
}
const std::string& LockFailText() {
  return plat::Sjis("ロックできませんでした。\n");
}
const std::string& TableFailText() {
  return plat::Sjis("資源の調停に失敗しました。\n");
}

// Takes a mutex for a scope with the table's wait; a time-out shows the arbitration report (when asked)
// and the work goes on without it.
class LockHold {
 public:
  LockHold(plat::Mutex& m, plat::Window* hwnd, int place, bool report)
      : m_(m), held_(m.Wait(g_lockWait.load()) == plat::kWaitDone) {
    if (!held_ && report) Report(hwnd, place, TableFailText());
  }
  ~LockHold() {
    if (held_) m_.Release();
  }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;

 private:
  plat::Mutex& m_;
  bool held_;
};

// Frees a movable block that may still be locked.
void BlockFree(plat::MemId id) {
  if (id) plat::MemFreeFully(id);
}

// A coordinate or size moved by d, held inside the 32-bit range.
int32_t Shifted(int32_t v, int64_t d) {
  const int64_t r = int64_t{v} + d;
  return static_cast<int32_t>(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
}

// The window's text picture rectangle on the stage, and its size.
DispRect PictureRect(const MessageWindowRec& r) {
  return DispRect{Shifted(r.x, -kMessageMargin), Shifted(r.y, -kMessageMargin),
                  Shifted(Shifted(r.x, r.width), kMessageMargin),
                  Shifted(Shifted(r.y, r.height), kMessageMargin)};
}
int32_t PictureWidth(const MessageWindowRec& r) {
  return Shifted(r.width, 2 * kMessageMargin);
}
int32_t PictureHeight(const MessageWindowRec& r) {
  return Shifted(r.height, 2 * kMessageMargin);
}

}  // namespace

MessageWindowTable& MessageWindowTableGet() {
  return g_table;
}
plat::Mutex& MessageTableMutex() {
  return g_tableMutex;
}

void MessageWindowTableClear() {
  LockHold table(g_tableMutex, nullptr, __LINE__, false);
  for (auto& slot : g_table.slots) slot = MessageWindowRec{};
  g_table.count = kMessageWindowCount;
  g_table.serial = 1;
  g_table.defaultWindow = 0;
  g_table.textStyle = 0;
  WindowHideWaitHookSet(MessageWindowHideWait);
}

uint32_t MessageLockWaitSet(uint32_t ms) {
  return g_lockWait.exchange(ms);
}

void MessageStageSet(const MessageStage& stage) {
  g_stage = stage;
}
const MessageStage& MessageStageGet() {
  return g_stage;
}
void MessageWindowOpsSet(const MessageWindowOps& ops) {
  g_ops = ops;
}
const MessageWindowOps& MessageWindowOpsGet() {
  return g_ops;
}

// ---- Handles, locks, slots ----

MessageWindowRec* MessageWindowLock(plat::Window* hwnd, uint32_t handle) {
  if (handle == 0) {
    Report(hwnd, __LINE__, ErrorText(kErrParameter));
    return nullptr;
  }
  const uint32_t index = handle & 0xFFFFu;
  if ((handle & 0xF0000000u) != kMessageHandleKind || index >= kMessageWindowCount) return nullptr;
  MessageWindowRec& rec = g_table.slots[index];
  if (HandleLoad(rec) != handle) {
    Report(hwnd, __LINE__, ErrorText(kErrParameter));
    return nullptr;
  }
  plat::Mutex& m = g_slotLocks[index];
  if (m.Wait(g_lockWait.load()) != plat::kWaitDone) return nullptr;
  // The slot may have been freed or re-used while this thread waited.
  if (HandleLoad(rec) != handle) {
    m.Release();
    Report(hwnd, __LINE__, ErrorText(kErrParameter));
    return nullptr;
  }
  return &rec;
}

void MessageWindowUnlock(MessageWindowRec* rec) {
  if (!rec) return;
  const ptrdiff_t index = rec - g_table.slots;
  if (index < 0 || index >= kMessageWindowCount) return;
  g_slotLocks[index].Release();
}

uint32_t MessageWindowAlloc(plat::Window* hwnd) {
  LockHold table(g_tableMutex, hwnd, __LINE__, true);
  for (int i = 0; i < g_table.count && i < kMessageWindowCount; ++i) {
    MessageWindowRec& rec = g_table.slots[i];
    if (rec.flags & kMsgWinUsed) continue;
    if (++g_table.serial > kMessageSerialMax) g_table.serial = 1;
    const uint32_t h = MessageHandleMake(g_table.serial, static_cast<uint32_t>(i));
    rec.flags |= kMsgWinUsed;
    rec.lock = &g_slotLocks[i];
    HandleStore(rec, h);
    return h;
  }
  return 0;
}

int MessageWindowFree(plat::Window* hwnd, uint32_t handle) {
  LockHold table(g_tableMutex, hwnd, __LINE__, true);
  const uint32_t index = handle & 0xFFFFu;
  if (handle == 0 || index >= kMessageWindowCount) return 0;
  MessageWindowRec& rec = g_table.slots[index];
  if (HandleLoad(rec) != handle || !(rec.flags & kMsgWinUsed)) return 0;
  if (rec.flags & kMsgWinCreated) MessageWindowDestroy(hwnd, handle);
  {
    // Zero the record while no other thread is inside it.
    LockHold own(g_slotLocks[index], hwnd, __LINE__, true);
    HandleStore(rec, 0);
    rec = MessageWindowRec{};
  }
  if (g_table.defaultWindow == handle) g_table.defaultWindow = 0;
  return 1;
}

void MessageWindowDestroy(plat::Window* hwnd, uint32_t handle) {
  LockHold table(g_tableMutex, hwnd, __LINE__, true);
  const uint32_t index = handle & 0xFFFFu;
  if (index >= kMessageWindowCount) return;
  MessageWindowRec& rec = g_table.slots[index];
  const bool created = (rec.flags & kMsgWinCreated) != 0;
  plat::Mutex& own = g_slotLocks[index];
  bool ownHeld = false;
  if (created) {
    ownHeld = own.Wait(g_lockWait.load()) == plat::kWaitDone;
    if (!ownHeld) Report(hwnd, __LINE__, TableFailText());
  }
  const uint32_t current = HandleLoad(rec);
  if (rec.shown && g_ops.hide) g_ops.hide(hwnd, current);
  if (g_ops.spritesRelease) g_ops.spritesRelease(hwnd, current, -1);
  if (created) {
    ScreenSurface* surface = g_stage.surface;
    DispObj* root = g_stage.rootList;
    if (rec.buffer) {
      if (MessageEventHookFn hook = MessageEventHookGet())
        hook(hwnd, current, 4, reinterpret_cast<intptr_t>(&rec));
      BlockFree(rec.buffer);
      rec.buffer = 0;
      rec.bufferCapacity = rec.bufferCount = 0;
    }
    if (rec.flags & kMsgWinTextLinked) {
      DispGroupRemove(0, surface, root, &rec.layer, &rec.textObj);
      DispObjRelease(&rec.textObj, surface);
      BitmapFree(&rec.textPicture);
    }
    if (rec.flags & kMsgWinTextMask) MaskFree(&rec.textMask);
    if (rec.flags & kMsgWinShadowObj) {
      DispGroupRemove(0, surface, root, &rec.layer, &rec.shadowObj);
      DispObjRelease(&rec.shadowObj, surface);
      MaskFree(&rec.shadowMask);
    }
    if (rec.flags & kMsgWinBackdrop) {
      DispGroupRemove(0, surface, root, &rec.layer, &rec.backdrop);
      DispObjRelease(&rec.backdrop, surface);
    }
    if (DispObjIsLinked(&rec.layer)) DispObjUnlink(0, surface, root, &rec.layer);
    DispObjRelease(&rec.layer, surface);
    rec.shown = 0;
    rec.flags &= ~kMsgWinCreationBits;
  }
  if (ownHeld) own.Release();
}

int MessageWindowCountFree() {
  int n = 0;
  for (int i = 0; i < g_table.count && i < kMessageWindowCount; ++i)
    if (!(g_table.slots[i].flags & kMsgWinUsed)) ++n;
  return n;
}

uint32_t MessageWindowDefaultGet() {
  return g_table.defaultWindow;
}

int MessageWindowDefaultClaim(uint32_t handle) {
  if (g_table.defaultWindow != 0 || handle == 0) return 0;
  g_table.defaultWindow = handle;
  return 1;
}

uint32_t MessageWindowResolve(uint32_t handle) {
  return handle ? handle : g_table.defaultWindow;
}

// ---- Colours and pitch ----

void TextShadeMake(uint32_t out[4], uint32_t text, uint32_t background) {
  out[0] = text & 0xFFFFFFu;
  for (int i = 1; i < 4; ++i) {
    uint32_t c = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int t = static_cast<int>(text >> shift & 0xFF);
      const int b = static_cast<int>(background >> shift & 0xFF);
      const int v = t - (t - b) * i / 4;  // C++ division truncates toward zero
      c |= static_cast<uint32_t>(v) << shift;
    }
    out[i] = c;
  }
}

int MessageWindowColorSet(plat::Window* hwnd, MessageWindowRec* rec, int redraw, uint32_t text,
                          uint32_t background) {
  if (!rec) return 0;
  text &= 0xFFFFFFu;
  background &= 0xFFFFFFu;
  bool changed = false;
  const bool backChanged = background != rec->background;
  if (backChanged) {
    rec->background = background;
    BitmapRectFill(&rec->textPicture, background, 0, 0, rec->textPicture.width, rec->textPicture.height);
    DispObjKeySet(0, &rec->textObj, DispColorSwapRB(background), g_stage.surface, g_stage.rootList);
    changed = true;
  }
  if (text != rec->textColour) changed = true;
  rec->textColour = text;
  TextShadeMake(rec->shade, text, background);
  if ((rec->flags & kMsgWinShadowObj) && backChanged)
    DispMaskColorSet(0, &rec->shadowObj, DispColorSwapRB(background), g_stage.surface, g_stage.rootList);
  if (changed && redraw == 1 && rec->shown && g_ops.redraw) g_ops.redraw(hwnd, rec->handle);
  return 1;
}

int MessageWindowPitchSet(plat::Window* hwnd, uint32_t handle, int32_t extraX, int32_t extraY) {
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  rec->charPitch = rec->cellWidth + extraX;
  rec->linePitch = rec->cellHeight + extraY;
  return 1;
}

int MessageWindowVerticalSet(plat::Window* hwnd, uint32_t handle, int on) {
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  const int old = (rec->flags & kMsgWinVertical) ? 1 : 0;
  if (on == 1)
    rec->flags = (rec->flags | kMsgWinVertical) & ~kMsgWinHorizontal;
  else
    rec->flags = (rec->flags | kMsgWinHorizontal) & ~kMsgWinVertical;
  if (g_ops.pageClearDraw) g_ops.pageClearDraw(hwnd, handle);
  return old;
}

// ---- Vertical writing ----

namespace {
int32_t WindowWidthOf(const MessageWindowRec* rec) {
  return rec ? rec->wholeArea.right - rec->wholeArea.left : 0;
}
}  // namespace

void MessageRectMap(const MessageWindowRec* rec, uint32_t flags, const DispRect* in, DispRect* out) {
  if (!in || !out) return;
  const DispRect r = *in;
  if (!(flags & kMsgWinVertical)) {
    *out = r;
    return;
  }
  const int32_t w = WindowWidthOf(rec);
  *out = DispRect{w - r.bottom, r.left, w - r.top, r.right};
}

void MessageRectMapBack(const MessageWindowRec* rec, uint32_t flags, const DispRect* in, DispRect* out) {
  if (!in || !out) return;
  const DispRect r = *in;
  if (!(flags & kMsgWinVertical)) {
    *out = r;
    return;
  }
  const int32_t w = WindowWidthOf(rec);
  *out = DispRect{r.top, w - r.right, r.bottom, w - r.left};
}

void MessagePointMap(const MessageWindowRec* rec, uint32_t flags, const int32_t in[2], int32_t out[2]) {
  if (!in || !out) return;
  const int32_t x = in[0], y = in[1];
  if (!(flags & kMsgWinVertical)) {
    out[0] = x;
    out[1] = y;
    return;
  }
  out[0] = y;
  out[1] = WindowWidthOf(rec) - x;
}

// ---- Text styles ----

int MessageWindowTextStyleGet(plat::Window* hwnd, uint32_t handle) {
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return -1;
  }
  const int style = static_cast<int>(rec->flags & kMsgWinStyleBits);
  return style;
}

namespace {

// Remakes the text object over the text picture: through `mask` without a key, or keyed on the
// background colour. Keeps its links; a hidden window's object gets the hidden-by-group bit.
DispObj* TextObjRemake(MessageWindowRec& r, MaskData* mask) {
  const uint32_t groupHidden = r.shown ? 0 : kDispGroupHidden;
  const uint32_t flags = mask ? groupHidden : (kDispKeyOn | DispColorSwapRB(r.background) | groupHidden);
  const DispRect area = PictureRect(r);
  return DispSprtInit(&r.textObj, flags, area.left, area.top, PictureWidth(r), PictureHeight(r),
                      &r.textPicture, 0, 0, mask, 0, 0);
}

}  // namespace

int MessageWindowTextStyleSet(plat::Window* hwnd, int redraw, uint32_t handle, uint32_t style) {
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  MessageWindowRec& r = *rec;
  const uint32_t old = r.flags & kMsgWinStyleBits;
  uint32_t want = (style & kMsgWinSmooth) ? (style & kMsgWinStyleBits) : 0;
  // A window that is only allocated has no objects to restyle.
  if (want == old || !(r.flags & kMsgWinCreated)) {
    return static_cast<int>(old);
  }
  ScreenSurface* surface = g_stage.surface;
  DispObj* root = g_stage.rootList;
  const SurfaceLockHold surfaceLock(surface);
  const DispRect area = PictureRect(r);
  const int32_t pw = PictureWidth(r), ph = PictureHeight(r);

  // Leaving the shadow style (also on the way to plain).
  if ((old & kMsgWinShadow) && !(want & kMsgWinShadow) && (r.flags & kMsgWinShadowObj)) {
    DispGroupRemove(0, surface, root, &r.layer, &r.shadowObj);
    DispObjRelease(&r.shadowObj, surface);
    MaskFree(&r.shadowMask);
    r.flags &= ~kMsgWinShadowObj;
  }
  // Leaving the smooth style.
  if ((old & kMsgWinSmooth) && !(want & kMsgWinSmooth)) {
    TextObjRemake(r, nullptr);
    MaskFree(&r.textMask);
    r.flags &= ~kMsgWinTextMask;
  }
  // Entering the smooth style.
  if (!(old & kMsgWinSmooth) && (want & kMsgWinSmooth)) {
    bool ok = MaskCreate(&r.textMask, pw, ph, 0) == 1;
    if (ok && !TextObjRemake(r, &r.textMask)) ok = false;
    if (ok) {
      r.flags |= kMsgWinTextLinked | kMsgWinTextMask;
    } else {
      MaskFree(&r.textMask);
      TextObjRemake(r, nullptr);
      want = 0;
    }
  }
  // Entering the shadow style.
  if ((want & kMsgWinShadow) && !(r.flags & kMsgWinShadowObj)) {
    bool ok = MaskCreate(&r.shadowMask, pw, ph, 0) == 1;
    if (ok) {
      const uint32_t flags = DispColorSwapRB(r.shade[3]) | (r.shown ? 0 : kDispGroupHidden);
      ok = DispMaskColorInit(&r.shadowObj, flags, area.left, area.top, pw, ph, &r.shadowMask, 0, 0) &&
           DispGroupAdd(0, surface, root, &r.layer, kMessageBandShadow, &r.shadowObj) >= 0;
      if (!ok) {
        DispObjRelease(&r.shadowObj, surface);
        MaskFree(&r.shadowMask);
      }
    }
    if (ok)
      r.flags |= kMsgWinShadowObj;
    else
      want &= ~kMsgWinShadow;
  }
  r.flags = (r.flags & ~kMsgWinStyleBits) | want;
  if (g_ops.clear) g_ops.clear(hwnd, rec);
  if (g_ops.textRedraw) g_ops.textRedraw(hwnd, rec);
  if (redraw == 1 && surface) SurfaceUpdate(1, surface, &area, root);
  return static_cast<int>(old);
}

uint32_t MessageTextStyleGet() {
  return g_table.textStyle;
}

uint32_t MessageTextStyleSet(plat::Window* hwnd, int applyAll, uint32_t style) {
  const uint32_t old = g_table.textStyle;
  g_table.textStyle = style & kMsgWinStyleBits;
  if (applyAll == 1) {
    for (int i = kMessageWindowCount - 1; i >= 0; --i) {
      MessageWindowRec& rec = g_table.slots[i];
      const uint32_t f = rec.flags;
      if (!(f & kMsgWinUsed) || !(f & kMsgWinCreated) || (f & kMsgWinNoBuffer)) continue;
      if ((f & kMsgWinStyleBits) != g_table.textStyle)
        MessageWindowTextStyleSet(hwnd, 1, HandleLoad(rec), g_table.textStyle);
    }
  }
  return old;
}

// ---- Right-click pause ----

int MessageWindowHideAll(plat::Window* hwnd, int32_t hidden[kMessageWindowCount]) {
  int any = 0;
  for (int i = kMessageWindowCount - 1; i >= 0; --i) {
    hidden[i] = 0;
    MessageWindowRec& rec = g_table.slots[i];
    const uint32_t f = rec.flags;
    if (!(f & kMsgWinUsed) || !(f & kMsgWinCreated) || rec.parent != 0 || !rec.shown) continue;
    if (!g_ops.hide) continue;
    g_ops.hide(hwnd, HandleLoad(rec));
    hidden[i] = 1;
    any = 1;
  }
  return any;
}

void MessageWindowShowAgain(plat::Window* hwnd, const int32_t hidden[kMessageWindowCount]) {
  for (int i = 0; i < kMessageWindowCount; ++i)
    if (hidden[i] && g_ops.show) g_ops.show(hwnd, HandleLoad(g_table.slots[i]));
}

int MessageWindowHideWait(plat::Window* hwnd) {
  plat::Mutex* screen = g_stage.screenMutex;
  bool frozen = false;
  {
    const bool held = screen && screen->Wait(kScreenWaitMs) == plat::kWaitDone;
    frozen = g_stage.frozen && g_stage.frozen();
    if (held) screen->Release();
  }
  if (frozen) return 1;
  int32_t hidden[kMessageWindowCount] = {};
  int any = 0;
  {
    const bool held = screen && screen->Wait(kScreenWaitMs) == plat::kWaitDone;
    any = MessageWindowHideAll(hwnd, hidden);
    if (held) screen->Release();
  }
  int result = 0;
  if (MessageEventHookFn hook = MessageEventHookGet()) {
    result = hook(hwnd, 0, 3, any) == 1 ? 1 : 0;
  } else if (!any) {
    result = 1;
  } else {
    ButtonFlags& left = Button(kButtonLeft);
    ButtonFlags& right = Button(kButtonRight);
    left.click = false;
    right.click = false;
    while (!left.click.load() && !right.click.load() && !Engine().quit.load()) plat::Clock::Sleep(5);
    left.click = false;
    right.click = false;
    result = 1;
  }
  {
    const bool held = screen && screen->Wait(kScreenWaitMs) == plat::kWaitDone;
    MessageWindowShowAgain(hwnd, hidden);
    if (held) screen->Release();
  }
  return result;
}

// ---- Rectangles ----

int RectInside(const DispRect& a, const DispRect& b) {
  if (a.Empty()) return 0;
  if (b.Empty()) return 1;
  return (b.left >= a.left && b.top >= a.top && b.right <= a.right && b.bottom <= a.bottom) ? 1 : 0;
}

int RectCross(const DispRect& a, const DispRect& b) {
  if (a.Empty() || b.Empty()) return 0;
  return (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) ? 1 : 0;
}

}  // namespace zek
