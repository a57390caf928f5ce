// Fuzz target: the battle tables' CSV reader cell by cell, then the character and motion table loaders
// and the motion queries over whatever rows they kept.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "lib/csv_writer.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/thread.h"

#include "map/battle_tables.h"
#include "map/csv_reader.h"

namespace {

std::vector<uint8_t> Utf8Csv(const std::vector<kesttools::CsvRow>& rows) {
  std::vector<kesttools::CsvRow> sjis;
  for (const auto& row : rows) {
    kesttools::CsvRow out;
    for (const auto& cell : row) out.push_back(plat::Utf8ToSjis(cell).value_or(cell));
    sjis.push_back(out);
  }
  return kesttools::CsvFileMake(sjis);
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(Utf8Csv({
      {"/ characters"},
      {"CHARAID", "PREFIX", "FRAME_X", "FRAME_Y", "FRAME_W", "FRAME_H", "HP", "NAME", "THROUGH", "COMMAND2",
       "ATTACK0", "ATTACK2"},
      {"1", "KES", "0", "0", "64", "96", "0x78", "ケスト", "0/255/255", "一斉", "10", "'AB'"},
      {"2", "\"Q\"", "0b1", "-1", "8", "8", "", "名,前", "1,2,3", "対応", "", "11"},
  }));
  seeds.push_back(Utf8Csv({
      {"MOTIONID", "FILENO", "NAME", "TYPE", "FRAME_X", "FRAME_Y", "FRAME_W", "FRAME_H", "THROUGH", "RANGE",
       "SPECIAL", "FRAMETIME0", "FRAMETIME1", "EFFECT_MOTION", "FILENAME"},
      {"10", "-1", "斬り", "ソード", "0", "0", "32", "32", "", "射程１", "特殊", "100", "-50", "-1", "SLASH"},
      {"-1", "12", "弓", "弓", "0", "0", "32", "32", "0/0/0", "弓", "通常", "10", "0", "11", "\r\n"},
  }));
  // Hostile bytes: lead bytes before separators and quotes, a lone quote, LF-only lines.
  const std::string raw =
      "MOTIONID,FILENO,NAME,TYPE,FRAME_X,FRAME_Y,FRAME_W,FRAME_H,THROUGH\n\r10,\x81,\"\x81\"\",\x83\x5C\r\n"
      "11,-1,a\"b,\x96\x68\x8C\xE4,1,2,3,4,\"5/6\"\n12";
  seeds.emplace_back(raw.begin(), raw.end());
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zek;
  plat::LogHookSet([](const char*) {});  // the loaders' report boxes are many: keep them off the log
  // The reader alone: every cell of the input, with its ends and number forms.
  CsvCursor cur{data, size};
  char cell[kCsvCellSize];
  for (int guard = 0; cur.left > 0 && guard < 100000; ++guard) {
    size_t len = 0;
    CsvCellRead(cur, cell, &len);
    const std::string_view text(cell, len);
    int32_t v = 0;
    CsvNumberRead(text, &v);
    uint8_t rgb[3];
    CsvThroughRead(text, rgb);
    if (CsvCellEndRead(cur) != CsvCellEnd::Comma) CsvLineSkip(cur);
  }

  // Both loaders over the same bytes, twice (the second load meets its own rows), then the queries.
  CharaTableClear();
  MotionTableClear();
  for (int pass = 0; pass < 2; ++pass) {
    CharaTableLoad(nullptr, data, size, "FUZZ");
    MotionTableLoad(nullptr, data, size, "FUZZ");
  }
  for (int i = 0; i < MotionTableGet().count && i < 4; ++i) {
    const int32_t id = MotionTableGet().rows[i].motionId;
    int32_t result = 0;
    char name[32];
    for (int32_t property : {2000, 2001, 2002, 2010, 2011, 2012, 2100, 2901, 2902, 2950}) {
      MotionParamGet(nullptr, id, property, &result, name, sizeof name);
    }
    MotionParamCheck(nullptr, id, 2901, 0, "x", &result);
  }
  for (int i = 0; i < CharaTableGet().count && i < 4; ++i) {
    uint8_t stored[kCharaDataSize];
    CharaDataWrite(CharaTableGet().rows[i], stored);
    CharaData back;
    CharaDataRead(stored, &back);
  }
  plat::BoxLogTake();
  return 0;
}
