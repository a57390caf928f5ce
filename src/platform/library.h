// Shared libraries loaded by their full path (never through a search path) and one symbol looked up.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace plat {

/// True when `path` is a regular file that begins as an ELF shared object of this machine's class.
bool SharedLibraryFileIs(const std::filesystem::path& path);

/// A loaded shared library; unloaded when dropped.
class Library {
 public:
  /// Loads the library at absolute `path`. Null (with `*why`) when the path is relative, the file is not
  /// a shared library or the loader refuses it.
  static std::unique_ptr<Library> Open(const std::filesystem::path& path, std::string* why = nullptr);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  /// The address of exported symbol `name`, or null.
  void* Symbol(const char* name) const;

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace plat
