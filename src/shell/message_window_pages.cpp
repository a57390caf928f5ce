// Message window creation, pages and redraw: layers, text pictures, show and hide with linked children,
// moves, page clears, the text area and cursor, and screen redraws.
#include "shell/message_window_pages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/input.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/image_ops.h"
#include "graphics/mask.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "platform/memblock.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/text_renderer.h"

namespace zek {
namespace {

// Buffer capacities count records, not bytes, so every allocation and clear of the character block
// multiplies by this.
constexpr uint32_t kRecordBytes = 12;

void Report(plat::Window* hwnd, int place, const std::string& text) {
  ErrorBox(hwnd, AppTitle(), 3, place, text);
}
const std::string& LockFailText() {
  return plat::Sjis("ロックできませんでした。\n");
}
const std::string& TableFailText() {
  return plat::Sjis("資源の調停に失敗しました。\n");
}

// An empty rectangle adds nothing here, so callers can start from an empty accumulator without
// pulling the result toward the origin.
DispRect Union(const DispRect& a, const DispRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return DispRectUnion(a, b);
}

// Turns the caller's coordinate choice into the record bit that the rectangle mapping tests. The
// mapping then follows what the caller asked for, not the window's own writing direction.
uint32_t VerticalOf(uint32_t flags) {
  return (flags & kMsgRectVertical) ? kMsgWinVertical : 0u;
}

// The record of a valid, created window without taking its lock (for look-ups that must not block).
MessageWindowRec* Peek(uint32_t handle) {
  if (handle == 0 || (handle & 0xF0000000u) != kMessageHandleKind) return nullptr;
  const uint32_t index = handle & 0xFFFFu;
  if (index >= kMessageWindowCount) return nullptr;
  MessageWindowRec& rec = MessageWindowTableGet().slots[index];
  // A slot that was freed and handed out again has another serial, so an old handle fails here
  // although its index is still in range.
  if (rec.handle != handle || !(rec.flags & kMsgWinCreated)) return nullptr;
  return &rec;
}

// Records in a fresh character buffer of a window of this size.
uint32_t FirstCapacity(int32_t width, int32_t height, const FontRec* font) {
  // With a 24 x 24 cell, a 400 x 100 window gives 16 * 2 + 2 = 34 columns and 4 rows, so 2 * 34 *
  // 4 = 272 records. The font's width and height must not be zero, as both are divisors.
  const uint64_t cols = static_cast<uint64_t>(width / font->fullWidth) * 2 + 2;
  const uint64_t rows = static_cast<uint64_t>(height / font->cellHeight);
  const uint64_t n = 2 * cols * rows;
  // The limit keeps count times 12 bytes within 32 bits. An answer of 0 is treated by the callers
  // as a failed allocation.
  return n > 0x7FFFFFFu ? 0 : static_cast<uint32_t>(n);
}

// Puts the cursor and the last character cell at the text area's top-left.
void CursorHome(MessageWindowRec* rec) {
  // The top-left is taken in text coordinates and mapped back to the window. In a vertical window
  // 400 wide and 300 high with 24-pixel cells, the text area maps back to (0, 0, 300, 400), the
  // caret is (0, 0, 0, 24), and the stored cursor becomes (376, 0, 400, 0), at the right edge.
  DispRect area;
  MessageRectMapBack(rec, rec->flags, &rec->textArea, &area);
  const DispRect c{area.left, area.top, area.left, area.top + rec->cellHeight};
  MessageRectMap(rec, rec->flags, &c, &rec->cursor);
  rec->lastCell = rec->cursor;
}

void ScreenUpdate(const DispRect& r) {
  const MessageStage& st = MessageStageGet();
  // Callers pass whatever they accumulated: an empty rectangle or a stage without a surface simply
  // draws nothing.
  if (st.surface && !r.Empty()) SurfaceUpdate(1, st.surface, &r, st.rootList);
}

// Shows or hides a window and (first) its linked children, uniting what changed into *acc. `depth`
// bounds the walk so that a cycle of links cannot recurse without end.
int ShowHide(plat::Window* hwnd, uint32_t handle, bool show, DispRect* acc, int depth) {
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  const MessageStage& st = MessageStageGet();
  // Read before the children: a cycle of links may lead back here.
  const bool wasShown = rec->shown != 0;
  // Showing answers 1 even when the window was already shown; hiding answers whether it had been
  // shown.
  int answer = show ? 1 : (wasShown ? 1 : 0);
  // Children first, with this window's lock released, so that no window lock is ever held while
  // another is taken (linking takes the child's before the parent's). The display lock is taken
  // per window, after its window lock.
  windowLock.Release();
  // Eight slots allow a chain of at most eight windows, depths 0 to 7, so the bound cuts off no
  // real descendant and only ends a cycle.
  if (depth < kMessageWindowCount) {
    for (auto& s : MessageWindowTableGet().slots) {
      if (&s == rec || s.parent != handle || !(s.flags & kMsgWinCreated) || s.handle == 0) continue;
      ShowHide(hwnd, s.handle, show, acc, depth + 1);
    }
  }
  // The window may have been freed or changed while its lock was open, so the handle is checked
  // again and the state is read afresh below.
  MessageWindowHold again(hwnd, handle);
  rec = again.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  // A window already in the wanted state touches neither the display nor the accumulated
  // rectangle, so only real changes are redrawn.
  if ((rec->flags & kMsgWinCreated) && show != (rec->shown != 0)) {
    SurfaceLockHold hold(st.surface);
    DispObjShow(0, &rec->layer, show ? 1 : 0, st.surface, st.rootList);
    rec->shown = show ? 1 : 0;
    *acc = Union(*acc, rec->layer.rect);
  }
  return answer;
}

// Gathers the layer rectangle, then those of created children by recursion, then those of the
// window's sprites. It does not test whether a window is shown.
void RectCollect(MessageWindowRec* rec, DispRect* acc, int depth) {
  *acc = Union(*acc, rec->layer.rect);
  if (depth < kMessageWindowCount) {
    for (auto& s : MessageWindowTableGet().slots)
      if (&s != rec && s.parent == rec->handle && (s.flags & kMsgWinCreated) && s.handle)
        RectCollect(&s, acc, depth + 1);
  }
  for (int i = 0; i < kSprtSlotCount; ++i) {
    SprtSlot* sp = SprtSlotAt(i);
    // A sprite slot names its owner by storing the window handle as its group; an object that is
    // not linked into a list adds no area.
    if (sp && sp->kind == kSlotMessage && static_cast<uint32_t>(sp->group) == rec->handle &&
        DispObjIsLinked(&sp->obj))
      *acc = Union(*acc, sp->obj.rect);
  }
}

// The operations table has no place for a rectangle, so these adapters pass null: here that
// selects the whole layer, and in the clear below it drops the changed area.
void OpRedraw(plat::Window* hwnd, uint32_t handle) {
  MessageWindowRedraw(hwnd, handle, 0, nullptr);
}
void OpClear(plat::Window* hwnd, MessageWindowRec* rec) {
  MessageWindowClear(hwnd, rec, nullptr);
}
void OpPageClearDraw(plat::Window* hwnd, uint32_t handle) {
  MessagePageClearDraw(hwnd, handle);
}
void OpSpritesRelease(plat::Window* hwnd, uint32_t handle, int fade) {
  SprtSlotReleaseGroup(hwnd, kSlotMessage, static_cast<int32_t>(handle), fade);
}
// Gives the sprite slots the layer of a window without waiting for its lock, or null for a stale
// or uncreated one.
DispObj* WindowLayer(uint32_t handle) {
  MessageWindowRec* rec = Peek(handle);
  return rec ? &rec->layer : nullptr;
}

}  // namespace

// Works in three stages under the table lock and then the window lock: check and allocate, build
// the display objects, fill in the record. A failure in the first two undoes what was made and
// frees the slot, even when the caller supplied the handle, so that handle is dead after an answer
// of 0 from there.
uint32_t MessageWindowCreate(plat::Window* hwnd, uint32_t options, uint32_t handle, int32_t tag,
                             uint32_t textColour, uint32_t backColour, int32_t x, int32_t y, int32_t width,
                             int32_t height, FontRec* font, int32_t backdropColour) {
  const plat::MutexHold tableLock(MessageTableMutex(), kMessageLockTimeoutMs);
  if (!tableLock.Held()) {
    Report(hwnd, __LINE__, TableFailText());
    return 0;
  }
  if (handle == 0) handle = MessageWindowAlloc(hwnd);
  if (handle == 0) return 0;
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) return 0;
  // Creating over an existing window reuses its slot and handle, so its old objects and buffer
  // must go before the fields that refer to them are overwritten.
  if (rec->flags & kMsgWinCreated) MessageWindowDestroy(hwnd, handle);
  const MessageStage& st = MessageStageGet();
  // The font tests come first because its measures are divisors in the capacity calculation; the
  // window must hold at least one full cell.
  bool ok = font && font->fullWidth > 0 && font->cellHeight > 0 && width >= font->fullWidth &&
            height >= font->cellHeight && width <= 0x7FFF && height <= 0x7FFF && st.rootList;
  uint32_t capacity = 0;
  plat::MemId buffer = 0;
  if (ok && !(options & kMsgCreateNoBuffer)) {
    capacity = FirstCapacity(width, height, font);
    buffer = capacity ? plat::MemAlloc(static_cast<size_t>(capacity) * kRecordBytes) : 0;
    if (buffer) {
      if (uint8_t* p = plat::MemLock(buffer)) {
        std::memset(p, 0, static_cast<size_t>(capacity) * kRecordBytes);
        plat::MemUnlock(buffer);
      }
    } else {
      ok = false;
    }
  }
  if (ok) {
    // Only the allocation bit survives. The no-shade and grown-buffer bits are not among those
    // that destroying clears, so without this a recreated window would inherit them.
    const uint32_t keep = rec->flags & kMsgWinUsed;
    rec->flags = keep;
    backColour &= 0xFFFFFFu;
    textColour &= 0xFFFFFFu;
    SurfaceLockHold hold(st.surface);
    // A negative colour means no backdrop.
    if (backdropColour >= 0) {
      DispObjReset(&rec->backdrop);
      ok = DispFillInit(&rec->backdrop, 0, x, y, width, height, 24) != nullptr;
      if (ok) {
        // The caller's colour is 0x00BBGGRR, while display objects take red and blue exchanged:
        // 0x0000FF becomes 0xFF0000. The text object's key below needs the same swap, but the
        // bitmap fill does not.
        DispFillColorSet(0, &rec->backdrop, DispColorSwapRB(static_cast<uint32_t>(backdropColour)), nullptr,
                         nullptr);
        rec->flags |= kMsgWinBackdrop;
      }
    }
    if (ok) {
      // A 400 x 100 window gets a 416 x 116 picture placed 8 pixels up and left, so window point
      // (0, 0) lies at picture point (8, 8).
      ok = BitmapCreate(0, 24, width + 2 * kMessageMargin, height + 2 * kMessageMargin, nullptr, 0,
                        &rec->textPicture) == 1;
    }
    if (ok) {
      // The fill and the text object's key must be the same colour, or the picture's background
      // would not be keyed out.
      BitmapRectFill(&rec->textPicture, backColour, 0, 0, rec->textPicture.width, rec->textPicture.height);
      DispObjReset(&rec->textObj);
      ok = DispSprtInit(&rec->textObj, kDispKeyOn | DispColorSwapRB(backColour), x - kMessageMargin,
                        y - kMessageMargin, width + 2 * kMessageMargin, height + 2 * kMessageMargin,
                        &rec->textPicture, 0, 0, nullptr, 0, 0) != nullptr;
      if (!ok) BitmapFree(&rec->textPicture);
    }
    if (ok) {
      DispObjReset(&rec->layer);
      DispAnchorInit(rec->layerAnchors, kMessageLayerBands);
      // The group starts hidden, which matches the shown field set to 0 below; the window appears
      // only when it is shown.
      ok = DispGroupInit(&rec->layer, kDispHidden, kMessageLayerBands, rec->layerAnchors) != nullptr;
      if (ok) {
        DispGroupAdd(0, nullptr, nullptr, &rec->layer, kMessageBandText, &rec->textObj);
        rec->flags |= kMsgWinTextLinked;
        if (rec->flags & kMsgWinBackdrop)
          DispGroupAdd(0, nullptr, nullptr, &rec->layer, kMessageBandBackdrop, &rec->backdrop);
        DispObjInsertBefore(0, st.surface, st.rootList, st.rootList + 13, &rec->layer);
      } else {
        // The text object refers to the picture, so it is released before the picture is freed.
        DispObjRelease(&rec->textObj, nullptr);
        BitmapFree(&rec->textPicture);
        rec->flags &= ~kMsgWinTextLinked;
      }
    }
    // The backdrop is built first, so a later step can fail while it exists; its flag tells
    // whether there is one to undo.
    if (!ok && (rec->flags & kMsgWinBackdrop)) {
      DispObjRelease(&rec->backdrop, nullptr);
      rec->flags &= ~kMsgWinBackdrop;
    }
  }
  if (!ok) {
    if (buffer) plat::MemFree(buffer);
    // Freeing the slot zeroes the record, its lock pointer included, so this hold must end first.
    windowLock.Release();
    MessageWindowFree(hwnd, handle);
    return 0;
  }
  rec->tag = tag;
  rec->parent = 0;
  rec->x = x;
  rec->y = y;
  rec->width = width;
  rec->height = height;
  rec->wholeArea = DispRect{0, 0, width, height};
  rec->textArea = rec->wholeArea;
  rec->cursor = DispRect{0, 0, 0, font->cellHeight};
  rec->lastCell = rec->cursor;
  rec->drawnExtent = DispRect{};
  rec->cellWidth = font->fullWidth;
  rec->cellHeight = font->cellHeight;
  rec->charPitch = font->fullWidth;
  rec->linePitch = font->cellHeight;
  // The record keeps the pointer without owning the font, so the font must outlive the window.
  rec->font = font;
  rec->rubyFont = nullptr;
  rec->buffer = buffer;
  rec->bufferCapacity = capacity;
  rec->bufferCount = 0;
  rec->lastChar = 0;
  rec->soundHandle = 0;
  rec->soundKind = 0;
  rec->soundVolume = 0;
  std::memset(rec->soundName, 0, sizeof rec->soundName);
  rec->soundPending = 0;
  rec->sourceDepth = 0;
  std::fill(std::begin(rec->sourceReturns), std::end(rec->sourceReturns), nullptr);
  std::fill(std::begin(rec->sourceKinds), std::end(rec->sourceKinds), kSourceNone);
  std::memset(rec->numberText, 0, sizeof rec->numberText);
  rec->rubyState = kRubyNone;
  std::memset(rec->rubyBase, 0, sizeof rec->rubyBase);
  std::memset(rec->rubyText, 0, sizeof rec->rubyText);
  rec->rubyStartX = rec->rubyStartY = 0;
  // The two option bits are copied as they are, so their values must stay equal to the matching
  // window flags.
  rec->flags |= (options & (kMsgCreateNoBuffer | kMsgCreateNoShade)) | kMsgWinCreated | kMsgWinHorizontal;
  rec->shown = 0;
  // The picture is already filled: set the colours so that the shade and key follow.
  rec->background = backColour;
  rec->textColour = textColour ^ 1u;  // differs, so a shown window would be redrawn
  // The background already matches, so the filled picture is kept and the call serves to build the
  // shade; the window is not shown yet, so nothing is drawn.
  MessageWindowColorSet(hwnd, rec, 1, textColour, backColour);
  if (MessageEventHookFn hook = MessageEventHookGet()) {
    // The hook gets a pointer to this local array, valid only during the call, and runs with the
    // table and window locks held.
    int32_t area[4] = {x, y, width, height};
    hook(hwnd, handle, 1, reinterpret_cast<intptr_t>(area));
  }
  // Style and writing direction come last because both act on a finished window: one re-renders
  // its text, the other clears its page.
  if (uint32_t style = MessageTextStyleGet()) MessageWindowTextStyleSet(hwnd, 0, handle, style);
  if (options & kMsgCreateVertical) MessageWindowVerticalSet(hwnd, handle, 1);
  windowLock.Release();
  MessageWindowDefaultClaim(handle);
  return handle;
}

// Handle 0 is refused here, not taken as the default window. A null font leaves the window without
// a ruby font.
uint32_t MessageWindowRubyFontSet(plat::Window*, uint32_t handle, FontRec* font) {
  MessageWindowRec* rec = Peek(handle);
  if (!rec) return 0;
  rec->rubyFont = font;
  return handle;
}

// Reads without the window's lock, so it cannot block; the value may change right after. A missing
// or uncreated window counts as hidden.
int MessageWindowIsShown(uint32_t handle) {
  MessageWindowRec* rec = Peek(MessageWindowResolve(handle));
  return rec ? rec->shown : 0;
}

int MessageWindowShowRect(plat::Window* hwnd, uint32_t handle, DispRect* rect) {
  if (handle == 0) return 0;
  DispRect acc;
  const int r = ShowHide(hwnd, handle, true, &acc, 0);
  if (!r) return 0;
  // A caller that passes a rectangle takes over the redraw and gets the changed area, which is
  // empty if nothing changed. On failure the rectangle is left untouched.
  if (rect)
    *rect = acc;
  else
    ScreenUpdate(acc);
  return 1;
}

int MessageWindowHideRect(plat::Window* hwnd, uint32_t handle, DispRect* rect) {
  if (handle == 0) return 0;
  DispRect acc;
  const int r = ShowHide(hwnd, handle, false, &acc, 0);
  // The area is handed out or redrawn even when the answer is 0, because a window that was already
  // hidden may have had children that were still shown.
  if (rect)
    *rect = acc;
  else
    ScreenUpdate(acc);
  return r;
}

int MessageWindowShow(plat::Window* hwnd, uint32_t handle) {
  return MessageWindowShowRect(hwnd, MessageWindowResolve(handle), nullptr);
}

int MessageWindowHide(plat::Window* hwnd, uint32_t handle) {
  return MessageWindowHideRect(hwnd, MessageWindowResolve(handle), nullptr);
}

// The child's lock is taken before the parent's. Parent 0 unlinks the child and answers 0, the
// same value as a failure.
uint32_t MessageWindowLink(plat::Window* hwnd, uint32_t parent, uint32_t child) {
  if (parent == child) return 0;  // a window cannot hold itself
  MessageWindowHold childLock(hwnd, child);
  MessageWindowRec* c = childLock.Get();
  if (!c) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  if (parent == 0) {
    c->parent = 0;
    return 0;
  }
  MessageWindowHold parentLock(hwnd, parent);
  MessageWindowRec* p = parentLock.Get();
  // The child's record has not been changed yet, so it keeps its earlier parent when the new one
  // cannot be locked.
  if (!p) {
    childLock.Release();
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  c->parent = parent;
  // A newly linked child takes on the parent's visibility at once: it is shown under a shown
  // parent and hidden under a hidden one.
  const bool shown = p->shown != 0;
  if (shown)
    MessageWindowShowRect(hwnd, child, nullptr);
  else
    MessageWindowHideRect(hwnd, child, nullptr);
  return parent;
}

int MessageWindowRectGet(uint32_t handle, DispRect* rect) {
  MessageWindowHold windowLock(nullptr, MessageWindowResolve(handle));
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(nullptr, __LINE__, LockFailText());
    return 0;
  }
  int ok = 0;
  // An allocated but uncreated window answers 0 without a report and leaves the caller's rectangle
  // alone.
  if (rec->flags & kMsgWinCreated) {
    DispRect acc;
    RectCollect(rec, &acc, 0);
    if (rect) *rect = acc;
    ok = 1;
  }
  return ok;
}

void MessageWindowRedraw(plat::Window* hwnd, uint32_t handle, uint32_t flags, const DispRect* rect) {
  MessageWindowHold windowLock(hwnd, MessageWindowResolve(handle));
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return;
  }
  if (rec->flags & kMsgWinCreated) {
    DispRect r = rec->layer.rect;
    if (rect) {
      // With the window at (100, 50), the rectangle (10, 20, 30, 40) becomes (110, 70, 130, 90) on
      // the stage. In vertical coordinates and a width of 400 it is first mapped to (360, 10, 380,
      // 30), then moved to (460, 60, 480, 80).
      MessageRectMap(rec, VerticalOf(flags), rect, &r);
      r.left += rec->x;
      r.right += rec->x;
      r.top += rec->y;
      r.bottom += rec->y;
    }
    ScreenUpdate(r);
  }
}

// Wipes the pixels only: the character records and the cursor stay. The lock is recursive, so
// callers that already hold it may call this.
int MessageWindowClear(plat::Window* hwnd, MessageWindowRec* rec, DispRect* rect) {
  if (!rec || !rec->lock) return 0;
  const plat::MutexHold windowLock(*rec->lock, kMessageLockTimeoutMs);
  if (!windowLock.Held()) {
    Report(hwnd, __LINE__, TableFailText());
    return 0;
  }
  if (rec->flags & kMsgWinCreated) {
    BitmapRectFill(&rec->textPicture, rec->background, 0, 0, rec->textPicture.width, rec->textPicture.height);
    // The smooth styles draw text and shadow through these masks, so refilling the picture alone
    // would leave the old characters visible.
    MaskData* masks[2] = {(rec->flags & kMsgWinTextMask) ? &rec->textMask : nullptr,
                          (rec->flags & kMsgWinShadowObj) ? &rec->shadowMask : nullptr};
    for (MaskData* m : masks) {
      if (!m || !m->memory) continue;
      if (uint8_t* p = plat::MemLock(m->memory)) {
        std::memset(p, 0, std::min<size_t>(m->size, plat::MemSize(m->memory)));
        plat::MemUnlock(m->memory);
      }
    }
  }
  // A hidden window reports an empty area, so the caller's update then does nothing.
  if (rect) *rect = (rec->shown && (rec->flags & kMsgWinCreated)) ? rec->layer.rect : DispRect{};
  return 1;
}

int MessagePageClear(plat::Window* hwnd, uint32_t handle, DispRect* rect) {
  handle = MessageWindowResolve(handle);
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  int ok = MessageWindowClear(hwnd, rec, rect);
  // A page without records skips the hook and the buffer work, so clearing twice raises event 4
  // once.
  if (ok && rec->buffer && rec->bufferCount > 0) {
    // The hook runs before the records are dropped, so it can still read the finished page from
    // the record.
    if (MessageEventHookFn hook = MessageEventHookGet())
      hook(hwnd, handle, 4, reinterpret_cast<intptr_t>(rec));
    if ((rec->flags & kMsgWinBufferGrown) && rec->font) {
      const uint32_t first = FirstCapacity(rec->width, rec->height, rec->font);
      plat::MemId fresh = first ? plat::MemAlloc(static_cast<size_t>(first) * kRecordBytes) : 0;
      // The old block is freed only once its replacement exists. If that allocation fails, the
      // grown block and its flag stay, and the next clear of a page with records tries again.
      if (fresh) {
        plat::MemFree(rec->buffer);
        rec->buffer = fresh;
        rec->bufferCapacity = first;
        rec->flags &= ~kMsgWinBufferGrown;
      }
    }
    rec->bufferCount = 0;
    if (uint8_t* p = plat::MemLock(rec->buffer)) {
      // This also zeroes a fresh block, which was not cleared when it was allocated.
      std::memset(p, 0,
                  std::min<size_t>(static_cast<size_t>(rec->bufferCapacity) * kRecordBytes,
                                   plat::MemSize(rec->buffer)));
      plat::MemUnlock(rec->buffer);
    }
  }
  return ok;
}

int MessagePageClearRect(plat::Window* hwnd, uint32_t handle, DispRect* rect) {
  handle = MessageWindowResolve(handle);
  // Held across both steps so that no other holder of the lock sees an emptied page with the old
  // cursor.
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  const int ok = MessagePageClear(hwnd, handle, rect);
  if (ok) CursorHome(rec);
  return ok;
}

int MessagePageClearDraw(plat::Window* hwnd, uint32_t handle) {
  DispRect r;
  const int ok = MessagePageClearRect(hwnd, handle, &r);
  // The window's lock taken by the clear has been given back by now; only the returned rectangle
  // is needed.
  if (ok) ScreenUpdate(r);
  return ok;
}

int MessageWindowMoveRect(plat::Window* hwnd, uint32_t handle, int32_t x, int32_t y, DispRect* rect) {
  MessageWindowHold windowLock(hwnd, MessageWindowResolve(handle));
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  int ok = 0;
  if (rec->flags & kMsgWinCreated) {
    const MessageStage& st = MessageStageGet();
    SurfaceLockHold hold(st.surface);
    // The layer is moved by a difference, so this must be read before the new position is stored:
    // from (100, 50) to (120, 40) it is (20, -10). Linked children have layers of their own and
    // stay where they are.
    const int32_t dx = x - rec->x, dy = y - rec->y;
    rec->x = x;
    rec->y = y;
    const DispRect old = rec->layer.rect;
    DispObjMove(0, &rec->layer, dx, dy, st.surface, st.rootList);
    // Both the vacated and the new area need redrawing, which is why the old rectangle was saved
    // before the move.
    if (rect) *rect = rec->shown ? Union(old, rec->layer.rect) : DispRect{};
    ok = 1;
  }
  return ok;
}

int MessageWindowMove(plat::Window* hwnd, uint32_t handle, int32_t x, int32_t y) {
  // The window's lock before the display lock; the redraw happens while both are held.
  handle = MessageWindowResolve(handle);
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  int ok = 0;
  {
    // Held over the move and the update so that no other holder of the display lock draws between
    // them; the inner call takes it again.
    SurfaceLockHold hold(MessageStageGet().surface);
    DispRect r;
    ok = MessageWindowMoveRect(hwnd, handle, x, y, &r);
    if (ok) ScreenUpdate(r);
  }
  return ok;
}

int MessageTextAreaMaxGet(plat::Window* hwnd, uint32_t handle, uint32_t flags, DispRect* rect) {
  MessageWindowHold windowLock(hwnd, MessageWindowResolve(handle));
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  // In vertical coordinates the sides change places: a 400 x 300 window answers (0, 0, 300, 400).
  if (rect) MessageRectMapBack(rec, VerticalOf(flags), &rec->wholeArea, rect);
  return 1;
}

int MessageTextAreaGet(plat::Window* hwnd, uint32_t handle, uint32_t flags, DispRect* rect) {
  MessageWindowHold windowLock(hwnd, MessageWindowResolve(handle));
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  if (rect) MessageRectMapBack(rec, VerticalOf(flags), &rec->textArea, rect);
  return 1;
}

int MessageTextAreaSet(plat::Window* hwnd, uint32_t handle, uint32_t flags, const DispRect* rect) {
  MessageWindowHold windowLock(hwnd, MessageWindowResolve(handle));
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  if (!rect) {
    rec->textArea = rec->wholeArea;
  } else {
    const uint32_t vf = VerticalOf(flags);
    DispRect whole;
    MessageRectMapBack(rec, vf, &rec->wholeArea, &whole);
    // Clipping is done in the caller's coordinates, so the window's bounds were mapped into them
    // first. A rectangle wholly outside answers 0 and leaves the area and cursor as they were.
    DispRect r = DispRectIntersect(*rect, whole);
    if (r.Empty()) {
      return 0;
    }
    // The larger cell side is used for both directions, so one character fits whichever way the
    // text runs, as far as the window allows.
    const int32_t cell = std::max(rec->cellWidth, rec->cellHeight);
    // With a cell of 24 and bounds 0 to 400, a span of 390 to 395 first becomes 390 to 414, then
    // is pushed back to 376 to 400. In a window narrower than the cell it stops at the lower
    // bound.
    auto widen = [cell](int32_t& lo, int32_t& hi, int32_t min, int32_t max) {
      if (hi - lo >= cell) return;
      hi = lo + cell;
      if (hi > max) {
        hi = max;
        lo = std::max(min, max - cell);
      }
    };
    widen(r.left, r.right, whole.left, whole.right);
    widen(r.top, r.bottom, whole.top, whole.bottom);
    MessageRectMap(rec, vf, &r, &rec->textArea);
  }
  // Setting the area moves the insertion point too, so a caller that wants to keep its place must
  // save the cursor beforehand.
  CursorHome(rec);
  return 1;
}

const char* MessageTextStep(plat::Window* hwnd, uint32_t handle, const char* text, int realOutput,
                            int32_t* units) {
  if (!text) return nullptr;
  handle = MessageWindowResolve(handle);
  // Answering the end of the text makes a caller that loops until the text is used up stop when
  // the window is gone.
  if (!Peek(handle)) return text + std::strlen(text);
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) return text + std::strlen(text);
  // Cursor and area are both compared in text coordinates, so one overflow test serves both
  // writing directions.
  auto where = [rec](int32_t* cx, int32_t* cy, DispRect* area) {
    DispRect c;
    MessageRectMapBack(rec, rec->flags, &rec->cursor, &c);
    MessageRectMapBack(rec, rec->flags, &rec->textArea, area);
    *cx = c.left;
    *cy = c.top;
  };
  int32_t cx = 0, cy = 0;
  DispRect area;
  where(&cx, &cy, &area);
  // Starts a new page when the next cell would not fit. In an area 100 high with 24-pixel cells, y
  // = 72 still fits (96), but y = 96 would reach 120 and clears the page; the position is then
  // read again.
  if (cx < area.left || cy < area.top || cx + rec->cellWidth > area.right ||
      cy + rec->cellHeight > area.bottom) {
    MessagePageClearDraw(hwnd, handle);
    where(&cx, &cy, &area);
  }
  const uint32_t drawFlags = rec->flags & kMsgWinVertical;
  const int32_t cp = rec->charPitch, lp = rec->linePitch;
  // Everything the draw needs has been copied, so the lock is dropped first; the record must not
  // be used after this.
  windowLock.Release();
  return MessageDraw(hwnd, handle, drawFlags, cx, cy, cp, lp, text, units, realOutput, 1, 1);
}

// Draws at a given place inside a temporary text area, then puts the window's own area and cursor
// back. Answers the number of bytes of text consumed, not of characters.
int32_t MessageTextOut(plat::Window* hwnd, uint32_t handle, uint32_t flags, int32_t x, int32_t y,
                       int32_t charPitch, int32_t linePitch, const DispRect* rect, int updatePerChar,
                       const char* text) {
  if (!text) return 0;
  handle = MessageWindowResolve(handle);
  MessageWindowHold windowLock(hwnd, handle);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    Report(hwnd, __LINE__, LockFailText());
    return 0;
  }
  int32_t drawn = 0;
  if (rec->flags & kMsgWinCreated) {
    // Setting the area homes the cursor and drawing can move it, so all three are saved and
    // restored even when the area is refused.
    const DispRect area = rec->textArea, cursor = rec->cursor, last = rec->lastCell;
    if (MessageTextAreaSet(hwnd, handle, flags, rect)) {
      // Any nested text source still open is abandoned; unlike the cursor, the depth is not
      // restored afterwards.
      rec->sourceDepth = 0;
      // Only the direction, the no-record bit and the tag bits reach the renderer; other caller
      // flags are dropped.
      const uint32_t df = VerticalOf(flags) | (flags & kDrawNoRecord) | (flags & kDrawTagMask);
      const char* end =
          MessageDraw(hwnd, handle, df, x, y, charPitch, linePitch, text, nullptr, 0, updatePerChar, 0);
      drawn = static_cast<int32_t>((end ? end : text + std::strlen(text)) - text);
    }
    rec->textArea = area;
    rec->cursor = cursor;
    rec->lastCell = last;
  }
  return drawn;
}

void MessageWindowPagesInstall() {
  TextRendererInstall();
  // The table is read after the renderer has installed itself and only this module's entries are
  // replaced, so operations set by others are kept.
  MessageWindowOps ops = MessageWindowOpsGet();
  ops.hide = MessageWindowHide;
  ops.show = MessageWindowShow;
  ops.redraw = OpRedraw;
  ops.pageClearDraw = OpPageClearDraw;
  ops.clear = OpClear;
  ops.spritesRelease = OpSpritesRelease;
  MessageWindowOpsSet(ops);
  SprtWindowLayerFnSet(WindowLayer);
}

}  // namespace zek
