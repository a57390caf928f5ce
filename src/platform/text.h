// Shift-JIS (code page 932) text: the lead-byte test, conversion to and from UTF-8 through iconv,
// and the engine's own texts, written in UTF-8 in the sources and turned into Shift-JIS once.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

/// True for a Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC): it and the next byte form one character.
constexpr bool SjisIsLead(uint8_t c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool SjisIsLead(char c) {
  return SjisIsLead(static_cast<uint8_t>(c));
}

/// The length of `s` cut to at most `maxBytes` without splitting a lead byte from its trail byte.
size_t SjisCutLength(std::string_view s, size_t maxBytes);

/// CP932 to UTF-8. Bytes that do not convert become U+FFFD, so the result is always shown.
std::string SjisToUtf8(std::string_view sjis);
/// UTF-8 to CP932; nullopt when a character has no CP932 form or the input is not UTF-8.
std::optional<std::string> Utf8ToSjis(std::string_view utf8);

/// The Shift-JIS form of one of the engine's own texts (a UTF-8 literal), converted on first use and
/// kept for the life of the program. Any thread. A character with no CP932 form (or every non-ASCII
/// character, when CP932 conversion is not available) becomes '?', and a log line names the text: the
/// result is never the UTF-8 bytes themselves.
const std::string& Sjis(const char* utf8Literal);

/// True when CP932 conversion works both ways (checked once, on a few of the engine's own texts). False
/// with a one-line reason in *why (may be null): the program cannot show its texts without it.
bool SjisConversionCheck(std::string* why);

}  // namespace plat
