// Single instance: the first copy takes the lock and answers on its socket; a second copy cannot take
// the lock, and its request to raise the first is answered.
#include "platform/instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/window.h"

namespace {

namespace fs = std::filesystem;

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kest-instance-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::chmod(dir_.c_str(), 0700);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    plat::BackendInit(true);
  }
  void TearDown() override {
    plat::BackendShutdown();
    if (had_)
      ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(dir_);
  }
  fs::path dir_;
  bool had_ = false;
  std::string old_;
};

TEST_F(InstanceTest, ASecondCopyFindsTheFirstAndAsksItToRaise) {
  const char* name = "__FENO_ZEK_SEMAPHORE_SOFT__KESTRAVANE_TRY__";
  EXPECT_EQ(plat::InstanceFolder(), dir_);
  EXPECT_FALSE(plat::InstanceActivateOther(name)) << "no first copy yet";

  auto first = plat::InstanceLockTake(name);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(fs::exists(dir_ / (plat::InstanceFileName(name) + ".lock")));
  std::string why;
  EXPECT_EQ(plat::InstanceLockTake(name, &why), nullptr);  // the second copy ends
  EXPECT_FALSE(why.empty());

  EXPECT_TRUE(plat::InstanceActivateOther(name));
  EXPECT_TRUE(plat::InstanceActivateOther(name));
  EXPECT_EQ(first->RaiseCount(), 2u);
  // Another name is another program.
  EXPECT_FALSE(plat::InstanceActivateOther("another"));
  EXPECT_NE(plat::InstanceLockTake("another"), nullptr);

  first.reset();
  EXPECT_FALSE(plat::InstanceActivateOther(name));
  EXPECT_NE(plat::InstanceLockTake(name), nullptr);  // free again
}

TEST(InstanceNames, AreMadeOfSafeCharacters) {
  EXPECT_EQ(plat::InstanceFileName("__A-b9__"), "kest-__A-b9__");
  EXPECT_EQ(plat::InstanceFileName("../x y\\z"), "kest-___x_y_z");
  EXPECT_EQ(plat::InstanceFileName(std::string(100, 'a')).size(), 5u + 64u);
}

}  // namespace
