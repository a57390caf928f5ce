// The machine's life cycle, its lock and its error texts.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "scn_test_host.h"

using namespace zek;

namespace {

// The machine is global state, so order matters: the opening ScnExit drops whatever an earlier
// test left, and the not-ready checks must run before the first ScnInit that succeeds.
TEST(ScnState, LifeCycleAndLock) {
  ScnExit();
  EXPECT_FALSE(ScnReady());
  EXPECT_EQ(ScnLock(), plat::kWaitTimeout);  // no mutex
  // ScnUnlock takes the result ScnLock gave, here that of a wait that got no lock.
  ScnUnlock(plat::kWaitTimeout);
  int32_t exitValue = 0;
  EXPECT_EQ(ScnRun(nullptr, "F", nullptr, &exitValue), 0);
  EXPECT_EQ(ScnErrorGet(), kScnErrNotReady);
  // 8190 / 4 = 2047.5, so the size is refused; the next call has a good size but depth 0.
  EXPECT_EQ(ScnInit(-1, 8190, 8, scntest::HostFn), 0);  // not a whole number of ints
  EXPECT_EQ(ScnErrorGet(), kScnErrBufferSize);
  EXPECT_EQ(ScnInit(-1, 8192, 0, scntest::HostFn), 0);
  ASSERT_EQ(ScnInit(-1, 8192, 8, scntest::HostFn), 1);
  EXPECT_EQ(ScnCommonSize(), 8192u);
  EXPECT_EQ(ScnPcGet(), -1);
  EXPECT_EQ(ScnNextPcGet(), -1);
  // Depth 8 gives 8 + 1 = 9 frames.
  EXPECT_EQ(ScnCallStackGet().frames.size(), 9u);
  EXPECT_EQ(ScnDataBlock(), ScnCommonArea());
  const uint32_t w = ScnLock();
  EXPECT_EQ(w, plat::kWaitDone);
  ScnUnlock(w);
  // A second ScnInit starts from a fresh common area.
  ScnCommonArea()[0] = 7;
  // No ScnExit comes first, so this also covers ScnInit on a live machine.
  ASSERT_EQ(ScnInit(-1, 4096, 4, scntest::HostFn), 1);
  EXPECT_EQ(ScnCommonArea()[0], 0);
  EXPECT_EQ(ScnCommonSize(), 4096u);
  ScnExit();
}

TEST(ScnState, ErrorTexts) {
  EXPECT_EQ(std::string(ScnErrorText(0)), plat::Sjis("シナリオデコーダーの内部エラーはありません。"));
  EXPECT_EQ(std::string(ScnErrorText(14)), plat::Sjis("データの読みとり範囲がオーバーしています。"));
  EXPECT_EQ(std::string(ScnErrorText(31)), plat::Sjis("※データ領域が失われています"));
  // Codes 1 and 27 take their wording from the shared ErrorText table.
  EXPECT_EQ(std::string(ScnErrorText(1)), ErrorText(kErrNotInitialised));
  EXPECT_EQ(std::string(ScnErrorText(27)), ErrorText(kErrResource));
  // Codes without a text, negative ones included, get the fallback with the number in brackets.
  EXPECT_EQ(std::string(ScnErrorText(32)), plat::Sjis("※エラーメッセージがありません。") + "[32]");
  EXPECT_EQ(std::string(ScnErrorText(-3)), plat::Sjis("※エラーメッセージがありません。") + "[-3]");
}

}  // namespace
