// The installation an end-to-end run plays in: a copy of the program in a folder of its own (with an
// empty "DATA" for its settings, system save and slots), a copy of the sample game, and its own
// runtime folder (the single-instance lock), home and temporary folder, all removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"

namespace e2e {

/// How long one run of the program may take. Generous: the sanitizer builds run it many times slower.
constexpr int kRunSeconds = 120;

/// The whole of a file, or "" when it cannot be read.
inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// The expected transcript `name` of sample/expected/.
inline std::string ExpectedText(const char* name) {
  return FileText(std::filesystem::path(KEST_SOURCE_DIR) / "sample" / "expected" / name);
}

class SampleInstallation : public ::testing::Test {
 protected:
  /// `prefix` names the installation's temporary folder.
  explicit SampleInstallation(const char* prefix) : prefix_(prefix) {}

  void SetUp() override {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix_) + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The program runs from a folder of its own, so that nothing beside the build's copy (a "DATA"
    // folder, a developer library) takes part. Its own "DATA" folder is empty: only the settings
    // (system save, read log) and the slots are written there.
    fs::create_directories(root_ / "bin" / "DATA");
    fs::copy_file(KEST_PROGRAM, root_ / "bin" / "kest");
    fs::permissions(root_ / "bin" / "kest", fs::perms::owner_all);
    fs::copy(KEST_SAMPLE_FOLDER, root_ / "game", fs::copy_options::recursive);
    ASSERT_TRUE(fs::exists(root_ / "game" / "DATA" / "KSXA00.FZP")) << "the sample's data is not built";
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "tmp");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  /// The program of this installation started with `args`, in its own environment.
  std::unique_ptr<Child> Start(std::vector<std::string> args) {
    auto child =
        std::make_unique<Child>(root_ / "bin" / "kest", std::move(args),
                                EnvironmentFor({"XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
                                                "HOME=" + (root_ / "home").string(),
                                                "TMPDIR=" + (root_ / "tmp").string(), "KEST_HEADLESS=1"}));
    std::string why;
    EXPECT_TRUE(child->Start(&why)) << why;
    return child;
  }

  std::filesystem::path root_;

 private:
  const char* prefix_;
};

}  // namespace e2e
