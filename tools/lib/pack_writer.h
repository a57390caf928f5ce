// The pack file writer: members under Shift-JIS paths in, an "ARCFORM4 FZEK" pack out, with the names,
// hashes and directory order the engine's reader expects; also packs a host folder tree.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kesttools {

/// Builds one pack in memory.
class PackWriter {
 public:
  /// Adds a member under its path inside the pack (Shift-JIS, as "\ZD\REGIST.EX2"; a path without a
  /// leading backslash lies in the root). Names are upper-cased as the reader does. `fileTime` is a
  /// FILETIME (100 ns since 1601). False, with Error(), for an empty or over-long name, a NUL byte or
  /// a path added twice.
  bool Add(std::string_view path, std::vector<uint8_t> data, uint64_t fileTime = 0);
  /// Adds a folder entry (and its parents) even without members, as "\ZD\".
  bool FolderAdd(std::string_view folder);
  /// Adds the "OWNER.ID" member in the root holding `text` (Shift-JIS; normally the application title).
  bool OwnerIdAdd(std::string_view text, uint64_t fileTime = 0) {
    return Add("\\OWNER.ID", std::vector<uint8_t>(text.begin(), text.end()), fileTime);
  }
  /// Removes the member at `path` (as given to Add) and hands out its bytes and time. False when there is
  /// no such member.
  bool Take(std::string_view path, std::vector<uint8_t>* data, uint64_t* fileTime = nullptr);
  /// The whole pack file.
  std::vector<uint8_t> Build() const;
  /// Builds and writes the pack with a crash-safe write. False on a write error.
  bool Write(const std::filesystem::path& path) const;
  const std::string& Error() const { return error_; }
  size_t MemberCount() const { return members_.size(); }

 private:
  struct Member {
    std::vector<uint8_t> data;
    uint64_t time = 0;
  };
  bool Fail(std::string what);
  std::map<std::string, int> folders_;                             // upper-case folder name -> 0
  std::map<std::pair<std::string, std::string>, Member> members_;  // (folder, name) -> member
  std::string error_;
};

/// Adds every regular file under the host folder `dir` to `writer`, each under its path relative to
/// `dir` (components converted from UTF-8 to Shift-JIS), with its last-write time. False with `error`.
bool PackFolderAdd(const std::filesystem::path& dir, PackWriter& writer, std::string* error);

}  // namespace kesttools
