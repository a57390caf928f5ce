// Shift-JIS helpers: full-width forms, markup escaping, bounded copy and text extent, with double-byte
// characters whose trail bytes look like '\' (0x5C) and '[' (0x5B), and lone lead bytes at the end.
#include "base/sjis_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zek;

// Trail bytes that are markup characters: 0x83 0x5C and 0x81 0x5B are whole characters.
const std::string kSo = "\x83\x5C";
const std::string kBar = "\x81\x5B";

std::string FullWidth(const std::string& s) {
  std::vector<char> buf(s.size() * 2 + 1);
  StrToFullWidth(buf.data(), s.c_str());
  return buf.data();
}

TEST(SjisTextTest, FullWidthForms) {
  EXPECT_EQ(FullWidth("Ab 1"), "\x82\x60\x82\x82\x81\x40\x82\x50");
  EXPECT_EQ(FullWidth("Zz9"), "\x82\x79\x82\x9A\x82\x58");
  // Double-byte characters pass whole, even with a trail byte that is an ASCII letter.
  EXPECT_EQ(FullWidth("\x82\x61"
                      "a"),
            "\x82\x61\x82\x81");
  EXPECT_EQ(FullWidth("!\x82"), "!\x82");  // lone lead byte before the NUL stays alone
}

std::string Unescape(const std::string& s, size_t size, size_t* len = nullptr) {
  std::vector<char> buf(size + 1, 'X');
  const size_t n = MessageTextUnescape(s.c_str(), size ? buf.data() : nullptr, size);
  if (len) *len = n;
  return size ? std::string(buf.data()) : std::string();
}
std::string Escape(const std::string& s, size_t size, size_t* len = nullptr) {
  std::vector<char> buf(size + 1, 'X');
  const size_t n = MessageTextEscape(s.c_str(), size ? buf.data() : nullptr, size);
  if (len) *len = n;
  return size ? std::string(buf.data()) : std::string();
}

TEST(SjisTextTest, EscapeAndUnescapeTable) {
  struct Case {
    std::string plain, escaped;
  } cases[] = {
      {"a[b", "a[[b"},
      {"\\\\", "\\\\\\\\\\\\"},
      {"\\", "\\"},
      {"\\\\\\", "\\\\\\\\\\\\\\"},
      {kSo + "[" + kBar, kSo + "[[" + kBar},  // trail bytes 0x5C and 0x5B are not markup
      {kSo + kSo, kSo + kSo},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    size_t n = 0;
    EXPECT_EQ(Escape(c.plain, 64, &n), c.escaped);
    EXPECT_EQ(n, c.escaped.size() + 1);
    EXPECT_EQ(Unescape(c.escaped, 64, &n), c.plain);
    EXPECT_EQ(n, c.plain.size() + 1);
  }
}

TEST(SjisTextTest, BoundedOutputKeepsPiecesWhole) {
  size_t n = 0;
  Escape("[[[", 0, &n);  // only the length without a buffer
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(Escape("ab[", 4, &n), "ab");  // "[[" does not fit in the last free byte
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(Escape("a" + kSo, 4, &n), "a" + kSo);
  EXPECT_EQ(Escape("ab" + kSo, 4, &n), "ab");
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(Unescape("x\\\\\\" + kSo, 3, &n), "x\\");
  EXPECT_EQ(n, 5u);
  // A lone lead byte before the NUL is copied alone and the scan stops there.
  EXPECT_EQ(Unescape("a\x82", 8, &n), "a\x82");
  EXPECT_EQ(n, 3u);
}

std::string Bounded(const std::string& s, size_t n) {
  std::vector<char> buf(n + 1, 'X');
  StrCopyBounded(buf.data(), s.c_str(), n);
  return std::string(buf.data());
}

TEST(SjisTextTest, BoundedCopy) {
  EXPECT_EQ(Bounded("abcdefghij", 4), "abc");
  EXPECT_EQ(Bounded("ab\x82\xA0"
                    "efghij",
                    4),
            "ab");  // third byte is a lead byte: dropped
  EXPECT_EQ(Bounded("abc", 4), "abc");
  EXPECT_EQ(Bounded("abcd", 4), "abc");
  EXPECT_EQ(Bounded("\x82\xA0\x82\xA0", 4), "\x82\xA0");
  // A trail byte with a lead-byte value (0x81) ends a whole character: kept.
  EXPECT_EQ(Bounded("\x82\x81\x82\xA0", 3), "\x82\x81");
  char one[1] = {'X'};
  StrCopyBounded(one, "abc", 1);
  EXPECT_EQ(one[0], '\0');
  one[0] = 'Y';
  StrCopyBounded(one, "abc", 0);  // nothing written
  EXPECT_EQ(one[0], 'Y');
}

TEST(SjisTextTest, TextExtentTable) {
  struct Case {
    std::string text;
    int widest, lines;
  } cases[] = {
      {"ab\n[c255,0,0]\x8A\xBF\x8E\x9A", 4, 2},
      {"", 0, 0},
      {"abc\n", 3, 1},
      {"a\n\nbcd", 3, 3},
      {"[[x", 2, 1},
      {"[r\x83\x5D,x]y", 1, 1},  // the trail byte 0x5D inside a code does not end it
      {"[unterminated", 0, 1},
      {"ab\x82", 3, 1},  // lone lead byte counts alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int w = -1, l = -1;
    TextExtent(c.text.c_str(), &w, &l);
    EXPECT_EQ(w, c.widest);
    EXPECT_EQ(l, c.lines);
  }
}

}  // namespace
