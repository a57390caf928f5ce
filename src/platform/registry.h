// The registry values the engine reads (the install folder). Desktop: an ini-style file in the user's
// configuration folder, one [key] section per registry key with name=value lines. Headless: a map that
// tests fill. Keys and names compare without regard to ASCII case, as the system's registry does.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace plat {

/// Larger registry files are not read (the values are then absent).
inline constexpr size_t kRegistryFileMax = 1u << 20;

/// The file the desktop back end reads: UserConfigFolder() / "registry.ini" (UTF-8 text).
fs::path RegistryFilePath();

/// Reads the string value `name` of the key `key` (both Shift-JIS). True with the value (Shift-JIS)
/// when it exists and fits in `maxBytes` bytes with its terminator; otherwise false with `value` empty.
/// Any thread.
bool RegistryStringRead(std::string_view key, std::string_view name, std::string* value, size_t maxBytes);

/// Reads a value as the desktop back end does, from the ini file at `file`: Shift-JIS key and name in,
/// the value converted from UTF-8 to Shift-JIS out. False (value empty) when the file is missing or
/// larger than kRegistryFileMax, the value is absent, does not convert, or does not fit in `maxBytes`.
bool RegistryFileStringRead(const fs::path& file, std::string_view key, std::string_view name,
                            std::string* value, size_t maxBytes);

/// Looks `name` up in the section `[key]` of ini text (UTF-8; key and name UTF-8 too). Lines are
/// trimmed; empty lines and lines starting with ';' or '#' are comments; a value in double quotes loses
/// them. The first match wins. True with the value (UTF-8).
bool RegistryIniFind(std::string_view text, std::string_view key, std::string_view name, std::string* value);

/// Headless: sets (Shift-JIS key, name and value), removes, and clears all values. Any thread.
void RegistryHeadlessSet(std::string_view key, std::string_view name, std::string_view value);
void RegistryHeadlessErase(std::string_view key, std::string_view name);
void RegistryHeadlessClear();

}  // namespace plat
