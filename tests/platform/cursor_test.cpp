// The ".CUR" and ".ANI" parsers on files made here byte by byte, refusals of files whose parts lie outside
// their data, and the slots and the animation clock of the cursor table (headless).
#include "platform/cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/cursor_writer.h"
#include "platform/bytes.h"
#include "platform/clock.h"

namespace {

using namespace plat;

using kesttools::Put16;
using kesttools::Put32;
using kesttools::RiffChunk;
using kesttools::RiffTag;

// A one-picture cursor file: `bits` 1 or 32, `w` x `h`, hot spot (hx, hy). 32-bit pixels are
// 0xAARRGGBB `argb` (rows top-down); 1-bit pictures get palette black/white, pixel (x+y)&1, and the AND
// mask set on the first row (transparent).
std::vector<uint8_t> CurFile(int bits, int w, int h, int hx, int hy, const std::vector<uint32_t>& argb = {}) {
  std::vector<uint8_t> dib;
  Put32(dib, 40);
  Put32(dib, static_cast<uint32_t>(w));
  Put32(dib, static_cast<uint32_t>(h * 2));
  Put16(dib, 1);
  Put16(dib, static_cast<uint32_t>(bits));
  for (int i = 0; i < 6; ++i) Put32(dib, 0);
  if (bits == 1) {
    Put32(dib, 0x000000);
    Put32(dib, 0xFFFFFF);
  }
  const size_t xorStride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  const size_t andStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {  // bottom-up
    std::vector<uint8_t> row(xorStride, 0);
    for (int x = 0; x < w; ++x) {
      if (bits == 32) {
        const uint32_t p = argb[static_cast<size_t>(y * w + x)];
        row[x * 4 + 0] = p & 0xFF;
        row[x * 4 + 1] = (p >> 8) & 0xFF;
        row[x * 4 + 2] = (p >> 16) & 0xFF;
        row[x * 4 + 3] = p >> 24;
      } else if ((x + y) & 1) {
        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    dib.insert(dib.end(), row.begin(), row.end());
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(andStride, 0);
    if (y == 0)
      for (int x = 0; x < w; ++x) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    dib.insert(dib.end(), row.begin(), row.end());
  }
  return kesttools::CurFileWrap(dib, w, h, hx, hy);
}

// An animated cursor of `frames` one-bit frames with the step list `seq` (empty: none) and 6 jiffies
// (100 ms) a step.
std::vector<uint8_t> AniFile(int frames, const std::vector<uint32_t>& seq) {
  std::vector<uint8_t> anih;
  Put32(anih, 36);
  Put32(anih, static_cast<uint32_t>(frames));
  Put32(anih, static_cast<uint32_t>(seq.empty() ? frames : seq.size()));
  for (int i = 0; i < 4; ++i) Put32(anih, 0);
  Put32(anih, 6);
  Put32(anih, seq.empty() ? 1 : 3);
  std::vector<uint8_t> fram;
  RiffTag(fram, "fram");
  for (int i = 0; i < frames; ++i) RiffChunk(fram, "icon", CurFile(1, 8, 8, i, 0));
  std::vector<uint8_t> chunks;
  RiffChunk(chunks, "anih", anih);
  if (!seq.empty()) {
    std::vector<uint8_t> s;
    for (uint32_t x : seq) Put32(s, x);
    RiffChunk(chunks, "seq ", s);
  }
  RiffChunk(chunks, "LIST", fram);
  return kesttools::RiffFile("ACON", chunks);
}

TEST(CursorParse, StillCursorsKeepPixelsMaskAndHotSpot) {
  // 32-bit with alpha: pixels as written, rows top-down.
  const std::vector<uint32_t> px = {0xFF112233, 0x80445566, 0x00000000, 0xFFABCDEF};
  CursorImage im;
  std::string why;
  ASSERT_TRUE(CursorParse(CurFile(32, 2, 2, 1, 1, px), &im, &why)) << why;
  ASSERT_EQ(im.frames.size(), 1u);
  EXPECT_EQ(im.frames[0].pixels, px);
  EXPECT_EQ(im.frames[0].hotX, 1);
  EXPECT_EQ(im.steps, std::vector<uint32_t>{0});

  // 1-bit: palette colours, the AND mask makes the first row transparent; a hot spot outside is clamped.
  ASSERT_TRUE(CursorParse(CurFile(1, 9, 3, 40, 2), &im, &why)) << why;
  const CursorFrame& f = im.frames[0];
  ASSERT_EQ(f.width, 9);
  EXPECT_EQ(f.hotX, 8);
  EXPECT_EQ(f.hotY, 2);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x) {
      const uint32_t want = (y == 0 ? 0u : 0xFF000000u) | (((x + y) & 1) ? 0xFFFFFFu : 0u);
      EXPECT_EQ(f.pixels[static_cast<size_t>(y * 9 + x)], want) << x << "," << y;
    }
}

TEST(CursorParse, RefusesPartsOutsideTheData) {
  const std::vector<uint8_t> good = CurFile(1, 8, 8, 0, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"cut in the picture", std::vector<uint8_t>(good.begin(), good.end() - 20)});
  auto offset = good;
  StoreU32(offset.data() + 18, 0x7FFFFFF0);  // picture offset past the end
  cases.push_back({"picture offset", offset});
  auto big = good;
  StoreU32(big.data() + 22 + 4, 5000);  // width beyond the limit
  cases.push_back({"width", big});
  auto depth = good;
  StoreU16(depth.data() + 22 + 14, 3);
  cases.push_back({"bits per pixel", depth});
  auto ani = AniFile(2, {0, 1, 2});  // a step names frame 2 of two
  cases.push_back({"step outside the frames", ani});
  auto shortAni = AniFile(2, {});
  StoreU32(shortAni.data() + 4, 9999);    // RIFF size past the data is cut to the data...
  shortAni.resize(shortAni.size() - 30);  // ...and the last frame chunk then runs past it
  cases.push_back({"frame chunk past the data", shortAni});
  auto count = AniFile(2, {});
  StoreU32(count.data() + 12 + 8 + 4, 3);  // header says three frames
  cases.push_back({"frame count", count});
  for (const Case& c : cases) {
    CursorImage im;
    std::string why;
    EXPECT_FALSE(CursorParse(c.bytes, &im, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

TEST(CursorParse, AnimatedCursorStepsAndTimes) {
  CursorImage im;
  std::string why;
  ASSERT_TRUE(CursorParse(AniFile(3, {2, 0, 0, 1}), &im, &why)) << why;
  EXPECT_EQ(im.frames.size(), 3u);
  EXPECT_EQ(im.frames[2].hotX, 2);
  EXPECT_EQ(im.steps, (std::vector<uint32_t>{2, 0, 0, 1}));
  EXPECT_EQ(im.stepMs, (std::vector<uint32_t>(4, 100)));
  ASSERT_TRUE(CursorParse(AniFile(2, {}), &im, &why)) << why;
  EXPECT_EQ(im.steps, (std::vector<uint32_t>{0, 1}));
}

TEST(CursorTable, SlotsApplyAnimateAndDestroy) {
  ScopedVirtualClock clock(1000);
  CursorsReset();
  CursorImage im;
  ASSERT_TRUE(CursorParse(AniFile(2, {0, 1, 1}), &im));
  const CursorId id = CursorCreate(im);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(CursorCreate(CursorImage{}), 0u);
  EXPECT_EQ(CursorSlotSet(3, id), 0u);
  EXPECT_EQ(CursorSlotSet(7, id), 0u);  // no such slot
  EXPECT_EQ(CursorSlotGet(3), id);

  CursorSlotApply(3);
  EXPECT_EQ(CursorShownGet(), id);
  EXPECT_EQ(CursorShownStepGet(), 0u);
  clock.clock().Advance(99);
  CursorAnimateStep();
  EXPECT_EQ(CursorShownStepGet(), 0u);
  clock.clock().Advance(1);
  CursorAnimateStep();
  EXPECT_EQ(CursorShownStepGet(), 1u);
  clock.clock().Advance(200);  // two steps at once: wraps to the start
  CursorAnimateStep();
  EXPECT_EQ(CursorShownStepGet(), 0u);

  // Destroying the shown cursor shows the arrow and empties its slot.
  CursorDestroy(id);
  EXPECT_FALSE(CursorIsLive(id));
  EXPECT_EQ(CursorShownGet(), 0u);
  EXPECT_EQ(CursorSlotGet(3), 0u);
  EXPECT_EQ(CursorSlotSet(3, id), 0u);  // a dead cursor cannot enter a slot
  EXPECT_EQ(CursorSlotGet(3), 0u);
  CursorsReset();
}

}  // namespace
