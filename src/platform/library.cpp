// Shared libraries by full path through the dynamic loader.
#include "platform/library.h"

#include <dlfcn.h>

#include <cstring>
#include <fstream>

namespace plat {

bool SharedLibraryFileIs(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream f(path, std::ios::binary);
  unsigned char h[18] = {};
  if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  const unsigned char cls = sizeof(void*) == 8 ? 2 : 1;             // ELFCLASS64 or ELFCLASS32
  const uint16_t type = static_cast<uint16_t>(h[16] | h[17] << 8);  // little-endian e_type
  return std::memcmp(h,
                     "\x7F"
                     "ELF",
                     4) == 0 &&
         h[4] == cls && h[5] == 1 && type == 3;  // ET_DYN
}

std::unique_ptr<Library> Library::Open(const std::filesystem::path& path, std::string* why) {
  // A path with a slash is never searched for; a relative one would depend on the current folder.
  if (!path.is_absolute()) {
    if (why) *why = "not a full path";
    return nullptr;
  }
  if (!SharedLibraryFileIs(path)) {
    if (why) *why = "not a shared library";
    return nullptr;
  }
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    if (why) {
      const char* e = ::dlerror();
      *why = e ? e : "the loader refused it";
    }
    return nullptr;
  }
  return std::unique_ptr<Library>(new Library(h));
}

Library::~Library() {
  if (handle_) ::dlclose(handle_);
}

void* Library::Symbol(const char* name) const {
  return handle_ && name ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace plat
