// Text choices: up to a window's worth of one-line items listed under an optional question in a
// message window, picked with the mouse or the keyboard; the same in a temporary window placed by an
// anchor code; the one-shot selectable mask and idle time-out; the answers of a headless run.
//
// Threads: the scene thread. The loops poll every 5 ms the input tables and click flags that the main
// thread fills.
#pragma once
#include <cstdint>
#include <vector>

namespace plat {
class Window;
}

namespace zek {

struct FontRec;

/// Events of the game's message-event hook raised by the text choice (with a zeroed ClickWaitRec).
inline constexpr int kChoiceEventBegin = 17;
inline constexpr int kChoiceEventPass = 18;
inline constexpr int kChoiceEventEnd = 19;
/// The band of the window's layer that holds the highlight.
inline constexpr int kChoiceHighlightBand = 12;
/// The highlight's flags word: white, blend mode 1, hidden.
inline constexpr uint32_t kChoiceHighlightFlags = 0x90FFFFFFu;
/// Bytes of an item that are used.
inline constexpr int kChoiceItemMax = 255;

/// Results of MessageSelectRun besides an item index.
inline constexpr int kChoiceCancelled = -1;
inline constexpr int kChoiceNoItems = -2;
inline constexpr int kChoiceAborted = -3;
inline constexpr int kChoiceTimeOut = -4;

/// Sets the selectable mask of the next choice (bit i: item i can be chosen); -1 clears it. The
/// previous mask, or -1 when none was set.
int32_t SelectMaskSet(int32_t mask);
/// Sets the idle time-out of the next choice in ms (values <= 0 store -1, none). The previous value.
int32_t SelectIdleTimeoutSet(int32_t ms);

/// Runs a text choice: the question (may be null) is shown page by page in `questionWindow` (0: the
/// choice window), then the items (count -1: up to a null entry) are listed in `window` (0: the default
/// window) and one is picked. The item index, -1 cancelled, -2 no items (or no window), -3 aborted,
/// -4 idle time-out.
int MessageSelectRun(plat::Window* hwnd, uint32_t questionWindow, uint32_t window, int32_t soundKind,
                     const char* soundName, const char* question, int cancellable, int count,
                     const char* const* items);

/// Runs a choice of `items` in a temporary window sized to them and placed by `anchorCode` and (x, y).
/// 0x1000 with *result holding the choice's value, or 0x1012 when the window cannot be made.
uint32_t SelectWindowRun(plat::Window* hwnd, uint32_t soundWindow, int32_t tag, int32_t anchorCode,
                         uint32_t textColour, uint32_t backColour, FontRec* font, int32_t backdropColour,
                         int32_t soundKind, const char* soundName, int cancellable, int count,
                         const char* const* items, int32_t* result, int32_t x, int32_t y);

// ---- Input that the window procedure feeds ----

/// The pointer's stage position, recorded by the window procedure on every mouse message.
void PointerPosRecord(int32_t x, int32_t y);
/// The last recorded pointer position; false (and -1, -1) before any.
bool PointerPosGet(int32_t* x, int32_t* y);

/// Whether cursor slot `slot` holds a cursor (installed by the cursor commands; none: never loaded).
using CursorSlotLoadedFn = bool (*)(int slot);
void CursorSlotLoadedHookSet(CursorSlotLoadedFn fn);
bool CursorSlotLoaded(int slot);

// ---- Headless runs ----

/// The answers of a headless run in order, as 1-based item numbers. Without them, or once they run out,
/// the first selectable item is taken.
void HeadlessChoicesSet(std::vector<int> oneBased);
/// The next headless answer as an index among `count` items with `selectable` (bit i: item i; -1 all),
/// or -1 when no item can be chosen.
int HeadlessChoiceTake(int count, int64_t selectable);

}  // namespace zek
