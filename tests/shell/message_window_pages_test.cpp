// Message window creation, show and hide with linked children, moves, page clears, the text area,
// text steps and redraws, checked against the display list and a composed surface.
#include "shell/message_window_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "platform/glyphs.h"
#include "platform/memblock.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/settings_file.h"
#include "shell/text_renderer.h"
#include "support/lock_holder.h"

namespace zek {
namespace {

// Runs message windows against a 32-anchor display list and a 320 by 240 surface of 24 bits,
// checking records, rectangles and pixels. SetUp empties the global tables, puts a black fill at
// the bottom of the list and publishes list and surface as the stage. A test makes windows with
// Make, looks into their records through Rec, and reads colours with Px after Compose or after a
// call that redraws by itself. The hook gathers event numbers in g_events, so tests empty it right
// before the call they examine. TearDown frees the windows and compares the memory block count
// with the one SetUp took.
constexpr int32_t W = 320, H = 240;

// Size 16 gives half-width characters of 8 pixels and cells of 16 by 16, the cell size behind the
// numbers in the tests below. The result is checked with EXPECT because googletest's ASSERT macros
// cannot be used in a function that returns a value.
FontRec* FontMake(int32_t size) {
  plat::FontSpec s;
  s.height = -size;
  s.width = size / 2;
  s.weight = 400;
  s.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  s.face = plat::Sjis("ＭＳ ゴシック");
  FontRec* f = nullptr;
  EXPECT_EQ(FontCreate(nullptr, &f, s, size, size), 1);
  return f;
}

std::vector<int> g_events;
int Hook(plat::Window*, uint32_t, int event, intptr_t) {
  g_events.push_back(event);
  return 0;
}

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping leaves SetUp before anything is reset or made, yet googletest still calls TearDown,
    // which is why TearDown asks IsSkipped first.
    if (std::string why; !plat::GlyphFaceCheck(&why)) GTEST_SKIP() << why;  // the windows draw with a face
    EngineStateReset();
    InputReset();
    SettingsStateReset();
    MessageWindowTableClear();
    SprtSlotTableClear();
    MessageWindowOpsSet(MessageWindowOps{});
    MessageEventHookSet(Hook);
    g_events.clear();
    DispAnchorInit(root_, 32);
    // A black stage under everything, so that hidden windows leave black behind.
    DispFillInit(&stageFill_, 0, 0, 0, W, H, 24);
    DispObjInsertAfter(0, nullptr, root_, &root_[0], &stageFill_);
    ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, W, H, nullptr, 0, &surface_));
    MessageStage stage;
    stage.rootList = root_;
    stage.surface = &surface_;
    MessageStageSet(stage);
    MessageWindowPagesInstall();
    plat::BoxLogTake();
    font_ = FontMake(16);
    // Taken last, with the surface and the font already made, so that the difference in TearDown
    // comes from the test itself.
    blocks_ = plat::MemBlockCount();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // The lock test shortens this wait and can leave early through a failed ASSERT, so the normal
    // time is put back before the windows are freed.
    MessageLockWaitSet(kMessageLockTimeoutMs);
    for (auto& s : MessageWindowTableGet().slots)
      if (s.handle) MessageWindowFree(nullptr, s.handle);
    // Has to come before FontDestroy and SurfaceDestroy, since the count it is compared with was
    // taken while both existed.
    EXPECT_EQ(plat::MemBlockCount(), blocks_) << "blocks leaked";
    FontDestroy(&font_);
    // The stage holds pointers to root_ and surface_, which are members of this fixture, so it is
    // emptied before they go away.
    MessageStageSet(MessageStage{});
    MessageWindowOpsSet(MessageWindowOps{});
    MessageEventHookSet(nullptr);
    SurfaceDestroy(&surface_);
    plat::BoxLogTake();
  }
  uint32_t Make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t backdrop = 0x0000FF,
                uint32_t handle = 0) {
    return MessageWindowCreate(nullptr, 0x10, handle, 7, 0xFFFFFF, 0x000000, x, y, w, h, font_, backdrop);
  }
  // Takes the slot from the low 16 bits of the handle and checks neither serial nor lock, so a
  // pointer from here can still be read after the window was freed or while another thread holds
  // its lock.
  MessageWindowRec* Rec(uint32_t h) { return &MessageWindowTableGet().slots[h & 0xFFFF]; }
  // The surface pixel at (x, y) as 0x00RRGGBB.
  uint32_t Px(int32_t x, int32_t y) {
    // A pixel is three bytes in the order blue, green, red. Colours passed to the windows have red
    // in the low byte instead, so a backdrop of 0x0000FF is read back here as 0xFF0000.
    const uint8_t* p = surface_.pixels + y * surface_.stride + x * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  void Compose() {
    DispRect all{0, 0, W, H};
    SurfaceUpdate(0, &surface_, &all, root_);
  }
  DispObj root_[32];
  DispObj stageFill_;
  ScreenSurface surface_;
  FontRec* font_ = nullptr;
  size_t blocks_ = 0;
};

// True only when obj is in the list and directly followed by before. With an anchor as before,
// this pins the object to the end of the stretch in front of that anchor, not just to the list.
bool InList(DispObj* list, DispObj* obj, DispObj* before) {
  for (DispObj* n = list; n; n = n->next)
    if (n == obj) return n->next == before;
  return false;
}

TEST_F(PagesTest, CreateBuildsLayerObjectsAndRecord) {
  const uint32_t h = Make(40, 30, 200, 64);
  ASSERT_NE(h, 0u);
  MessageWindowRec* r = Rec(h);
  EXPECT_EQ(r->handle, h);
  EXPECT_EQ(MessageWindowDefaultGet(), h);
  // The layer is the last object in front of root anchor 13. Inside the layer, the backdrop sits
  // before anchor 4 and the text before anchor 8, and earlier objects lie underneath, as the black
  // stage fill does.
  EXPECT_TRUE(InList(root_, &r->layer, &root_[13]));
  EXPECT_FALSE(DispObjShown(r->layer));
  EXPECT_TRUE(InList(r->layerAnchors, &r->textObj, &r->layerAnchors[8]));
  EXPECT_TRUE(InList(r->layerAnchors, &r->backdrop, &r->layerAnchors[4]));
  // The text picture is 8 pixels larger than the window on each side: left 40 - 8 = 32, top 30 - 8
  // = 22, width 200 + 16 = 216, height 64 + 16 = 80.
  EXPECT_EQ(r->textObj.rect.left, 32);
  EXPECT_EQ(r->textObj.rect.top, 22);
  EXPECT_EQ(r->textPicture.width, 216);
  EXPECT_EQ(r->textPicture.height, 80);
  // The mask also covers bit 0x8, the vertical flag, and so checks that it is clear in a window
  // created with option 0x10.
  EXPECT_EQ(r->flags & 0x1A, 0x12u);
  EXPECT_EQ(r->tag, 7);
  EXPECT_EQ(r->cursor.bottom, 16);
  // 2 * (200 / 16 * 2 + 2) * (64 / 16) records.
  EXPECT_EQ(r->bufferCapacity, 2u * 26u * 4u);
  EXPECT_EQ(MessageWindowIsShown(h), 0);
  EXPECT_EQ(g_events, std::vector<int>{1});
  // No backdrop and no buffer.
  const uint32_t h2 =
      MessageWindowCreate(nullptr, 0x30, 0, 0, 0xFFFFFF, 0, 0, 0, 100, 32, font_, kMsgNoBackdrop);
  ASSERT_NE(h2, 0u);
  EXPECT_EQ(Rec(h2)->buffer, 0u);
  EXPECT_FALSE(Rec(h2)->flags & kMsgWinBackdrop);
  // The first created window stays the default; a later one does not take its place.
  EXPECT_EQ(MessageWindowDefaultGet(), h);
}

TEST_F(PagesTest, CreateRefusesTooSmallAndFreesSlot) {
  const int freeBefore = MessageWindowCountFree();
  struct Case {
    int32_t w, h;
  } cases[] = {{15, 64}, {200, 15}, {0, 0}};
  // The font's cell is 16 by 16, so 15 is one pixel short in either direction. The free count is
  // compared after each refusal because a slot is needed before the creation can fail.
  for (auto c : cases) {
    EXPECT_EQ(Make(0, 0, c.w, c.h), 0u) << c.w << "x" << c.h;
    EXPECT_EQ(MessageWindowCountFree(), freeBefore);
  }
  EXPECT_EQ(MessageWindowCreate(nullptr, 0x10, 0, 0, 0, 0, 0, 0, 100, 100, nullptr, -1), 0u);
  EXPECT_EQ(MessageWindowDefaultGet(), 0u);
  EXPECT_EQ(MessageWindowCountFree(), freeBefore);
}

TEST_F(PagesTest, RecreateKeepsHandleAndResetsState) {
  const uint32_t h = Make(10, 10, 100, 48);
  MessageWindowRec* r = Rec(h);
  // Leftovers of an earlier message are planted by hand, and the window is shown, so that the
  // re-creation has something to reset.
  r->soundKind = 2;
  r->soundName[0] = 'v';
  r->bufferCount = 3;
  ASSERT_EQ(MessageWindowShow(nullptr, h), 1);
  EXPECT_EQ(MessageWindowCreate(nullptr, 0x10, h, 1, 0x00FF00, 0x101010, 20, 20, 120, 48, font_, -1), h);
  EXPECT_EQ(r->handle, h);
  // A re-created window starts hidden even though it was shown before, so the caller has to show
  // it again.
  EXPECT_EQ(r->shown, 0);
  EXPECT_EQ(r->soundKind, 0);
  EXPECT_EQ(r->soundName[0], 0);
  EXPECT_EQ(r->bufferCount, 0u);
  EXPECT_EQ(r->textColour, 0x00FF00u);
  EXPECT_EQ(r->background, 0x101010u);
  EXPECT_EQ(r->shade[0], 0x00FF00u);
  EXPECT_EQ(r->x, 20);
  // Exactly one layer in the root list.
  int layers = 0;
  for (DispObj* n = root_; n; n = n->next) layers += n == &r->layer;
  EXPECT_EQ(layers, 1);
  // A failed re-creation frees the slot.
  EXPECT_EQ(MessageWindowCreate(nullptr, 0x10, h, 1, 0, 0, 0, 0, 4, 4, font_, -1), 0u);
  // 4 by 4 is smaller than one cell. Passing an existing handle therefore does not protect the old
  // window: when the creation fails, the handle is gone as well.
  EXPECT_EQ(r->handle, 0u);
}

TEST_F(PagesTest, ShowHideComposesAndWalksChildren) {
  const uint32_t a = Make(10, 10, 64, 32, 0x0000FF);   // red backdrop
  const uint32_t b = Make(100, 10, 64, 32, 0x00FF00);  // green
  const uint32_t c = Make(200, 10, 64, 32, 0xFF0000);  // blue
  Compose();
  EXPECT_EQ(Px(20, 20), 0u);
  EXPECT_EQ(MessageWindowLink(nullptr, a, b), a);
  EXPECT_EQ(MessageWindowLink(nullptr, b, c), b);
  DispRect r;
  // Showing a also shows its child b and, through b, the grandchild c. The rectangle spans all
  // three with the 8-pixel margin: left 10 - 8 = 2, right 200 + 64 + 8 = 272.
  EXPECT_EQ(MessageWindowShowRect(nullptr, a, &r), 1);
  EXPECT_EQ(MessageWindowIsShown(a) + MessageWindowIsShown(b) + MessageWindowIsShown(c), 3);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 272);
  Compose();
  EXPECT_EQ(Px(20, 20), 0xFF0000u);
  EXPECT_EQ(Px(110, 20), 0x00FF00u);
  EXPECT_EQ(Px(210, 20), 0x0000FFu);
  EXPECT_EQ(MessageWindowRectGet(a, &r), 1);
  EXPECT_EQ(r.right, 272);
  // Hide redraws the screen itself.
  EXPECT_EQ(MessageWindowHide(nullptr, a), 1);
  EXPECT_EQ(MessageWindowIsShown(c), 0);
  // No Compose comes between the hide and this read, so black here proves that the hide itself
  // drew the screen again.
  EXPECT_EQ(Px(20, 20), 0u);
  EXPECT_EQ(Px(210, 20), 0u);
  EXPECT_EQ(MessageWindowHide(nullptr, a), 0);
  // Linking a child to a shown parent shows it; unlinking leaves it alone.
  EXPECT_EQ(MessageWindowLink(nullptr, 0, c), 0u);
  // Handle 0 stands for the default window, which is a because it was created first. b is still
  // linked and comes back with it, while c was unlinked just before and stays hidden.
  EXPECT_EQ(MessageWindowShow(nullptr, 0), 1);  // the default window, a
  EXPECT_EQ(MessageWindowIsShown(c), 0);
  EXPECT_EQ(MessageWindowIsShown(b), 1);
  // a is already shown, so the call reports 0, and a null rectangle is accepted.
  EXPECT_EQ(MessageWindowShowRect(nullptr, 0, nullptr), 0);
}

TEST_F(PagesTest, LinkCycleDoesNotRecurseForever) {
  const uint32_t a = Make(0, 0, 32, 32), b = Make(40, 0, 32, 32);
  // Only a window linked to itself is refused at once. The longer ring a, b, a below is accepted,
  // so show, hide and the rectangle walk each have to stop by themselves.
  EXPECT_EQ(MessageWindowLink(nullptr, a, a), 0u);
  MessageWindowLink(nullptr, a, b);
  MessageWindowLink(nullptr, b, a);
  EXPECT_EQ(MessageWindowShow(nullptr, a), 1);
  EXPECT_EQ(MessageWindowIsShown(b), 1);
  DispRect r;
  EXPECT_EQ(MessageWindowRectGet(a, &r), 1);
  EXPECT_EQ(MessageWindowHide(nullptr, b), 1);
  // a is hidden along with b, which shows that the second link really made a the child of b.
  EXPECT_EQ(MessageWindowIsShown(a), 0);
}

TEST_F(PagesTest, MoveShiftsLayerAndRedraws) {
  const uint32_t h = Make(10, 10, 32, 32, 0x0000FF);
  DispRect r;
  EXPECT_EQ(MessageWindowMoveRect(nullptr, h, 20, 10, &r), 1);
  EXPECT_TRUE(r.Empty());  // hidden: nothing to redraw
  MessageWindowShow(nullptr, h);
  EXPECT_EQ(MessageWindowMoveRect(nullptr, h, 50, 60, &r), 1);
  // The rectangle joins the old and the new place, each with its 8-pixel margin. Horizontally, 12
  // to 60 and 42 to 90 give 12 to 90; vertically, 2 to 50 and 52 to 100 give 2 to 100.
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 90);
  EXPECT_EQ(r.bottom, 100);
  EXPECT_EQ(Rec(h)->backdrop.rect.left, 50);
  EXPECT_EQ(Rec(h)->textObj.rect.top, 52);
  // Draws the window at (50, 60) first; otherwise the black pixel read after the next move would
  // not prove that the old place was erased.
  Compose();
  EXPECT_EQ(MessageWindowMove(nullptr, h, 150, 100), 1);
  EXPECT_EQ(Px(60, 70), 0u);
  EXPECT_EQ(Px(160, 110), 0xFF0000u);
}

TEST_F(PagesTest, TextAreaSetClipsAndWidens) {
  const uint32_t h = Make(0, 0, 200, 64);
  struct Case {
    DispRect in;
    int ok;
    DispRect out;
  } cases[] = {
      {{199, 10, 200, 40}, 1, {184, 10, 200, 40}},  // 1 px at the right edge: one cell ending there
      {{-50, -50, 500, 500}, 1, {0, 0, 200, 64}},
      {{10, 60, 100, 61}, 1, {10, 48, 100, 64}},
      {{0, 0, 200, 0}, 0, {}},
      {{300, 0, 400, 10}, 0, {}},
  };
  for (const auto& c : cases) {
    // A null rectangle gives the whole window back as the text area, so that no case starts from
    // the area of the one before. In the third case, one cell from top 60 would end at 76, past
    // the bottom of 64, so the area moves up to 48.
    MessageTextAreaSet(nullptr, h, 0, nullptr);
    EXPECT_EQ(MessageTextAreaSet(nullptr, h, 0, &c.in), c.ok);
    if (!c.ok) continue;
    DispRect a;
    ASSERT_EQ(MessageTextAreaGet(nullptr, h, 0, &a), 1);
    EXPECT_EQ(a.left, c.out.left);
    EXPECT_EQ(a.top, c.out.top);
    EXPECT_EQ(a.right, c.out.right);
    EXPECT_EQ(a.bottom, c.out.bottom);
    // Setting the area also puts the cursor at its top left, one 16-pixel line high, so text that
    // follows starts there.
    EXPECT_EQ(Rec(h)->cursor.left, c.out.left);
    EXPECT_EQ(Rec(h)->cursor.bottom, c.out.top + 16);
  }
  EXPECT_EQ(MessageTextAreaSet(nullptr, h, 0, nullptr), 1);
  DispRect a;
  MessageTextAreaMaxGet(nullptr, h, 0, &a);
  EXPECT_EQ(a.right, 200);
}

TEST_F(PagesTest, PageClearDiscardsRecordsAndPixels) {
  const uint32_t h = Make(0, 0, 200, 64, -1);
  MessageWindowRec* r = Rec(h);
  EXPECT_NE(MessageTextStep(nullptr, h, "AB", 0, nullptr), nullptr);
  EXPECT_GT(r->bufferCount, 0u);
  EXPECT_GT(r->cursor.left, 0);
  // Something other than the background was drawn.
  auto inked = [&] {
    // Rows are padded to a multiple of 4 bytes, hence the rounding in the index. The window's
    // background is 0, so a byte other than 0 means that a character was drawn.
    uint8_t* p = BitmapLock(&r->textPicture);
    bool any = false;
    for (int32_t y = 0; y < r->textPicture.height && !any; ++y)
      for (int32_t x = 0; x < r->textPicture.width * 3; ++x)
        if (p[y * ((r->textPicture.width * 3 + 3) & ~3) + x]) any = true;
    BitmapUnlock(&r->textPicture);
    return any;
  };
  EXPECT_TRUE(inked());
  g_events.clear();
  EXPECT_EQ(MessagePageClearDraw(nullptr, h), 1);
  EXPECT_EQ(g_events, std::vector<int>{4});
  EXPECT_EQ(r->bufferCount, 0u);
  EXPECT_EQ(r->cursor.left, 0);
  EXPECT_EQ(r->cursor.top, 0);
  EXPECT_FALSE(inked());
  g_events.clear();
  EXPECT_EQ(MessagePageClear(nullptr, h, nullptr), 1);
  EXPECT_TRUE(g_events.empty());  // no records: no event
}

TEST_F(PagesTest, PageClearShrinksGrownBuffer) {
  const uint32_t h = Make(0, 0, 200, 64, -1);
  MessageWindowRec* r = Rec(h);
  const uint32_t first = r->bufferCapacity;
  ASSERT_TRUE(plat::MemRealloc(r->buffer, size_t{first} * 3 * 12));
  // Capacity, count and flag are set together to match the enlarged block, as if the page had
  // outgrown it. For this window the first capacity is 208 records of 12 bytes, so 624 records
  // have to shrink back to 208, or 2496 bytes.
  r->bufferCapacity = first * 3;
  r->bufferCount = first * 2;
  r->flags |= kMsgWinBufferGrown;
  EXPECT_EQ(MessagePageClear(nullptr, h, nullptr), 1);
  EXPECT_EQ(r->bufferCapacity, first);
  EXPECT_EQ(plat::MemSize(r->buffer), size_t{first} * 12);
  EXPECT_EQ(r->bufferCount, 0u);
  EXPECT_FALSE(r->flags & kMsgWinBufferGrown);
}

TEST_F(PagesTest, VerticalAreasMapBothWays) {
  const uint32_t h = MessageWindowCreate(nullptr, 0x18, 0, 0, 0xFFFFFF, 0, 0, 0, 64, 200, font_, -1);
  ASSERT_NE(h, 0u);
  MessageWindowRec* r = Rec(h);
  EXPECT_TRUE(r->flags & kMsgWinVertical);
  DispRect a;
  ASSERT_EQ(MessageTextAreaMaxGet(nullptr, h, kMsgRectVertical, &a), 1);
  EXPECT_EQ(a.right, 200);
  EXPECT_EQ(a.bottom, 64);
  // In text coordinates x runs along the line and y across the lines. An area of 40 by 64 is
  // therefore 40 pixels downward and 64 pixels wide in the window, which gives right 64 and bottom
  // 40.
  const DispRect in{0, 0, 40, 64};
  ASSERT_EQ(MessageTextAreaSet(nullptr, h, kMsgRectVertical, &in), 1);
  EXPECT_EQ(r->textArea.left, 0);
  EXPECT_EQ(r->textArea.right, 64);
  EXPECT_EQ(r->textArea.bottom, 40);
  ASSERT_EQ(MessageTextAreaGet(nullptr, h, kMsgRectVertical, &a), 1);
  EXPECT_EQ(a.right, 40);
  EXPECT_EQ(a.bottom, 64);
  // The cursor sits at the top-left of the text area in text coordinates: the window's right edge.
  EXPECT_EQ(r->cursor.right, 64);
  EXPECT_EQ(r->cursor.left, 64 - 16);
}

TEST_F(PagesTest, TextStepBelowAreaClearsPageFirst) {
  const uint32_t h = Make(0, 0, 200, 64, -1);
  MessageWindowRec* r = Rec(h);
  MessageTextStep(nullptr, h, "A", 0, nullptr);
  const uint32_t one = r->bufferCount;
  // A line from 60 to 76 does not fit into the 64-pixel area. The A drawn before matters too:
  // clearing a page without records sends no event 4.
  r->cursor = DispRect{30, 60, 30, 76};  // below the area
  g_events.clear();
  MessageTextStep(nullptr, h, "B", 0, nullptr);
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(g_events.front(), 4);
  EXPECT_EQ(r->bufferCount, one);
  EXPECT_EQ(r->cursor.top, 0);
  // Without a created window the end of the text comes back.
  const char* t = "xyz";
  // Getting the end of the text back, not the start, lets a loop that steps until the terminating
  // zero finish when there is no window.
  EXPECT_EQ(MessageTextStep(nullptr, 0x40000007u, t, 0, nullptr), t + 3);
}

TEST_F(PagesTest, TextOutKeepsAreaAndCursor) {
  const uint32_t h = Make(0, 0, 200, 64, -1);
  MessageWindowRec* r = Rec(h);
  const DispRect area{16, 16, 200, 64};
  MessageTextAreaSet(nullptr, h, 0, &area);
  const DispRect cursor = r->cursor;
  // One line only: the rest is dropped, and the whole text counts as handled.
  EXPECT_EQ(MessageTextOut(nullptr, h, 0x20, 0, 0, 16, 16, nullptr, 0, "AB\nCD"), 5);
  // The area set above and its cursor come through the call unchanged, and no record is stored.
  // The result of 5 counts all bytes of the text: two, the line break and two more.
  EXPECT_EQ(r->textArea.left, 16);
  EXPECT_EQ(r->cursor.left, cursor.left);
  EXPECT_EQ(r->bufferCount, 0u);
}

TEST_F(PagesTest, RedrawAndFailures) {
  const uint32_t h = Make(10, 10, 64, 32, 0x0000FF);
  MessageWindowShowRect(nullptr, h, nullptr);
  std::memset(surface_.pixels, 0, surface_.pixelSize);
  // The part is relative to the window at (10, 10) and covers screen pixels 10 to 17, so (12, 12)
  // is painted and (30, 30) keeps the zero written by memset.
  const DispRect part{0, 0, 8, 8};
  MessageWindowRedraw(nullptr, h, 0, &part);
  EXPECT_EQ(Px(12, 12), 0xFF0000u);
  EXPECT_EQ(Px(30, 30), 0u);
  MessageWindowRedraw(nullptr, h, 0, nullptr);
  EXPECT_EQ(Px(30, 30), 0xFF0000u);
  // The sprite slots find the window's layer.
  EXPECT_EQ(MessageWindowRubyFontSet(nullptr, h, font_), h);
  EXPECT_EQ(MessageWindowRubyFontSet(nullptr, 0x40000005u, font_), 0u);
  EXPECT_EQ(MessageWindowIsShown(0x40000005u), 0);
  EXPECT_EQ(MessageWindowRectGet(0x40000005u, nullptr), 0);
  EXPECT_EQ(MessageWindowClear(nullptr, nullptr, nullptr), 0);
  plat::BoxLogTake();
  // Adding 1 above the low word changes the serial and keeps the slot, so the slot is in use but
  // the handle does not match it.
  const uint32_t stale = h + (1u << 16);
  EXPECT_EQ(MessageWindowMove(nullptr, stale, 0, 0), 0);
  EXPECT_EQ(MessagePageClear(nullptr, stale, nullptr), 0);
  EXPECT_FALSE(plat::BoxLogTake().empty());
}

// Another thread holds a window's lock until the end of the scope.
struct LockedWindow {
  MessageWindowRec* r = nullptr;
};
struct LockHolder : LockedWindow, locktest::ThreadHolder {  // the record first: the thread sets it
  // Lock and unlock both run on the holder's thread, because the window lock belongs to the thread
  // that took it and would simply be granted again to the test's own thread.
  explicit LockHolder(uint32_t handle)
      : ThreadHolder([this, handle] { r = MessageWindowLock(nullptr, handle); },
                     [this] { MessageWindowUnlock(r); }) {}
};

TEST_F(PagesTest, EveryOperationReportsALockTimeOut) {
  const uint32_t h = Make(10, 10, 64, 32, -1);
  MessageWindowRec* r = Rec(h);
  const DispRect area = r->textArea, cursor = r->cursor;
  plat::BoxLogTake();
  MessageLockWaitSet(20);
  {
    LockHolder hold(h);
    DispRect rect{1, 2, 3, 4};
    const DispRect part{0, 0, 32, 16};
    EXPECT_EQ(MessageWindowRectGet(h, &rect), 0);
    MessageWindowRedraw(nullptr, h, 0, nullptr);
    EXPECT_EQ(MessageTextAreaMaxGet(nullptr, h, 0, &rect), 0);
    EXPECT_EQ(MessageTextAreaGet(nullptr, h, 0, &rect), 0);
    EXPECT_EQ(MessageTextAreaSet(nullptr, h, 0, &part), 0);
    EXPECT_EQ(MessageTextOut(nullptr, h, 0, 0, 0, 16, 16, nullptr, 0, "AB"), 0);
    EXPECT_EQ(rect.left, 1) << "nothing written";
    const auto boxes = plat::BoxLogTake();
    // One box for each of the six calls above. The redraw returns nothing, so its box is the only
    // sign that it gave up.
    ASSERT_EQ(boxes.size(), 6u);
    for (const auto& b : boxes)
      EXPECT_NE(b.textSjis.find(plat::Sjis("ロックできませんでした。\n")), std::string::npos);
  }
  MessageLockWaitSet(kMessageLockTimeoutMs);
  EXPECT_EQ(r->textArea.left, area.left);
  EXPECT_EQ(r->textArea.right, area.right);
  EXPECT_EQ(r->cursor.top, cursor.top);
  EXPECT_EQ(r->bufferCount, 0u);
}

// A window's sprites count in its rectangle and leave with the window.
TEST_F(PagesTest, WindowSpritesJoinRectangleAndAreReleased) {
  BitmapSlotTableClear();
  SlotStageSet(SlotStage{&surface_, root_, nullptr});
  const uint32_t h = Make(10, 10, 64, 32, -1);
  const EngineHandle b = BitmapSlotAlloc(nullptr, 0, kSlotMessage);
  ASSERT_NE(b, 0u);
  BitmapImage image;
  ASSERT_EQ(BitmapCreate(0, 24, 10, 10, nullptr, 0, &image), 1);
  BitmapSlotPictureSet(BitmapSlotGet(b), &image, nullptr);
  // The sprite is owned by the window handle but placed in screen coordinates: it spans 200 to 210
  // and 100 to 110, which gives the right and bottom edges below, while the left edge 10 - 8 = 2
  // still comes from the window.
  const EngineHandle sp = SprtCreateXY(nullptr, kSlotMessage, static_cast<int32_t>(h), nullptr, b,
                                       kSprtLayerWindow | 5, 0, 200, 100, -1, -1, 0, 0, -1, -1);
  ASSERT_NE(sp, 0u);
  EXPECT_EQ(SprtSlotGet(sp)->obj.parent, &Rec(h)->layer);  // placed through the layer look-up
  DispRect r;
  ASSERT_EQ(MessageWindowRectGet(h, &r), 1);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 210);
  EXPECT_EQ(r.bottom, 110);
  EXPECT_EQ(SprtSlotCount(kSlotMessage), 1);
  MessageWindowFree(nullptr, h);
  EXPECT_EQ(SprtSlotCount(kSlotMessage), 0);
  BitmapSlotTableClear();
  // This stage also points to members of the fixture, and TearDown resets only the message stage.
  SlotStageSet(SlotStage{});
}

}  // namespace
}  // namespace zek
