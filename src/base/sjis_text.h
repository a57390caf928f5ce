// Shift-JIS string helpers: full-width conversion, message markup escaping and
// unescaping, a bounded copy that never leaves half a double-byte character, and the extent of a text.
// Every scan keeps a lead byte with its trail byte and stops at the NUL even right after a lone lead byte.
#pragma once
#include <cstddef>

namespace zek {

/// Copies `src` into `dst`, turning '0'-'9', 'A'-'Z', 'a'-'z' and the space into their full-width
/// forms; other bytes and double-byte characters are copied unchanged. `dst` must hold twice the
/// length of `src` plus one. Answers `dst`.
char* StrToFullWidth(char* dst, const char* src);

/// Undoes message escaping: three backslashes become one, "[[" becomes "[". Writes at most `size` - 1
/// bytes and a NUL when `dst` is given and `size` > 0 (never half a character); answers the length of
/// the whole result plus 1, whether or not it fitted.
size_t MessageTextUnescape(const char* src, char* dst, size_t size);

/// Escapes a text for message markup: two backslashes become six, every '[' becomes "[[". Written and
/// answered as MessageTextUnescape; a replacement is written only when it fits whole.
size_t MessageTextEscape(const char* src, char* dst, size_t size);

/// Copies `src` whole when it is shorter than `n` bytes; else its first `n` - 1 bytes and a NUL, dropping
/// a lead byte left alone at the cut. Nothing is written when `n` is 0. Answers `dst`. (The scenario
/// machine's `StringCopyLimit` is this routine.)
char* StrCopyBounded(char* dst, const char* src, size_t n);

/// Scans marked-up text: a double-byte character counts 2, "[[" 1, a code from '[' to the next ']' 0,
/// any other byte 1; '\n' ends a line and a last line without one still counts. Gives the widest line's
/// count and the number of lines (0 and 0 for an empty text).
void TextExtent(const char* text, int* widest, int* lines);

}  // namespace zek
