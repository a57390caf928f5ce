// The message window table: 8 window records handed out by handle (kind 4), the table lock and each
// window's own lock, allocation and release, colours and their shade table, character pitch, the mapping
// for vertical writing, the text display styles and hiding every window for a right-click pause.
//
// Threads: the scene thread and the main thread call here. The table lock (10000 ms) guards allocation,
// creation and freeing; each window's lock (10000 ms) guards its record. Both are recursive. Order: the
// table lock before a window lock, a window lock before the display (surface) lock. A time-out never
// releases a lock that was not taken.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "platform/memblock.h"
#include "platform/sync.h"

namespace plat {
class Window;
}

namespace zek {

struct FontRec;
struct ScreenSurface;

/// Slots in the table.
inline constexpr int kMessageWindowCount = 8;
/// The kind nibble of a message window handle.
inline constexpr uint32_t kMessageHandleKind = 0x40000000u;
/// The largest serial; the next one after it is 1.
inline constexpr uint32_t kMessageSerialMax = 4095;
/// How long the table lock and a window lock are waited for.
inline constexpr uint32_t kMessageLockTimeoutMs = 10000;
/// Bands of a window's layer group, and where its objects go.
inline constexpr int kMessageLayerBands = 16;
inline constexpr int kMessageBandBackdrop = 4;
inline constexpr int kMessageBandShadow = 7;
inline constexpr int kMessageBandText = 8;
/// The text picture and masks reach this far beyond the window on every side.
inline constexpr int32_t kMessageMargin = 8;
/// Nested text sources a window can keep open.
inline constexpr int kMessageSourceDepthMax = 8;

/// Flag bits of MessageWindowRec::flags.
enum MessageWindowFlag : uint32_t {
  kMsgWinUsed = 0x1,            ///< slot in use (allocated)
  kMsgWinCreated = 0x2,         ///< objects, picture and lock exist
  kMsgWinVertical = 0x8,        ///< vertical writing
  kMsgWinHorizontal = 0x10,     ///< horizontal writing
  kMsgWinNoBuffer = 0x20,       ///< created without a character buffer
  kMsgWinSmooth = 0x40,         ///< smooth-edged text (through the text mask)
  kMsgWinShadow = 0x80,         ///< drop shadow (only with kMsgWinSmooth)
  kMsgWinTextLinked = 0x200,    ///< text object linked into the layer
  kMsgWinTextMask = 0x400,      ///< text mask allocated
  kMsgWinShadowObj = 0x800,     ///< shadow object and shadow mask exist
  kMsgWinBackdrop = 0x1000,     ///< backdrop object exists
  kMsgWinNoShade = 0x4000,      ///< plain style without the four-colour shading
  kMsgWinBufferGrown = 0x8000,  ///< character buffer grown beyond its first size
};
/// The style bits (kMsgWinSmooth | kMsgWinShadow).
inline constexpr uint32_t kMsgWinStyleBits = 0xC0;
/// The bits that destroying a window clears (what creation made).
inline constexpr uint32_t kMsgWinCreationBits = 0x1EFA;

/// What a nested text source of a window holds.
enum MessageSourceKind : int32_t {
  kSourceNone = 0,
  kSourceStrVar = 1,    ///< a string variable
  kSourceNumber = 2,    ///< the text of a number variable
  kSourceRubyBase = 3,  ///< the base text of a ruby (or, at a ruby call's own level, the ruby text)
};
/// How far a ruby has got: its texts captured, its base's first cell placed, the ruby drawn over it.
enum MessageRubyState : int32_t {
  kRubyNone = 0,
  kRubyCaptured = 1,
  kRubyBaseStarted = 2,
  kRubyDrawn = 3,
};

/// One message window. Fields in the documented order; rectangles are in window coordinates.
struct MessageWindowRec {
  uint32_t handle = 0;  ///< the slot's current handle; 0 when the slot is free
  int32_t tag = 0;      ///< the creator's value, handed to the game hook with click waits
  uint32_t parent = 0;  ///< handle of the parent window, 0 for none
  uint32_t flags = 0;   ///< MessageWindowFlag bits
  int32_t shown = 0;    ///< 1 while shown
  int32_t x = 0, y = 0, width = 0, height = 0;  ///< the text picture area on the stage
  DispRect wholeArea;                           ///< (0, 0, width, height)
  DispRect textArea;                            ///< the current text area
  DispRect cursor;       ///< left = right = insertion x, top = insertion y, bottom = top + cell height
  DispRect lastCell;     ///< the cell of the last character drawn
  DispRect drawnExtent;  ///< union of the cells drawn so far
  int32_t cellWidth = 0, cellHeight = 0;  ///< glyph cell of the window's font at creation
  int32_t charPitch = 0, linePitch = 0;   ///< advance per character and per line
  DispObj layer;                          ///< group over layerAnchors, linked into the root list
  DispObj layerAnchors[kMessageLayerBands];
  DispObj textObj;          ///< sprite over the text picture, band 8
  BitmapImage textPicture;  ///< 24-bit, (width + 16) x (height + 16), placed at (x - 8, y - 8)
  MaskData textMask;        ///< mask plane of the smooth styles
  DispObj shadowObj;        ///< colour through the shadow mask, band 7
  MaskData shadowMask;
  DispObj backdrop;             ///< optional fill at (x, y, width, height), band 4
  uint32_t shade[4] = {};       ///< text colours from the text colour toward the background (0x00BBGGRR)
  uint32_t background = 0;      ///< 0x00BBGGRR; also the text object's key in the plain style
  uint32_t textColour = 0;      ///< 0x00BBGGRR
  FontRec* font = nullptr;      ///< the window's glyph font (not owned)
  FontRec* rubyFont = nullptr;  ///< small font for ruby, or null (not owned)
  plat::Mutex* lock = nullptr;  ///< the window's own mutex (the slot's; set while the slot is in use)
  plat::MemId buffer = 0;       ///< movable block of 12-byte laid-out character records
  uint32_t bufferCapacity = 0;  ///< records the block holds
  uint32_t bufferCount = 0;     ///< records in use
  int32_t lastChar = 0;         ///< code of the character being drawn
  // The sound attached to the current message or choice.
  uint32_t soundHandle = 0;
  int32_t soundKind = 0;  ///< 2 voice, 3 sound effect
  int32_t soundVolume = 0;
  char soundName[512] = {};
  int32_t soundPending = 0;  ///< 1 while the sound is to be reported to the game hook at its end
  // Nested text sources.
  int32_t sourceDepth = 0;
  const char* sourceReturns[kMessageSourceDepthMax] = {};      ///< per level, the text to go back to
  MessageSourceKind sourceKinds[kMessageSourceDepthMax] = {};  ///< per level, what the source holds
  char numberText[32] = {};
  // Ruby being drawn.
  MessageRubyState rubyState = kRubyNone;
  char rubyBase[256] = {};
  char rubyText[256] = {};
  int32_t rubyStartX = 0, rubyStartY = 0;
};

/// The table and its globals.
struct MessageWindowTable {
  MessageWindowRec slots[kMessageWindowCount];
  int32_t count = kMessageWindowCount;
  uint32_t serial = 1;         ///< advanced before each allocation
  uint32_t defaultWindow = 0;  ///< handle of the default window, 0 for none
  uint32_t textStyle = 0;      ///< global text style: 0, 0x40 or 0xC0
};

/// The table (static storage). Read and change a record only with its lock held.
MessageWindowTable& MessageWindowTableGet();
/// The table mutex (10000 ms). Take it before any window lock.
plat::Mutex& MessageTableMutex();
/// Clears the table at screen set-up: every slot zeroed, serial 1, no default window, style 0, and
/// installs MessageWindowHideWait as the click waits' right-click pause. Windows must have been
/// destroyed first.
void MessageWindowTableClear();

/// The wait of the table and window locks (kMessageLockTimeoutMs); tests shorten it. Answers the old one.
uint32_t MessageLockWaitSet(uint32_t ms);

/// The display the windows live on: the screen surface, the root display list and the screen mutex
/// with the frozen-screen test. Set by the shell when the screen is made; any may be null.
struct MessageStage {
  ScreenSurface* surface = nullptr;
  DispObj* rootList = nullptr;
  plat::Mutex* screenMutex = nullptr;  ///< taken for 2000 ms by the right-click pause
  bool (*frozen)() = nullptr;          ///< true while the screen is frozen (read under the screen mutex)
};
void MessageStageSet(const MessageStage& stage);
const MessageStage& MessageStageGet();

/// Operations of the window creation, page and renderer modules that the table calls. They install
/// them; a null entry is skipped.
struct MessageWindowOps {
  int (*hide)(plat::Window* hwnd, uint32_t handle) = nullptr;            ///< MessageWindowHide
  int (*show)(plat::Window* hwnd, uint32_t handle) = nullptr;            ///< MessageWindowShow
  void (*redraw)(plat::Window* hwnd, uint32_t handle) = nullptr;         ///< MessageWindowRedraw, whole layer
  void (*pageClearDraw)(plat::Window* hwnd, uint32_t handle) = nullptr;  ///< MessagePageClearDraw
  void (*clear)(plat::Window* hwnd, MessageWindowRec* rec) = nullptr;    ///< MessageWindowClear
  void (*textRedraw)(plat::Window* hwnd, MessageWindowRec* rec) = nullptr;  ///< MessageRedraw
  /// Releases every sprite slot of kind 2 that belongs to the window (fade -1).
  void (*spritesRelease)(plat::Window* hwnd, uint32_t handle, int fade) = nullptr;
};
void MessageWindowOpsSet(const MessageWindowOps& ops);
const MessageWindowOps& MessageWindowOpsGet();

// ---- Handles, locks, slots ----

/// The handle of a slot index and serial.
inline uint32_t MessageHandleMake(uint32_t serial, uint32_t index) {
  return kMessageHandleKind | (serial & 0xFFFu) << 16 | (index & 0xFFFFu);
}
/// Locks the window of `handle` and answers its record, or null: handle 0 and stale handles give the
/// invalid-parameter report; another kind or an index past the table gives null silently; a lock
/// time-out gives null silently. Release with MessageWindowUnlock.
MessageWindowRec* MessageWindowLock(plat::Window* hwnd, uint32_t handle);
/// Releases a window's lock (null ignored).
void MessageWindowUnlock(MessageWindowRec* rec);

/// Holds a window locked for a scope: locks it as MessageWindowLock does (null on failure) and unlocks
/// it at the end of the scope, or earlier by Release.
class MessageWindowHold {
 public:
  MessageWindowHold(plat::Window* hwnd, uint32_t handle) : rec_(MessageWindowLock(hwnd, handle)) {}
  ~MessageWindowHold() { MessageWindowUnlock(rec_); }
  MessageWindowHold(const MessageWindowHold&) = delete;
  MessageWindowHold& operator=(const MessageWindowHold&) = delete;
  /// The locked record, or null.
  MessageWindowRec* Get() const { return rec_; }
  MessageWindowRec* operator->() const { return rec_; }
  explicit operator bool() const { return rec_ != nullptr; }
  /// Unlocks now; the holder is then empty.
  void Release() {
    MessageWindowUnlock(rec_);
    rec_ = nullptr;
  }

 private:
  MessageWindowRec* rec_;
};
/// Takes a free slot and answers its new handle, or 0 when all are in use.
uint32_t MessageWindowAlloc(plat::Window* hwnd);
/// Frees the slot of exactly this handle: destroys it when created, zeroes the record and forgets it as
/// the default window. 1, or 0 when the handle does not hold its slot.
int MessageWindowFree(plat::Window* hwnd, uint32_t handle);
/// Frees what creation made (hides it, releases its sprites, objects, picture, masks and buffer) but
/// keeps the slot allocated. Finds the slot by index (no serial test).
void MessageWindowDestroy(plat::Window* hwnd, uint32_t handle);
/// Slots not in use.
int MessageWindowCountFree();
/// The default window's handle (0 for none).
uint32_t MessageWindowDefaultGet();
/// Makes `handle` the default window when none is set (creation calls it). 1 when it became the default.
int MessageWindowDefaultClaim(uint32_t handle);
/// `handle`, or the default window's handle for 0.
uint32_t MessageWindowResolve(uint32_t handle);

// ---- Colours and pitch ----

/// out[0] = text; out[i] = per channel t - trunc((t - b) * i / 4) for i = 1..3 (0x00BBGGRR, top byte 0).
void TextShadeMake(uint32_t out[4], uint32_t text, uint32_t background);
/// Sets the window's colours (0x00BBGGRR; the caller holds its lock): a new background refills the text
/// picture and re-keys the text object (and recolours the shadow); the shade is always rebuilt. With
/// redraw 1 a shown window is redrawn when anything changed. 1, or 0 for a null record.
int MessageWindowColorSet(plat::Window* hwnd, MessageWindowRec* rec, int redraw, uint32_t text,
                          uint32_t background);
/// Character pitch = cell width + extraX, line pitch = cell height + extraY. 1, or 0.
int MessageWindowPitchSet(plat::Window* hwnd, uint32_t handle, int32_t extraX, int32_t extraY);
/// on = 1: vertical writing, else horizontal; then clears the page and redraws. The old vertical
/// setting (1 or 0); 0 when the window cannot be locked.
int MessageWindowVerticalSet(plat::Window* hwnd, uint32_t handle, int on);

// ---- Vertical writing ----

/// Text rectangle to window rectangle: (W - b, l, W - t, r) with W the window width when bit 0x8 is
/// set in flags; otherwise a copy.
void MessageRectMap(const MessageWindowRec* rec, uint32_t flags, const DispRect* in, DispRect* out);
/// Window rectangle back to text rectangle: (t, W - r, b, W - l), or a copy.
void MessageRectMapBack(const MessageWindowRec* rec, uint32_t flags, const DispRect* in, DispRect* out);
/// Window point (x, y) to text point (y, W - x), or a copy. in and out hold x, y.
void MessagePointMap(const MessageWindowRec* rec, uint32_t flags, const int32_t in[2], int32_t out[2]);

// ---- Text styles ----

/// The window's style (flags & 0xC0), or -1 when it cannot be locked.
int MessageWindowTextStyleGet(plat::Window* hwnd, uint32_t handle);
/// Switches the window's style (0, 0x40 smooth, 0xC0 smooth with shadow; a shadow alone means plain)
/// and re-renders its text; with redraw 1 the screen is updated. The old style, or 0 on a lock failure.
int MessageWindowTextStyleSet(plat::Window* hwnd, int redraw, uint32_t handle, uint32_t style);
/// The global style.
uint32_t MessageTextStyleGet();
/// Stores style & 0xC0 as the global style; with applyAll 1 every created window with a buffer takes it
/// (with redraw). The old global style.
uint32_t MessageTextStyleSet(plat::Window* hwnd, int applyAll, uint32_t style);

// ---- Right-click pause ----

/// Hides every shown, created top-level window (slots 7 down to 0) and marks it in hidden[]. 1 if any.
int MessageWindowHideAll(plat::Window* hwnd, int32_t hidden[kMessageWindowCount]);
/// Shows again each window marked in hidden[] (by the slot's current handle).
void MessageWindowShowAgain(plat::Window* hwnd, const int32_t hidden[kMessageWindowCount]);
/// The right-click pause: hides the windows until a click (or the game hook's event 3), then shows
/// them again. 1 when ended by a click; 1 at once while the screen is frozen.
int MessageWindowHideWait(plat::Window* hwnd);

// ---- Rectangles ----

/// 1 when a is not empty and b is empty or lies inside a.
int RectInside(const DispRect& a, const DispRect& b);
/// 1 when both are non-empty and intersect.
int RectCross(const DispRect& a, const DispRect& b);

}  // namespace zek
