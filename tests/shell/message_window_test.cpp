// Message window table: handle rules and serial wrap, slot exhaustion and reuse, stale and foreign
// handles, lock time-outs, colours and the shade table, pitch, vertical mapping, text styles, destroy and
// the right-click pause.
#include "shell/message_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "graphics/image_ops.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "support/captures.h"
#include "support/lock_holder.h"

namespace zek {
namespace {

using plat::Sjis;

// Tests the window table by itself: the operations it calls to hide, show, redraw or clear are
// replaced by fakes that note their calls in g_log, and FakeHook does the same for events. Make
// builds a finished window by hand on a freshly allocated slot, and the tests read the record
// directly through Slot. Several tests use a second thread to hold a lock or to end a wait, and
// join it before they return. Window colours have red in the low byte and display objects have it
// in the high byte, which SwapRB converts.
uint32_t SwapRB(uint32_t c) {
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// What the fake operations of the later modules saw.
struct OpLog {
  // Handles in the order of the calls, so that tests can check the order as well as the number.
  // The operations behind the two counters get a record instead of a handle and are just counted.
  std::vector<uint32_t> hidden, shownAgain, redrawn, pageCleared, spritesReleased;
  int clears = 0, textRedraws = 0;
  std::vector<std::pair<int, intptr_t>> events;  // (event, argument) of the game hook
  // What FakeHook returns. The pause passes it on as its own result: an answer of 1 gives 1, while
  // 0 and 7 both give 0.
  int hookAnswer = 1;
};
// Global because the fakes are plain functions without a context argument; SetUp replaces it with
// an empty log.
OpLog g_log;

// Neither serial nor lock is checked, and the low word must be below 8, the number of slots.
MessageWindowRec* Slot(uint32_t handle) {
  return &MessageWindowTableGet().slots[handle & 0xFFFF];
}

// Clears shown in the record as well as noting the call, because the pause tests read that field
// afterwards and the pause tells from it which windows to hide.
int FakeHide(plat::Window*, uint32_t h) {
  g_log.hidden.push_back(h);
  Slot(h)->shown = 0;
  return 1;
}
int FakeShow(plat::Window*, uint32_t h) {
  g_log.shownAgain.push_back(h);
  Slot(h)->shown = 1;
  return 1;
}
void FakeRedraw(plat::Window*, uint32_t h) {
  g_log.redrawn.push_back(h);
}
void FakePageClear(plat::Window*, uint32_t h) {
  g_log.pageCleared.push_back(h);
}
void FakeClear(plat::Window*, MessageWindowRec*) {
  ++g_log.clears;
}
void FakeTextRedraw(plat::Window*, MessageWindowRec*) {
  ++g_log.textRedraws;
}
// Destroying a window is expected to release its sprites with -1 for the fade.
void FakeSprites(plat::Window*, uint32_t h, int fade) {
  EXPECT_EQ(fade, -1);
  g_log.spritesReleased.push_back(h);
}
int FakeHook(plat::Window*, uint32_t, int event, intptr_t arg) {
  g_log.events.emplace_back(event, arg);
  return g_log.hookAnswer;
}

class MessageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineStateReset();
    // The handle tests compare exact values, so the serial count has to start afresh for each
    // test.
    MessageWindowTableClear();
    MessageEventHookSet(nullptr);
    ButtonFlagsClear();
    g_log = OpLog{};
    MessageWindowOps ops;
    ops.hide = FakeHide;
    ops.show = FakeShow;
    ops.redraw = FakeRedraw;
    ops.pageClearDraw = FakePageClear;
    ops.clear = FakeClear;
    ops.textRedraw = FakeTextRedraw;
    ops.spritesRelease = FakeSprites;
    MessageWindowOpsSet(ops);
    DispAnchorInit(root_, 32);
    MessageStage stage;
    stage.rootList = root_;
    MessageStageSet(stage);
    plat::BoxLogTake();
    blocks_ = plat::MemBlockCount();
  }
  void TearDown() override {
    // Frees while the fakes and the stage are still set: destroying a created window calls the
    // operations and takes its layer out of root_.
    for (auto& s : MessageWindowTableGet().slots)
      if (s.handle) MessageWindowFree(nullptr, s.handle);
    EXPECT_EQ(plat::MemBlockCount(), blocks_) << "blocks leaked";
    MessageStageSet(MessageStage{});
    MessageWindowOpsSet(MessageWindowOps{});
    MessageEventHookSet(nullptr);
    MessageLockWaitSet(kMessageLockTimeoutMs);
    EngineStateReset();
    plat::BoxLogTake();
  }

  // A created window as the creation module leaves it: text picture, keyed text object in band 8 of a
  // 16-band layer at root band 12, colours set. Options as flags (0x20 no buffer, 0x4000, 0x1000 backdrop).
  uint32_t Make(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t text, uint32_t back,
                uint32_t options = 0, int shown = 1) {
    // The window is filled in while its lock is held, in the same manner as callers of the setters
    // that take a record.
    const uint32_t handle = MessageWindowAlloc(nullptr);
    EXPECT_NE(handle, 0u);
    MessageWindowRec* r = MessageWindowLock(nullptr, handle);
    EXPECT_NE(r, nullptr);
    // 8 extra pixels on each side, so a window of 32 by 16 gets a picture of 48 by 32. The text
    // object below starts at x - 8 and y - 8 to match.
    EXPECT_EQ(BitmapCreate(0, 24, w + 16, h + 16, nullptr, 0, &r->textPicture), 1);
    r->background = ~back & 0xFFFFFF;  // so that ColorSet sees a change and fills the picture
    DispSprtInit(&r->textObj, kDispKeyOn, x - 8, y - 8, w + 16, h + 16, &r->textPicture, 0, 0, nullptr, 0, 0);
    DispAnchorInit(r->layerAnchors, kMessageLayerBands);
    DispGroupInit(&r->layer, 0, kMessageLayerBands, r->layerAnchors);
    DispGroupAdd(0, nullptr, root_, &r->layer, kMessageBandText, &r->textObj);
    if (options & kMsgWinBackdrop) {
      DispFillInit(&r->backdrop, 0x123456, x, y, w, h, 24);
      DispGroupAdd(0, nullptr, root_, &r->layer, kMessageBandBackdrop, &r->backdrop);
    }
    // Placing the layer directly in front of anchor 13 puts it into root band 12. A test of the
    // destruction later finds the band empty by checking that anchor 12 is followed by anchor 13.
    DispObjInsertBefore(0, nullptr, root_, &root_[13], &r->layer);
    // Hiding the layer marks the objects in it as hidden by their group, which a later test looks
    // for on objects that are made anew.
    if (!shown) DispObjShow(0, &r->layer, 0, nullptr, root_);
    if (!(options & kMsgWinNoBuffer)) {
      // Room for 16 records of 12 bytes each; the capacity counts records, not bytes.
      r->buffer = plat::MemAlloc(12 * 16);
      r->bufferCapacity = 16;
    }
    r->x = x, r->y = y, r->width = w, r->height = h;
    r->wholeArea = r->textArea = DispRect{0, 0, w, h};
    r->cellWidth = 16, r->cellHeight = 16, r->charPitch = 16, r->linePitch = 16;
    // The flags are added with an or because the allocation has already set kMsgWinUsed, which
    // must survive.
    r->flags |= kMsgWinCreated | kMsgWinHorizontal | kMsgWinTextLinked | options;
    MessageWindowColorSet(nullptr, r, 0, text, back);
    r->shown = shown;
    MessageWindowUnlock(r);
    return handle;
  }

  DispObj root_[32];
  size_t blocks_ = 0;
};

// Boxes shown since the last call, by text.
std::vector<std::string> Boxes() {
  return testsup::BoxTexts();
}
bool BoxSays(const std::vector<std::string>& boxes, const std::string& text) {
  for (auto& b : boxes)
    if (b.find(text) != std::string::npos) return true;
  return false;
}

// ---- Handles and slots ----

TEST_F(MessageWindowTest, HandlesCarryKindSerialAndIndexAndSlotsRunOut) {
  EXPECT_EQ(MessageWindowCountFree(), 8);
  std::vector<uint32_t> hs;
  for (int i = 0; i < 8; ++i) hs.push_back(MessageWindowAlloc(nullptr));
  // The first window gets serial 2; the slot index is the low word.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(hs[i], 0x40000000u | uint32_t(i + 2) << 16 | uint32_t(i)) << i;
  EXPECT_EQ(MessageWindowCountFree(), 0);
  EXPECT_EQ(MessageWindowAlloc(nullptr), 0u) << "a ninth allocation";
  EXPECT_EQ(MessageWindowFree(nullptr, hs[3]), 1);
  EXPECT_EQ(MessageWindowCountFree(), 1);
  // Serials 2 to 9 went to the eight windows, so this one gets 10, or 0xA. The refused ninth
  // allocation used up no serial.
  EXPECT_EQ(MessageWindowAlloc(nullptr), 0x400A0003u) << "slot 3 again, next serial";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MessageWindowTest, SerialRunsTo4095AndWrapsTo1) {
  uint32_t h = 0;
  // Starting from serial 2, 4094 rounds end at 4095, the largest value of the 12 bits between kind
  // and index. The next serial is 1, so 0 is left out when the count wraps.
  for (int i = 0; i < 4094; ++i) {
    h = MessageWindowAlloc(nullptr);
    ASSERT_EQ(MessageWindowFree(nullptr, h), 1);
  }
  EXPECT_EQ(h, 0x4FFF0000u);
  h = MessageWindowAlloc(nullptr);
  EXPECT_EQ(h, 0x40010000u);
  EXPECT_NE(MessageWindowLock(nullptr, h), nullptr);
  MessageWindowUnlock(Slot(h));
}

TEST_F(MessageWindowTest, LockRefusesBadHandlesWithOrWithoutReport) {
  // Slot 0 is freed and taken again, so the two handles differ only in their serial, and an old
  // handle must not reach the new window.
  const uint32_t stale = MessageWindowAlloc(nullptr);
  MessageWindowFree(nullptr, stale);
  const uint32_t live = MessageWindowAlloc(nullptr);  // slot 0 again, new serial
  ASSERT_EQ(live & 0xFFFF, stale & 0xFFFF);
  const std::string invalid = ErrorText(kErrParameter);
  struct Case {
    uint32_t handle;
    bool report;
  } cases[] = {
      {0, true},                                   // handle 0
      {stale, true},                               // slot re-used
      {0x40020001u, true},                         // a free slot
      {0x30000000u | (live & 0x0FFFFFFF), false},  // another kind
      {0x40020008u, false},                        // index past the table
      {0x4002FFFFu, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageWindowLock(nullptr, c.handle), nullptr) << std::hex << c.handle;
    // Taking the boxes empties the log, so the count belongs to this case alone. A handle of
    // another kind or with an index past the table is refused without a box, whereas 0, a stale
    // handle and a free slot are reported.
    const auto boxes = Boxes();
    EXPECT_EQ(boxes.size(), c.report ? 1u : 0u) << std::hex << c.handle;
    if (c.report) {
      EXPECT_TRUE(BoxSays(boxes, invalid));
    }
  }
  MessageWindowRec* r = MessageWindowLock(nullptr, live);
  ASSERT_EQ(r, Slot(live));
  EXPECT_EQ(MessageWindowLock(nullptr, live), r) << "the window lock is recursive";
  // Two unlocks answer the two locks above; with one missing, other threads would stay locked out.
  MessageWindowUnlock(r);
  MessageWindowUnlock(r);
  MessageWindowUnlock(nullptr);
  // A setter given a bad handle shows the lock failure after the invalid-handle report.
  EXPECT_EQ(MessageWindowPitchSet(nullptr, stale, 1, 1), 0);
  // The first box is the invalid handle reported by the lock, the second is the setter's own
  // message that it got no lock.
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(BoxSays(boxes, Sjis("ロックできませんでした。\n")));
}

TEST_F(MessageWindowTest, FreeNeedsTheExactHandleAndForgetsTheDefault) {
  const uint32_t a = MessageWindowAlloc(nullptr);
  const uint32_t b = MessageWindowAlloc(nullptr);
  // The first claim wins. From then on handle 0 is resolved to this window, while other handles
  // are resolved to themselves.
  EXPECT_EQ(MessageWindowDefaultClaim(a), 1);
  EXPECT_EQ(MessageWindowDefaultClaim(b), 0) << "a default is already set";
  EXPECT_EQ(MessageWindowResolve(0), a);
  EXPECT_EQ(MessageWindowResolve(b), b);
  // Flipping the lowest serial bit turns serial 2 into 3 and leaves slot 0, so a match of the slot
  // alone is not enough to free it.
  EXPECT_EQ(MessageWindowFree(nullptr, a ^ 0x00010000u), 0) << "other serial";
  EXPECT_EQ(MessageWindowFree(nullptr, 0), 0);
  EXPECT_EQ(MessageWindowFree(nullptr, 0x40000009u), 0);
  EXPECT_EQ(MessageWindowFree(nullptr, a), 1);
  EXPECT_EQ(MessageWindowFree(nullptr, a), 0) << "already free";
  EXPECT_EQ(MessageWindowDefaultGet(), 0u);
  EXPECT_EQ(MessageWindowResolve(0), 0u);
  // Freeing the default window cleared the default, so the claim refused to b before now succeeds.
  EXPECT_EQ(MessageWindowDefaultClaim(b), 1);
}

// ---- Locks ----

// Holds a window's (or the table's) lock on another thread until the end of the scope.
using Holder = locktest::ThreadHolder;

// Ends a wait that should have ended by itself: unless told within 10 s that it returned, sets the quit
// flag (which ends every wait loop) and fails the test instead of hanging it.
struct Watchdog {
  plat::Event returned{true};
  std::thread t;
  Watchdog() {
    t = std::thread([this] {
      if (returned.Wait(10000) != plat::kWaitDone) {
        ADD_FAILURE() << "the wait did not end";
        Engine().quit = true;
      }
    });
  }
  // The event is set before the join, since the thread would otherwise sit out its full 10 seconds
  // and then report a failure.
  ~Watchdog() {
    returned.Set();
    t.join();
  }
};

TEST_F(MessageWindowTest, WindowLockTimeOutRefusesQuietlyAndCallersReport) {
  const uint32_t h = Make(0, 0, 64, 32, 0xFFFFFF, 0);
  MessageLockWaitSet(30);
  // The lock is recursive, so it has to be held by another thread; taken here, it would be granted
  // again and nothing would time out.
  Holder hold([h] { MessageWindowLock(nullptr, h); }, [h] { MessageWindowUnlock(Slot(h)); });
  EXPECT_EQ(MessageWindowLock(nullptr, h), nullptr);
  EXPECT_TRUE(Boxes().empty()) << "a time-out alone shows nothing";
  EXPECT_EQ(MessageWindowPitchSet(nullptr, h, 2, 2), 0);
  // The getter answers -1 because its normal result is a style made of the bits 0x40 and 0x80.
  EXPECT_EQ(MessageWindowTextStyleGet(nullptr, h), -1);
  EXPECT_EQ(MessageWindowTextStyleSet(nullptr, 0, h, 0x40), 0);
  EXPECT_EQ(MessageWindowVerticalSet(nullptr, h, 1), 0);
  const auto boxes = Boxes();
  EXPECT_EQ(boxes.size(), 4u);
  for (auto& b : boxes) EXPECT_NE(b.find(Sjis("ロックできませんでした。\n")), std::string::npos);
  EXPECT_EQ(Slot(h)->charPitch, 16) << "nothing changed";
  // 0xC8 covers both style bits and the vertical bit, which are the flags that the refused calls
  // would have changed.
  EXPECT_EQ(Slot(h)->flags & 0xC8, 0u);
}

TEST_F(MessageWindowTest, TableLockTimeOutReportsAndGoesOn) {
  MessageLockWaitSet(30);
  uint32_t h = 0;
  {
    Holder hold([] { MessageTableMutex().Wait(plat::kInfinite); }, [] { MessageTableMutex().Release(); });
    h = MessageWindowAlloc(nullptr);
    EXPECT_NE(h, 0u) << "allocation goes on without the lock";
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(BoxSays(boxes, Sjis("資源の調停に失敗しました。\n")));
    EXPECT_EQ(MessageWindowFree(nullptr, h), 1);
    EXPECT_EQ(Boxes().size(), 1u);
  }
  // The calls went on without the mutex, so they must not release it either. The wait of 0
  // afterwards succeeds only if the holder has really let go.
  EXPECT_FALSE(MessageTableMutex().OwnedByCaller()) << "a lock not taken is not released";
  EXPECT_EQ(MessageTableMutex().Wait(0), plat::kWaitDone);
  MessageTableMutex().Release();
}

TEST_F(MessageWindowTest, AWaiterWhoseWindowIsFreedMeanwhileGetsNothing) {
  const uint32_t h = MessageWindowAlloc(nullptr);
  // Two-way signal: this thread goes on only once the other owns the window lock, and the other
  // frees the window only after being told that this one is about to ask for the lock.
  plat::Event taken(true), waiting(true);
  std::thread t([&] {
    MessageWindowRec* r = MessageWindowLock(nullptr, h);
    taken.Set();
    // Give the waiter a moment to reach the lock. Whether it is waiting already or comes after the free,
    // it must get nothing; only the route differs.
    EXPECT_EQ(waiting.Wait(10000), plat::kWaitDone);
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    MessageWindowFree(nullptr, h);  // recursive on this thread's window lock
    MessageWindowUnlock(r);
  });
  EXPECT_EQ(taken.Wait(10000), plat::kWaitDone);
  waiting.Set();
  EXPECT_EQ(MessageWindowLock(nullptr, h), nullptr);
  // Joined before the boxes and the free slots are looked at, so the other thread has finished its
  // work on the window by then.
  t.join();
  EXPECT_TRUE(BoxSays(Boxes(), ErrorText(kErrParameter)));
  EXPECT_EQ(MessageWindowCountFree(), 8);
}

// ---- Colours ----

// Per channel t - trunc((t - b) * i / 4), computed in floating point.
uint32_t ShadeModel(uint32_t t, uint32_t b, int i) {
  uint32_t out = 0;
  // One round for each of the three colour bytes. For text 16, background 129 and step 1, (16 -
  // 129) / 4 = -28.25 is cut to -28, and the result is 16 + 28 = 44.
  for (int s = 0; s < 24; s += 8) {
    const double tc = t >> s & 0xFF, bc = b >> s & 0xFF;
    out |= static_cast<uint32_t>(tc - std::trunc((tc - bc) * i / 4.0)) << s;
  }
  return out;
}

TEST_F(MessageWindowTest, ShadeStepsTowardTheBackgroundTruncatingTowardZero) {
  uint32_t s[4];
  // Worked: black text on white: 0, 63, 127, 191 (toward zero, not floor: 0 - trunc(-63.75) = 63).
  TextShadeMake(s, 0x000000, 0xFFFFFF);
  EXPECT_EQ(s[0], 0x000000u);
  EXPECT_EQ(s[1], 0x3F3F3Fu);
  EXPECT_EQ(s[2], 0x7F7F7Fu);
  EXPECT_EQ(s[3], 0xBFBFBFu);
  // The other direction: 255 - trunc(63.75) = 192, or 0xC0, for step 1, and 255 - trunc(191.25) =
  // 64, or 0x40, for step 3.
  TextShadeMake(s, 0xFFFFFF, 0x000000);
  EXPECT_EQ(s[1], 0xC0C0C0u);
  EXPECT_EQ(s[3], 0x404040u);
  // The pairs cover channels that move in opposite directions, bits above the 24 colour bits,
  // which have to be dropped, and equal colours, which must come out unchanged.
  const uint32_t pairs[][2] = {
      {0x00FF10, 0x7F0081}, {0xFF123456, 0x00ABCDEF}, {0x010203, 0x010203}, {0x806040, 0x20FFF0}};
  for (auto& p : pairs) {
    TextShadeMake(s, p[0], p[1]);
    EXPECT_EQ(s[0], p[0] & 0xFFFFFF);
    for (int i = 1; i < 4; ++i)
      EXPECT_EQ(s[i], ShadeModel(p[0] & 0xFFFFFF, p[1] & 0xFFFFFF, i))
          << std::hex << p[0] << " " << p[1] << i;
  }
}

TEST_F(MessageWindowTest, ColorSetRefillsAndRekeysOnANewBackgroundAndRedrawsShownWindows) {
  const uint32_t h = Make(10, 20, 32, 16, 0xFFFFFF, 0x000000);
  // MessageWindowColorSet takes a record instead of a handle and the test holds the window's lock
  // around its calls; the one unlock is at the end.
  MessageWindowRec* r = MessageWindowLock(nullptr, h);
  ASSERT_NE(r, nullptr);
  g_log.redrawn.clear();
  // Background blue-ish 0x00BBGGRR = (r 0x11, g 0x22, b 0x33).
  EXPECT_EQ(MessageWindowColorSet(nullptr, r, 1, 0x0000FF, 0x332211), 1);
  EXPECT_EQ(BitmapPixelGet(&r->textPicture, 0, 0), 0x332211u);
  // The last pixel of the 48 by 32 picture, so the fill covers the margin around the window too.
  EXPECT_EQ(BitmapPixelGet(&r->textPicture, 47, 31), 0x332211u);
  EXPECT_EQ(DispObjKeyGet(&r->textObj), 0x112233u) << "display order";
  EXPECT_TRUE(r->textObj.flags & kDispKeyOn);
  uint32_t want[4];
  TextShadeMake(want, 0x0000FF, 0x332211);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r->shade[i], want[i]);
  EXPECT_EQ(g_log.redrawn, std::vector<uint32_t>{h});
  // Nothing changed: no redraw. A text colour alone: shade rebuilt and redraw, picture untouched.
  BitmapRectFill(&r->textPicture, 0x0000FF, 0, 0, 1, 1);  // a drawn pixel
  MessageWindowColorSet(nullptr, r, 1, 0x0000FF, 0x332211);
  EXPECT_EQ(g_log.redrawn.size(), 1u);
  MessageWindowColorSet(nullptr, r, 1, 0x00FF00, 0x332211);
  EXPECT_EQ(r->shade[0], 0x00FF00u);
  // The red pixel drawn above is still there: a change of the text colour alone does not refill
  // the picture.
  EXPECT_EQ(BitmapPixelGet(&r->textPicture, 0, 0), 0x0000FFu);
  EXPECT_EQ(g_log.redrawn.size(), 2u);
  // Hidden, or redraw 0: no redraw.
  MessageWindowColorSet(nullptr, r, 0, 0x00FF01, 0x332211);
  // With shown at 0 even a call that asks for a redraw and brings a new background must not cause
  // one.
  r->shown = 0;
  MessageWindowColorSet(nullptr, r, 1, 0x00FF02, 0x332212);
  EXPECT_EQ(g_log.redrawn.size(), 2u);
  EXPECT_EQ(MessageWindowColorSet(nullptr, nullptr, 1, 0, 0), 0);
  MessageWindowUnlock(r);
}

TEST_F(MessageWindowTest, PitchAndVerticalSetters) {
  const uint32_t h = Make(0, 0, 64, 64, 0xFFFFFF, 0);
  EXPECT_EQ(MessageWindowPitchSet(nullptr, h, 2, -3), 1);
  // The values are extra space added to the 16-pixel cell and may be negative: 16 + 2 = 18 and 16
  // - 3 = 13.
  EXPECT_EQ(Slot(h)->charPitch, 18);
  EXPECT_EQ(Slot(h)->linePitch, 13);
  // The setter returns the direction from before, 0 for horizontal and 1 for vertical. The mask
  // 0x18 covers both direction bits, so the checks below also prove that the other one was
  // cleared.
  EXPECT_EQ(MessageWindowVerticalSet(nullptr, h, 1), 0);
  EXPECT_EQ(Slot(h)->flags & 0x18, 0x8u);
  EXPECT_EQ(MessageWindowVerticalSet(nullptr, h, 2), 1) << "anything but 1 is horizontal";
  EXPECT_EQ(Slot(h)->flags & 0x18, 0x10u);
  EXPECT_EQ(MessageWindowVerticalSet(nullptr, h, 0), 0);
  // The page is cleared on each call, including the last, which leaves the direction as it was.
  EXPECT_EQ(g_log.pageCleared, (std::vector<uint32_t>{h, h, h}));
}

// ---- Vertical mapping ----

TEST_F(MessageWindowTest, VerticalMappingPutsTheFirstLineAtTheRightEdge) {
  MessageWindowRec rec;
  // The mapping mirrors the line axis at this width of 100: window x is 100 - text y, and window y
  // is text x. Text {10, 20, 30, 40} becomes left 100 - 40 = 60, top 10, right 100 - 20 = 80,
  // bottom 30.
  rec.wholeArea = DispRect{0, 0, 100, 60};
  struct Case {
    DispRect text, window;
  } cases[] = {
      {{10, 20, 30, 40}, {60, 10, 80, 30}},
      {{0, 0, 16, 16}, {84, 0, 100, 16}},    // first cell of the first line: top right
      {{16, 0, 32, 16}, {84, 16, 100, 32}},  // next character: downward
      {{0, 16, 16, 32}, {68, 0, 84, 16}},    // next line: leftward
  };
  for (const Case& c : cases) {
    DispRect out;
    MessageRectMap(&rec, kMsgWinVertical, &c.text, &out);
    EXPECT_EQ(std::vector<int>({out.left, out.top, out.right, out.bottom}),
              std::vector<int>({c.window.left, c.window.top, c.window.right, c.window.bottom}));
    DispRect back;
    MessageRectMapBack(&rec, kMsgWinVertical, &out, &back);
    EXPECT_EQ(std::vector<int>({back.left, back.top, back.right, back.bottom}),
              std::vector<int>({c.text.left, c.text.top, c.text.right, c.text.bottom}));
    // A window point inside the mapped cell maps back inside the text cell.
    const int32_t p[2] = {out.left + 1, out.top + 1};
    int32_t q[2];
    // For the first case the point (61, 11) becomes (11, 100 - 61 = 39). One pixel in from the
    // left edge of the window cell is one pixel before the bottom of the text cell.
    MessagePointMap(&rec, kMsgWinVertical, p, q);
    EXPECT_EQ(q[0], c.text.left + 1);
    EXPECT_EQ(q[1], c.text.bottom - 1);
  }
  // In place, and plain copies without bit 0x8.
  DispRect r{10, 20, 30, 40};
  // Source and target are the same rectangle, so the mapping must read its values before it
  // overwrites them.
  MessageRectMap(&rec, kMsgWinVertical, &r, &r);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.bottom, 30);
  DispRect c;
  MessageRectMap(&rec, kMsgWinHorizontal, &r, &c);
  EXPECT_EQ(c.left, 60);
  MessageRectMapBack(&rec, 0, &r, &c);
  EXPECT_EQ(c.top, 10);
  const int32_t p[2] = {7, 9};
  int32_t q[2];
  MessagePointMap(&rec, 0, p, q);
  EXPECT_EQ(q[0], 7);
  EXPECT_EQ(q[1], 9);
  MessagePointMap(&rec, kMsgWinVertical, p, q);
  EXPECT_EQ(q[0], 9);
  EXPECT_EQ(q[1], 93);
}

// ---- Text styles ----

TEST_F(MessageWindowTest, TextStylesRemakeTheTextObjectAndShadow) {
  const uint32_t h = Make(40, 30, 64, 32, 0xFFFFFF, 0x102030);
  MessageWindowRec& r = *Slot(h);
  // The bit 0x80 counts only together with 0x40, so the style stays 0 and neither the page clear
  // nor the text redraw is called.
  EXPECT_EQ(MessageWindowTextStyleSet(nullptr, 0, h, 0x80), 0) << "a shadow alone is plain";
  EXPECT_EQ(r.flags & 0xC0, 0u);
  EXPECT_EQ(g_log.clears, 0) << "no change, no re-render";
  // Counted with the window complete, so each later difference is the memory of a mask: one for
  // smooth text and a second for the shadow.
  const size_t base = plat::MemBlockCount();

  // Smooth: text shown through a zeroed mask, without a key.
  EXPECT_EQ(MessageWindowTextStyleSet(nullptr, 0, h, 0x40), 0);
  EXPECT_EQ(MessageWindowTextStyleGet(nullptr, h), 0x40);
  EXPECT_EQ(r.flags & 0x600, 0x600u);
  EXPECT_EQ(r.textObj.type, kDispSprt);
  EXPECT_EQ(r.textObj.mask, &r.textMask);
  EXPECT_FALSE(r.textObj.flags & kDispKeyOn);
  // The mask has the size of the text picture, 64 + 16 = 80 by 32 + 16 = 48. The remade object
  // also keeps its place: left 40 - 8 = 32, bottom 30 + 32 + 8 = 70.
  EXPECT_EQ(r.textMask.width, 80);
  EXPECT_EQ(r.textMask.height, 48);
  EXPECT_EQ(r.textObj.rect.left, 32);
  EXPECT_EQ(r.textObj.rect.bottom, 70);
  EXPECT_EQ(r.textObj.next, &r.layerAnchors[kMessageBandText]) << "still in band 8";
  EXPECT_EQ(g_log.clears, 1);
  EXPECT_EQ(g_log.textRedraws, 1);
  EXPECT_EQ(plat::MemBlockCount(), base + 1);

  // With shadow: a colour-through-mask object in band 7 coloured with shade[3].
  EXPECT_EQ(MessageWindowTextStyleSet(nullptr, 0, h, 0xC0 | 0x11), 0x40);
  EXPECT_EQ(r.flags & 0xCC0, 0xCC0u);
  EXPECT_EQ(r.shadowObj.type, kDispMaskColor);
  EXPECT_EQ(r.shadowObj.mask, &r.shadowMask);
  // The record keeps colours with red in the low byte, while display objects have it in the high
  // byte.
  EXPECT_EQ(r.shadowObj.colour, SwapRB(r.shade[3]));
  EXPECT_EQ(r.shadowObj.parent, &r.layer);
  EXPECT_EQ(r.shadowObj.next, &r.layerAnchors[kMessageBandShadow]);
  EXPECT_EQ(r.shadowObj.rect.left, 32);
  EXPECT_EQ(plat::MemBlockCount(), base + 2);
  // A new background recolours the shadow.
  MessageWindowColorSet(nullptr, &r, 0, 0xFFFFFF, 0x0000FF);
  // After a colour change the shadow is expected in the new background itself, 0x0000FF turned
  // into display order.
  EXPECT_EQ(r.shadowObj.colour, 0xFF0000u);

  // Back to plain: keyed on the background, masks and shadow gone.
  EXPECT_EQ(MessageWindowTextStyleSet(nullptr, 0, h, 0), 0xC0);
  EXPECT_EQ(r.flags & 0xCC0, 0u);
  EXPECT_TRUE(r.textObj.flags & kDispKeyOn);
  EXPECT_EQ(DispObjKeyGet(&r.textObj), 0xFF0000u);
  EXPECT_EQ(r.textObj.mask, nullptr);
  EXPECT_FALSE(DispObjIsLinked(&r.shadowObj));
  EXPECT_EQ(r.textMask.memory, 0u);
  // Both mask blocks are gone again, so switching styles back and forth does not pile up memory.
  EXPECT_EQ(plat::MemBlockCount(), base);
  EXPECT_EQ(r.textObj.next, &r.layerAnchors[kMessageBandText]);
}

TEST_F(MessageWindowTest, ObjectsRemadeWhileHiddenStayHiddenByTheGroup) {
  const uint32_t h = Make(0, 0, 32, 32, 0xFFFFFF, 0, 0, 0);
  MessageWindowRec& r = *Slot(h);
  MessageWindowTextStyleSet(nullptr, 0, h, 0xC0);
  // The objects are made anew by the style change and must take over the hidden state of their
  // group; otherwise text would appear while its window is hidden.
  EXPECT_TRUE(r.textObj.flags & kDispGroupHidden);
  EXPECT_TRUE(r.shadowObj.flags & kDispGroupHidden);
  // Record and layer are switched together by hand, since the fake show sets just the field and
  // leaves the display list alone.
  r.shown = 1;
  DispObjShow(0, &r.layer, 1, nullptr, root_);
  MessageWindowTextStyleSet(nullptr, 0, h, 0);
  EXPECT_FALSE(r.textObj.flags & kDispGroupHidden);
}

TEST_F(MessageWindowTest, SmoothStyleWithoutMaskMemoryLeavesThePlainStyle) {
  const uint32_t h = Make(0, 0, 32, 32, 0xFFFFFF, 0x000080);
  MessageWindowRec& r = *Slot(h);
  // A window too large for a mask plane (beyond 4 GiB): the mask cannot be had.
  r.width = r.height = 70000;
  // With the margin the mask would need 70016 times 70016 bytes, about 4.9 billion. The style
  // falls back to plain with the text keyed on the background, so the text object is not left
  // without key and mask.
  EXPECT_EQ(MessageWindowTextStyleSet(nullptr, 0, h, 0xC0), 0);
  EXPECT_EQ(r.flags & 0xCC0, 0u);
  EXPECT_EQ(r.textMask.memory, 0u);
  EXPECT_TRUE(r.textObj.flags & kDispKeyOn);
  EXPECT_EQ(DispObjKeyGet(&r.textObj), 0x800000u);
  // Sizes at the edge of the range do not wrap around.
  r.width = r.height = INT32_MAX - 4;
  // Adding the margin of 16 to this width would exceed a 32-bit signed integer, and a wrapped,
  // small size must not lead to a mask that looks valid.
  EXPECT_EQ(MessageWindowTextStyleSet(nullptr, 0, h, 0x40), 0);
  EXPECT_EQ(r.flags & 0xC0, 0u);
  // The true size is put back before TearDown frees the window.
  r.width = r.height = 32;
}

TEST_F(MessageWindowTest, GlobalStyleAppliesToCreatedWindowsWithABuffer) {
  const uint32_t a = Make(0, 0, 32, 32, 0xFFFFFF, 0);
  const uint32_t b = Make(0, 40, 32, 32, 0xFFFFFF, 0, kMsgWinNoBuffer);
  const uint32_t c = MessageWindowAlloc(nullptr);  // allocated, not created
  // Of 0xFF only the two style bits are kept, which gives 0xC0, and the call returns the style
  // from before. With 0 as the second argument just the global value changes.
  EXPECT_EQ(MessageTextStyleSet(nullptr, 0, 0xFF), 0u);
  EXPECT_EQ(MessageTextStyleGet(), 0xC0u);
  EXPECT_EQ(Slot(a)->flags & 0xC0, 0u) << "applyAll 0 changes no window";
  EXPECT_EQ(MessageTextStyleSet(nullptr, 1, 0x40), 0xC0u);
  EXPECT_EQ(Slot(a)->flags & 0xC0, 0x40u);
  // This window has no buffer and so holds no text records from which its text could be drawn in
  // another style.
  EXPECT_EQ(Slot(b)->flags & 0xC0, 0u);
  EXPECT_EQ(Slot(c)->flags & 0xC0, 0u);
  EXPECT_EQ(MessageWindowTextStyleSet(nullptr, 0, c, 0x40), 0) << "an uncreated window is not restyled";
  EXPECT_EQ(Slot(c)->flags, kMsgWinUsed);
}

// ---- Destroy and free ----

TEST_F(MessageWindowTest, DestroyFreesWhatCreationMadeAndKeepsTheSlot) {
  MessageEventHookSet(FakeHook);
  const uint32_t h = Make(0, 0, 48, 32, 0xFFFFFF, 0, kMsgWinBackdrop | kMsgWinNoShade);
  MessageWindowRec& r = *Slot(h);
  MessageWindowTextStyleSet(nullptr, 0, h, 0xC0);
  r.flags |= 0x20000;  // a bit from 0x2000 up
  ASSERT_TRUE(DispObjIsLinked(&r.layer));
  MessageWindowDestroy(nullptr, h);
  EXPECT_EQ(g_log.hidden, std::vector<uint32_t>{h});
  EXPECT_EQ(g_log.spritesReleased, std::vector<uint32_t>{h});
  // The event for a discarded page comes from the destruction itself, since the page clear
  // operation is a fake here and sends nothing.
  ASSERT_EQ(g_log.events.size(), 1u);
  EXPECT_EQ(g_log.events[0].first, 4) << "page discarded";
  // The used flag, kMsgWinNoShade and the bit 0x20000 stay, while the flags for creation,
  // direction, style and backdrop are dropped.
  EXPECT_EQ(r.flags, kMsgWinUsed | kMsgWinNoShade | 0x20000u);
  EXPECT_EQ(r.buffer, 0u);
  EXPECT_FALSE(DispObjIsLinked(&r.layer));
  EXPECT_EQ(root_[12].next, &root_[13]) << "root band 12 is empty again";
  EXPECT_EQ(r.textPicture.memory, 0u);
  EXPECT_EQ(plat::MemBlockCount(), blocks_);
  EXPECT_NE(MessageWindowLock(nullptr, h), nullptr) << "the handle stays valid";
  MessageWindowUnlock(&r);
  // Freeing a created window destroys it first and zeroes the record.
  const uint32_t k = Make(0, 0, 32, 32, 0xFFFFFF, 0);
  EXPECT_EQ(MessageWindowFree(nullptr, k), 1);
  EXPECT_EQ(Slot(k)->flags, 0u);
  EXPECT_EQ(Slot(k)->handle, 0u);
  EXPECT_EQ(Slot(k)->lock, nullptr);
  EXPECT_EQ(plat::MemBlockCount(), blocks_);
}

// ---- Right-click pause ----

TEST_F(MessageWindowTest, HideAllTakesShownTopLevelWindowsFromTheTop) {
  const uint32_t a = Make(0, 0, 32, 32, 0xFFFFFF, 0);        // slot 0, shown
  const uint32_t b = Make(0, 0, 32, 32, 0xFFFFFF, 0, 0, 0);  // slot 1, hidden
  const uint32_t c = Make(0, 0, 32, 32, 0xFFFFFF, 0);        // slot 2, a shown child
  const uint32_t d = MessageWindowAlloc(nullptr);            // slot 3, not created
  const uint32_t e = Make(0, 0, 32, 32, 0xFFFFFF, 0);        // slot 4, shown
  // A child is left out although it is shown, because a hide or show of its parent takes it along.
  Slot(c)->parent = a;
  // Shown is set on a slot that was never created, to prove that this field alone does not make a
  // window count.
  Slot(d)->shown = 1;
  int32_t hidden[8];
  EXPECT_EQ(MessageWindowHideAll(nullptr, hidden), 1);
  // Windows are hidden from the highest slot down and shown again from the lowest up. The array
  // has one entry for each slot and links the two calls, so the one that was filled must be passed
  // back.
  EXPECT_EQ(g_log.hidden, (std::vector<uint32_t>{e, a}));
  EXPECT_EQ(std::vector<int32_t>(hidden, hidden + 8), (std::vector<int32_t>{1, 0, 0, 0, 1, 0, 0, 0}));
  MessageWindowShowAgain(nullptr, hidden);
  EXPECT_EQ(g_log.shownAgain, (std::vector<uint32_t>{a, e}));
  int32_t none[8];
  Slot(a)->shown = Slot(e)->shown = 0;
  EXPECT_EQ(MessageWindowHideAll(nullptr, none), 0);
  (void)b;
}

TEST_F(MessageWindowTest, HideWaitPollsForAClickWithoutAHook) {
  plat::ScopedVirtualClock clock(1000);
  const uint32_t h = Make(0, 0, 32, 32, 0xFFFFFF, 0);
  Button(kButtonLeft).click = true;  // an old click does not end the pause
  // The clock moves only through the sleeps of the pause. If the pause returned too early, the
  // clicker would wait forever for tick 1100 without this flag.
  std::atomic<bool> returned{false};
  std::thread clicker([&] {
    // The pause's own 5 ms sleeps move the clock; it ends here at the latest when the pause returns.
    while (!returned && plat::Clock::Tick() < 1100) std::this_thread::yield();
    if (!returned) Button(kButtonRight).click = true;
  });
  {
    Watchdog dog;
    // Runs inside the scope of the watchdog, so that its thread is stopped as soon as the pause
    // returns.
    EXPECT_EQ(MessageWindowHideWait(nullptr), 1);
  }
  returned = true;
  clicker.join();
  // Reaching tick 1100 shows that the left click set beforehand did not end the pause; the right
  // click from the other thread did.
  EXPECT_GE(plat::Clock::Tick(), 1100u);
  EXPECT_EQ(plat::Clock::Tick() % 5, 0u) << "5 ms polls";
  // Both clicks are used up, so neither goes on to the message that follows the pause.
  EXPECT_FALSE(Button(kButtonLeft).click);
  EXPECT_FALSE(Button(kButtonRight).click);
  EXPECT_EQ(g_log.hidden, std::vector<uint32_t>{h});
  EXPECT_EQ(g_log.shownAgain, std::vector<uint32_t>{h});
  EXPECT_EQ(Slot(h)->shown, 1);
}

TEST_F(MessageWindowTest, HideWaitEndsOnQuitAndAtOnceWhenNothingIsShown) {
  plat::ScopedVirtualClock clock(0);
  EXPECT_EQ(MessageWindowHideWait(nullptr), 1);
  EXPECT_EQ(plat::Clock::Tick(), 0u) << "nothing hidden: no wait";
  Make(0, 0, 32, 32, 0xFFFFFF, 0);
  std::atomic<bool> returned{false};
  std::thread quitter([&] {
    while (!returned && plat::Clock::Tick() < 50) std::this_thread::yield();
    // The flag stays set after this test and is cleared by EngineStateReset in TearDown.
    Engine().quit = true;
  });
  {
    Watchdog dog;
    EXPECT_EQ(MessageWindowHideWait(nullptr), 1);
  }
  returned = true;
  quitter.join();
  EXPECT_GE(plat::Clock::Tick(), 50u) << "ended by the quit flag, not before";
  // Quitting ends the wait but not the tidying up: the hidden window is still shown again.
  EXPECT_EQ(g_log.shownAgain.size(), 1u);
}

TEST_F(MessageWindowTest, HideWaitHandsTheWaitToTheGameHook) {
  plat::ScopedVirtualClock clock(0);
  MessageEventHookSet(FakeHook);
  const uint32_t h = Make(0, 0, 32, 32, 0xFFFFFF, 0);
  struct Case {
    int shown, answer, result;
  } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 1}, {0, 7, 0}};
  // The hook gets event 3 with 1 or 0 for whether something was hidden, and it is asked even when
  // nothing was. Only the answer 1 gives a result of 1.
  for (const Case& c : cases) {
    g_log.events.clear();
    g_log.hookAnswer = c.answer;
    Slot(h)->shown = c.shown;
    EXPECT_EQ(MessageWindowHideWait(nullptr), c.result);
    ASSERT_EQ(g_log.events.size(), 1u);
    EXPECT_EQ(g_log.events[0], (std::pair<int, intptr_t>(3, c.shown)));
    EXPECT_EQ(Slot(h)->shown, c.shown) << "shown again";
  }
  // With a hook set the pause does no polling of its own, so the virtual clock has not moved.
  EXPECT_EQ(plat::Clock::Tick(), 0u);
}

// Global because the stage takes a plain function to ask whether the screen is frozen.
bool g_frozen = false;
bool Frozen() {
  return g_frozen;
}

TEST_F(MessageWindowTest, HideWaitDoesNothingWhileTheScreenIsFrozen) {
  plat::Mutex screen;
  MessageStage stage = MessageStageGet();
  stage.screenMutex = &screen;
  stage.frozen = Frozen;
  MessageStageSet(stage);
  MessageEventHookSet(FakeHook);
  Make(0, 0, 32, 32, 0xFFFFFF, 0);
  g_frozen = true;
  // While frozen the pause reports 1 as if it had ended normally, but hides nothing and does not
  // ask the hook.
  EXPECT_EQ(MessageWindowHideWait(nullptr), 1);
  EXPECT_TRUE(g_log.hidden.empty());
  EXPECT_TRUE(g_log.events.empty());
  g_frozen = false;
  g_log.hookAnswer = 1;
  EXPECT_EQ(MessageWindowHideWait(nullptr), 1);
  EXPECT_EQ(g_log.hidden.size(), 1u);
  // Looked at after both calls, the frozen one that leaves early and the ordinary one, so it
  // covers both ways out.
  EXPECT_FALSE(screen.OwnedByCaller()) << "the screen mutex is let go";
}

// ---- Rectangles ----

TEST(MessageRectTest, InsideAndCross) {
  struct Case {
    DispRect a, b;
    int inside, cross;
  } cases[] = {
      {{0, 0, 10, 10}, {2, 2, 8, 8}, 1, 1},
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 1, 1},
      {{0, 0, 10, 10}, {5, 5, 11, 8}, 0, 1},
      {{0, 0, 10, 10}, {10, 0, 12, 5}, 0, 0},  // touching edges do not cross
      {{0, 0, 10, 10}, {3, 3, 3, 9}, 1, 0},    // an empty b lies inside a non-empty a
      {{0, 0, 0, 10}, {3, 3, 3, 9}, 0, 0},     // an empty a holds nothing
      {{0, 0, 0, 10}, {0, 0, 5, 5}, 0, 0},
  };
  // RectInside asks whether b lies in a, so its order matters; RectCross is checked both ways
  // round. In the third case b ends at 11, one pixel past a, so it crosses but is not inside.
  for (const Case& c : cases) {
    EXPECT_EQ(RectInside(c.a, c.b), c.inside);
    EXPECT_EQ(RectCross(c.a, c.b), c.cross);
    EXPECT_EQ(RectCross(c.b, c.a), c.cross);
  }
}

}  // namespace
}  // namespace zek
