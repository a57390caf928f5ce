// Fresh folders for tests in the temporary folder, named after the process and the running test so
// that parallel runs and test programs never share one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testsup {

/// The running test's folder name: PREFIX + process id + "_" + test name, in the temporary folder.
inline std::filesystem::path TestFolderName(const std::string& prefix) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? info->name() : "outside-a-test";
  for (char& c : name)
    if (c == '/') c = '-';  // a parameterised test's name: one folder, not two
  return std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + "_" + name);
}

/// An empty folder for the running test (TestFolderName): anything left there by an earlier run is
/// removed first.
inline std::filesystem::path TestFolderMake(const std::string& prefix) {
  const std::filesystem::path dir = TestFolderName(prefix);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
}

/// A TestFolderMake folder that is removed with everything in it when the holder ends.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) : dir_(TestFolderMake(prefix)) {}
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace testsup
