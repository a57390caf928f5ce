// The portable layer's core: mutex and event semantics, the clocks, CP932 text, path mapping, movable
// blocks, byte readers and crash-safe writes.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "lib/wait_until.h"  // header only: this program links the portable layer alone
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "support/temp_folder.h"

namespace {

TEST(MutexTest, RecursiveOwnedTimedAndForeignRelease) {
  plat::Mutex m;
  ASSERT_EQ(m.Wait(0), plat::kWaitDone);
  ASSERT_EQ(m.Wait(0), plat::kWaitDone);  // recursion
  EXPECT_TRUE(m.OwnedByCaller());

  uint32_t otherWait = 0;
  bool otherRelease = true;
  std::thread t([&] {
    otherRelease = m.Release();  // not the owner: a harmless failure
    otherWait = m.Wait(30);      // held twice by the main thread: times out
  });
  t.join();
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(otherWait, plat::kWaitTimeout);
  EXPECT_EQ(otherWait, 258u);

  EXPECT_TRUE(m.Release());
  EXPECT_TRUE(m.OwnedByCaller());  // still held once
  EXPECT_TRUE(m.Release());
  EXPECT_FALSE(m.Release());  // no longer owned

  std::thread t2([&] {
    otherWait = m.Wait(20000);
    m.Release();
  });
  t2.join();
  EXPECT_EQ(otherWait, plat::kWaitDone);
}

TEST(MutexTest, WaiterGetsTheMutexWhenReleased) {
  plat::Mutex m;
  ASSERT_EQ(m.Wait(plat::kInfinite), plat::kWaitDone);
  std::atomic<uint32_t> probe{99}, got{99};
  plat::Event probed(true, false);
  std::thread t([&] {
    probe = m.Wait(0);  // owned by the test thread: not had
    probed.Set();
    got = m.Wait(20000);
    m.Release();
  });
  ASSERT_EQ(probed.Wait(20000), plat::kWaitDone);
  EXPECT_EQ(probe.load(), plat::kWaitTimeout);
  m.Release();
  t.join();
  EXPECT_EQ(got.load(), plat::kWaitDone);
}

TEST(EventTest, ManualAndAutomaticReset) {
  plat::Event manual(true, false), autoReset(false, true);
  EXPECT_EQ(manual.Wait(0), plat::kWaitTimeout);
  manual.Set();
  EXPECT_EQ(manual.Wait(0), plat::kWaitDone);
  EXPECT_EQ(manual.Wait(0), plat::kWaitDone);  // stays set
  manual.Reset();
  EXPECT_EQ(manual.Wait(10), plat::kWaitTimeout);

  EXPECT_EQ(autoReset.Wait(0), plat::kWaitDone);
  EXPECT_EQ(autoReset.Wait(0), plat::kWaitTimeout);  // cleared by the first waiter
  std::thread t([&] { autoReset.Set(); });
  EXPECT_EQ(autoReset.Wait(20000), plat::kWaitDone);
  t.join();
}

TEST(ThreadTest, JoinWithTimeOutAndCooperativeStop) {
  plat::Thread th;
  EXPECT_TRUE(th.Join(0));  // nothing started
  // The body ends on the request, or after a generous limit so that a lost request cannot hang the run.
  ASSERT_TRUE(th.Start([&th] { kesttools::WaitUntil([&th] { return th.StopRequested(); }); }));
  EXPECT_TRUE(th.Running());
  EXPECT_FALSE(th.Start([] {}));  // one at a time
  EXPECT_FALSE(th.Join(20));
  th.RequestStop();
  EXPECT_TRUE(th.Join(20000));
  EXPECT_FALSE(th.Running());
}

TEST(MsgQueueTest, PostedMessagesArriveInOrder) {
  plat::MsgQueue q;
  plat::QueueMsg m;
  EXPECT_FALSE(q.Get(m, 0));
  std::thread t([&] {
    for (uint32_t i = 1; i <= 3; ++i) q.Post(0x706, i, -static_cast<intptr_t>(i));
  });
  for (uint32_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(q.Get(m, 20000));
    EXPECT_EQ(m.code, 0x706u);
    EXPECT_EQ(m.wParam, i);
    EXPECT_EQ(m.lParam, -static_cast<intptr_t>(i));
  }
  t.join();
}

TEST(ClockTest, VirtualClockAdvancesOnSleepAndWraps) {
  {
    plat::ScopedVirtualClock vc(0xFFFFFF00u);
    EXPECT_EQ(plat::Clock::Tick(), 0xFFFFFF00u);
    plat::Clock::Sleep(2000);                             // a long sleep returns at once
    EXPECT_EQ(plat::Clock::Tick(), 0xFFFFFF00u + 2000u);  // wrapped past 2^32
    EXPECT_LT(plat::Clock::Tick(), 0x1000u);
    vc.clock().Advance(5);
    EXPECT_EQ(plat::Clock::Tick(), 0xFFFFFF00u + 2005u);
  }
  // Once uninstalled, a virtual clock no longer moves the tick: the real clock is back.
  plat::VirtualClock away(0);
  plat::Clock::Install(&away);
  plat::Clock::Install(nullptr);
  const uint32_t a = plat::Clock::Tick();
  away.Advance(0x40000000u);
  EXPECT_LT(static_cast<uint32_t>(plat::Clock::Tick() - a), 0x40000000u);
}

TEST(TextTest, Cp932RoundTripsKeepTrailBytes) {
  struct Case {
    const char* utf8;
    std::string sjis;
  } cases[] = {
      {"表示", "\x95\x5C\x8E\xA6"},  // trail byte 0x5C (a backslash in ASCII)
      {"ソ", "\x83\x5C"},
      {"ゼ", "\x83\x5B"},  // trail byte 0x5B ('[' in ASCII)
      {"abc\\[]", "abc\\[]"},
      {"ｱｲ", "\xB1\xB2"},  // half-width katakana are single bytes
      {"①", "\x87\x40"},   // an NEC special character of CP932
  };
  for (const auto& c : cases) {
    auto sj = plat::Utf8ToSjis(c.utf8);
    ASSERT_TRUE(sj.has_value()) << c.utf8;
    EXPECT_EQ(*sj, c.sjis) << c.utf8;
    EXPECT_EQ(plat::SjisToUtf8(c.sjis), c.utf8);
  }
  EXPECT_FALSE(plat::Utf8ToSjis("\xF0\x9F\x98\x80").has_value());  // no CP932 form
  EXPECT_EQ(plat::SjisToUtf8("a\x81"), "a\xEF\xBF\xBD");           // a lone lead byte is shown
  EXPECT_EQ(plat::Sjis("表"), "\x95\x5C");
}

TEST(TextTest, LeadByteTestAndCharacterCut) {
  EXPECT_TRUE(plat::SjisIsLead(uint8_t{0x81}));
  EXPECT_TRUE(plat::SjisIsLead(uint8_t{0x9F}));
  EXPECT_TRUE(plat::SjisIsLead(uint8_t{0xE0}));
  EXPECT_TRUE(plat::SjisIsLead(uint8_t{0xFC}));
  EXPECT_FALSE(plat::SjisIsLead(uint8_t{0x80}));
  EXPECT_FALSE(plat::SjisIsLead(uint8_t{0xA0}));
  EXPECT_FALSE(plat::SjisIsLead(uint8_t{0xB1}));
  EXPECT_FALSE(plat::SjisIsLead(uint8_t{0xFD}));
  const std::string s =
      "a\x95\x5C"
      "b";
  EXPECT_EQ(plat::SjisCutLength(s, 1), 1u);
  EXPECT_EQ(plat::SjisCutLength(s, 2), 1u);  // never between lead and trail
  EXPECT_EQ(plat::SjisCutLength(s, 3), 3u);
  EXPECT_EQ(plat::SjisCutLength(s, 10), 4u);
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testsup::TestFolderMake("kest-files-");
    plat::fs::create_directories(root / "Data" / "Sub");
    std::ofstream(root / "Data" / "Sub" / "File.Ex2") << "x";
    std::ofstream(root / "Data" / "\xE8\xA1\xA8.txt") << "y";  // 表.txt
  }
  void TearDown() override { plat::fs::remove_all(root); }
  plat::fs::path root;
};

TEST_F(FilesTest, NamesResolveWithoutRegardToCase) {
  auto p = plat::PathResolve(root, "\\DATA\\sub\\FILE.EX2");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->exists);
  EXPECT_EQ(p->path, root / "Data" / "Sub" / "File.Ex2");

  p = plat::PathResolve(root, "data/\x95\x5C.TXT");  // Shift-JIS name whose trail byte is '\'
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->exists);
  EXPECT_EQ(p->path, root / "Data" / "\xE8\xA1\xA8.txt");

  p = plat::PathResolve(root, "DATA\\new\\Save.SAV");  // a missing tail keeps its spelling
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->exists);
  EXPECT_EQ(p->path, root / "Data" / "new" / "Save.SAV");
}

TEST_F(FilesTest, NamesThatClimbOutAreRefused) {
  for (const char* bad : {"..\\x", "DATA\\..\\..\\etc", "C:\\Windows", "c:x", "\\\\server\\share",
                          "//etc/passwd", "", "a\\b:c"}) {
    EXPECT_FALSE(plat::PathResolve(root, bad).has_value()) << bad;
  }
}

TEST_F(FilesTest, AtomicWriteReplacesWholeFiles) {
  const auto path = root / "KSXASAV.SAV";
  std::vector<uint8_t> first(1000, 1), second(10, 2), back;
  ASSERT_TRUE(plat::FileWriteAtomic(path, first));
  ASSERT_TRUE(plat::FileReadAll(path, back));
  EXPECT_EQ(back, first);
  ASSERT_TRUE(plat::FileWriteAtomic(path, second));
  ASSERT_TRUE(plat::FileReadAll(path, back));
  EXPECT_EQ(back, second);
  size_t files = 0;
  for (auto& e : plat::fs::directory_iterator(root)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary left behind
  EXPECT_FALSE(plat::FileWriteAtomic(root / "missing" / "x", second));
  EXPECT_NE(plat::FileTimeGet(path), 0u);
}

TEST(MemBlockTest, CheckedIdsAndLockCounts) {
  const size_t before = plat::MemBlockCount();
  plat::MemId id = plat::MemAlloc(16);
  ASSERT_NE(id, 0u);
  uint8_t* p = plat::MemLock(id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[15], 0);
  EXPECT_EQ(plat::MemLock(id), p);
  EXPECT_EQ(plat::MemLockCount(id), 2);
  EXPECT_FALSE(plat::MemFree(id));         // still locked
  EXPECT_FALSE(plat::MemRealloc(id, 32));  // locked blocks do not move
  EXPECT_EQ(plat::MemUnlock(id), 1);
  EXPECT_EQ(plat::MemUnlock(id), 0);
  EXPECT_EQ(plat::MemUnlock(id), -1);
  p = plat::MemLock(id);
  p[0] = 7;
  plat::MemUnlock(id);
  ASSERT_TRUE(plat::MemRealloc(id, 32));
  EXPECT_EQ(plat::MemSize(id), 32u);
  EXPECT_EQ(plat::MemLock(id)[0], 7);
  plat::MemUnlock(id);
  EXPECT_TRUE(plat::MemFree(id));
  EXPECT_EQ(plat::MemBlockCount(), before);
  // A freed id, a forged id and the slot's next owner are told apart.
  EXPECT_EQ(plat::MemLock(id), nullptr);
  EXPECT_EQ(plat::MemLock(0), nullptr);
  EXPECT_EQ(plat::MemLock(0x12345678u), nullptr);
  plat::MemId again = plat::MemAlloc(4);
  EXPECT_NE(again, id);
  EXPECT_EQ(plat::MemSize(id), 0u);
  // Freeing fully takes a block that is still locked; a bad id is refused.
  ASSERT_NE(plat::MemLock(again), nullptr);
  ASSERT_NE(plat::MemLock(again), nullptr);
  EXPECT_TRUE(plat::MemFreeFully(again));
  EXPECT_EQ(plat::MemLockCount(again), -1);
  EXPECT_FALSE(plat::MemFreeFully(again));
  EXPECT_FALSE(plat::MemFreeFully(0));
  EXPECT_EQ(plat::MemBlockCount(), before);
}

TEST(BytesTest, ReaderChecksEveryFieldAndReportsTheOffset) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05, 'h', 'i', 0, 'x'};
  plat::ByteReader r(data, sizeof data);
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_EQ(r.U16(), 0x0403);
  EXPECT_EQ(r.U8(), 0x05);
  EXPECT_EQ(r.CString(), "hi");
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.U32("count"), 0u);  // only one byte left
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Error(), "count at byte 8 (of 9)");
  EXPECT_EQ(r.U8(), 0u);  // sticky

  plat::ByteReader unterminated(data + 8, 1);
  EXPECT_EQ(unterminated.CString(), "");
  EXPECT_FALSE(unterminated.Ok());

  plat::ByteReader seek(data, sizeof data);
  EXPECT_FALSE(seek.Seek(10));
  plat::ByteReader huge(data, sizeof data);
  EXPECT_FALSE(huge.Skip(SIZE_MAX));

  size_t out;
  EXPECT_FALSE(plat::SizeMul(SIZE_MAX / 2, 3, out));
  EXPECT_TRUE(plat::RangeFits(4, 5, 9));
  EXPECT_FALSE(plat::RangeFits(5, 5, 9));
  EXPECT_FALSE(plat::RangeFits(10, 0, 9));
  EXPECT_FALSE(plat::RangeFits(1, UINT64_MAX, 9));
}

TEST(BytesTest, WriterLaysOutLittleEndianFields) {
  plat::ByteWriter w;
  w.U32(0x11223344);
  w.U16(0xAABB);
  w.I32(-2);
  w.CString("ab");
  w.PadTo(16);
  w.U16At(4, 0x0102);
  const std::vector<uint8_t> expected = {0x44, 0x33, 0x22, 0x11, 0x02, 0x01, 0xFE, 0xFF,
                                         0xFF, 0xFF, 'a',  'b',  0,    0,    0,    0};
  EXPECT_EQ(w.Buffer(), expected);
}

}  // namespace
