// Test and tool writer of the battle tables' CSV files: cells quoted where the reader needs it, lines
// joined with a chosen line end, Shift-JIS text kept byte for byte.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesttools {

/// One line of cells (Shift-JIS bytes).
using CsvRow = std::vector<std::string>;

/// A cell as the reader takes it back: quoted, with its quotes doubled, when it holds a comma, a double
/// quote, CR or LF; otherwise as it stands. A lead byte always keeps its trail
/// byte, so a trail byte that looks like a separator is not quoted for. (A cell that begins with '/' reads
/// as a comment whatever is done.)
std::string CsvCellQuote(std::string_view cell);

/// The cells of a line, quoted as needed and joined with commas (no line end).
std::string CsvLineMake(const CsvRow& cells);

/// A whole file: each line followed by `lineEnd` (the last too unless `lastLineEnd` is false).
std::vector<uint8_t> CsvFileMake(const std::vector<CsvRow>& rows, std::string_view lineEnd = "\r\n",
                                 bool lastLineEnd = true);

}  // namespace kesttools
