// The battle data tables: the character table and the motion table read from CSV files, their row
// look-ups, the stored form of a character row, and the script's motion queries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {
class Window;
}

namespace zek {

/// Rows each table holds.
inline constexpr int kBattleTableRows = 100;
/// Bytes of a character row's stored form (inside unit slots and the save file).
inline constexpr size_t kCharaDataSize = 234;
/// Frame-time entries of a motion row.
inline constexpr int kMotionFrameTimes = 16;

/// One character row. Stored as kCharaDataSize bytes by CharaDataWrite.
struct CharaData {
  int32_t charaId = 0;
  char prefix[32] = {};  // picture prefix
  int16_t frameX = 0, frameY = 0, frameW = 0, frameH = 0;
  uint8_t through[3] = {};  // red, green, blue of the transparent colour
  int16_t moveFrame = 0;    // walk frames
  int16_t moveStep = 0;     // sub-steps per cell
  int16_t moveTime = 0;     // milliseconds per sub-step
  char seName[64] = {};     // footstep sound
  int16_t hp = 0, str = 0, def = 0, dex = 0, cha = 0;
  int16_t freeValue = 0;    // set only by the script
  int32_t attackCount = 0;  // 0-4
  int32_t attack[4] = {};   // attack motion ids, the given ones first
  int32_t damageMotion = 0, guardMotion = 0, dodgeMotion = 0, recoverMotion = 0;
  uint8_t command1 = 0, command2 = 0, command3 = 0;  // keyword indexes
  char name[32] = {};
  char armName[32] = {};  // weapon name
};

/// One motion row (memory only).
struct MotionData {
  uint32_t flags = 0;  // bit 0: SPECIAL is 特殊
  int32_t motionId = 0;
  int32_t fileNo = 0;  // picture number; -1: named by fileName
  char fileName[64] = {};
  int16_t frameX = 0, frameY = 0, frameW = 0, frameH = 0;
  uint8_t through[3] = {};
  int32_t type = 0, range = 0, target = 0;  // keyword indexes
  char name[32] = {};
  int32_t frameCount = 0;                      // entries in frameTimes
  int32_t frameTimes[kMotionFrameTimes] = {};  // frame start times in ms; after the frames, the end time
  int32_t seTime = 0;
  char seName[64] = {};
  int32_t impactTime = 0;
  int32_t effectTime = 0;
  int32_t effectMotion = -1;
};

/// The character table.
struct CharaTable {
  CharaData rows[kBattleTableRows];
  int count = 0;
};

/// The motion table.
struct MotionTable {
  MotionData rows[kBattleTableRows];
  int count = 0;
};

/// The two tables (static; scene thread only).
const CharaTable& CharaTableGet();
const MotionTable& MotionTableGet();

/// Parses a whole CSV file image and appends its rows to the character (motion) table. `fileName` is the
/// name the reports show. Answers 1 when the file was read to its end or the table filled up, 0 when it
/// was rejected (rows appended before the fault stay). Every fault is reported in a box.
int CharaTableLoad(plat::Window* window, const uint8_t* bytes, size_t length, std::string_view fileName);
int MotionTableLoad(plat::Window* window, const uint8_t* bytes, size_t length, std::string_view fileName);

/// Empties the character table (count 0, rows zeroed); the map's set-up calls it with MotionTableClear.
void CharaTableClear();
/// Empties the motion table (count 0, rows zeroed).
void MotionTableClear();

/// The index of the first row with that id, or -1.
int CharaDataFind(int32_t charaId);
int MotionDataFind(int32_t motionId);

/// The row at `index`, or nullptr outside the rows in use.
const CharaData* CharaDataAt(int index);
const MotionData* MotionDataAt(int index);

/// Writes a row's stored form: kCharaDataSize bytes, little-endian, no padding.
void CharaDataWrite(const CharaData& row, uint8_t* out);
/// Reads a stored row (kCharaDataSize bytes at `in`); texts are cut at their last byte. False, with
/// `row` untouched, when the attack count lies outside 0-4.
bool CharaDataRead(const uint8_t* in, CharaData* row);

/// The script's motion query: 1 and the value of `property` of motion `motionId`, or 0 after an error
/// box. 2000 answers in `*result` whether the id exists (no box); 2001 MOTIONID, 2002 FILENO, 2010 TYPE,
/// 2011 RANGE, 2012 TARGET, 2100 SPECIAL; text codes 2901 NAME and 2902 FILENAME go into `text` (`size`
/// bytes, at least 1).
int MotionParamGet(plat::Window* window, int32_t motionId, int32_t property, int32_t* result, char* text,
                   size_t size);

/// The script's "set" of a motion property, which only answers (the table cannot be changed): with text
/// and 2901 `*result` is 1 when the row has a name; with a number and 2001 it is the MOTIONID; both return
/// 1. Anything else, and an unknown id, gives an error box and 0 (with text, `*result` 0).
int MotionParamCheck(plat::Window* window, int32_t motionId, int32_t property, int32_t value,
                     const char* text, int32_t* result);

}  // namespace zek
