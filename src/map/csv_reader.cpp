// The CSV reader of the battle tables: cells, line ends, line skipping, numbers, texts and colours.
#include "map/csv_reader.h"

#include <cstring>

#include "base/utility.h"
#include "platform/text.h"

namespace zek {

namespace {

// Only a two-byte pair counts, in either order; a lone CR or LF is ordinary cell text. CsvLineSkip
// relies on this when it steps over exactly 2 bytes.
bool LineEndAt(const uint8_t* p, size_t left) {
  return left >= 2 && ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r'));
}

// The bytes of one character at p: a lead byte takes its trail byte unless the data ends there.
size_t CharLength(const uint8_t* p, size_t left) {
  return (plat::SjisIsLead(p[0]) && left >= 2) ? 2 : 1;
}

// The length of a blank at text[i]: ASCII white space 1, the full-width space 2, anything else 0.
size_t BlankAt(std::string_view text, size_t i) {
  if (i >= text.size()) return 0;
  const auto c = static_cast<uint8_t>(text[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0x81 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) == 0x40) return 2;
  return 0;
}

size_t BlanksSkip(std::string_view text, size_t i) {
  for (size_t n; (n = BlankAt(text, i)) != 0;) i += n;
  return i;
}

}  // namespace

bool CsvLineEndAt(const CsvCursor& cur) {
  return cur.pos && LineEndAt(cur.pos, cur.left);
}

// Leaves the cursor on the comma or line end that stopped the cell, for CsvCellEndRead to judge.
// When a character does not fit, the cell keeps what was stored so far and the cursor stays on
// that character. Returns 0 for an empty cell, a comment or a null cursor.
int CsvCellRead(CsvCursor& cur, char (&cell)[kCsvCellSize], size_t* length) {
  constexpr size_t kMax = kCsvCellSize - 1;
  const uint8_t* p = cur.pos;
  size_t left = p ? cur.left : 0;
  size_t n = 0;
  bool comment = false;  // a comment is consumed whole: nothing of it is kept, so no buffer limit
  cur.inQuote = false;
  const bool quoted = left > 0 && *p == '"';
  if (quoted) ++p, --left;
  bool closed = !quoted;
  // Stores `take` bytes from q; false when they do not fit.
  auto put = [&](const uint8_t* q, size_t take) {
    if (comment) return true;
    if (n + take > kMax) return false;
    std::memcpy(cell + n, q, take);
    // The slash itself is stored, but n is put back to 0 at the end, so a comment reads as an
    // empty cell.
    if (n == 0 && q[0] == '/') comment = true;
    n += take;
    return true;
  };
  while (left > 0) {
    const uint8_t c = *p;
    // Tested before the closing quote: "a""b" gives a"b, where the other order would end the cell
    // after a.
    if (c == '"' && left >= 2 && p[1] == '"') {  // a doubled quote is one quote in both forms
      if (!put(p, 1)) break;
      p += 2, left -= 2;
      continue;
    }
    if (quoted && c == '"') {
      ++p, --left;
      closed = true;
      break;
    }
    if (!quoted && (c == ',' || LineEndAt(p, left))) break;
    const size_t take = CharLength(p, left);
    if (!put(p, take)) break;
    p += take, left -= take;
  }
  // Tells CsvLineSkip that the cursor stopped inside quotes, where commas and line ends are still
  // text.
  if (quoted && !closed && left > 0) cur.inQuote = true;
  cur.pos = p;
  cur.left = left;
  if (comment) n = 0;
  cell[n] = '\0';
  if (length) *length = n;
  return n > 0 ? 1 : 0;
}

// Consumes a comma but leaves a line end in place; CsvLineSkip moves past that.
CsvCellEnd CsvCellEndRead(CsvCursor& cur) {
  if (!cur.pos || cur.left == 0) return CsvCellEnd::FileEnd;
  if (*cur.pos == ',') {
    ++cur.pos, --cur.left;
    return CsvCellEnd::Comma;
  }
  if (LineEndAt(cur.pos, cur.left)) return CsvCellEnd::LineEnd;
  return CsvCellEnd::Bad;
}

void CsvLineSkip(CsvCursor& cur) {
  const uint8_t* p = cur.pos;
  size_t left = p ? cur.left : 0;
  bool inQuote = cur.inQuote;
  bool cellStart = false;
  cur.inQuote = false;
  while (left > 0) {
    const uint8_t c = *p;
    if (inQuote) {
      if (c == '"') {
        const size_t take = (left >= 2 && p[1] == '"') ? 2 : 1;
        if (take == 1) inQuote = false;
        p += take, left -= take;
        continue;
      }
    } else {
      // A quote opens a quoted cell only directly after a comma; elsewhere it is plain text and
      // cannot hide the line end.
      if (cellStart && c == '"') {
        inQuote = true;
        cellStart = false;
        ++p, --left;
        continue;
      }
      cellStart = false;
      if (c == ',') {
        cellStart = true;
        ++p, --left;
        continue;
      }
      if (LineEndAt(p, left)) {
        p += 2, left -= 2;
        break;
      }
    }
    const size_t take = CharLength(p, left);
    p += take, left -= take;
  }
  cur.pos = p;
  cur.left = left;
}

// Counts the blanks on both sides as used: for " 12 /" with a two-byte literal it returns 4, the
// index of the slash.
size_t CsvNumberScan(std::string_view text, int32_t* value) {
  const size_t start = BlanksSkip(text, 0);
  const size_t used = NumberLiteralRead(text.substr(start), kNumberPlusSign | kNumberQuotedBytes, value);
  if (used == 0) return 0;
  return BlanksSkip(text, start + used);
}

CsvNumResult CsvNumberRead(std::string_view text, int32_t* value) {
  int32_t v = 0;
  const size_t used = CsvNumberScan(text, &v);
  if (used == 0) return CsvNumResult::NotNumber;
  if (value) *value = v;
  // With trailing text the value has already been stored; only NotNumber leaves it untouched.
  return used == text.size() ? CsvNumResult::Ok : CsvNumResult::TrailingText;
}

bool CsvTextCopy(char* dst, size_t size, std::string_view text) {
  // Text that is too long is refused, not cut, and dst stays unchanged. The zero test must come
  // first, as size - 1 would wrap.
  if (!dst || size == 0 || text.size() > size - 1) return false;
  std::memcpy(dst, text.data(), text.size());
  dst[text.size()] = '\0';
  return true;
}

// Separators may be mixed, as in "255/0,128". rgb is written only once all three numbers and the
// end of the text have passed.
bool CsvThroughRead(std::string_view text, uint8_t rgb[3]) {
  size_t i = 0;
  uint8_t out[3];
  for (int k = 0; k < 3; ++k) {
    int32_t v = 0;
    const size_t used = CsvNumberScan(text.substr(i), &v);
    if (used == 0 || v < 0 || v > 255) return false;
    out[k] = static_cast<uint8_t>(v);
    i += used;
    if (k < 2) {
      if (i >= text.size() || (text[i] != '/' && text[i] != ',')) return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  std::memcpy(rgb, out, 3);
  return true;
}

bool CsvTextEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<uint8_t>(a[i]);
    const auto y = static_cast<uint8_t>(b[i]);
    // A trail byte can lie in the a-z range, so pairs are compared exactly: 0x83 0x61 and 0x83
    // 0x41 are different characters that folding would make equal.
    if (plat::SjisIsLead(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    const auto fold = [](uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; };
    if (fold(x) != fold(y)) return false;
  }
  return true;
}

}  // namespace zek
