// Test and tool writer of CSV files for the battle tables.
#include "lib/csv_writer.h"

#include "platform/text.h"

namespace kesttools {

std::string CsvCellQuote(std::string_view cell) {
  bool quote = false;
  for (size_t i = 0; i < cell.size() && !quote; ++i) {
    const char c = cell[i];
    if (plat::SjisIsLead(c)) {
      ++i;
      continue;
    }
    quote = c == ',' || c == '"' || c == '\r' || c == '\n';
  }
  if (!quote) return std::string(cell);
  std::string out = "\"";
  for (size_t i = 0; i < cell.size(); ++i) {
    const char c = cell[i];
    if (plat::SjisIsLead(c) && i + 1 < cell.size()) {
      out += c;
      out += cell[++i];
      continue;
    }
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CsvLineMake(const CsvRow& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) line += ',';
    line += CsvCellQuote(cells[i]);
  }
  return line;
}

std::vector<uint8_t> CsvFileMake(const std::vector<CsvRow>& rows, std::string_view lineEnd,
                                 bool lastLineEnd) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    text += CsvLineMake(rows[i]);
    if (lastLineEnd || i + 1 < rows.size()) text += lineEnd;
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace kesttools
