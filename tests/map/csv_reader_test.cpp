// The battle tables' CSV reader: cells, quoting, line ends, Shift-JIS bytes, line skipping, numbers,
// colours and the writer that the other tests build files with.
#include "map/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/csv_writer.h"

namespace {

using namespace zek;

struct ReadCell {
  std::string text;
  int given;
};

// Reads the cells of one line; `end` gets what stopped it.
std::vector<ReadCell> LineRead(const std::string& bytes, CsvCellEnd* end, CsvCursor* out = nullptr) {
  CsvCursor cur{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  std::vector<ReadCell> cells;
  for (;;) {
    char cell[kCsvCellSize];
    size_t len = 0;
    const int given = CsvCellRead(cur, cell, &len);
    cells.push_back({std::string(cell, len), given});
    *end = CsvCellEndRead(cur);
    if (*end != CsvCellEnd::Comma) break;
  }
  if (out) *out = cur;
  return cells;
}

struct CellCase {
  const char* name;
  std::string input;
  std::vector<ReadCell> cells;
  CsvCellEnd end;
};

TEST(CsvReader, CellsQuotingAndLineEnds) {
  const std::string a255(255, 'a');
  const std::vector<CellCase> cases = {
      {"plain", "a,b,c", {{"a", 1}, {"b", 1}, {"c", 1}}, CsvCellEnd::FileEnd},
      {"quoted comma", "\"x,y\",z", {{"x,y", 1}, {"z", 1}}, CsvCellEnd::FileEnd},
      {"doubled quote in quotes", "\"a\"\"b\"", {{"a\"b", 1}}, CsvCellEnd::FileEnd},
      {"doubled quote unquoted", "a\"\"b", {{"a\"b", 1}}, CsvCellEnd::FileEnd},
      {"lone quote unquoted", "a\"b,c", {{"a\"b", 1}, {"c", 1}}, CsvCellEnd::FileEnd},
      {"line end in quotes", "\"l\r\nb\",2\r\nx", {{"l\r\nb", 1}, {"2", 1}}, CsvCellEnd::LineEnd},
      {"LF only is text", "a\nb,c\n", {{"a\nb", 1}, {"c\n", 1}}, CsvCellEnd::FileEnd},
      {"CR only is text", "a\rb", {{"a\rb", 1}}, CsvCellEnd::FileEnd},
      {"LF CR ends", "a\n\rb", {{"a", 1}}, CsvCellEnd::LineEnd},
      {"CR LF ends", "a\r\nb", {{"a", 1}}, CsvCellEnd::LineEnd},
      {"empty cells", ",,", {{"", 0}, {"", 0}, {"", 0}}, CsvCellEnd::FileEnd},
      {"empty quoted", "\"\",x", {{"", 0}, {"x", 1}}, CsvCellEnd::FileEnd},
      {"comment", "/c,x", {{"", 0}, {"x", 1}}, CsvCellEnd::FileEnd},
      {"quoted comment", "\"/c,d\",x", {{"", 0}, {"x", 1}}, CsvCellEnd::FileEnd},
      {"text after closing quote", "\"ab\"x,y", {{"ab", 1}}, CsvCellEnd::Bad},
      {"unclosed quote", "\"ab,c\r\n", {{"ab,c\r\n", 1}}, CsvCellEnd::FileEnd},
      {"blanks kept", " a ,b", {{" a ", 1}, {"b", 1}}, CsvCellEnd::FileEnd},
      // A lead byte takes the byte after it, whatever it is.
      {"trail 0x5C", "\x83\x5C,\x95\x5C", {{"\x83\x5C", 1}, {"\x95\x5C", 1}}, CsvCellEnd::FileEnd},
      {"trail comma", "\x81,a,b", {{"\x81,a", 1}, {"b", 1}}, CsvCellEnd::FileEnd},
      {"trail quote", "\"\x81\"\",x", {{"\x81\"", 1}, {"x", 1}}, CsvCellEnd::FileEnd},
      {"trail CR", "\x81\r\nx", {{"\x81\r\nx", 1}}, CsvCellEnd::FileEnd},
      {"lead at end", "a\x81", {{"a\x81", 1}}, CsvCellEnd::FileEnd},
      {"255 bytes", a255 + ",b", {{a255, 1}, {"b", 1}}, CsvCellEnd::FileEnd},
      {"256 bytes stop inside", a255 + "a,b", {{a255, 1}}, CsvCellEnd::Bad},
      {"no split at the limit",
       std::string(254, 'a') + "\x82\xA0",
       {{std::string(254, 'a'), 1}},
       CsvCellEnd::Bad},
      {"long comment consumed", "/" + a255 + "x,b", {{"", 0}, {"b", 1}}, CsvCellEnd::FileEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CsvCellEnd end;
    const auto cells = LineRead(c.input, &end);
    ASSERT_EQ(cells.size(), c.cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].text, c.cells[i].text) << i;
      EXPECT_EQ(cells[i].given, c.cells[i].given) << i;
    }
    EXPECT_EQ(end, c.end);
  }
}

TEST(CsvReader, LineSkip) {
  struct Case {
    const char* name;
    std::string input;
  };
  // Each skips the rest of its first line after the first cell and must land on "next".
  const std::vector<Case> cases = {
      {"plain", "x,a,b\r\nnext"},
      {"line end in quotes", "x,\"a\r\nb\",c\r\nnext"},
      {"doubled quote in quotes", "x,\"a\"\"\r\n\"\r\nnext"},
      {"quote inside unquoted cell is text", "x,a\"b\r\nnext"},
      {"LF CR", "x,a\n\rnext"},
      {"lone LF is text", "x,a\nb\r\nnext"},
      {"lead byte takes the CR", "x,\x81\r\nb\r\nnext"},
      {"long quoted first cell", "\"" + std::string(260, 'a') + "\r\nb\"\r\nnext"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CsvCursor cur{reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()};
    char cell[kCsvCellSize];
    CsvCellRead(cur, cell);
    CsvLineSkip(cur);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cur.pos), cur.left), "next");
  }
  // The last line needs no line end.
  const std::string last = "x,\"a";
  CsvCursor cur{reinterpret_cast<const uint8_t*>(last.data()), last.size()};
  CsvLineSkip(cur);
  EXPECT_EQ(cur.left, 0u);
}

// The literal itself is the engine's one number parser (its table is in the base tests, with the forms
// a table cell adds: "+" and quoted bytes); here, what a cell adds around it.
TEST(CsvReader, Numbers) {
  struct Case {
    std::string text;
    CsvNumResult result;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"'AB'", CsvNumResult::Ok, 0x4241},
      {"+7", CsvNumResult::Ok, 7},
      {"-2147483648", CsvNumResult::Ok, INT32_MIN},
      {"2147483649", CsvNumResult::NotNumber, 0},
      {"0x1G", CsvNumResult::TrailingText, 1},
      {"12abc", CsvNumResult::TrailingText, 12},
      {"1 2", CsvNumResult::TrailingText, 1},
      {" \t12 ", CsvNumResult::Ok, 12},
      {"\x81\x40"
       "12\x81\x40",
       CsvNumResult::Ok, 12},
      {"", CsvNumResult::NotNumber, 0},
      {"  ", CsvNumResult::NotNumber, 0},
      {"abc", CsvNumResult::NotNumber, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t v = 0;
    EXPECT_EQ(CsvNumberRead(c.text, &v), c.result);
    if (c.result != CsvNumResult::NotNumber) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(CsvReader, ColourAndText) {
  struct Case {
    const char* text;
    bool ok;
    uint8_t r = 0, g = 0, b = 0;
  };
  const std::vector<Case> cases = {
      {"0/255/255", true, 0, 255, 255},
      {" 1 / 2 /3 ", true, 1, 2, 3},
      {"1,2,3", true, 1, 2, 3},
      {"0x10/0b11/'A'", true, 16, 3, 65},
      {"1/2", false},
      {"1/2/256", false},
      {"-1/2/3", false},
      {"1/2/3/", false},
      {"1/2/3x", false},
      {"1//3", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t rgb[3] = {9, 9, 9};
    EXPECT_EQ(CsvThroughRead(c.text, rgb), c.ok);
    if (c.ok) {
      EXPECT_EQ(rgb[0], c.r);
      EXPECT_EQ(rgb[1], c.g);
      EXPECT_EQ(rgb[2], c.b);
    } else {
      EXPECT_EQ(rgb[0], 9);  // untouched
    }
  }

  char buf[4];
  EXPECT_TRUE(CsvTextCopy(buf, sizeof buf, "abc"));
  EXPECT_STREQ(buf, "abc");
  EXPECT_FALSE(CsvTextCopy(buf, sizeof buf, "abcd"));
  EXPECT_STREQ(buf, "abc");

  EXPECT_TRUE(CsvTextEqualNoCase("CharaId", "CHARAID"));
  EXPECT_FALSE(CsvTextEqualNoCase("CHARAI", "CHARAID"));
  // A trail byte is never folded: 0x83 0x67 and 0x83 0x47 are different characters.
  EXPECT_FALSE(CsvTextEqualNoCase("\x83\x67", "\x83\x47"));
  EXPECT_TRUE(CsvTextEqualNoCase("\x83\x67x", "\x83\x67X"));
}

TEST(CsvWriter, QuotesWhatTheReaderNeeds) {
  // Pinned bytes: quoting, doubled quotes, line ends; a lead byte's trail byte is not quoted for.
  const auto file = kesttools::CsvFileMake({{"a", "b,c", "q\"q"}, {"\x83\x5C", "l\r\nf", ""}}, "\r\n", false);
  EXPECT_EQ(std::string(file.begin(), file.end()), "a,\"b,c\",\"q\"\"q\"\r\n\x83\x5C,\"l\r\nf\",");
  // Round trip through the reader.
  CsvCellEnd end;
  const auto cells = LineRead(std::string(file.begin(), file.end()), &end);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[1].text, "b,c");
  EXPECT_EQ(cells[2].text, "q\"q");
  EXPECT_EQ(end, CsvCellEnd::LineEnd);
}

}  // namespace
