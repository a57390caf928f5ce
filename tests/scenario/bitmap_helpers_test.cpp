// Hit tests over rectangle lists, blits between bitmap slots, and a message window's text drawn into
// slots in each text style, with and without a mask, checked against a per-pixel model.
#include "scenario/bitmap_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/image_ops.h"
#include "graphics/mask.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/settings_file.h"
#include "support/message_stage.h"

namespace zek {
namespace {

TEST(RectListHitTest, EndEntryOverlapAndEdges) {
  const DispRect list[] = {{0, 0, 10, 10}, {-1, -1, -1, -1}, {0, 0, 100, 100}};
  EXPECT_EQ(RectListHitTest(list, 3, 50, 50), -1);  // the end entry stops the search
  EXPECT_EQ(RectListHitTest(list, 3, 5, 5), 0);
  EXPECT_EQ(RectListHitTestTop(list, 3, 50, 50), 2);  // no end marker from the top
  const DispRect overlap[] = {{0, 0, 20, 20}, {10, 10, 30, 30}};
  EXPECT_EQ(RectListHitTest(overlap, 2, 15, 15), 0);
  EXPECT_EQ(RectListHitTestTop(overlap, 2, 15, 15), 1);
  // Right and bottom edges are outside; left and top inside.
  struct Case {
    int32_t x, y;
    int want;
  } cases[] = {{20, 5, -1}, {5, 20, -1}, {0, 0, 0}, {19, 19, 0}, {-1, 5, -1}};
  for (const Case& c : cases) EXPECT_EQ(RectListHitTest(overlap, 1, c.x, c.y), c.want) << c.x << "," << c.y;
  // Disabled entries are skipped; an end entry still ends the enabled search.
  const uint8_t on[] = {0, 1};
  EXPECT_EQ(RectListHitTestEnabled(overlap, 2, 15, 15, on), 1);
  EXPECT_EQ(RectListHitTestTopEnabled(overlap, 2, 5, 5, on), -1);
  const uint8_t all[] = {1, 1, 1};
  EXPECT_EQ(RectListHitTestEnabled(list, 3, 50, 50, all), -1);
  EXPECT_EQ(RectListHitTestTop(overlap, 0, 15, 15), -1);
  EXPECT_EQ(RectListHitTestTop(overlap, -3, 15, 15), -1);
}

// The 24-bit pixel bytes (blue, green, red) of a Windows colour reference.
std::array<uint8_t, 3> Bytes(uint32_t ref) {
  return {static_cast<uint8_t>(ref >> 16), static_cast<uint8_t>(ref >> 8), static_cast<uint8_t>(ref)};
}

class BitmapHelpersTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 48, kH = 32;  // the window's text picture is 64 x 48
  void SetUp() override {
    EngineStateReset();
    InputReset();
    SettingsStateReset();
    MessageWindowTableClear();
    SprtSlotTableClear();
    BitmapSlotTableClear();
    plat::BoxLogTake();
    DispAnchorInit(root_, 32);
    MessageStage stage;
    stage.rootList = root_;
    MessageStageSet(stage);
    MessageWindowPagesInstall();
    ASSERT_NO_FATAL_FAILURE(msgtest::GothicFont16Create(&font_));
    win_ = MessageWindowCreate(nullptr, 0x10, 0, 0, 0xFFFFFF, kBack, 0, 0, kW, kH, font_, kMsgNoBackdrop);
    ASSERT_NE(win_, 0u);
  }
  void TearDown() override {
    for (auto& s : MessageWindowTableGet().slots)
      if (s.handle) MessageWindowFree(nullptr, s.handle);
    BitmapSlotTableClear();
    FontDestroy(&font_);
    MessageStageSet(MessageStage{});
    MessageWindowOpsSet(MessageWindowOps{});
    plat::BoxLogTake();
  }
  MessageWindowRec* Rec() { return &MessageWindowTableGet().slots[win_ & 0xFFFF]; }

  // Sets the style and fills the window's text picture and masks with known patterns: masks of 0 and
  // 255 (so every blend is exact), text pixels some of which are the background colour.
  void Pattern(uint32_t style) {
    MessageWindowTextStyleSet(nullptr, 0, win_, style);
    MessageWindowRec* r = Rec();
    ASSERT_EQ(r->flags & kMsgWinStyleBits, style);
    r->shade[3] = kShade;
    BitmapImage& p = r->textPicture;
    uint8_t* px = BitmapLock(&p);
    ASSERT_NE(px, nullptr);
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x) {
        const auto c = Bytes(((x + 2 * y) % 5 == 0) ? kBack : (0x010203u * (x + 1) + 0x100u * y) & 0xFFFFFF);
        for (int k = 0; k < 3; ++k) px[y * p.stride + 3 * x + k] = c[k];
      }
    BitmapUnlock(&p);
    auto fill = [](MaskData& m, int mul) {
      if (!m.memory) return;
      uint8_t* b = MaskLock(&m);
      for (int32_t y = 0; y < m.height; ++y)
        for (int32_t x = 0; x < m.width; ++x) b[y * m.pitch + x] = ((x * mul + y) % 3 == 0) ? 255 : 0;
      MaskUnlock(&m);
    };
    fill(r->textMask, 1);
    fill(r->shadowMask, 2);
  }

  // A destination slot of dw x dh filled with kDest, with a mask of 0x55 when asked.
  EngineHandle DestSlot(int32_t dw, int32_t dh, bool withMask) {
    const EngineHandle h = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
    BitmapImage img;
    EXPECT_EQ(BitmapCreate(0, 24, dw, dh, nullptr, 0, &img), 1);
    BitmapRectFill(&img, kDest, 0, 0, dw, dh);
    MaskData m;
    if (withMask) {
      EXPECT_EQ(MaskCreate(&m, dw, dh, 0x55), 1);
    }
    BitmapSlotPictureSet(BitmapSlotGet(h), &img, withMask ? &m : nullptr);
    return h;
  }

  struct Image {
    int32_t w = 0, h = 0;
    std::vector<std::array<uint8_t, 3>> px;
    std::vector<uint8_t> mask;  // empty: none
    std::array<uint8_t, 3>& At(int32_t x, int32_t y) { return px[y * w + x]; }
  };
  static Image Read(BitmapImage* p, MaskData* m) {
    Image out;
    out.w = p->width;
    out.h = p->height;
    uint8_t* b = BitmapLock(p);
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x) {
        const uint8_t* q = b + y * p->stride + 3 * x;
        out.px.push_back({q[0], q[1], q[2]});
      }
    BitmapUnlock(p);
    if (m && m->memory) {
      uint8_t* mb = MaskLock(m);
      for (int32_t y = 0; y < m->height; ++y)
        for (int32_t x = 0; x < m->width; ++x) out.mask.push_back(mb[y * m->pitch + x]);
      MaskUnlock(m);
    }
    return out;
  }

  // The per-pixel model of the draws: (x, y, w, h) of the destination from text-picture point
  // (sx + 8, sy + 8); `masked` selects MessageWindowMaskedDraw's form.
  Image Model(Image d, uint32_t style, bool masked, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
              int32_t sy) {
    MessageWindowRec* r = Rec();
    Image src = Read(&r->textPicture, nullptr);
    Image t = Read(&r->textPicture, &r->textMask);
    Image s = Read(&r->textPicture, &r->shadowMask);
    const bool hasMask = !d.mask.empty();
    auto each = [&](int32_t ww, int32_t hh, auto fn) {
      for (int32_t j = 0; j < hh; ++j)
        for (int32_t i = 0; i < ww; ++i) {
          const int32_t dx = x + i, dy = y + j, px = sx + 8 + i, py = sy + 8 + j;
          if (dx < 0 || dy < 0 || dx >= d.w || dy >= d.h || px >= src.w || py >= src.h) continue;
          fn(dx, dy, px, py);
        }
    };
    auto fillBack = [&](int32_t ww, int32_t hh) {
      for (int32_t j = 0; j < hh; ++j)
        for (int32_t i = 0; i < ww; ++i)
          if (x + i < d.w && y + j < d.h) d.At(x + i, y + j) = Bytes(kBack);
    };
    const auto tm = [&](int32_t px, int32_t py) { return t.mask[py * src.w + px]; };
    const auto sm = [&](int32_t px, int32_t py) { return s.mask[py * src.w + px]; };
    if (style == 0xC0) {
      if (masked) fillBack(w + 2, h + 2);
      each(w + 2, h + 2, [&](int32_t dx, int32_t dy, int32_t px, int32_t py) {
        if (sm(px, py) == 255) d.At(dx, dy) = Bytes(kShade);
        if (masked && hasMask) d.mask[dy * d.w + dx] = sm(px, py);
      });
      each(w, h, [&](int32_t dx, int32_t dy, int32_t px, int32_t py) {
        if (tm(px, py) == 255) d.At(dx, dy) = src.At(px, py);
        if (masked && hasMask) d.mask[dy * d.w + dx] = std::max(d.mask[dy * d.w + dx], tm(px, py));
      });
    } else if (style == 0x40) {
      if (masked && hasMask) {
        each(w, h, [&](int32_t dx, int32_t dy, int32_t px, int32_t py) {
          d.At(dx, dy) = src.At(px, py);
          d.mask[dy * d.w + dx] = tm(px, py);
        });
      } else {
        if (masked) fillBack(w, h);
        each(w, h, [&](int32_t dx, int32_t dy, int32_t px, int32_t py) {
          if (tm(px, py) == 255) d.At(dx, dy) = src.At(px, py);
        });
      }
    } else {
      if (masked) fillBack(w + 2, h + 2);
      each(w + 2, h + 2, [&](int32_t dx, int32_t dy, int32_t px, int32_t py) {
        if (src.At(px, py) != Bytes(kBack)) d.At(dx, dy) = src.At(px, py);
      });
    }
    return d;
  }

  static constexpr uint32_t kBack = 0x203040, kShade = 0x0A0B0C, kDest = 0x112233;
  DispObj root_[32];
  FontRec* font_ = nullptr;
  uint32_t win_ = 0;
};

TEST_F(BitmapHelpersTest, StyleAndMaskMatrixMatchesTheModel) {
  struct Place {
    int32_t x, y, w, h, sx, sy;
  } places[] = {
      {3, 2, 10, 6, 1, 2},  // inside both pictures
      {30, 20, 12, 9, 40,
       1},                  // the source reaches past the text picture's right edge, the destination its own
      {0, 0, 6, 5, 0, 30},  // the source's bottom rows past the text picture
  };
  for (uint32_t style : {0u, 0x40u, 0xC0u}) {
    Pattern(style);
    for (bool withMask : {false, true}) {
      for (bool masked : {false, true}) {
        for (const Place& p : places) {
          const EngineHandle dst = DestSlot(36, 24, withMask);
          BitmapSlot* slot = BitmapSlotGet(dst);
          const Image before = Read(slot->picture, slot->mask);
          uint32_t colour = 0;
          if (masked)
            MessageWindowSlotMaskedDraw(nullptr, dst, p.x, p.y, p.w, p.h, win_, p.sx, p.sy, &colour);
          else
            MessageWindowSlotDraw(nullptr, dst, p.x, p.y, p.w, p.h, win_, p.sx, p.sy);
          const Image got = Read(slot->picture, slot->mask);
          const Image want = Model(before, style, masked, p.x, p.y, p.w, p.h, p.sx, p.sy);
          SCOPED_TRACE(testing::Message() << "style " << style << " mask " << withMask << " masked " << masked
                                          << " at " << p.x << "," << p.y);
          EXPECT_EQ(got.px, want.px);
          EXPECT_EQ(got.mask, want.mask);
          EXPECT_TRUE(slot->attributes & kBitmapAttDrawn);
          if (masked) {
            EXPECT_EQ(colour, kBack);
          }
          BitmapSlotRelease(dst);
        }
      }
    }
  }
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(BitmapHelpersTest, StaleHandlesDrawNothing) {
  Pattern(0x40);
  const EngineHandle dst = DestSlot(20, 20, true);
  BitmapSlot* slot = BitmapSlotGet(dst);
  const Image before = Read(slot->picture, slot->mask);
  // A stale window handle: the lock-failure box, nothing drawn, the slot not marked.
  const uint32_t stale = MessageHandleMake(((win_ >> 16) & 0xFFF) + 1, win_ & 0xFFFF);
  MessageWindowSlotDraw(nullptr, dst, 0, 0, 8, 8, stale, 0, 0);
  uint32_t colour = 7;
  MessageWindowSlotMaskedDraw(nullptr, dst, 0, 0, 8, 8, stale, 0, 0, &colour);
  EXPECT_EQ(colour, 7u);
  const Image after = Read(slot->picture, slot->mask);
  EXPECT_EQ(after.px, before.px);
  EXPECT_EQ(after.mask, before.mask);
  const auto boxes = plat::BoxLogTake();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().textSjis.find(plat::Sjis("ロックできませんでした。")), std::string::npos);
  // A stale slot handle: nothing, not even the mark; the masked form still gives the colour.
  slot->attributes = 0;
  const EngineHandle staleSlot =
      SlotHandleMake(kHandleKindBitmap, SlotHandleSerial(dst) + 1, SlotHandleIndex(dst));
  MessageWindowSlotDraw(nullptr, staleSlot, 0, 0, 8, 8, win_, 0, 0);
  MessageWindowSlotMaskedDraw(nullptr, staleSlot, 0, 0, 8, 8, win_, 0, 0, &colour);
  EXPECT_EQ(colour, kBack);
  EXPECT_EQ(slot->attributes, 0u);
  EXPECT_EQ(Read(slot->picture, slot->mask).px, before.px);
  // Blits with a stale handle on either side do nothing.
  const EngineHandle src = DestSlot(20, 20, true);
  EXPECT_EQ(BitmapSlotBltPixels(staleSlot, 0, 0, src, 0, 0, 5, 5), nullptr);
  BitmapSlotBlt(dst, 0, 0, staleSlot, 0, 0, 5, 5);
  EXPECT_EQ(slot->attributes, 0u);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(BitmapHelpersTest, SlotBlitsMoveMasksAsTheirFormsSay) {
  // A source of 8 x 8 with colour 0x0000FF and a mask of 200 on its left half.
  auto source = [&](bool withMask) {
    const EngineHandle h = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
    BitmapImage img;
    EXPECT_EQ(BitmapCreate(0, 24, 8, 8, nullptr, 0, &img), 1);
    BitmapRectFill(&img, 0x0000FF, 0, 0, 8, 8);
    MaskData m;
    if (withMask) {
      EXPECT_EQ(MaskCreate(&m, 8, 8, 0), 1);
      uint8_t* b = MaskLock(&m);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) b[y * m.pitch + x] = 255;
      MaskUnlock(&m);
    }
    BitmapSlotPictureSet(BitmapSlotGet(h), &img, withMask ? &m : nullptr);
    return h;
  };
  const EngineHandle masked = source(true), plain = source(false);
  struct Case {
    const char* name;
    void (*blt)(EngineHandle, int32_t, int32_t, EngineHandle, int32_t, int32_t, int32_t, int32_t);
    bool srcMask;
    uint8_t wantMaskLeft, wantMaskRight;  // destination mask at (1, 1) and (6, 1); it starts at 0x55
    bool rightCopied;                     // the pixel at (6, 1) takes the source colour
  } cases[] = {
      {"Blt", BitmapSlotBlt, true, 255, 0, true},
      {"Blt from a slot without mask", BitmapSlotBlt, false, 0x55, 0x55, true},
      {"Masked", BitmapSlotBltMasked, true, 0x55, 0x55, false},
      {"Masked without mask", BitmapSlotBltMasked, false, 0x55, 0x55, true},
      {"MaskedMax", BitmapSlotBltMaskedMax, true, 255, 0x55, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineHandle dst = DestSlot(8, 8, true);
    c.blt(dst, 0, 0, c.srcMask ? masked : plain, 0, 0, 8, 8);
    BitmapSlot* d = BitmapSlotGet(dst);
    const Image got = Read(d->picture, d->mask);
    EXPECT_EQ(got.mask[1 * 8 + 1], c.wantMaskLeft);
    EXPECT_EQ(got.mask[1 * 8 + 6], c.wantMaskRight);
    EXPECT_EQ(got.px[1 * 8 + 1], Bytes(0x0000FF));
    EXPECT_EQ(got.px[1 * 8 + 6], c.rightCopied ? Bytes(0x0000FF) : Bytes(kDest));
    EXPECT_TRUE(d->attributes & kBitmapAttDrawn);
    BitmapSlotRelease(dst);
  }
  // A destination without mask takes only pixels from a masked source.
  const EngineHandle noMask = DestSlot(8, 8, false);
  EXPECT_NE(BitmapSlotBltPixels(noMask, 0, 0, masked, 0, 0, 8, 8), nullptr);
  BitmapSlotBlt(noMask, 0, 0, masked, 0, 0, 8, 8);
  EXPECT_EQ(BitmapSlotGet(noMask)->mask, nullptr);
}

}  // namespace
}  // namespace zek
