// The shadow buffer: clipped blits checked against a per-pixel model, damage rectangles, read-back,
// resizing, writes from several threads, and the headless read-back of what the window shows.
#include "platform/present.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/window.h"
#include "support/headless_window.h"

namespace {

using plat::PixelRect;
using plat::ShadowBuffer;

// A block of BGR24 rows whose every byte tells where it came from.
std::vector<uint8_t> Pattern(int width, int height, size_t stride, uint8_t seed) {
  // The stride is in bytes and must be at least width * 3. Bytes past the pixels keep 0xEE, so
  // padding copied by mistake shows up as a wrong colour.
  std::vector<uint8_t> v(stride * height, 0xEE);
  // The sum wraps at 256. With seed 9, byte 2 of row 1 is 9 + 31 + 14 = 54, so a shifted row or
  // column gives different bytes.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) v[y * stride + x] = static_cast<uint8_t>(seed + y * 31 + x * 7);
  return v;
}

// The 32-bit conversion of a row reads exactly its pixels (each buffer below is as long as its row,
// so a read past the end shows under the address sanitizer) and keeps every byte.
TEST(ShadowBuffer, RowsConvertToXrgbExactly) {
  for (const int count : {0, 1, 2, 3, 7, 8, 9, 33, 800}) {
    std::vector<uint8_t> bgr(static_cast<size_t>(count) * 3);
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 89 + 17);
    std::vector<uint32_t> out(static_cast<size_t>(count), 0);
    plat::Bgr24ToXrgb(bgr.data(), out.data(), count);
    for (int i = 0; i < count; ++i) {
      const uint8_t* p = &bgr[static_cast<size_t>(i) * 3];
      // Blue is the lowest byte and the top byte is always 0xFF. The first pixel has the bytes 17,
      // 106, 195 (0x11, 0x6A, 0xC3) and must become 0xFFC36A11.
      ASSERT_EQ(out[i], 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0])
          << count << " pixels, at " << i;
    }
  }
}

// Reads the whole buffer as packed rows, without padding. The buffer must not be empty, because
// Read refuses a rectangle without width. A failed read is recorded but does not end the calling
// test.
std::vector<uint8_t> ReadAll(const ShadowBuffer& b) {
  std::vector<uint8_t> out(static_cast<size_t>(b.Width()) * b.Height() * 3);
  EXPECT_TRUE(b.Read({0, 0, b.Width(), b.Height()}, out.data(), static_cast<size_t>(b.Width()) * 3));
  return out;
}

TEST(ShadowBuffer, BlitsClipAndMarkWhatTheyWrote) {
  constexpr int kW = 16, kH = 10;
  struct Case {
    PixelRect dst;
    bool written;
    PixelRect damage;
  } cases[] = {
      {{2, 3, 4, 2}, true, {2, 3, 4, 2}},
      {{-3, -2, 5, 4}, true, {0, 0, 2, 2}},
      {{14, 8, 6, 6}, true, {14, 8, 2, 2}},
      {{-5, 4, 30, 1}, true, {0, 4, 16, 1}},
      {{16, 0, 3, 3}, false, {}},
      {{0, -4, 3, 4}, false, {}},
      {{0x7FFFFFF0, 0x7FFFFFF0, 100, 100}, false, {}},
      {{-0x7FFFFFF0, 0, 40, 2}, false, {}},
  };
  for (const Case& c : cases) {
    ShadowBuffer b;
    b.Resize(kW, kH);
    // Resize marks the whole buffer as damaged. Taking that here leaves only the damage of the
    // blit for the checks below.
    b.DamageTake();
    const size_t stride = static_cast<size_t>(c.dst.width) * 3 + 5;  // rows padded
    const std::vector<uint8_t> src = Pattern(c.dst.width, c.dst.height, stride, 9);
    // The model: every source pixel that lands inside the buffer, nothing else.
    std::vector<uint8_t> want(kW * kH * 3, 0);
    for (int y = 0; y < c.dst.height; ++y)
      for (int x = 0; x < c.dst.width; ++x) {
        // The sum is made in 64 bits because 0x7FFFFFF0 + 99 does not fit an int. For the block at
        // -3, -2 of size 5 by 4, only source columns 3 and 4 and rows 2 and 3 land inside, which
        // is the 2 by 2 damage expected at the origin.
        const int64_t dx = int64_t{c.dst.x} + x, dy = int64_t{c.dst.y} + y;
        if (dx < 0 || dy < 0 || dx >= kW || dy >= kH) continue;
        for (int k = 0; k < 3; ++k) want[(dy * kW + dx) * 3 + k] = src[y * stride + x * 3 + k];
      }
    EXPECT_EQ(b.Blit(c.dst.x, c.dst.y, c.dst.width, c.dst.height, src.data(), stride), c.written);
    EXPECT_EQ(ReadAll(b), want);
    const std::vector<PixelRect> damage = b.DamageTake();
    if (c.written) {
      ASSERT_EQ(damage.size(), 1u);
      EXPECT_EQ(damage[0], c.damage);
    } else {
      EXPECT_TRUE(damage.empty());
    }
    EXPECT_FALSE(b.DamagePending());
  }
}

TEST(ShadowBuffer, RefusesBadArgumentsAndReadsOnlyInside) {
  ShadowBuffer b;
  b.Resize(8, 8);
  b.DamageTake();
  uint8_t px[3 * 8] = {1, 2, 3};
  EXPECT_FALSE(b.Blit(0, 0, 2, 1, px, 5));  // stride shorter than a row
  EXPECT_FALSE(b.Blit(0, 0, 0, 1, px, 3));
  EXPECT_FALSE(b.Blit(0, 0, 1, 1, nullptr, 3));
  // Refused blits must leave no damage either, or a present would follow for nothing.
  EXPECT_FALSE(b.DamagePending());
  uint8_t out[3 * 8];
  // Read does not clip as Blit does: columns 7 and 8 are asked for, 8 is outside, and the whole
  // read is refused.
  EXPECT_FALSE(b.Read({7, 0, 2, 1}, out, sizeof out));
  EXPECT_FALSE(b.Read({0, -1, 1, 1}, out, sizeof out));
  EXPECT_FALSE(b.Read({0, 0, 2, 1}, out, 5));
  EXPECT_FALSE(b.Read({0, 0, 0, 1}, out, 3));
  EXPECT_TRUE(b.Blit(7, 7, 1, 1, px, 3));
  ASSERT_TRUE(b.Read({7, 7, 1, 1}, out, 3));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 3);
}

TEST(ShadowBuffer, DamageDropsCoveredRectanglesAndMergesWhenThereAreMany) {
  ShadowBuffer b;
  b.Resize(200, 100);
  b.DamageTake();
  b.Damage({10, 10, 5, 5});
  b.Damage({11, 11, 2, 2});     // inside the first: dropped
  b.Damage({0, 0, 50, 50});     // covers the first: replaces it
  b.Damage({190, 90, 30, 30});  // clipped
  b.Damage({300, 0, 5, 5});     // outside: nothing
  std::vector<PixelRect> d = b.DamageTake();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], (PixelRect{0, 0, 50, 50}));
  EXPECT_EQ(d[1], (PixelRect{190, 90, 10, 10}));

  // The rectangles are 2 wide and start 4 apart, so none covers another and dropping cannot
  // shorten the list. Only merging brings 40 down to 32 or fewer.
  for (int i = 0; i < 40; ++i) b.Damage({i * 4, i % 7, 2, 1});
  d = b.DamageTake();
  ASSERT_FALSE(d.empty());
  EXPECT_LE(d.size(), 32u);
  // Whatever was merged still covers every rectangle marked.
  for (int i = 0; i < 40; ++i) {
    const PixelRect r{i * 4, i % 7, 2, 1};
    bool covered = false;
    // One merged rectangle has to hold the whole marked one; being covered by several together
    // would not count.
    for (const PixelRect& m : d)
      covered = covered || (r.x >= m.x && r.y >= m.y && r.x + r.width <= m.x + m.width &&
                            r.y + r.height <= m.y + m.height);
    EXPECT_TRUE(covered) << i;
  }
}

TEST(ShadowBuffer, ResizeKeepsTheOverlapBlackensTheRestAndDamagesAll) {
  ShadowBuffer b;
  b.Resize(4, 4);
  const std::vector<uint8_t> src = Pattern(4, 4, 12, 1);
  ASSERT_TRUE(b.Blit(0, 0, 4, 4, src.data(), 12));
  // Wider and lower at once, with the damage of the 4 by 4 blit still pending. That older
  // rectangle must not survive beside the one for the whole new buffer.
  b.Resize(6, 2);
  EXPECT_EQ(b.Width(), 6);
  EXPECT_EQ(b.Height(), 2);
  const std::vector<uint8_t> all = ReadAll(b);
  // Rows are now 18 bytes long but were 12 in the source, hence the two strides. Bytes 0 to 11 are
  // the four old pixels, the rest is new and black.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6 * 3; ++x) EXPECT_EQ(all[y * 18 + x], x < 12 ? src[y * 12 + x] : 0) << x << "," << y;
  const std::vector<PixelRect> d = b.DamageTake();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (PixelRect{0, 0, 6, 2}));
}

TEST(ShadowBuffer, SeveralThreadsWriteTheirOwnRows) {
  ShadowBuffer b;
  b.Resize(64, 32);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&b, t] {
      // Thread t writes rows t, t + 4 and so on, and no other thread touches them. Its last round
      // therefore decides their content, whatever the order between threads.
      for (int round = 0; round < 50; ++round)
        for (int y = t; y < 32; y += 4) {
          std::vector<uint8_t> row(64 * 3, static_cast<uint8_t>(t * 50 + round));
          b.Blit(0, y, 64, 1, row.data(), row.size());
        }
    });
  for (auto& w : writers) w.join();
  const std::vector<uint8_t> all = ReadAll(b);
  // The last round is 49, so row 6, written by thread 2, must hold 2 * 50 + 49 = 149. The largest
  // value is 199, which still fits a byte.
  for (int y = 0; y < 32; ++y) EXPECT_EQ(all[y * 64 * 3 + 17], (y % 4) * 50 + 49) << y;
}

TEST(Present, WindowsHaveAClientSizedBufferThatTheHeadlessScreenShows) {
  plat::Window* w = nullptr;
  // A fatal failure inside the helper only returns from the helper; this macro ends the test too,
  // before w is used.
  ASSERT_NO_FATAL_FAILURE(testsup::HeadlessWindowCreate(40, 30, &w));
  ShadowBuffer* b = plat::PresentBuffer(w);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 40);
  EXPECT_EQ(b->Height(), 30);
  const uint8_t bgr[3] = {0x10, 0x80, 0xF0};
  std::vector<uint8_t> block;
  for (int i = 0; i < 6; ++i) block.insert(block.end(), bgr, bgr + 3);
  // The block covers columns 5 to 7 of rows 6 and 7. Joining the thread first makes sure the write
  // is complete before the screen is read.
  std::thread([&] { EXPECT_TRUE(b->Blit(5, 6, 3, 2, block.data(), 9)); }).join();
  uint8_t out[9];
  ASSERT_TRUE(plat::PresentScreenRead(w, {5, 7, 3, 1}, out, 9));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], bgr[i % 3]);
  // Columns 38 to 40 are asked for and the last one is 39, so the read is refused, not cut short.
  EXPECT_FALSE(plat::PresentScreenRead(w, {38, 0, 3, 1}, out, 9));

  w->ClientSizeSet(20, 10);
  // The pointer taken before the resize is still the window's buffer; it is resized in place and
  // follows the client area.
  EXPECT_EQ(b->Width(), 20);
  EXPECT_EQ(b->Height(), 10);
  int cw, ch;
  w->ClientSizeGet(cw, ch);
  EXPECT_EQ(cw, 20);
  EXPECT_EQ(ch, 10);
  // The pixel at 5, 7 lies inside both sizes, so it keeps its colour; byte 2 is the red one, 0xF0.
  ASSERT_TRUE(plat::PresentScreenRead(w, {5, 7, 1, 1}, out, 3));
  EXPECT_EQ(out[2], 0xF0);

  w->Destroy();
  EXPECT_FALSE(plat::PresentScreenRead(w, {0, 0, 1, 1}, out, 3));
  plat::BackendShutdown();
}

}  // namespace
