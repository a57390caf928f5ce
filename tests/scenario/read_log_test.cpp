// The read-log file (pinned bytes, round trip, damaged files), entry selection and the skip state.
#include "scenario/read_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "lib/fake_window.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "platform/window.h"
#include "support/temp_folder.h"

namespace {

using namespace zek;
namespace fs = std::filesystem;

// Whether another thread can take the read-log mutex now, as the window thread must while it handles
// a notice sent to it.
bool ReadLogFreeForOthers() {
  std::atomic<bool> got{false};
  std::thread t([&] {
    const uint32_t r = ReadLogLock();
    got = r == plat::kWaitDone;
    ReadLogUnlock(r);
  });
  t.join();
  return got;
}

class ReadLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineStateReset();
    InputReset();
    ReadLogStateReset();
    dir_ = testsup::TestFolderMake("kest_readlog_");
    ReadLogFolderSet(dir_);
    ReadLogHeaderTextSet("KESTRAVANE Try Log.Ver 1.0");
  }
  void TearDown() override {
    ReadLogStateReset();
    fs::remove_all(dir_);
    EngineStateReset();
  }
  fs::path File() const { return dir_ / kReadLogFileName; }
  std::vector<uint8_t> Header() const {
    std::vector<uint8_t> h(32, 0);
    const char* t = "KESTRAVANE Try Log.Ver 1.0";
    std::copy(t, t + std::strlen(t), h.begin());
    return h;
  }
  void WriteFile(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(plat::FileWriteAtomic(File(), bytes)); }
  fs::path dir_;
};

TEST_F(ReadLogTest, WrittenFileBytesArePinned) {
  ASSERT_EQ(ReadLogOpen(), 1);
  ASSERT_EQ(ReadLogFileEnter("AB.EX2", 0x11223344, 0x55667788, 10), 1);
  EXPECT_EQ(ReadLogMark(0, 0), 0);
  EXPECT_EQ(ReadLogMark(0, 9), 0);
  EXPECT_EQ(ReadLogMark(0, 9), 1);
  ASSERT_EQ(ReadLogWrite(), 1);
  std::vector<uint8_t> got;
  ASSERT_TRUE(plat::FileReadAll(File(), got));

  std::vector<uint8_t> want = Header();
  const uint8_t record[] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 10,  0, 0,    0,   6,
                            0,    0,    0,    'A',  'B',  '.',  'E',  'X',  '2', 0, 0x01, 0x02};
  want.insert(want.end(), std::begin(record), std::end(record));
  want.insert(want.end(), 16, 0);
  EXPECT_EQ(got, want);
}

TEST_F(ReadLogTest, SurvivesWriteAndReadBack) {
  ReadLogOpen();
  ReadLogFileEnter("\\ZD\\BOOT", 1, 2, 3);
  ReadLogMark(0, 1);
  ReadLogFileEnter("Second.EX2", 5, 6, 20);
  ReadLogMark(1, 17);
  ASSERT_EQ(ReadLogClose(1), 1);
  EXPECT_FALSE(ReadLogIsOpen());

  ASSERT_EQ(ReadLogOpen(), 1);
  EXPECT_EQ(ReadLogEntryCount(), 2);
  ReadLogFileEnter("second.ex2", 5, 6, 20);  // another letter case: the same entry
  EXPECT_EQ(ReadLogRowGet(), 1);
  EXPECT_EQ(ReadLogBitGet(1, 17), 1);
  EXPECT_EQ(ReadLogBitGet(1, 16), 0);
  EXPECT_EQ(ReadLogBitGet(0, 1), 1);
  EXPECT_EQ(ReadLogBitGet(0, 0), 0);
}

TEST_F(ReadLogTest, FileEnterKeepsClearsOrRenewsBits) {
  ReadLogOpen();
  ReadLogFileEnter("F", 1, 1, 8);
  ReadLogMark(0, 3);
  ReadLogFileEnter("F", 1, 1, 8);  // unchanged: kept
  EXPECT_EQ(ReadLogBitGet(0, 3), 1);
  ReadLogFileEnter("F", 1, 2, 8);  // rebuilt: marks lost
  EXPECT_EQ(ReadLogBitGet(0, 3), 0);
  ReadLogMark(0, 3);
  ReadLogFileEnter("F", 1, 2, 12);  // new count: a fresh array of the new size
  EXPECT_EQ(ReadLogBitGet(0, 3), 0);
  EXPECT_EQ(ReadLogMark(0, 11), 0);
  EXPECT_EQ(ReadLogBitGet(0, 11), 1);
  EXPECT_EQ(ReadLogEntryCount(), 1);

  // The run left its files: no row; 1.
  EXPECT_EQ(ReadLogFileEnter(nullptr, 0, 0, 0), 1);
  EXPECT_EQ(ReadLogRowGet(), -1);

  // Double-byte names: trail bytes are not case-folded (0x83 0x41 and 0x83 0x61 differ).
  ReadLogFileEnter("\x83\x41", 0, 0, 1);
  ReadLogFileEnter("\x83\x61", 0, 0, 1);
  EXPECT_EQ(ReadLogEntryCount(), 3);
}

TEST_F(ReadLogTest, TableGrowsByTen) {
  ReadLogOpen();
  EXPECT_EQ(ReadLogTableSize(), 50);
  for (int i = 0; i < 51; ++i) ReadLogFileEnter(("N" + std::to_string(i)).c_str(), 0, 0, 1);
  EXPECT_EQ(ReadLogTableSize(), 60);
  EXPECT_EQ(ReadLogRowGet(), 50);
}

TEST_F(ReadLogTest, BitLookupBounds) {
  // No table: everything counts as read and marks report "already set".
  EXPECT_EQ(ReadLogBitGet(0, 0), 1);
  EXPECT_EQ(ReadLogMark(0, 0), 1);
  ReadLogOpen();
  ReadLogFileEnter("F", 0, 0, 4);
  struct Case {
    int row, index, bit;
  } cases[] = {{-1, 0, 1}, {50, 0, 1}, {1, 0, 0}, {0, 4, 0}, {0, -1, 0}, {0, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.index);
    EXPECT_EQ(ReadLogBitGet(c.row, c.index), c.bit);
  }
  EXPECT_EQ(ReadLogMark(0, 4), 0);  // out of range: not marked
  EXPECT_EQ(ReadLogBitGet(0, 4), 0);
  EXPECT_EQ(ReadLogMark(-1, 0), 1);
}

TEST_F(ReadLogTest, ForeignOrDamagedFiles) {
  // A header differing in its last byte is ignored, and the file is overwritten at exit.
  std::vector<uint8_t> foreign = Header();
  foreign[31] = 1;
  foreign.insert(foreign.end(), 16, 0);
  WriteFile(foreign);
  ReadLogOpen();
  EXPECT_EQ(ReadLogEntryCount(), 0);
  ReadLogFileEnter("X", 0, 0, 1);
  ReadLogClose(1);
  std::vector<uint8_t> now;
  plat::FileReadAll(File(), now);
  const std::vector<uint8_t> header = Header();
  ASSERT_GE(now.size(), 32u);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), now.begin()));

  // A name of L + 1 bytes without its NUL gets one; a truncated second record keeps the first.
  plat::ByteWriter w;
  w.Bytes(Header());
  w.U32(0), w.U32(0), w.U32(8), w.U8(3), w.Zeros(3);
  w.Bytes("ABCD", 4);  // L = 3, but the fourth byte is not a NUL
  w.U8(0x80);
  w.U32(0), w.U32(0), w.U32(64), w.U8(2), w.Zeros(3);
  w.Bytes("ZZ", 3);
  w.Zeros(4);  // 8 bit bytes needed, 4 given
  WriteFile(w.Buffer());
  ReadLogOpen();
  EXPECT_EQ(ReadLogEntryCount(), 1);
  ReadLogFileEnter("abc", 0, 0, 8);
  EXPECT_EQ(ReadLogRowGet(), 0);
  EXPECT_EQ(ReadLogBitGet(0, 7), 1);

  // A huge bit count is refused before anything is allocated.
  plat::ByteWriter h;
  h.Bytes(Header());
  h.U32(0), h.U32(0), h.U32(0xFFFFFFF0u), h.U8(1), h.Zeros(3);
  h.Bytes("Q", 2);
  WriteFile(h.Buffer());
  ReadLogOpen();
  EXPECT_EQ(ReadLogEntryCount(), 0);

  // A scenario with an absurd instruction count gets a capped array.
  ReadLogFileEnter("BIG", 0, 0, 0xFFFFFFFFu);
  EXPECT_EQ(ReadLogMark(0, kReadLogMaxBits - 1), 0);
  EXPECT_EQ(ReadLogMark(0, kReadLogMaxBits), 0);
  EXPECT_EQ(ReadLogBitGet(0, kReadLogMaxBits), 0);
}

TEST_F(ReadLogTest, SkipStateSendsEachNoticeOnceOutsideTheLock) {
  // The window records the menu commands sent to it and checks that the mutex is free for each.
  kesttools::FakeWindow w;
  bool mutexFreeOnSend = true;
  w.onSend = [&](plat::Msg, uintptr_t, intptr_t) -> intptr_t {
    if (!ReadLogFreeForOthers()) mutexFreeOnSend = false;
    return 0;
  };
  ReadLogOpen();
  SkipStopAtUnreadSet(&w, 1);
  SkipReadAdvanceSet(&w, 1);
  EXPECT_TRUE(w.SentCommands().empty());  // skip mode off: not allowed, as last noticed
  ReadLogCurrentSet(1, 0);
  SkipModeSet(&w, 1);
  EXPECT_EQ(w.SentCommands(), (std::vector<uint32_t>{1300}));
  EXPECT_TRUE(Input().skippingRead.load());
  EXPECT_FALSE(Input().haltedAtUnread.load());
  EXPECT_EQ(SkipModeActive(), 1);
  SkipStateUpdate(&w);  // same state: no second notice
  EXPECT_EQ(w.SentCommands().size(), 1u);

  ReadLogCurrentSet(0, 0);
  SkipStateUpdate(&w);
  SkipStateUpdate(&w);
  EXPECT_EQ(w.SentCommands(), (std::vector<uint32_t>{1300, 1301}));
  EXPECT_TRUE(Input().haltedAtUnread.load());
  EXPECT_FALSE(Input().skippingRead.load());
  EXPECT_EQ(SkipModeActive(), 0);

  // Without stop at unread, unread text may be skipped too.
  EXPECT_EQ(SkipStopAtUnreadSet(&w, 0), 1);
  EXPECT_EQ(w.SentCommands().back(), 1300u);
  EXPECT_FALSE(Input().haltedAtUnread.load());
  EXPECT_EQ(SkipModeActive(), 1);
  EXPECT_TRUE(mutexFreeOnSend);

  // Quitting: the state changes but nothing is sent.
  Engine().quit = true;
  SkipModeSet(&w, 0);
  EXPECT_EQ(w.SentCommands().size(), 3u);
  EXPECT_EQ(SkipNoticeGet(), 0);
}

}  // namespace
