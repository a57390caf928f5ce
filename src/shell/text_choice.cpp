// Text choices in a message window or a temporary window, and the headless answers.
#include "shell/text_choice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "base/utility.h"
#include "graphics/anchors.h"
#include "graphics/display_list.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_markup.h"
#include "shell/text_renderer.h"
#include "sound/sound_slots.h"
#include "sound/voice_se.h"

namespace zek {

namespace {

// Lists one-line items in a message window, lets the player pick one by pointer or key, and
// returns its index or a negative code. MessageSelectRun is the core: it takes the one-shot mask
// and time-out, starts the sound, pages through the question, lays out the items and polls until a
// result is set. SelectWindowRun wraps it in a temporary window. The window record is reached
// through short holds and looked up again after waits and hook calls, since nothing is held across
// them. The atomics below carry settings and the pointer position into a run, and a queue under
// its own mutex supplies headless answers.
std::atomic<int32_t> g_mask{-1};
std::atomic<int32_t> g_idle{-1};
std::atomic<int32_t> g_pointerX{-1}, g_pointerY{-1};
std::atomic<bool> g_pointerSeen{false};
std::atomic<CursorSlotLoadedFn> g_cursorLoaded{nullptr};

std::mutex g_headlessMutex;
std::deque<int> g_headless;

constexpr int kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20;
constexpr int kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr int kSysSeDecide = 0, kSysSeCancel = 1, kSysSeFocusIn = 2, kSysSeFocusOut = 3;
constexpr int kChoiceCursorSlot = 5;

bool Quitting() {
  return Engine().quit.load() || Engine().runAbort.load();
}

// Without a hook the answer is 0, which the choice loop takes as "go on", since only 1 from the
// pass event ends it.
int HookCall(plat::Window* hwnd, uint32_t value, int event, intptr_t arg) {
  MessageEventHookFn fn = MessageEventHookGet();
  return fn ? fn(hwnd, value, event, arg) : 0;
}

void SysSe(plat::Window* hwnd, int index) {
  SysSESlotPlay(hwnd, index, 0, 0, 0, 0);
}

// Drops waiting clicks and keys, so that a press made before the list appeared, or one already
// spent on a focus move, is not taken as the next answer.
void InputClear() {
  Button(kButtonLeft).click = false;
  Button(kButtonRight).click = false;
  KeyClear();
}

// An item cut to its first 255 bytes, never between a lead and a trail byte.
std::string ItemCut(const char* item) {
  std::string s = item ? item : "";
  if (s.size() <= static_cast<size_t>(kChoiceItemMax)) return s;
  // Walks whole characters until the next one would pass the limit. With 254 single bytes followed
  // by a double-byte character, end stays at 254, because 254 + 2 is over 255, and that character
  // is dropped whole.
  size_t end = 0;
  while (end < s.size()) {
    const size_t step = (TextIsLead(static_cast<uint8_t>(s[end])) && end + 1 < s.size()) ? 2 : 1;
    if (end + step > static_cast<size_t>(kChoiceItemMax)) break;
    end += step;
  }
  s.resize(end);
  return s;
}

// Mask 5 (binary 101) allows items 0 and 2. While a mask is set, items from 32 on cannot be
// chosen; the -1 test comes first so that they can without one.
bool Selectable(int32_t mask, int i) {
  if (mask == -1) return true;
  return i < 32 && ((static_cast<uint32_t>(mask) >> i) & 1u);
}

// The window's sound: the previous one waited for (a click ends it) and reported, the fields cleared.
void SoundPrevEnd(plat::Window* hwnd, uint32_t window) {
  uint32_t handle = 0;
  int32_t kind = 0, pending = 0;
  std::string name;
  // The fields are copied out so that the wait and the hook call below run without the hold. The
  // name needs a string of its own because the event record points to it.
  if (MessageWindowHold windowLock(hwnd, window); MessageWindowRec* rec = windowLock.Get()) {
    handle = rec->soundHandle;
    kind = rec->soundKind;
    pending = rec->soundPending;
    name = rec->soundName;
  } else {
    return;
  }
  if (handle != 0) {
    // A headless run has nobody to click the sound away, so it is stopped instead of waited for.
    if (HeadlessAnswering())
      SoundStop(handle);
    else
      SoundWait(hwnd, handle, -1, 1);
  }
  if (pending) {
    MessageSoundEventRec ev{0, kind, name.c_str()};
    HookCall(hwnd, window, kMsgEventSoundEnd, reinterpret_cast<intptr_t>(&ev));
  }
  // The record is looked up afresh, as the window may have gone during the wait or the hook call;
  // then there is nothing to clear.
  if (MessageWindowHold windowLock(hwnd, window); MessageWindowRec* rec = windowLock.Get()) {
    rec->soundHandle = 0;
    rec->soundKind = 0;
    rec->soundVolume = 0;
    rec->soundName[0] = '\0';
    rec->soundPending = 0;
  }
}

// An endless page wait of kind 2 (answered at once in a headless run).
void PageWait(plat::Window* hwnd, uint32_t window, int32_t tag) {
  if (HeadlessAnswering()) return;
  ClickWaitRec wr;
  wr.kind = 2;
  wr.handle = window;
  wr.tag = tag;
  ClickWait(hwnd, &wr, -1, 1);
}

// What the choice loop needs of its window, in text coordinates.
struct Geometry {
  uint32_t flags = 0;
  int32_t x = 0, y = 0;  // the window on the stage
  DispRect area;         // the text area
  DispRect cursor;
  int32_t cellWidth = 0, cellHeight = 0, charPitch = 0, linePitch = 0;
  int32_t tag = 0;
  bool shown = false;
};
// Copies everything under one hold and maps the area and cursor back to text coordinates, so that
// the layout can stack rows downwards even in a vertical window. False has two cases: no record,
// with g untouched, or a record without the created flag, with g filled all the same.
bool GeometryGet(plat::Window* hwnd, uint32_t window, Geometry* g) {
  MessageWindowHold windowLock(hwnd, window);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) return false;
  const bool created = rec->flags & kMsgWinCreated;
  g->flags = rec->flags;
  g->x = rec->x;
  g->y = rec->y;
  MessageRectMapBack(rec, rec->flags, &rec->textArea, &g->area);
  MessageRectMapBack(rec, rec->flags, &rec->cursor, &g->cursor);
  g->cellWidth = rec->cellWidth;
  g->cellHeight = rec->cellHeight;
  g->charPitch = rec->charPitch;
  g->linePitch = rec->linePitch;
  g->tag = rec->tag;
  g->shown = rec->shown != 0;
  return created;
}

// A text rectangle of the window on the stage.
DispRect StageRect(plat::Window* hwnd, uint32_t window, const DispRect& text) {
  DispRect out = text;
  if (MessageWindowHold windowLock(hwnd, window); MessageWindowRec* rec = windowLock.Get()) {
    // The mapping comes first because its result is relative to the window; the window's position
    // is added afterwards. If the window is gone, the text rectangle is returned unchanged.
    MessageRectMap(rec, rec->flags, &text, &out);
    out.left += rec->x;
    out.right += rec->x;
    out.top += rec->y;
    out.bottom += rec->y;
  }
  return out;
}

// A stage point in the window's text coordinates.
void TextPoint(plat::Window* hwnd, uint32_t window, int32_t sx, int32_t sy, int32_t* tx, int32_t* ty) {
  int32_t in[2] = {sx, sy}, out[2] = {sx, sy};
  if (MessageWindowHold windowLock(hwnd, window); MessageWindowRec* rec = windowLock.Get()) {
    // The reverse order of StageRect: the window's position is taken off first, then the point is
    // mapped. Without a record the stage point passes through, as out starts with it.
    in[0] = sx - rec->x;
    in[1] = sy - rec->y;
    MessagePointMap(rec, rec->flags, in, out);
  }
  *tx = out[0];
  *ty = out[1];
}

// The highlight over one row of the items, in band 12 of the window's layer.
class Highlight {
 public:
  // The object is linked hidden and with no size; Show gives it a place later. If the window is
  // gone, linked_ stays false and Show and Hide do nothing.
  Highlight(plat::Window* hwnd, uint32_t window) : hwnd_(hwnd), window_(window) {
    DispFillInit(&obj_, kChoiceHighlightFlags, 0, 0, 0, 0, 24);
    if (MessageWindowHold windowLock(hwnd, window); MessageWindowRec* rec = windowLock.Get()) {
      const MessageStage& st = MessageStageGet();
      linked_ = DispGroupAdd(0, st.surface, st.rootList, &rec->layer, kChoiceHighlightBand, &obj_) >= 0;
    }
  }
  // The object leaves the layer before it is released, so the display list is not left with an
  // object that is about to disappear. The release happens even when the window no longer exists.
  ~Highlight() {
    if (MessageWindowHold windowLock(hwnd_, window_); MessageWindowRec* rec = windowLock.Get()) {
      const MessageStage& st = MessageStageGet();
      if (linked_) DispGroupRemove(1, st.surface, st.rootList, &rec->layer, &obj_);
    }
    DispObjRelease(&obj_, nullptr);
  }
  // The rectangle is set before the object is made visible, so the highlight never appears on its
  // former row.
  void Show(const DispRect& stage) {
    if (!linked_) return;
    const MessageStage& st = MessageStageGet();
    DispObjRectSet(0, &obj_, stage.left, stage.top, stage.Width(), stage.Height(), st.surface, st.rootList);
    DispObjShow(1, &obj_, 1, st.surface, st.rootList);
  }
  void Hide() {
    if (!linked_) return;
    const MessageStage& st = MessageStageGet();
    DispObjShow(1, &obj_, 0, st.surface, st.rootList);
  }
  const DispObj& Obj() const { return obj_; }

 private:
  plat::Window* hwnd_;
  uint32_t window_;
  DispObj obj_;
  bool linked_ = false;
};

// With no current item (cur -1) the search starts at the bottom: count 3 begins at index 2. Above
// the first selectable item it gives -1 instead of wrapping, so the focus is lost, and the next
// press upwards enters from the bottom again.
int PrevSelectable(int32_t mask, int count, int cur) {
  for (int i = (cur < 0 ? count : cur) - 1; i >= 0; --i)
    if (Selectable(mask, i)) return i;
  return -1;
}
// The mirror of PrevSelectable: cur -1 starts at index 0, and going past the last selectable item
// gives -1.
int NextSelectable(int32_t mask, int count, int cur) {
  for (int i = cur < 0 ? 0 : cur + 1; i < count; ++i)
    if (Selectable(mask, i)) return i;
  return -1;
}

}  // namespace

int32_t SelectMaskSet(int32_t mask) {
  return g_mask.exchange(mask);
}

int32_t SelectIdleTimeoutSet(int32_t ms) {
  return g_idle.exchange(ms <= 0 ? -1 : ms);
}

void PointerPosRecord(int32_t x, int32_t y) {
  g_pointerX = x;
  g_pointerY = y;
  // Stored after both coordinates, so a reader that sees true finds a recorded position behind it.
  g_pointerSeen = true;
}

bool PointerPosGet(int32_t* x, int32_t* y) {
  const bool seen = g_pointerSeen.load();
  if (x) *x = seen ? g_pointerX.load() : -1;
  if (y) *y = seen ? g_pointerY.load() : -1;
  return seen;
}

void CursorSlotLoadedHookSet(CursorSlotLoadedFn fn) {
  g_cursorLoaded = fn;
}

bool CursorSlotLoaded(int slot) {
  // Without an installed hook no slot counts as loaded, and MessageSelectRun then leaves the
  // cursor as it is.
  CursorSlotLoadedFn fn = g_cursorLoaded.load();
  return fn && fn(slot);
}

void HeadlessChoicesSet(std::vector<int> oneBased) {
  std::lock_guard lk(g_headlessMutex);
  // Replaces the whole queue: answers left over from an earlier call are dropped, and an empty
  // vector clears it.
  g_headless.assign(oneBased.begin(), oneBased.end());
}

// An answer is used up even when it cannot be chosen. With 3 items and the answer 5, want becomes
// 4 and fails the test, the first selectable item is returned instead, and the queue has still
// moved on by one.
int HeadlessChoiceTake(int count, int64_t selectable) {
  auto ok = [&](int i) {
    return i >= 0 && i < count && (selectable == -1 || (i < 63 && ((selectable >> i) & 1)));
  };
  int want = -1;
  {
    std::lock_guard lk(g_headlessMutex);
    if (!g_headless.empty()) {
      // Answers count from 1, so 1 means index 0; an answer of 0 becomes -1 and falls back to the
      // first selectable item.
      want = g_headless.front() - 1;
      g_headless.pop_front();
    }
  }
  if (ok(want)) return want;
  for (int i = 0; i < count; ++i)
    if (ok(i)) return i;
  return -1;
}

int MessageSelectRun(plat::Window* hwnd, uint32_t questionWindow, uint32_t window, int32_t soundKind,
                     const char* soundName, const char* question, int cancellable, int count,
                     const char* const* items) {
  // 1. Skip stops; the one-shot settings are taken.
  SkipRunRequest(hwnd, 0);
  // Both settings are taken before any return, so a mask or time-out meant for this choice cannot
  // carry over to a later one, even if this one ends for lack of items.
  const int32_t mask = g_mask.exchange(-1);
  const int32_t idle = g_idle.exchange(-1);
  if (count == -1) {
    count = 0;
    while (items && items[count]) ++count;
  }
  // This return and the one after the window lookup skip step 9, so neither the page nor the input
  // is cleared when there is nothing to choose from.
  if (!items || count <= 0) return kChoiceNoItems;
  const uint32_t win = MessageWindowResolve(window);
  // A question window that cannot be resolved leaves qwin at 0; the sound and the question are
  // then skipped and the items are still offered.
  const uint32_t qwin = questionWindow ? MessageWindowResolve(questionWindow) : win;
  Geometry g;
  if (win == 0 || !GeometryGet(hwnd, win, &g)) return kChoiceNoItems;
  std::vector<std::string> list;
  // Items are copied and cut once, so that measuring, drawing and the transcript all work on the
  // same bytes.
  for (int i = 0; i < count; ++i) list.push_back(ItemCut(items[i]));
  const bool headless = HeadlessAnswering();

  // Abort is the starting value, so the paths that stop for a quitting engine need only set the
  // aborted flag.
  int result = kChoiceAborted;
  bool started = false;  // the items were laid out (steps 6-8 apply)
  int32_t oldCursor = -1;

  // 2. The sound, on the question window.
  if (soundName && soundName[0] != '\0' && (soundKind == kSoundVoice || soundKind == kSoundSe) && qwin) {
    // The previous sound must be finished first: its handle and name are about to be overwritten,
    // and its end event could no longer be raised.
    SoundPrevEnd(hwnd, qwin);
    const uint32_t h = soundKind == kSoundSe ? SEPlay(hwnd, kSoundGroupLow, 15, soundName, 0)
                                             : VoicePlay(hwnd, 15, soundName, 0);
    if (MessageWindowHold windowLock(hwnd, qwin); MessageWindowRec* rec = windowLock.Get()) {
      rec->soundHandle = h;
      rec->soundKind = soundKind;
      rec->soundVolume = 15;
      std::strncpy(rec->soundName, soundName, sizeof(rec->soundName) - 1);
      // strncpy writes no terminator when the name fills the field, so the last byte is set by
      // hand.
      rec->soundName[sizeof(rec->soundName) - 1] = '\0';
      // Marks that an end event is still owed for this sound. The question step below, the
      // clean-up before step 9 or the next SoundPrevEnd clears it.
      rec->soundPending = 1;
    }
    MessageSoundEventRec ev{h, soundKind, soundName};
    HookCall(hwnd, qwin, kMsgEventSoundStart, reinterpret_cast<intptr_t>(&ev));
  }

  // 3. The question, page by page.
  bool aborted = false;
  if (question && question[0] != '\0' && qwin) {
    if (!MessageWindowIsShown(qwin)) MessageWindowShow(hwnd, qwin);
    plat::TranscriptLineSjis("text ", MessageTranscriptText(hwnd, question));
    Geometry qg;
    GeometryGet(hwnd, qwin, &qg);
    if (MessageWindowHold windowLock(hwnd, qwin); MessageWindowRec* rec = windowLock.Get()) {
      rec->sourceDepth = 0;
    }
    const char* p = question;
    while (*p != '\0') {
      int32_t units = 0;
      const char* next = MessageTextStep(hwnd, qwin, p, 1, &units);
      // A null position ends the question without aborting, so the items still follow.
      if (!next) break;
      if (Quitting()) {
        aborted = true;
        break;
      }
      // A page that draws nothing would be cleared and tried again for ever: the question ends.
      if (next == p) break;
      p = next;
      // A single trailing backslash is skipped; two end the question here (the renderer stops before
      // them), and the items follow on the same page.
      if (std::strcmp(p, "\\") == 0 || std::strcmp(p, "\\\\") == 0) break;
      // The text is finished, so the loop is left without a wait or a clear, and the last page
      // stays visible above the items.
      if (*p == '\0') break;
      PageWait(hwnd, qwin, qg.tag);
      if (Quitting()) {
        aborted = true;
        break;
      }
      MessagePageClearDraw(hwnd, qwin);
    }
    if (MessageWindowHold windowLock(hwnd, qwin); MessageWindowRec* rec = windowLock.Get()) {
      const int32_t pending = rec->soundPending;
      MessageSoundEventRec ev{0, rec->soundKind, rec->soundName};
      // The name is copied and the event pointed at the copy, because the hold is released before
      // the hook runs and the record may then change.
      std::string name = rec->soundName;
      ev.name = name.c_str();
      rec->soundPending = 0;  // reported here; the sound plays on
      windowLock.Release();
      if (pending) HookCall(hwnd, qwin, kMsgEventSoundEnd, reinterpret_cast<intptr_t>(&ev));
    }
  }

  ClickWaitRec hookRec;  // the zeroed 28-byte record of events 17-19
  std::vector<int> offered;
  if (!aborted) {
    // 4. Layout in text coordinates.
    GeometryGet(hwnd, win, &g);
    // The geometry was read again just above, because a question drawn in this same window has
    // moved the cursor.
    const int32_t cellH = g.cellHeight;
    // Items begin on the cursor's line if it is still empty, otherwise on the next, and half a
    // line lower when text stands above. With the area's top at 0, a line pitch of 24 and the
    // cursor in mid-line at 48, startY becomes 72 and then 84.
    int32_t startY = g.cursor.left == g.area.left ? g.cursor.top : g.cursor.top + g.linePitch;
    if (startY > g.area.top) startY += g.linePitch / 2;
    if (startY < g.area.top) startY = g.area.top;
    int n = count;
    // No rows at all for a cell without height; this also keeps the division by cellH further down
    // from being reached with zero.
    if (cellH <= 0) n = 0;
    auto fits = [&](int32_t y0, int k) { return int64_t{y0} + int64_t{k} * cellH <= g.area.bottom; };
    if (n > 0 && !fits(startY, n)) {
      // The list does not fit below the text, so the player confirms that page, it is cleared and
      // the list moves to the top of the area. At the top already, there is nothing to clear.
      if (startY > g.area.top) {
        PageWait(hwnd, win, g.tag);
        MessagePageClearDraw(hwnd, win);
        startY = g.area.top;
      }
      // If even the full area is too short, only the whole rows that fit are offered: a height of
      // 100 with cells of 24 gives 4, and the items after them cannot be picked.
      if (!fits(startY, n)) n = std::max(0, g.area.Height() / cellH);
    }
    if (Quitting()) {
      aborted = true;
    } else if (n <= 0) {
      result = kChoiceNoItems;  // not even one item fits the text area
      // Here the flag only skips the layout and the loop; the result set above is kept, and the
      // clean-up still runs.
      aborted = true;
    }
    if (!aborted) {
      started = true;
      // 5. The items.
      const bool vertical = g.flags & kMsgWinVertical;
      const uint32_t rectFlags = vertical ? kMsgRectVertical : 0u;
      if (MessageWindowHold windowLock(hwnd, win); MessageWindowRec* rec = windowLock.Get()) {
        const DispRect c{g.area.left, startY, g.area.left, startY + cellH};
        MessageRectMap(rec, rec->flags, &c, &rec->cursor);
      }
      const uint32_t outFlags = rectFlags | (g.flags & kDrawNoRecord) | (1u << kDrawTagShift);
      int32_t longest = 0;
      std::string line;
      for (int i = 0; i < n; ++i) {
        const int32_t y = startY + i * cellH;
        const DispRect row{g.area.left, y, g.area.right, y + cellH};
        MessageTextOut(hwnd, win, outFlags, g.area.left, y, g.cellWidth, cellH, &row, 0, list[i].c_str());
        longest = std::max(longest, TextLengthGet(hwnd, list[i].c_str()));
        if (i) line += "|";
        line += MessageTranscriptText(hwnd, list[i].c_str());
      }
      plat::TranscriptLineSjis("choice ", line);
      // TextLengthGet counts half-width units, hence the halving: 10 units at a pitch of 24 make
      // 120, limited to the area's width. This width bounds the highlight as well as the pointer
      // test.
      const int32_t itemsW = std::min<int32_t>(longest * g.charPitch / 2, g.area.Width());
      const DispRect itemsText{g.area.left, startY, g.area.left + itemsW, startY + n * cellH};
      // A window already on screen needs only the item rectangle redrawn; a hidden one is shown as
      // a whole.
      if (g.shown || MessageWindowIsShown(win))
        MessageWindowRedraw(hwnd, win, rectFlags, &itemsText);
      else
        MessageWindowShow(hwnd, win);

      // 6. Input cleared, highlight made, begin event.
      InputClear();
      // Lives to the end of this block, so the highlight is still linked during the end event and
      // is gone before step 9 clears the page.
      Highlight hl(hwnd, win);
      // The pointer is moved to the middle of the first row, whether or not the mask lets that
      // item be chosen.
      if (Input().cursorControl.load()) {
        const DispRect first =
            StageRect(hwnd, win, {itemsText.left, startY, itemsText.right, startY + cellH});
        CursorWarp(hwnd, (first.left + first.right) / 2, (first.top + first.bottom) / 2);
      }
      if (CursorSlotLoaded(kChoiceCursorSlot)) oldCursor = CursorSet(hwnd, kChoiceCursorSlot);
      const intptr_t arg = reinterpret_cast<intptr_t>(&hookRec);
      HookCall(hwnd, win, kChoiceEventBegin, arg);

      if (headless) {
        // The mask is widened through uint32_t so that no sign is extended: -2 becomes 0xFFFFFFFE,
        // and items from 32 on stay barred as in Selectable.
        const int k = HeadlessChoiceTake(n, mask == -1 ? -1 : int64_t{static_cast<uint32_t>(mask)});
        // With no selectable item, the result is an ending the settings allow: cancelling first,
        // then the time-out, otherwise an abort.
        result = k >= 0 ? k : cancellable ? kChoiceCancelled : idle > 0 ? kChoiceTimeOut : kChoiceAborted;
      } else {
        // 7. The loop.
        int cur = -1;
        int32_t lastX = -1, lastY = -1;
        // The starting position counts as already seen, so an item under a resting pointer is not
        // focused until the pointer moves.
        PointerPosGet(&lastX, &lastY);
        auto rowOf = [&](int32_t px, int32_t py) {
          int32_t tx = 0, ty = 0;
          TextPoint(hwnd, win, px, py, &tx, &ty);
          if (tx < itemsText.left || tx >= itemsText.right || ty < itemsText.top || ty >= itemsText.bottom)
            return -1;
          const int k = std::clamp<int>((ty - startY) / cellH, 0, n - 1);
          // A row the mask bars counts as no row, so moving the pointer onto it takes the focus
          // away.
          return Selectable(mask, k) ? k : -1;
        };
        for (;;) {
          int32_t px = -1, py = -1;
          PointerPosGet(&px, &py);
          const int under = rowOf(px, py);
          int target = cur;
          // The pointer sets the focus only when it has moved. Otherwise a resting pointer would
          // pull the focus back to its own row on the pass after every key press.
          if (px != lastX || py != lastY) target = under;
          lastX = px;
          lastY = py;
          const int up = KeyCountGet(kVkUp) + KeyCountGet(kVkLeft) + KeyShiftCountGet(kVkTab) +
                         KeyShiftCountGet(kVkUp) + KeyShiftCountGet(kVkLeft);
          const int down = KeyCountGet(kVkDown) + KeyCountGet(kVkRight) + KeyCountGet(kVkTab) +
                           KeyShiftCountGet(kVkDown) + KeyShiftCountGet(kVkRight);
          // Keys outrank the pointer, and down is tested last, so it wins when both directions
          // were counted in one pass. However high the count, the focus moves by one item.
          if (up > 0) target = PrevSelectable(mask, n, cur);
          if (down > 0) target = NextSelectable(mask, n, cur);
          if (target != cur) {
            SysSe(hwnd, kSysSeFocusOut);
            if (cur >= 0) hl.Hide();
            if (target >= 0) {
              SysSe(hwnd, kSysSeFocusIn);
              const int32_t y = startY + target * cellH;
              hl.Show(StageRect(hwnd, win, {itemsText.left, y, itemsText.right, y + cellH}));
            }
            cur = target;
            // Clears the counts that caused the move, so that they are not used again on the next
            // pass. A click waiting at this moment is dropped too, so it cannot decide in the pass
            // that moved the focus.
            InputClear();
          }
          // The exchange uses up the click even when it misses. The pointer must be on the focused
          // row, so an item focused by key is not chosen by a click elsewhere.
          if (Button(kButtonLeft).click.exchange(false) && cur >= 0 && under == cur) {
            SysSe(hwnd, kSysSeDecide);
            result = cur;
            break;
          }
          const int enter = KeyPushGet(kVkReturn);
          // Both keys are read before the test, so a press of return does not leave space unread.
          const int space = KeyPushGet(kVkSpace);
          if ((enter || space) && cur >= 0) {
            SysSe(hwnd, kSysSeDecide);
            result = cur;
            break;
          }
          const int escape = KeyPushGet(kVkEscape);
          if (escape || Button(kButtonRight).click.exchange(false)) {
            if (cancellable) {
              SysSe(hwnd, kSysSeCancel);
              result = kChoiceCancelled;
              break;
            }
            // When cancelling is not allowed, escape or a right click drops the focus and, if the
            // hook agrees, hides the message window for a while. An answer other than 1 from that
            // wait aborts the choice.
            if (cur >= 0) hl.Hide();
            cur = -1;
            MessageEventHookFn fn = MessageEventHookGet();
            // HookCall does not serve here, because it gives 0 without a hook, while hiding must
            // then be allowed.
            const int allow = fn ? fn(hwnd, 0, 2, 2) : 1;
            if (allow == 1 && MessageWindowHideWait(hwnd) != 1) {
              result = kChoiceAborted;
              break;
            }
          }
          // The hook is called once per pass, after the input, so a pick made in the same pass
          // wins over its request to stop.
          if (HookCall(hwnd, win, kChoiceEventPass, arg) == 1) {
            result = kChoiceAborted;
            break;
          }
          // The test for idle > 0 comes first, as the cast would turn -1 into a huge limit.
          if (idle > 0 && IdleTimeGet() >= static_cast<uint32_t>(idle)) {
            result = kChoiceTimeOut;
            break;
          }
          if (Quitting()) {
            result = kChoiceAborted;
            break;
          }
          plat::Clock::Sleep(5);
        }
      }
      // 8. The end (the highlight goes with `hl`).
      if (oldCursor >= 0) CursorSet(hwnd, 0);
      HookCall(hwnd, win, kChoiceEventEnd, arg);
    }
  }
  if (started || aborted) {
    uint32_t sound = 0;
    if (MessageWindowHold windowLock(hwnd, qwin); MessageWindowRec* rec = windowLock.Get()) {
      // The question step has already cleared this mark, so the sound is stopped here when no
      // question was shown; after a question it plays on.
      if (rec->soundPending) {
        sound = rec->soundHandle;
        rec->soundHandle = 0;
        rec->soundKind = 0;
        rec->soundVolume = 0;
        rec->soundName[0] = '\0';
        rec->soundPending = 0;
      }
    }
    if (sound) SoundStop(sound);
    if (idle > 0 && started) RandomStir();
  }
  // 9. Always.
  MessagePageClearDraw(hwnd, win);
  SkipRunRequest(hwnd, 0);
  InputClear();
  return result;
}

// Measures the cut items, places and clamps a window of that size, runs MessageSelectRun in it
// without a question and frees it whatever the outcome. The return value says only whether the
// window could be made; negative choice codes arrive through result.
uint32_t SelectWindowRun(plat::Window* hwnd, uint32_t soundWindow, int32_t tag, int32_t anchorCode,
                         uint32_t textColour, uint32_t backColour, FontRec* font, int32_t backdropColour,
                         int32_t soundKind, const char* soundName, int cancellable, int count,
                         const char* const* items, int32_t* result, int32_t x, int32_t y) {
  if (count == -1) {
    count = 0;
    while (items && items[count]) ++count;
  }
  if (!font) return kErrResource;
  int32_t longest = 0;
  for (int i = 0; items && i < count; ++i)
    longest = std::max(longest, TextLengthGet(hwnd, ItemCut(items[i]).c_str()));
  const int32_t fw = font->fullWidth, ch = font->cellHeight;
  // The longest item is in half-width units: 10 units with a full width of 24 give 120.
  const int32_t w = longest * (fw / 2);
  const int32_t h = std::max(count, 0) * ch;
  // A positive code takes its base point from AnchorPosGet and uses x and y as offsets. Zero and
  // negative codes carry two digits instead: the ones for x, the tens for y.
  if (anchorCode >= 1) {
    int32_t ax = 0, ay = 0;
    AnchorPosGet(&ax, &ay, anchorCode, w, h);
    x += ax;
    y += ay;
  } else {
    const int32_t a = -anchorCode;
    // The digit says which part of the box lies at v. For v 300 and size 200, digit 1 gives 300,
    // digit 3 gives 200 (centred) and digit 5 gives 100 (far edge at v), so code -33 centres the
    // window on (x, y). Digits 7 to 9 give 0 whatever v is.
    auto place = [](int32_t v, int digit, int32_t size) {
      switch (digit) {
        case 0:
        case 1:
          return v;
        case 2:
          return v - size / 4;
        case 3:
          return v - size / 2;
        case 4:
          return v - 3 * size / 4;
        case 5:
        case 6:
          return v - size;
        default:
          return 0;
      }
    };
    x = place(x, a % 10, w);
    y = place(y, (a / 10) % 10, h);
  }
  int32_t sw = 640, sh = 480;
  if (const ScreenSurface* s = MessageStageGet().surface) {
    sw = s->width;
    sh = s->height;
  }
  // Keeps one full-width character free at the sides and one cell above and below: width 120 and
  // fw 24 on a 640 screen allow x up to 496. The lower bound is applied last, so a window that is
  // too large starts at the margin and runs off the far side.
  x = std::max(std::min(x, sw - (w + fw)), fw);
  y = std::max(std::min(y, sh - (h + ch)), ch);
  if (soundName && soundName[0] != '\0' && soundWindow) SoundPrevEnd(hwnd, MessageWindowResolve(soundWindow));
  const uint32_t win =
      MessageWindowCreate(hwnd, 0x10, 0, tag, textColour, backColour, x, y, w, h, font, backdropColour);
  if (!win) return kErrResource;
  // With question window 0 the sound belongs to the temporary window. As no question clears its
  // pending mark, the sound is stopped when the choice ends, before the window is freed.
  const int r = MessageSelectRun(hwnd, 0, win, soundKind, soundName, nullptr, cancellable, count, items);
  if (result) *result = r;
  MessageWindowFree(hwnd, win);
  return kErrNone;
}

}  // namespace zek
