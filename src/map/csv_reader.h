// The CSV reader of the battle tables: cells of Shift-JIS text with quoting, comments and CR LF or
// LF CR line ends, and the number, text and colour forms that the table loaders take from cells.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zek {

/// The cell buffer size: a cell keeps at most 255 bytes and a NUL.
inline constexpr size_t kCsvCellSize = 256;

/// A read position in a CSV file image: the bytes not yet read.
struct CsvCursor {
  const uint8_t* pos = nullptr;
  size_t left = 0;
  /// Set when the last cell read stopped on a full buffer inside quoted text, so that skipping the rest
  /// of the line goes on inside the quotes.
  bool inQuote = false;
};

/// True when a line end (CR LF or LF CR) begins at the cursor. A lone CR or LF is ordinary text.
bool CsvLineEndAt(const CsvCursor& cur);

/// Reads one cell at the cursor into `cell` (NUL-terminated; its length in `*length` when given). A
/// quoted cell runs to the next lone double quote, which is consumed; an unquoted one to the next comma
/// or line end, which is not. "" gives one quote in both forms. At most 255 bytes are kept: reading stops
/// there, inside the cell. A lead byte always takes the byte after it. Answers 1 when the cell holds text,
/// 0 when it is empty or a comment (first byte '/', after the opening quote), which count as not given.
int CsvCellRead(CsvCursor& cur, char (&cell)[kCsvCellSize], size_t* length = nullptr);

/// What follows a cell.
enum class CsvCellEnd { Comma, LineEnd, FileEnd, Bad };
/// Looks at the byte after a cell: a comma is consumed; a line end is left for CsvLineSkip.
CsvCellEnd CsvCellEndRead(CsvCursor& cur);

/// Skips to just after the end of the current line (or to the end of the file). Quoted cells are skipped
/// as a whole, so a line end inside quotes does not end the line; a quote inside an unquoted cell is text.
void CsvLineSkip(CsvCursor& cur);

/// The outcome of reading a number cell.
enum class CsvNumResult { Ok, NotNumber, TrailingText };

/// Reads a number at the start of `text`, blanks (ASCII white space, the full-width space) before and
/// after it skipped: 'c' with 1-4 bytes (first byte lowest), 0x with 1-8 hex digits, 0b with 1-32 binary
/// digits, or an optional sign and 1-10 decimal digits within -2147483648..2147483648 (taken modulo 2^32).
/// Answers the bytes used with the trailing blanks, or 0 when there is no number.
size_t CsvNumberScan(std::string_view text, int32_t* value);

/// A whole number cell: a number and nothing after it but blanks.
CsvNumResult CsvNumberRead(std::string_view text, int32_t* value);

/// Copies a text cell into `dst` of `size` bytes (NUL-terminated). False, with nothing written, when
/// the text does not fit in `size` - 1 bytes.
bool CsvTextCopy(char* dst, size_t size, std::string_view text);

/// Reads a colour cell: three numbers 0-255 separated by '/' or ',', nothing after the third.
bool CsvThroughRead(std::string_view text, uint8_t rgb[3]);

/// Compares Shift-JIS texts, ASCII letters without regard to case; a double-byte character must match
/// exactly (its trail byte is never folded).
bool CsvTextEqualNoCase(std::string_view a, std::string_view b);

}  // namespace zek
