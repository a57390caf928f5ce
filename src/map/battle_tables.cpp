// The battle data tables: one loader driven by a column list per table, the row look-ups, the stored
// form of a character row and the script's motion queries.
#include "map/battle_tables.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/format.h"
#include "base/sjis_text.h"
#include "map/csv_reader.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"

namespace zek {

namespace {

using plat::Sjis;

/// The source path that the map module's internal error boxes show.
constexpr const char* kMapSourcePath = "..\\user\\map\\map";

// Rows 0 to count - 1 are in use. The loader appends behind them and does not clear first, so
// several files can be loaded into one table.
CharaTable g_chara;
MotionTable g_motion;

// Cells of a header or row beyond this many are not read.
constexpr int kMaxCells = 128;
// Column ids run from 1; 0 is an ignored column.
constexpr int kMaxColumns = 35;

// Key is a number that must also be new to the table. Numbered columns are found by prefix plus
// number, the other kinds by their whole key.
enum class CellKind { Key, Number, Text, Keyword, Through, Numbered };
// MinusOneOrTen admits -1 and everything from 10 up, so 0 to 9 and values below -1 are refused.
enum class RangeRule { None, Positive, MinusOneOrTen };

// Describes one column as data, so that one loader serves both tables. The code fields are the
// numbers shown in the error boxes; a code stays 0 where the column's kind or rule does not use
// it.
struct ColumnSpec {
  const char* key;  // the header key (for numbered columns the shared prefix, as reports name it)
  CellKind kind;
  RangeRule range = RangeRule::None;
  // Checked once, when the header has been read; `rowRequired` is checked again for each data row.
  bool headerRequired = false;
  bool rowRequired = false;
  int codeNotNumber = 0;
  int codeTrailing = 0;
  // Whether the box for text after the number also names the column key.
  bool trailingWithKey = true;
  int codeRange = 0;
  int codeBad = 0;      // text too long, keyword not in its list, malformed colour
  int codeMissing = 0;  // row-required cell not given
  // Must not exceed the 64 bytes that a text slot of RowCells holds.
  size_t textSize = 32;
  const char* const* words = nullptr;  // keyword list (UTF-8), index = stored value
  int wordCount = 0;
};

// Filled by position in CharaSpec and MotionSpec, so a change of order here has to be repeated in
// both lists.
struct TableCodes {
  int secondHeader, headerLine, numberedNoNumber, numberedRange, unknownKey, tooManyCells, duplicate,
      headerMissing, beforeHeader, full, duplicateId, rowLine;
};

// The cells of one data row, by column id.
struct RowCells {
  // The arrays are indexed by column id and start zeroed: a number not given reads as 0 and a text
  // not given as empty. `given` is what separates a missing cell from a written 0.
  bool given[kMaxColumns] = {};
  int32_t num[kMaxColumns] = {};
  // There is a single colour slot, so a table can have only one Through column.
  uint8_t rgb[3] = {};
  char text[kMaxColumns][64] = {};
};

// Ties the loader to one table. The function pointers are its only access to the stored rows:
// `count` guards the capacity, `find` detects repeated ids and `append` stores a checked row.
struct TableSpec {
  const char* keyName;
  const ColumnSpec* columns;  // columns[id - 1]
  int columnCount;
  const char* numberedPrefix;
  int numberedFirstId;
  int numberedCount;
  TableCodes codes;
  int (*count)();
  int (*find)(int32_t id);
  void (*append)(const RowCells& cells);
};

// The position of a word in these lists is the value stored in the row, so reordering or inserting
// words changes the meaning of loaded data and of the defaults in the append functions.
const char* const kCommand1Words[] = {"絶対", "確実", "臨機応変", "慎重"};
const char* const kCommand2Words[] = {"待機", "逃げる", "避ける", "重点", "一斉", "対応"};
const char* const kCommand3Words[] = {"待機", "逃げる", "避ける"};
const char* const kTypeWords[] = {
    "防御", "回復", "効果", "素手", "ショートソード", "ソード", "ロングソード", "トゥハンデッドソード",
    "弓",   "銃"};
const char* const kRangeWords[] = {"無し",   "射程１", "射程２", "射程３", "射程４",
                                   "射程５", "射程６", "無限",   "弓"};
const char* const kTargetWords[] = {"無し", "個", "全"};
const char* const kSpecialWords[] = {"通常", "特殊"};

ColumnSpec Num(const char* key, int notNumber, int trailing) {
  ColumnSpec c{key, CellKind::Number};
  c.codeNotNumber = notNumber;
  c.codeTrailing = trailing;
  return c;
}
ColumnSpec Required(ColumnSpec c, bool header, int missing) {
  c.headerRequired = header;
  // A missing-cell code of 0 means that rows may leave the column out.
  c.rowRequired = missing != 0;
  c.codeMissing = missing;
  return c;
}
ColumnSpec Ranged(ColumnSpec c, RangeRule rule, int code) {
  c.range = rule;
  c.codeRange = code;
  return c;
}
ColumnSpec Text(const char* key, size_t size, int tooLong) {
  ColumnSpec c{key, CellKind::Text};
  c.textSize = size;
  c.codeBad = tooLong;
  return c;
}
// The word count is deduced from the array, so it follows when a list grows.
template <size_t N>
ColumnSpec Word(const char* key, const char* const (&words)[N], int code) {
  ColumnSpec c{key, CellKind::Keyword};
  c.words = words;
  c.wordCount = static_cast<int>(N);
  c.codeBad = code;
  return c;
}
ColumnSpec Through(int code) {
  ColumnSpec c{"THROUGH", CellKind::Through};
  c.codeBad = code;
  return c;
}
ColumnSpec KeyColumn(const char* key, RangeRule rule, int notNumber, int trailing, int range, int missing) {
  ColumnSpec c{key, CellKind::Key};
  c.codeNotNumber = notNumber;
  c.codeTrailing = trailing;
  // For key columns the trailing-text box leaves out the key name.
  c.trailingWithKey = false;
  return Required(Ranged(c, rule, range), true, missing);
}
// `prefix` is the key without its number; HeaderMatch leaves this kind out of its whole-key
// comparison.
ColumnSpec Numbered(const char* prefix, int notNumber, int trailing) {
  ColumnSpec c = Num(prefix, notNumber, trailing);
  c.kind = CellKind::Numbered;
  return c;
}

// The number in cell `id`, or `fallback` when the row does not give it.
int32_t NumOr(const RowCells& r, int id, int32_t fallback) {
  // Testing `given` instead of the value lets a row set 0 explicitly where the fallback is
  // something else.
  return r.given[id] ? r.num[id] : fallback;
}

// Stores a row's picture frame (the four columns from `frameX` on: X, Y, W, H) and its transparent colour
// (column `through`; blue 0, green 255, red 255 when not given).
template <typename Row>
void FrameStore(const RowCells& r, int frameX, int through, Row& d) {
  d.frameX = static_cast<int16_t>(r.num[frameX]);
  d.frameY = static_cast<int16_t>(r.num[frameX + 1]);
  d.frameW = static_cast<int16_t>(r.num[frameX + 2]);
  d.frameH = static_cast<int16_t>(r.num[frameX + 3]);
  if (r.given[through]) {
    std::memcpy(d.through, r.rgb, 3);
  } else {
    d.through[0] = 0, d.through[1] = 255, d.through[2] = 255;
  }
}

// ---- The character table ----

enum CharaColumn {
  // Ids start at 1 because 0 marks an ignored column. The order must match the list in
  // CharaColumns, since id n is looked up at position n - 1.
  kCId = 1,
  kCPrefix,
  kCHp,
  kCStr,
  kCDef,
  kCDex,
  kCCha,
  kCName,
  kCArmName,
  kCFrameX,
  kCFrameY,
  kCFrameW,
  kCFrameH,
  kCThrough,
  kCMoveFrame,
  kCMoveStep,
  kCMoveTime,
  kCSeName,
  kCDamage,
  kCGuard,
  kCDodge,
  kCRecover,
  kCCommand1,
  kCCommand2,
  kCCommand3,
  // First of four consecutive ids: the number in the header key is added to this one, so ATTACK2
  // becomes kCAttack0 + 2.
  kCAttack0,
  // With ids starting at 1, the last id is also the number of columns: 26 + 3 = 29.
  kCColumnCount = kCAttack0 + 3
};

// Built on the first call and kept in a static, so the pointer stays valid for the table
// description that stores it.
const ColumnSpec* CharaColumns() {
  static const ColumnSpec columns[] = {
      KeyColumn("CHARAID", RangeRule::Positive, 2213, 2218, 2225, 2525),
      Required(Text("PREFIX", 32, 2242), true, 2531),
      Num("HP", 2381, 2386),
      Num("STR", 2381, 2386),
      Num("DEF", 2381, 2386),
      Num("DEX", 2381, 2386),
      Num("CHA", 2381, 2386),
      Text("NAME", 32, 2251),
      Text("ARMNAME", 32, 2260),
      Required(Num("FRAME_X", 2381, 2386), true, 2537),
      Required(Num("FRAME_Y", 2381, 2386), true, 2543),
      Required(Num("FRAME_W", 2381, 2386), true, 2549),
      Required(Num("FRAME_H", 2381, 2386), true, 2555),
      Through(2326),
      Num("MOVEFRAME", 2381, 2386),
      Num("MOVESTEP", 2381, 2386),
      Num("MOVETIME", 2381, 2386),
      Text("SENAME", 64, 2269),
      Num("DAMAGE", 2381, 2386),
      Num("GUARD", 2381, 2386),
      Num("DODGE", 2381, 2386),
      Num("RECOVER", 2381, 2386),
      Word("COMMAND1", kCommand1Words, 2335),
      Word("COMMAND2", kCommand2Words, 2343),
      Word("COMMAND3", kCommand3Words, 2351),
      Ranged(Numbered("ATTACK", 2459, 2464), RangeRule::Positive, 2471),
      Ranged(Numbered("ATTACK", 2459, 2464), RangeRule::Positive, 2471),
      Ranged(Numbered("ATTACK", 2459, 2464), RangeRule::Positive, 2471),
      Ranged(Numbered("ATTACK", 2459, 2464), RangeRule::Positive, 2471),
  };
  // This compares only the number of entries; two swapped columns would still pass, so keep the
  // order in step with the enum by hand.
  static_assert(sizeof columns / sizeof columns[0] == kCColumnCount);
  return columns;
}

// Needs a free row: the loader checks the count against kBattleTableRows before it reads the line.
void CharaAppend(const RowCells& r) {
  CharaData& d = g_chara.rows[g_chara.count];
  // Resetting the row gives fields without a column, such as freeValue, their defaults.
  d = CharaData{};
  d.charaId = r.num[kCId];
  std::memcpy(d.prefix, r.text[kCPrefix], sizeof d.prefix);
  static_assert(kCFrameH == kCFrameX + 3);
  FrameStore(r, kCFrameX, kCThrough, d);
  d.moveFrame = static_cast<int16_t>(r.num[kCMoveFrame]);
  d.moveStep = static_cast<int16_t>(r.num[kCMoveStep]);
  d.moveTime = static_cast<int16_t>(r.num[kCMoveTime]);
  std::memcpy(d.seName, r.text[kCSeName], sizeof d.seName);
  d.hp = static_cast<int16_t>(r.num[kCHp]);
  d.str = static_cast<int16_t>(r.num[kCStr]);
  d.def = static_cast<int16_t>(r.num[kCDef]);
  d.dex = static_cast<int16_t>(r.num[kCDex]);
  d.cha = static_cast<int16_t>(r.num[kCCha]);
  for (int n = 0; n < 4; ++n) {
    // Packs the given attacks without gaps: with only ATTACK0 = 101 and ATTACK2 = 103, `attack`
    // starts 101, 103 and attackCount is 2.
    if (r.given[kCAttack0 + n]) d.attack[d.attackCount++] = r.num[kCAttack0 + n];
  }
  // Fallback motion ids for columns the row leaves out. They are not looked up in the motion table
  // here, so the two tables can be loaded in either order.
  d.damageMotion = NumOr(r, kCDamage, 90);
  d.guardMotion = NumOr(r, kCGuard, 91);
  d.dodgeMotion = NumOr(r, kCDodge, 92);
  d.recoverMotion = NumOr(r, kCRecover, 99);
  // The fallbacks are word positions: 1 is "確実" in the first list, 4 is "一斉" in the second and 1
  // is "逃げる" in the third.
  d.command1 = static_cast<uint8_t>(NumOr(r, kCCommand1, 1));
  d.command2 = static_cast<uint8_t>(NumOr(r, kCCommand2, 4));
  d.command3 = static_cast<uint8_t>(NumOr(r, kCCommand3, 1));
  std::memcpy(d.name, r.text[kCName], sizeof d.name);
  std::memcpy(d.armName, r.text[kCArmName], sizeof d.armName);
  // Raised last, once the row is complete, because the look-ups search only the rows below the
  // count.
  ++g_chara.count;
}

// ---- The motion table ----

enum MotionColumn {
  // Follows the same rules as CharaColumn. The highest id is 34, the last index that the
  // kMaxColumns (35) arrays can hold, so a further column needs a larger limit.
  kMId = 1,
  kMFileNo,
  kMFileName,
  kMName,
  kMType,
  kMRange,
  kMTarget,
  kMSpecial,
  kMFrameX,
  kMFrameY,
  kMFrameW,
  kMFrameH,
  kMThrough,
  kMSeTime,
  kMSeName,
  kMImpactTime,
  kMEffectTime,
  kMEffectMotion,
  kMFrameTime0,
  kMColumnCount = kMFrameTime0 + 15
};

// A lambda builds the list because some entries differ slightly from what the helper functions
// return and have to be adjusted first.
const ColumnSpec* MotionColumns() {
  static const auto columns = [] {
    ColumnSpec fileNo =
        Required(Ranged(Num("FILENO", 2999, 3004), RangeRule::MinusOneOrTen, 3012), true, 3292);
    fileNo.trailingWithKey = false;
    ColumnSpec through = Through(3125);
    // Here the colour column must be present in the header, though a row may leave its cell empty;
    // in the character table even the header column is optional.
    through.headerRequired = true;
    const ColumnSpec frameTime = Numbered("FRAMETIME", 3227, 3232);
    return std::to_array<ColumnSpec>({
        KeyColumn("MOTIONID", RangeRule::MinusOneOrTen, 2971, 2976, 2983, 3286),
        fileNo,
        Text("FILENAME", 64, 3023),
        Required(Text("NAME", 32, 3032), true, 3298),
        Required(Word("TYPE", kTypeWords, 3040), true, 3304),
        Word("RANGE", kRangeWords, 3058),
        Word("TARGET", kTargetWords, 3067),
        Word("SPECIAL", kSpecialWords, 3049),
        Required(Num("FRAME_X", 3145, 3150), true, 3331),
        Required(Num("FRAME_Y", 3145, 3150), true, 3337),
        Required(Num("FRAME_W", 3145, 3150), true, 3343),
        Required(Num("FRAME_H", 3145, 3150), true, 3349),
        through,
        Num("SETIME", 3145, 3150),
        Text("SENAME", 64, 3202),
        Num("IMPACT_TIME", 3145, 3150),
        Num("EFFECT_TIME", 3145, 3150),
        Ranged(Num("EFFECT_MOTION", 3145, 3150), RangeRule::MinusOneOrTen, 3181),
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
        frameTime,
    });
  }();
  static_assert(columns.size() == kMColumnCount);
  return columns.data();
}

// Like CharaAppend, relies on the loader having checked that a row is free.
void MotionAppend(const RowCells& r) {
  MotionData& m = g_motion.rows[g_motion.count];
  m = MotionData{};
  // Word 1 of the list, "特殊", sets bit 0; "通常" or no cell leaves it clear.
  if (r.given[kMSpecial] && r.num[kMSpecial] == 1) m.flags |= 1;
  m.motionId = r.num[kMId];
  m.fileNo = r.num[kMFileNo];
  std::memcpy(m.fileName, r.text[kMFileName], sizeof m.fileName);
  static_assert(kMFrameH == kMFrameX + 3);
  FrameStore(r, kMFrameX, kMThrough, m);
  m.type = r.num[kMType];
  // Without cells the range is 0, "無し", and the target is 1, "個".
  m.range = NumOr(r, kMRange, 0);
  m.target = NumOr(r, kMTarget, 1);
  std::memcpy(m.name, r.text[kMName], sizeof m.name);
  // Frame start times: the running sum of the absolute frame times, up to the first one that is zero or
  // not given; after fewer than 16 frames one more entry holds the end time. Sums wrap in 32 bits.
  uint32_t total = 0;
  // Frame times 5, 5, 10 give the starts 0, 5, 10 and the end entry 20, so frameCount becomes 4.
  // Without any frame time the row has the single entry 0 and frameCount 1.
  int frames = 0;
  for (; frames < kMotionFrameTimes; ++frames) {
    const int id = kMFrameTime0 + frames;
    // A zero ends the list even if later columns are filled; those are ignored.
    if (!r.given[id] || r.num[id] == 0) break;
    m.frameTimes[frames] = static_cast<int32_t>(total);
    const int32_t t = r.num[id];
    // A negative time counts by its size. Negating in unsigned arithmetic stays defined for the
    // smallest 32-bit value too, where a signed negation would overflow.
    total += t < 0 ? 0u - static_cast<uint32_t>(t) : static_cast<uint32_t>(t);
  }
  m.frameCount = frames;
  // With all slots used by frames there is no room for the end entry, and the end time then
  // survives only through the impact time's fallback.
  if (frames < kMotionFrameTimes) m.frameTimes[m.frameCount++] = static_cast<int32_t>(total);
  m.seTime = NumOr(r, kMSeTime, 0);
  std::memcpy(m.seName, r.text[kMSeName], sizeof m.seName);
  // Without a cell the impact falls at the end of the last frame.
  m.impactTime = NumOr(r, kMImpactTime, static_cast<int32_t>(total));
  // Falls back to the impact time just stored, so the line above has to run first.
  m.effectTime = NumOr(r, kMEffectTime, m.impactTime);
  m.effectMotion = NumOr(r, kMEffectMotion, -1);
  ++g_motion.count;
  if (Engine().flags.load() & kEngineTraceLines) {
    const int32_t* e = m.frameTimes;
    DebugTrace(StrFormat("MID:%2d %2d(%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d)", m.motionId,
                         m.frameCount, e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10],
                         e[11], e[12], e[13], e[14], e[15]));
  }
}

int CharaCount() {
  return g_chara.count;
}
int MotionCount() {
  return g_motion.count;
}

// The loader keeps a reference to the result, which is why it is a static and not a temporary.
const TableSpec& CharaSpec() {
  static const TableSpec spec{"CHARAID",
                              CharaColumns(),
                              kCColumnCount,
                              "ATTACK",
                              kCAttack0,
                              4,
                              {2014, 2024, 2046, 2049, 2055, 2074, 2089, 2142, 2177, 2182, 2231, 2499},
                              CharaCount,
                              CharaDataFind,
                              CharaAppend};
  return spec;
}

const TableSpec& MotionSpec() {
  static const TableSpec spec{"MOTIONID",
                              MotionColumns(),
                              kMColumnCount,
                              "FRAMETIME",
                              kMFrameTime0,
                              16,
                              {2770, 2780, 2802, 2805, 2811, 2830, 2845, 2894, 2935, 2940, 2989, 3260},
                              MotionCount,
                              MotionDataFind,
                              MotionAppend};
  return spec;
}

// ---- The loader ----

class TableLoader {
 public:
  // Keeps references to the description and to the file name's characters; both must stay valid
  // until Run has returned.
  TableLoader(const TableSpec& spec, plat::Window* window, std::string_view fileName)
      : t_(spec), window_(window), fileName_(fileName) {}

  // Returns 0 for a structural error: a repeated, missing or faulty header, or a malformed data
  // line. A bad cell value only drops its row and the result stays 1. Rows stored before a failure
  // remain in the table.
  int Run(const uint8_t* bytes, size_t length) {
    // A null pointer is treated as an empty file, which gives 1 with nothing added.
    if (!bytes) length = 0;
    cur_ = CsvCursor{bytes, length};
    while (cur_.left > 0) {
      ++line_;
      const bool given = CsvCellRead(cur_, cell_, &cellLen_) != 0;
      // A line whose first cell is not given is skipped whole, whatever its other cells hold.
      if (!given) {
        CsvLineSkip(cur_);
        continue;
      }
      const std::string_view first(cell_, cellLen_);
      // The header is recognised by its first cell, so skipped lines may stand before it, but no
      // data row may.
      if (CsvTextEqualNoCase(first, t_.keyName)) {
        if (header_) {
          Report(t_.codes.secondHeader, "ID 文字列は既に初期化されています。", nullptr, 1);
          return 0;
        }
        header_ = true;
        if (!HeaderRead()) return 0;
        CsvLineSkip(cur_);
        continue;
      }
      if (!header_) {
        Report(t_.codes.beforeHeader, "ID 文字列が未初期化です。", nullptr, 1);
        return 0;
      }
      // Tested only when another row with a first cell turns up, so a file that exactly fills the
      // table raises no box. The rows already stored are kept and count as success.
      if (t_.count() >= kBattleTableRows) {
        Report(t_.codes.full, "情報の格納限界です。", nullptr, 1);
        return 1;
      }
      // False means a malformed line. A row with refused values has been reported and left out,
      // and reading goes on.
      if (!RowRead(first)) return 0;
      CsvLineSkip(cur_);
    }
    return 1;
  }

 private:
  const ColumnSpec& Column(int id) const { return t_.columns[id - 1]; }

  // `message` is UTF-8 and is converted for the box. `key`, when not null, goes on a line of its
  // own below it. Line and cell numbers count from 1.
  void Report(int code, const char* message, const char* key, int cell) {
    std::string text = Sjis(message);
    if (key) text += StrFormat("\n%s", key);
    // A string_view need not end in NUL, so it is copied before its characters go to a %s.
    const std::string name(fileName_);
    InternalErrorBox(window_, code, kMapSourcePath,
                     StrFormat("%s\n\nFILE:%s\nLINE:%d\nCELL:%d\nCODE:%d\n", text.c_str(), name.c_str(),
                               line_, cell, code));
  }

  // Matches one header cell to a column id (0: ignored, with a report where the key is wrong).
  int HeaderMatch(std::string_view key, int cell) {
    for (int id = 1; id <= t_.columnCount; ++id) {
      // Numbered columns share one key, so an exact match could not tell which of them is meant;
      // they are resolved by prefix below.
      if (Column(id).kind != CellKind::Numbered && CsvTextEqualNoCase(key, Column(id).key)) return id;
    }
    const size_t prefixLen = std::strlen(t_.numberedPrefix);
    if (key.size() >= prefixLen && CsvTextEqualNoCase(key.substr(0, prefixLen), t_.numberedPrefix)) {
      int32_t n = 0;
      if (CsvNumberScan(key.substr(prefixLen), &n) == 0) {
        Report(t_.codes.numberedNoNumber, "ID 文字列のエラーです。", nullptr, cell);
        return 0;
      }
      // The number counts from 0: with four ATTACK columns 0 to 3 are accepted, and ATTACK2 yields
      // 26 + 2 = 28.
      if (n < 0 || n >= t_.numberedCount) {
        Report(t_.codes.numberedRange, "ID 文字列のエラーです。", nullptr, cell);
        return 0;
      }
      return t_.numberedFirstId + n;
    }
    Report(t_.codes.unknownKey, "ID 文字列のエラーです。", nullptr, cell);
    return 0;
  }

  bool HeaderRead() {
    // Run has already consumed the first cell and matched it to the key name, so cell 1 is always
    // column 1.
    columnOf_[0] = 1;
    headerCells_ = 1;
    for (;;) {
      const CsvCellEnd end = CsvCellEndRead(cur_);
      if (end == CsvCellEnd::LineEnd || end == CsvCellEnd::FileEnd) break;
      if (end == CsvCellEnd::Bad) {
        Report(t_.codes.headerLine, "行が不正です。", nullptr, headerCells_);
        return false;
      }
      // The separator has already been consumed here, so another cell does follow; columnOf_ has
      // no entry left for it.
      if (headerCells_ == kMaxCells) {
        Report(t_.codes.tooManyCells, "行内のセルが多すぎます。", nullptr, headerCells_ + 1);
        --cur_.pos, ++cur_.left;  // the rest is skipped from its comma on
        break;
      }
      const bool given = CsvCellRead(cur_, cell_, &cellLen_) != 0;
      ++headerCells_;
      // Empty and unknown header cells still take up a position with id 0, which keeps the columns
      // after them aligned. An unknown key is reported, but the load continues.
      columnOf_[headerCells_ - 1] = given ? HeaderMatch(std::string_view(cell_, cellLen_), headerCells_) : 0;
    }
    // Slot 0 counts the ignored cells. The checks below start at id 1, so any number of ignored
    // columns is allowed.
    int seen[kMaxColumns] = {};
    for (int k = 0; k < headerCells_; ++k) ++seen[columnOf_[k]];
    for (int id = 1; id <= t_.columnCount; ++id) {
      if (seen[id] > 1) {
        Report(t_.codes.duplicate, "ID 文字列が重複しています。", Column(id).key, headerCells_ + 1);
        return false;
      }
    }
    for (int id = 1; id <= t_.columnCount; ++id) {
      if (Column(id).headerRequired && seen[id] == 0) {
        Report(t_.codes.headerMissing, "ID 文字列が足りません。", Column(id).key, headerCells_ + 1);
        return false;
      }
    }
    return true;
  }

  // Checks one given cell by its column's rule and records it; false when the check failed (reported).
  bool CellApply(int id, std::string_view text, int cell, RowCells& r) {
    const ColumnSpec& c = Column(id);
    // Set before the checks, so that a refused value is not reported a second time as a missing
    // cell.
    r.given[id] = true;
    const char* bad = "セルの値が不正です。";
    switch (c.kind) {
      case CellKind::Key:
      case CellKind::Number:
      case CellKind::Numbered: {
        int32_t v = 0;
        const CsvNumResult res = CsvNumberRead(text, &v);
        if (res == CsvNumResult::NotNumber) {
          Report(c.codeNotNumber, bad, c.key, cell);
          return false;
        }
        if (res == CsvNumResult::TrailingText) {
          Report(c.codeTrailing, bad, c.trailingWithKey ? c.key : nullptr, cell);
          return false;
        }
        const bool inRange = c.range == RangeRule::None || (c.range == RangeRule::Positive && v > 0) ||
                             (c.range == RangeRule::MinusOneOrTen && (v == -1 || v >= 10));
        if (!inRange) {
          Report(c.codeRange, bad, c.key, cell);
          return false;
        }
        // Searches every stored row, including those from files loaded earlier. The id of a row
        // that was refused can therefore be used again.
        if (c.kind == CellKind::Key && t_.find(v) >= 0) {
          Report(t_.codes.duplicateId, "ID が重複しています。", nullptr, cell);
          return false;
        }
        r.num[id] = v;
        return true;
      }
      case CellKind::Text:
        if (!CsvTextCopy(r.text[id], c.textSize, text)) {
          Report(c.codeBad, bad, c.key, cell);
          return false;
        }
        return true;
      case CellKind::Keyword:
        for (int i = 0; i < c.wordCount; ++i) {
          // The lists are UTF-8 in the source, so each word is converted to Shift-JIS before it is
          // compared with the file's bytes.
          if (CsvTextEqualNoCase(text, Sjis(c.words[i]))) {
            r.num[id] = i;
            return true;
          }
        }
        Report(c.codeBad, bad, c.key, cell);
        return false;
      case CellKind::Through:
        if (!CsvThroughRead(text, r.rgb)) {
          Report(c.codeBad, bad, c.key, cell);
          return false;
        }
        return true;
    }
    return false;
  }

  // False only for a malformed line, which ends the load. Refused values clear `valid`, but the
  // remaining cells are still read, so one pass reports all the faulty cells of the line.
  bool RowRead(std::string_view first) {
    // A new zeroed record for each row, so no cell carries over from the row before.
    auto row = std::make_unique<RowCells>();
    // `first` points into cell_, so it has to be used before the loop below reads the next cell
    // into the same buffer.
    bool valid = CellApply(1, first, 1, *row);
    int cells = 1;
    for (;;) {
      const CsvCellEnd end = CsvCellEndRead(cur_);
      if (end == CsvCellEnd::LineEnd || end == CsvCellEnd::FileEnd) break;
      if (end == CsvCellEnd::Bad) {
        Report(t_.codes.rowLine, "行が不正です。", nullptr, cells);
        return false;
      }
      if (cells == kMaxCells) {  // the rest of the line is skipped, from its comma on
        --cur_.pos, ++cur_.left;
        break;
      }
      const bool given = CsvCellRead(cur_, cell_, &cellLen_) != 0;
      ++cells;
      // Cells to the right of the last header cell have no column and are ignored. A row shorter
      // than the header just leaves its remaining columns not given.
      const int id = cells <= headerCells_ ? columnOf_[cells - 1] : 0;
      if (given && id != 0 && !CellApply(id, std::string_view(cell_, cellLen_), cells, *row)) valid = false;
    }
    // Runs only after the whole line was read, since the columns may come in any order.
    for (int id = 1; id <= t_.columnCount; ++id) {
      if (Column(id).rowRequired && !row->given[id]) {
        Report(Column(id).codeMissing, "必要な項目が設定されていません。", Column(id).key, cells + 1);
        valid = false;
      }
    }
    if (valid) t_.append(*row);
    return true;
  }

  const TableSpec& t_;
  plat::Window* window_;
  std::string_view fileName_;
  CsvCursor cur_;
  int line_ = 0;
  bool header_ = false;
  int columnOf_[kMaxCells] = {};
  int headerCells_ = 0;
  char cell_[kCsvCellSize] = {};
  size_t cellLen_ = 0;
};

// Stores a text field of `size` bytes, always NUL-terminated.
void TextStore(uint8_t* out, const char* text, size_t size) {
  // Clearing first means that bytes after the text are zero and not leftovers. At most size - 1
  // bytes are copied: 31 for a 32-byte field.
  std::memset(out, 0, size);
  std::memcpy(out, text, strnlen(text, size - 1));
}
void TextLoad(char* text, const uint8_t* in, size_t size) {
  std::memcpy(text, in, size);
  // Ends the text inside its field even when the stored bytes contain no NUL.
  text[size - 1] = '\0';
}

// The numbers each motion-query box shows.
enum : int { kBoxUnknownId = 3401, kBoxBadProperty = 3402, kBoxBadBuffer = 3403, kBoxCheckBad = 3404 };

// The motion row a query names by its index, or nullptr after the unknown-id box.
const MotionData* MotionOrBox(plat::Window* window, int index) {
  // Only the lower bound is tested, so `index` must come straight from MotionDataFind, which
  // returns -1 or a row in use.
  if (index >= 0) return &g_motion.rows[index];
  InternalErrorBox(window, kBoxUnknownId, kMapSourcePath, Sjis("セット情報に存在しないID です。"));
  return nullptr;
}

}  // namespace

const CharaTable& CharaTableGet() {
  return g_chara;
}
const MotionTable& MotionTableGet() {
  return g_motion;
}

// Adds to the rows already present; call CharaTableClear first to replace them.
int CharaTableLoad(plat::Window* window, const uint8_t* bytes, size_t length, std::string_view fileName) {
  return TableLoader(CharaSpec(), window, fileName).Run(bytes, length);
}

int MotionTableLoad(plat::Window* window, const uint8_t* bytes, size_t length, std::string_view fileName) {
  return TableLoader(MotionSpec(), window, fileName).Run(bytes, length);
}

// Resets every row, not just those in use, so pointers handed out earlier then show default
// values.
void CharaTableClear() {
  for (auto& row : g_chara.rows) row = CharaData{};
  g_chara.count = 0;
}

void MotionTableClear() {
  for (auto& row : g_motion.rows) row = MotionData{};
  g_motion.count = 0;
}

// Linear search over the rows in use. The loader also calls it through the table description,
// where any result from 0 up means a repeated id.
int CharaDataFind(int32_t charaId) {
  for (int i = 0; i < g_chara.count; ++i) {
    if (g_chara.rows[i].charaId == charaId) return i;
  }
  return -1;
}

int MotionDataFind(int32_t motionId) {
  for (int i = 0; i < g_motion.count; ++i) {
    if (g_motion.rows[i].motionId == motionId) return i;
  }
  return -1;
}

// Gives null for an index outside the rows in use, so the -1 of CharaDataFind can be passed
// straight in.
const CharaData* CharaDataAt(int index) {
  return index >= 0 && index < g_chara.count ? &g_chara.rows[index] : nullptr;
}

const MotionData* MotionDataAt(int index) {
  return index >= 0 && index < g_motion.count ? &g_motion.rows[index] : nullptr;
}

// Fixed byte offsets, independent of the struct's layout in memory; CharaDataRead must use the
// same ones. The last field ends at 202 + 32 = 234, so `out` needs kCharaDataSize bytes, at least
// that many.
void CharaDataWrite(const CharaData& d, uint8_t* out) {
  using plat::StoreU16;
  using plat::StoreU32;
  // The unsigned casts keep the bit pattern, so -1 is stored as 0xFFFF and the reader's cast back
  // returns -1.
  auto u16 = [](int16_t v) { return static_cast<uint16_t>(v); };
  auto u32 = [](int32_t v) { return static_cast<uint32_t>(v); };
  // Bytes that belong to no field, 47 and 169, are left at 0, so equal rows give equal output.
  std::memset(out, 0, kCharaDataSize);
  StoreU32(out + 0, u32(d.charaId));
  TextStore(out + 4, d.prefix, 32);
  StoreU16(out + 36, u16(d.frameX));
  StoreU16(out + 38, u16(d.frameY));
  StoreU16(out + 40, u16(d.frameW));
  StoreU16(out + 42, u16(d.frameH));
  std::memcpy(out + 44, d.through, 3);
  StoreU16(out + 48, u16(d.moveFrame));
  StoreU16(out + 50, u16(d.moveStep));
  StoreU16(out + 52, u16(d.moveTime));
  TextStore(out + 54, d.seName, 64);
  StoreU16(out + 118, u16(d.hp));
  StoreU16(out + 120, u16(d.str));
  StoreU16(out + 122, u16(d.def));
  StoreU16(out + 124, u16(d.dex));
  StoreU16(out + 126, u16(d.cha));
  StoreU16(out + 128, u16(d.freeValue));
  StoreU32(out + 130, u32(d.attackCount));
  // All four slots are written whatever attackCount is, at 134, 138, 142 and 146, which keeps the
  // later offsets fixed.
  for (int i = 0; i < 4; ++i) StoreU32(out + 134 + 4 * i, u32(d.attack[i]));
  StoreU32(out + 150, u32(d.damageMotion));
  StoreU32(out + 154, u32(d.guardMotion));
  StoreU32(out + 158, u32(d.dodgeMotion));
  StoreU32(out + 162, u32(d.recoverMotion));
  out[166] = d.command1;
  out[167] = d.command2;
  out[168] = d.command3;
  TextStore(out + 170, d.name, 32);
  TextStore(out + 202, d.armName, 32);
}

bool CharaDataRead(const uint8_t* in, CharaData* row) {
  using plat::LoadU16;
  using plat::LoadU32;
  const auto count = static_cast<int32_t>(LoadU32(in + 130));
  // attackCount is used as a length for the four-entry `attack` array, so a value outside 0 to 4
  // rejects the record. `*row` is still untouched at this point.
  if (count < 0 || count > 4) return false;
  auto i16 = [&](size_t at) { return static_cast<int16_t>(LoadU16(in + at)); };
  auto i32 = [&](size_t at) { return static_cast<int32_t>(LoadU32(in + at)); };
  // Filled as a local and assigned as a whole at the end.
  CharaData d;
  d.charaId = i32(0);
  TextLoad(d.prefix, in + 4, 32);
  d.frameX = i16(36), d.frameY = i16(38), d.frameW = i16(40), d.frameH = i16(42);
  std::memcpy(d.through, in + 44, 3);
  d.moveFrame = i16(48), d.moveStep = i16(50), d.moveTime = i16(52);
  TextLoad(d.seName, in + 54, 64);
  d.hp = i16(118), d.str = i16(120), d.def = i16(122), d.dex = i16(124), d.cha = i16(126);
  d.freeValue = i16(128);
  d.attackCount = count;
  for (int i = 0; i < 4; ++i) d.attack[i] = i32(134 + 4 * i);
  d.damageMotion = i32(150), d.guardMotion = i32(154), d.dodgeMotion = i32(158), d.recoverMotion = i32(162);
  d.command1 = in[166], d.command2 = in[167], d.command3 = in[168];
  TextLoad(d.name, in + 170, 32);
  TextLoad(d.armName, in + 202, 32);
  *row = d;
  return true;
}

int MotionParamGet(plat::Window* window, int32_t motionId, int32_t property, int32_t* result, char* text,
                   size_t size) {
  const int index = MotionDataFind(motionId);
  // The existence query has to come before MotionOrBox: an unknown id is a valid answer here, 0,
  // and must raise no box.
  if (property == 2000) {
    if (result) *result = index >= 0 ? 1 : 0;
    return 1;
  }
  const MotionData* found = MotionOrBox(window, index);
  if (!found) return 0;
  const MotionData& m = *found;
  // Properties from 2900 up return text through `text` and ignore `result`; those below are
  // numbers and ignore `text`. The buffer is checked first, so with both a bad buffer and an
  // unknown property only the buffer box appears.
  if (property > 2899) {
    const char* source = property == 2901 ? m.name : property == 2902 ? m.fileName : nullptr;
    if (!text || size < 1) {
      InternalErrorBox(window, kBoxBadBuffer, kMapSourcePath, Sjis("パラメータが不正です。"));
      return 0;
    }
    if (!source) {
      InternalErrorBox(window, kBoxBadProperty, kMapSourcePath, Sjis("パラメータが不正です。"));
      return 0;
    }
    StrCopyBounded(text, source, size);
    return 1;
  }
  int32_t value = 0;
  switch (property) {
    case 2001:
      value = m.motionId;
      break;
    case 2002:
      value = m.fileNo;
      break;
    case 2010:
      value = m.type;
      break;
    case 2011:
      value = m.range;
      break;
    case 2012:
      value = m.target;
      break;
    case 2100:
      value = static_cast<int32_t>(m.flags & 1);
      break;
    default:
      InternalErrorBox(window, kBoxBadProperty, kMapSourcePath, Sjis("パラメータが不正です。"));
      return 0;
  }
  // `result` may be null; the call then only tells whether the motion and the property exist.
  if (result) *result = value;
  return 1;
}

int MotionParamCheck(plat::Window* window, int32_t motionId, int32_t property, int32_t value,
                     const char* text, int32_t* result) {
  (void)value;
  const int index = MotionDataFind(motionId);
  const MotionData* found = MotionOrBox(window, index);
  if (!found) return 0;
  const MotionData& m = *found;
  // Whether `text` is null chooses the kind of query; its characters are not read. Here the answer
  // is 1 when the motion has a name.
  if (text && property == 2901) {
    if (result) *result = m.name[0] != '\0' ? 1 : 0;
    return 1;
  }
  if (!text && property == 2001) {
    if (result) *result = m.motionId;
    return 1;
  }
  // Only a text query sets the result to 0 on this path; a number query leaves it as the caller
  // had it.
  if (text && result) *result = 0;
  InternalErrorBox(window, kBoxCheckBad, kMapSourcePath, Sjis("パラメータが不正です。"));
  return 0;
}

}  // namespace zek
