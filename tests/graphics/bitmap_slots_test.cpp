// The bitmap slot table: handles and serials, fill order per owner kind, exhaustion and the crossing
// warning, reference counts, collection from the sprites, and freeing under the surface lock.
#include <atomic>
#include <thread>

#include "base/errors.h"
#include "platform/text.h"
#include "support/bitmap_slots_fixture.h"
#include "support/lock_holder.h"

namespace zek {
namespace {

using slottest::Pictures;
using slottest::SlotStageTest;
using slottest::TestPicture;

class BitmapSlots : public SlotStageTest {};

TEST_F(BitmapSlots, HandlesCarryKindSerialAndIndexAndStaleOnesAreRefused) {
  const EngineHandle a = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
  const EngineHandle b = BitmapSlotAlloc(nullptr, 0, kSlotGame);
  EXPECT_EQ(a, 0x10020000u);  // kind 1, serial 2 (the counter starts at 1 and moves first), index 0
  EXPECT_EQ(b, 0x1003007Fu);  // serial 3, the last index
  EXPECT_EQ(BitmapSlotGet(a), BitmapSlotAt(0));
  EXPECT_EQ(BitmapSlotGet((a & 0x0FFFFFFFu) | 0x20000000u), nullptr);  // the sprite kind
  EXPECT_EQ(BitmapSlotGet(SlotHandleMake(1, 2, 128)), nullptr);        // past the table
  EXPECT_EQ(BitmapSlotGet(0), nullptr);

  EXPECT_EQ(BitmapSlotRelease(a), 0);
  const EngineHandle c = BitmapSlotAlloc(nullptr, 0, kSlotScenario);  // the same slot, a new serial
  ASSERT_EQ(SlotHandleIndex(c), 0u);
  EXPECT_NE(c, a);
  EXPECT_EQ(BitmapSlotGet(a), nullptr);
  EXPECT_EQ(BitmapSlotAlloc(nullptr, a, kSlotScenario), 0u);  // no reference through a stale handle
  EXPECT_EQ(BitmapSlotRelease(a), 0);
  EXPECT_EQ(BitmapSlotAt(0)->refs, 1);
  EXPECT_EQ(BitmapSlotAt(0)->handle, c);
}

TEST_F(BitmapSlots, SerialsRunTwoTo4095ThenWrapToOne) {
  EngineHandle first = 0, kept = 0;
  for (int n = 1; n <= 4096; ++n) {
    const EngineHandle h = BitmapSlotAlloc(nullptr, 0, kSlotBackground);
    ASSERT_EQ(SlotHandleIndex(h), 0u);
    const uint32_t want = n <= 4094 ? n + 1 : n - 4094;  // 2 .. 4095, then 1, 2
    ASSERT_EQ(SlotHandleSerial(h), want) << "allocation " << n;
    if (n == 1) first = h;
    if (n == 4095) kept = h;
    if (n < 4096) BitmapSlotRelease(h);
  }
  // Serials repeat after 4095 allocations: the first handle names the slot again, the 4095th does not.
  EXPECT_EQ(BitmapSlotGet(first), BitmapSlotAt(0));
  EXPECT_EQ(BitmapSlotGet(kept), nullptr);
}

struct FillCase {
  std::vector<int32_t> kinds;     // allocations in order
  std::vector<uint32_t> indices;  // the index each gets
};

TEST_F(BitmapSlots, FillOrderPerOwnerKind) {
  const FillCase cases[] = {
      {{1, 1, 1}, {0, 1, 2}},
      {{4, 4}, {0, 1}},
      {{2, 2, 2}, {127, 126, 125}},
      {{3, 2, 3}, {127, 126, 125}},
      {{1, 3, 4, 2, 1}, {0, 127, 1, 126, 2}},
  };
  for (const FillCase& c : cases) {
    BitmapSlotTableClear();
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      const EngineHandle h = BitmapSlotAlloc(nullptr, 0, c.kinds[i]);
      EXPECT_EQ(SlotHandleIndex(h), c.indices[i]) << "case of " << c.kinds.size() << ", allocation " << i;
      EXPECT_EQ(BitmapSlotGet(h)->kind, c.kinds[i]);
    }
  }
  EXPECT_TRUE(plat::BoxLogTake().empty());  // no debug mode, no warning
}

TEST_F(BitmapSlots, ExhaustionGivesZeroAndAFreedSlotIsTakenAgain) {
  std::vector<EngineHandle> hs;
  for (int i = 0; i < kBitmapSlotCount; ++i) hs.push_back(BitmapSlotAlloc(nullptr, 0, i % 2 ? 2 : 4));
  for (EngineHandle h : hs) ASSERT_NE(h, 0u);
  EXPECT_EQ(BitmapSlotCountFree(), 0);
  EXPECT_EQ(BitmapSlotAlloc(nullptr, 0, kSlotScenario), 0u);
  EXPECT_EQ(BitmapSlotAlloc(nullptr, 0, kSlotGame), 0u);
  EXPECT_EQ(BitmapSlotCount(4), 64);
  EXPECT_EQ(BitmapSlotCount(2), 64);
  BitmapSlotRelease(hs[70]);
  const EngineHandle again = BitmapSlotAlloc(nullptr, 0, kSlotGame);
  EXPECT_EQ(SlotHandleIndex(again), SlotHandleIndex(hs[70]));
}

TEST_F(BitmapSlots, CrossingTheOtherSideWarnsInDebugModeAndStillTakesTheSlot) {
  for (int i = 0; i < kBitmapSlotCount; ++i) ASSERT_NE(BitmapSlotAlloc(nullptr, 0, kSlotScenario), 0u);
  BitmapSlotRelease(BitmapSlotAt(3)->handle);
  BitmapSlotRelease(BitmapSlotAt(5)->handle);

  // Outside debug mode the crossing is silent.
  EXPECT_EQ(SlotHandleIndex(BitmapSlotAlloc(nullptr, 0, kSlotGame)), 5u);
  EXPECT_TRUE(plat::BoxLogTake().empty());

  Engine().flags.store(kEngineDebugMode);
  EXPECT_EQ(SlotHandleIndex(BitmapSlotAlloc(nullptr, 0, kSlotMessage)), 3u);
  auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].titleSjis, AppTitle());
  EXPECT_EQ(boxes[0].textSjis, plat::Sjis("管理 ID 境界がクロスしています。\n\nBITMAP\n"));
  EXPECT_EQ(boxes[0].icon, plat::BoxIcon::Warning);

  // Kind 1 passing slots of kinds 2 and 3 crosses too; a full table gives 0 without a box.
  BitmapSlotRelease(BitmapSlotAt(6)->handle);
  EXPECT_EQ(SlotHandleIndex(BitmapSlotAlloc(nullptr, 0, kSlotBackground)), 6u);
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);
  EXPECT_EQ(BitmapSlotAlloc(nullptr, 0, kSlotBackground), 0u);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(BitmapSlots, ReferencesKeepThePictureUntilTheLast) {
  Pictures()["P"] = TestPicture{4, 3, 0x112233, 0, 0, 200};
  const size_t before = plat::MemBlockCount();
  const EngineHandle h = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
  ASSERT_EQ(slottest::FakeLoad(nullptr, 0, h, "P", 1), 1);
  EXPECT_EQ(plat::MemBlockCount(), before + 2);          // picture and mask
  EXPECT_EQ(BitmapSlotAlloc(nullptr, h, kSlotGame), h);  // the kind of a new reference does not matter
  EXPECT_EQ(BitmapSlotAt(0)->refs, 2);
  EXPECT_EQ(BitmapSlotAt(0)->kind, kSlotScenario);
  EXPECT_EQ(BitmapSlotRelease(h), 1);
  EXPECT_EQ(plat::MemBlockCount(), before + 2);
  EXPECT_EQ(BitmapSlotRelease(h), 0);
  EXPECT_EQ(plat::MemBlockCount(), before);
  const BitmapSlot& s = *BitmapSlotAt(0);
  EXPECT_EQ(s.handle, 0u);
  EXPECT_EQ(s.refs, 0);
  EXPECT_EQ(s.picture, nullptr);
  EXPECT_EQ(s.mask, nullptr);
  EXPECT_EQ(s.fileName[0], '\0');
  EXPECT_EQ(BitmapSlotRelease(h), 0);  // nothing below zero
  EXPECT_EQ(s.refs, 0);
}

TEST_F(BitmapSlots, AllocationClearsTheAttributesOfTheSlot) {
  const EngineHandle h = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
  BitmapSlotGet(h)->attributes = kBitmapAttDrawn | kBitmapAttMirrored;
  BitmapSlotRelease(h);
  const EngineHandle g = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
  EXPECT_EQ(BitmapSlotGet(g)->attributes, 0u);
}

TEST_F(BitmapSlots, CollectFreesBitmapsOfTheKindThatNoSpriteShows) {
  Pictures()["A"] = TestPicture{2, 2, 0xFF0000};
  // A scenario bitmap that only the scenario holds, one shown by two scenario sprites, one of the game
  // module, and one that the background sprite (kind 1) shows.
  const EngineHandle held = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
  const EngineHandle shown = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
  const EngineHandle game = BitmapSlotAlloc(nullptr, 0, kSlotGame);
  const EngineHandle under = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
  for (EngineHandle b : {held, shown, game, under}) ASSERT_EQ(slottest::FakeLoad(nullptr, 0, b, "A", 0), 1);
  ASSERT_NE(SprtCreateXY(nullptr, 4, 2, nullptr, shown, 5, 0, 0, 0, -1, -1, 0, 0, -1, -1), 0u);
  ASSERT_NE(SprtCreateXY(nullptr, 4, 2, nullptr, shown, 5, 0, 4, 0, -1, -1, 0, 0, -1, -1), 0u);
  const EngineHandle bg = SprtCreateXY(nullptr, 1, 0, nullptr, under, 2, 0, 0, 0, -1, -1, 0, 0, -1, -1);
  ASSERT_NE(bg, 0u);
  BitmapSlotAlloc(nullptr, shown, 0);  // an extra scenario reference that the collection forgets
  BitmapSlotAlloc(nullptr, game, 0);

  BitmapSlotCollect(nullptr, kSlotScenario);
  EXPECT_EQ(BitmapSlotGet(held), nullptr);
  ASSERT_NE(BitmapSlotGet(shown), nullptr);
  EXPECT_EQ(BitmapSlotGet(shown)->refs, 2);
  EXPECT_EQ(BitmapSlotGet(game)->refs, 2);  // another kind is left alone
  // The background sprite still draws its picture: the bitmap counts it although it is of kind 1.
  ASSERT_NE(BitmapSlotGet(under), nullptr);
  EXPECT_EQ(BitmapSlotGet(under)->refs, 1);
  EXPECT_EQ(SprtSlotGet(bg)->obj.image, BitmapSlotGet(under)->picture);

  BitmapSlotCollect(nullptr, 0);  // every kind
  EXPECT_EQ(BitmapSlotGet(game), nullptr);
  EXPECT_EQ(BitmapSlotCount(kSlotScenario), 2);
}

TEST_F(BitmapSlots, FreeingWaitsForTheSurfaceLockAndGoesOnAfterItsTimeOut) {
  Pictures()["A"] = TestPicture{2, 2, 0xFF0000};
  const size_t before = plat::MemBlockCount();
  EngineHandle h = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
  slottest::FakeLoad(nullptr, 0, h, "A", 0);
  {
    // The release waits on a worker while a drawing thread holds the lock: the picture goes only once
    // that thread has let go.
    locktest::SurfaceLockHolder holder(&surface);
    std::atomic<int> result{-1};
    std::atomic<bool> afterHolder{false};
    plat::Event started{true};
    std::thread worker([&] {
      started.Set();
      result = BitmapSlotRelease(h);
      afterHolder = holder.released_.load();
    });
    EXPECT_EQ(started.Wait(locktest::kGenerousMs), plat::kWaitDone);
    holder.Release();
    worker.join();  // bounded by the lock's own 10 s wait
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(afterHolder.load());
  }
  EXPECT_EQ(plat::MemBlockCount(), before);

  h = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
  slottest::FakeLoad(nullptr, 0, h, "A", 0);
  surface.lockWaitMs = 0;
  {
    locktest::SurfaceLockHolder holder(&surface);
    EXPECT_EQ(BitmapSlotRelease(h), 0);  // freed after the time-out
    EXPECT_FALSE(holder.released_);
    EXPECT_EQ(plat::MemBlockCount(), before);
    holder.Release();
    EXPECT_TRUE(holder.stillOwned_);  // the lock that was not taken was not released
  }
  surface.lockWaitMs = 10000;
}

}  // namespace
}  // namespace zek
