// Unit slots and map events: the property codes, placing and moving units, events, and the stored form
// of both tables that save files carry.
#include "map/chara_slots.h"

#include <cstring>
#include <string_view>

#include "base/sjis_text.h"
#include "map/map_info.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"

namespace zek {

namespace {

using plat::Sjis;

// Keeps the units and events of the battle map in two fixed tables, opens their fields through
// numeric property codes and converts both tables to and from saved bytes. CharaSet and
// CharaSetCustom empty a slot, fill it and mark it used; the other calls then change it in place.
// Sprites are reached only through the hooks, which get a slot number and not the data, so a slot
// must be complete before it is drawn. Loading a saved state checks the records first, then
// replaces the map, and draws the units last.
constexpr const char* kMapSourcePath = "..\\user\\map\\map";

// The numbers the unit boxes show.
enum : int {
  kBoxRange = 3410,
  kBoxUnused = 3411,
  kBoxBadParam = 3412,
  kBoxUnknownId = 3413,
  kBoxNoEvent = 3414,
  kBoxFull = 3415,
  kBoxAccess = 3416,
};

// An entry means something only while its kCharaUsed flag is set. An empty slot is a default
// CharaSlot.
CharaSlot g_slots[kCharaSlots];
MapEvent g_events[kMapEvents];
// Hooks may be unset. The calls here test for that first, so the tables also work without a
// display.
CharaDispHooks g_hooks;

void RangeBox(plat::Window* w) {
  InternalErrorBox(w, kBoxRange, kMapSourcePath, Sjis("与えられた数値が範囲外です。"));
}
void UnusedBox(plat::Window* w) {
  InternalErrorBox(w, kBoxUnused, kMapSourcePath, Sjis("キャラクタスロットが初期化されていません。"));
}
void BadParamBox(plat::Window* w) {
  InternalErrorBox(w, kBoxBadParam, kMapSourcePath, Sjis("パラメータが不正です。"));
}
void AccessBox(plat::Window* w) {
  InternalErrorBox(w, kBoxAccess, kMapSourcePath, Sjis("不正なアクセスです。"));
}

bool SlotValid(int32_t s) {
  return s >= 0 && s < kCharaSlots;
}
bool DirValid(int32_t d) {
  return d >= 0 && d < 4;
}
// Indexes the table directly, so callers check the range first.
bool Used(int32_t s) {
  return (g_slots[s].flags & kCharaUsed) != 0;
}
// A slot in range and in use; otherwise the box that says which is not, and false.
bool SlotInUse(plat::Window* w, int32_t s) {
  if (!SlotValid(s)) {
    RangeBox(w);
    return false;
  }
  if (!Used(s)) {
    UnusedBox(w);
    return false;
  }
  return true;
}

// Without a drawing hook the answer is 1, so placing a unit succeeds where nothing is displayed.
int Draw(plat::Window* w, int32_t slot) {
  return g_hooks.charaDisp ? g_hooks.charaDisp(w, slot, -1) : 1;
}

// A text field of a slot by its code, with its size; null for other codes.
char* TextField(CharaSlot& s, int32_t code, size_t* size) {
  switch (code) {
    case 1901:
      *size = sizeof s.data.prefix;
      return s.data.prefix;
    case 1902:
      *size = sizeof s.data.name;
      return s.data.name;
    case 1903:
      *size = sizeof s.data.armName;
      return s.data.armName;
    case 1904:
      *size = sizeof s.data.seName;
      return s.data.seName;
    default:
      return nullptr;
  }
}

// The flag bit of a flag property, 0 for other codes.
uint32_t FlagOf(int32_t code) {
  switch (code) {
    case 1003:
      return kCharaScriptFlag;
    case 1100:
      return kCharaScriptFlag1;
    case 1101:
      return kCharaScriptFlag2;
    case 1102:
      return kCharaNoAttack;
    case 1103:
      return kCharaNoSpecial;
    case 1104:
      return kCharaSpecialShot;
    case 1110:
      return kCharaOnMap;
    case 1111:
      return kCharaDown;
    case 1112:
      return kCharaNoObstacle;
    case 1113:
      return kCharaMarked;
    default:
      return 0;
  }
}

// The int16 fields by code.
int16_t* Int16Field(CharaSlot& s, int32_t code) {
  switch (code) {
    case 1002:
      return &s.side;
    case 1020:
      return &s.data.hp;
    case 1021:
      return &s.curHp;
    case 1022:
      return &s.data.str;
    case 1023:
      return &s.data.def;
    case 1024:
      return &s.data.dex;
    case 1025:
      return &s.data.cha;
    case 1026:
      return &s.value20;
    case 1027:
      return &s.movePoints;
    case 1028:
      return &s.value24;
    case 1029:
      return &s.data.freeValue;
    case 1030:
      return &s.value26;
    case 1031:
      return &s.value30;
    case 1032:
      return &s.value28;
    case 1043:
      return &s.shotCount;
    case 1080:
    case 1081:
    case 1082:
    case 1083:
      // The four codes map straight to the entries, so 1082 is values32[2].
      return &s.values32[code - 1080];
    default:
      return nullptr;
  }
}

// The int32 fields by code (1070 is handled apart for its bound).
int32_t* Int32Field(CharaSlot& s, int32_t code) {
  switch (code) {
    case 1001:
      return &s.data.charaId;
    case 1060:
      return &s.data.recoverMotion;
    case 1061:
      return &s.data.damageMotion;
    case 1062:
      return &s.data.guardMotion;
    case 1063:
      return &s.data.dodgeMotion;
    case 1070:
      return &s.data.attackCount;
    case 1071:
    case 1072:
    case 1073:
    case 1074:
      return &s.data.attack[code - 1071];
    default:
      return nullptr;
  }
}

// The byte fields by code, with the largest value a set accepts (the low byte is stored).
uint8_t* ByteField(CharaSlot& s, int32_t code, int* limit) {
  *limit = 255;
  switch (code) {
    case 1040:
      *limit = 3;
      return &s.data.command1;
    case 1041:
      *limit = 5;
      return &s.data.command2;
    case 1042:
      *limit = 2;
      return &s.data.command3;
    case 1090:
    case 1091:
    case 1092:
      // Code 1091 is through[1]. The limit stays 255 and is not tested for these codes, so a set
      // value of 256 is stored as 0.
      return &s.data.through[code - 1090];
    default:
      return nullptr;
  }
}
// Kept apart from Int16Field because a set stores just the low byte of these fields.
int16_t* MoveField(CharaSlot& s, int32_t code) {
  switch (code) {
    case 1095:
      return &s.data.moveFrame;
    case 1096:
      return &s.data.moveStep;
    case 1097:
      return &s.data.moveTime;
    default:
      return nullptr;
  }
}

// A stored text must end inside its field; otherwise string functions would read on into the next
// field.
bool HasNul(const uint8_t* p, size_t n) {
  return std::memchr(p, 0, n) != nullptr;
}
// Finds two dots anywhere in the text, so "a..b" counts as well.
bool ClimbsOut(const uint8_t* p, size_t n) {
  const size_t len = strnlen(reinterpret_cast<const char*>(p), n);
  return std::string_view(reinterpret_cast<const char*>(p), len).find("..") != std::string_view::npos;
}
// A picture prefix that would climb out of the picture folder (as stored: the first 31 bytes count).
bool PrefixClimbs(const char* prefix) {
  char cut[32];
  // The test runs on the shortened copy because that is what a slot would hold; dots beyond the
  // cut do not count.
  StrCopyBounded(cut, prefix, sizeof cut);
  return ClimbsOut(reinterpret_cast<const uint8_t*>(cut), sizeof cut);
}

// The stored slot's checks (only for slots in use).
bool SlotRecordSound(const uint8_t* in) {
  using plat::LoadU32;
  // Reads the raw bytes at the offsets CharaSlotWrite uses; a changed layout has to be changed
  // here too.
  const auto x = static_cast<int32_t>(LoadU32(in + 4));
  const auto y = static_cast<int32_t>(LoadU32(in + 8));
  const auto d = static_cast<int32_t>(LoadU32(in + 12));
  if (!MapCoordValid(x) || !MapCoordValid(y) || !DirValid(d)) return false;
  // The character row follows the 42 bytes of slot fields, so its attack count, at row offset 130,
  // is byte 172 of the record.
  const uint8_t* row = in + 42;
  const auto count = static_cast<int32_t>(LoadU32(row + 130));
  // The count must fit the four entries of `attack`.
  if (count < 0 || count > 4) return false;
  // The same limits that ByteField gives for codes 1040 to 1042.
  if (row[166] > 3 || row[167] > 5 || row[168] > 2) return false;
  if (!HasNul(row + 4, 32) || !HasNul(row + 54, 64) || !HasNul(row + 170, 32) || !HasNul(row + 202, 32))
    return false;
  return !ClimbsOut(row + 4, 32);
}

bool EventRecordSound(const uint8_t* in) {
  using plat::LoadU16;
  // An unused event passes whatever its other bytes hold.
  if (!(in[0] & kMapEventUsed)) return true;
  // Read as signed, so a stored 0xFFFF is tested as -1 and not as 65535.
  const auto x = static_cast<int16_t>(LoadU16(in + 4));
  const auto y = static_cast<int16_t>(LoadU16(in + 6));
  // The code is compared unsigned, as in MapEventSet: 40000 is held as a negative int16 but passes
  // here.
  return LoadU16(in + 2) >= 4000 && MapCoordValid(x) && MapCoordValid(y) && HasNul(in + 8, 32);
}

}  // namespace

CharaSlot* CharaSlotsGet() {
  return g_slots;
}
MapEvent* MapEventsGet() {
  return g_events;
}
CharaDispHooks& CharaDispHooksGet() {
  return g_hooks;
}

// Resets the data only. The sprite is not touched, which is why CharaRemove calls the release hook
// first. A slot out of range is ignored without a box.
void CharaSlotClear(plat::Window*, int32_t slot) {
  if (SlotValid(slot)) g_slots[slot] = CharaSlot{};
}

// Empties the units and the events together but leaves the hooks installed.
void CharaSlotsClearAll() {
  for (CharaSlot& s : g_slots) s = CharaSlot{};
  for (MapEvent& e : g_events) e = MapEvent{};
}

void CharaSlotsInstall() {
  // Gives the map code the function that empties both tables.
  MapHooksGet().unitsClear = CharaSlotsClearAll;
}

// A non-null `text` selects the text fields, so a text given with a number code is refused.
// Otherwise the look-ups are tried in turn until one knows the code. `old` receives the previous
// value even when the new one is then refused; for a text it only says whether the field was
// filled.
int CharaParamSet(plat::Window* window, int32_t slot, int32_t code, int32_t value, const char* text,
                  int32_t* old) {
  int32_t scratch = 0;
  if (!old) old = &scratch;
  *old = 0;
  if (!SlotInUse(window, slot)) return 0;
  CharaSlot& s = g_slots[slot];
  if (text) {
    size_t size = 0;
    char* field = TextField(s, code, &size);
    if (!field) {
      BadParamBox(window);
      return 0;
    }
    *old = field[0] != '\0' ? 1 : 0;
    // A prefix names picture files: one that climbs out of their folder is refused here, as a stored
    // record holding it is refused on load.
    if (code == 1901 && PrefixClimbs(text)) {
      BadParamBox(window);
      return 0;
    }
    StrCopyBounded(field, text, size);
    // The prefix chooses the unit's pictures, so it alone of the texts needs a redraw.
    if (code == 1901) Draw(window, slot);
    return 1;
  }
  if (const uint32_t bit = FlagOf(code)) {
    const bool was = (s.flags & bit) != 0;
    *old = was ? 1 : 0;
    // This flag takes just 0 or 1; for the other flags any non-zero value sets the bit.
    if (code == 1003 && value != 0 && value != 1) {
      BadParamBox(window);
      return 0;
    }
    if (value != 0) {
      s.flags |= bit;
    } else {
      s.flags &= ~bit;
    }
    // Redraws only when the flag really changes. No other flag code redraws here.
    if (code == 1111 && was != (value != 0)) Draw(window, slot);
    return 1;
  }
  // Only the low 16 bits are kept, so 70000 is stored as 4464.
  if (int16_t* f = Int16Field(s, code)) {
    *old = *f;
    *f = static_cast<int16_t>(value);
    return 1;
  }
  if (int32_t* f = Int32Field(s, code)) {
    *old = *f;
    // The attack count is held to the four attack entries, as every stored row is.
    if (code == 1070 && (value < 0 || value > 4)) {
      BadParamBox(window);
      return 0;
    }
    *f = value;
    return 1;
  }
  int limit = 0;
  if (uint8_t* f = ByteField(s, code, &limit)) {
    *old = *f;
    // Values outside the keyword range are refused, not cut, because a stored record holding one
    // would be rejected on load.
    if (code >= 1040 && code <= 1042 && (value < 0 || value > limit)) {
      BadParamBox(window);
      return 0;
    }
    *f = static_cast<uint8_t>(value);
    return 1;
  }
  // Only the low byte is kept: 300 becomes 44 and -1 becomes 255.
  if (int16_t* f = MoveField(s, code)) {
    *old = *f;
    *f = static_cast<int16_t>(value & 0xFF);
    return 1;
  }
  // Codes 1000 and 1010 to 1012 also end here: they can be read but not set. Position and
  // direction change through CharaPosSet and CharaDirSet.
  BadParamBox(window);
  return 0;
}

int CharaParamGet(plat::Window* window, int32_t slot, int32_t code, int32_t* value, char* text, size_t size) {
  int32_t scratch = 0;
  if (!value) value = &scratch;
  if (!SlotValid(slot)) {
    RangeBox(window);
    return 0;
  }
  // This code asks whether the slot is in use, so it has to be answered before the unused-slot
  // box.
  if (code == 1000) {
    *value = Used(slot) ? 1 : 0;
    return 1;
  }
  if (!Used(slot)) {
    UnusedBox(window);
    return 0;
  }
  CharaSlot& s = g_slots[slot];
  // From 1900 on a text buffer is required. `size` is the caller's buffer, so a longer field is
  // cut to fit.
  if (code >= 1900) {
    size_t fieldSize = 0;
    const char* field = TextField(s, code, &fieldSize);
    if (!text || size < 1 || !field) {
      BadParamBox(window);
      return 0;
    }
    StrCopyBounded(text, field, size);
    return 1;
  }
  switch (code) {
    case 1010:
      *value = s.x;
      return 1;
    case 1011:
      *value = s.y;
      return 1;
    case 1012:
      *value = s.dir;
      return 1;
    default:
      break;
  }
  // From here the look-ups follow the same order as in CharaParamSet.
  if (const uint32_t bit = FlagOf(code)) {
    *value = (s.flags & bit) ? 1 : 0;
    return 1;
  }
  if (int16_t* f = Int16Field(s, code)) {
    *value = *f;
    return 1;
  }
  if (int32_t* f = Int32Field(s, code)) {
    *value = *f;
    return 1;
  }
  int limit = 0;
  if (uint8_t* f = ByteField(s, code, &limit)) {
    *value = *f;
    return 1;
  }
  if (int16_t* f = MoveField(s, code)) {
    *value = *f;
    return 1;
  }
  BadParamBox(window);
  return 0;
}

int CharaSet(plat::Window* window, int32_t slot, int32_t x, int32_t y, int32_t dir, int32_t charaId) {
  // The old unit goes before the new one is checked, so a call that fails further down leaves the
  // slot empty.
  if (!CharaRemove(window, slot)) return 0;
  // An unknown id gives index -1, for which CharaDataAt answers null. If an id occurs twice, the
  // first row is taken.
  const CharaData* row = CharaDataAt(CharaDataFind(charaId));
  if (!row) {
    InternalErrorBox(window, kBoxUnknownId, kMapSourcePath, Sjis("セット情報に存在しないID です。"));
    return 0;
  }
  if (PrefixClimbs(row->prefix)) {
    BadParamBox(window);
    return 0;
  }
  if (!MapCoordValid(x) || !MapCoordValid(y) || !DirValid(dir)) {
    RangeBox(window);
    return 0;
  }
  CharaSlot& s = g_slots[slot];
  // Resetting first keeps flags, counters and script values of an earlier unit out of the new one.
  // The row is then copied, so later changes to the unit do not reach the table.
  s = CharaSlot{};
  s.data = *row;
  s.x = x;
  s.y = y;
  s.dir = dir;
  // A new unit starts with its full hit points.
  s.curHp = row->hp;
  s.flags = kCharaUsed | kCharaOnMap;
  return Draw(window, slot);
}

// Places a unit that has no row in the character table. Its id is -1, and fields not given here,
// such as hit points and attacks, keep their defaults. As in CharaSet, a refused call leaves the
// slot empty.
int CharaSetCustom(plat::Window* window, int32_t slot, int32_t x, int32_t y, int32_t dir, const char* prefix,
                   int32_t frameX, int32_t frameY, int32_t frameW, int32_t frameH, int32_t red, int32_t green,
                   int32_t blue) {
  if (!CharaRemove(window, slot)) return 0;
  if (!MapCoordValid(x) || !MapCoordValid(y) || !DirValid(dir)) {
    RangeBox(window);
    return 0;
  }
  if (prefix && PrefixClimbs(prefix)) {
    BadParamBox(window);
    return 0;
  }
  CharaSlot& s = g_slots[slot];
  s = CharaSlot{};
  s.data.charaId = -1;
  StrCopyBounded(s.data.prefix, prefix ? prefix : "", sizeof s.data.prefix);
  s.data.frameX = static_cast<int16_t>(frameX);
  s.data.frameY = static_cast<int16_t>(frameY);
  s.data.frameW = static_cast<int16_t>(frameW);
  s.data.frameH = static_cast<int16_t>(frameH);
  auto byte = [](int32_t v) { return v >= 0 && v <= 255; };
  // All three parts must lie in 0 to 255; if one does not, as in (-1, 0, 0), the whole colour
  // falls back to (0, 255, 255).
  if (byte(red) && byte(green) && byte(blue)) {
    s.data.through[0] = static_cast<uint8_t>(red);
    s.data.through[1] = static_cast<uint8_t>(green);
    s.data.through[2] = static_cast<uint8_t>(blue);
  } else {
    s.data.through[0] = 0;
    s.data.through[1] = 255;
    s.data.through[2] = 255;
  }
  s.x = x;
  s.y = y;
  s.dir = dir;
  s.flags = kCharaUsed | kCharaOnMap;
  return Draw(window, slot);
}

// Answers 1 for a slot that is already empty, so CharaSet and CharaSetCustom can call it without
// asking first.
int CharaRemove(plat::Window* window, int32_t slot) {
  if (!SlotValid(slot)) {
    RangeBox(window);
    return 0;
  }
  // The sprite is released while the slot still holds its data, and even when the slot is unused.
  if (g_hooks.spriteRelease) g_hooks.spriteRelease(window, slot);
  if (Used(slot)) CharaSlotClear(window, slot);
  return 1;
}

int CharaRedraw(plat::Window* window, int32_t slot) {
  if (!SlotInUse(window, slot)) return 0;
  return Draw(window, slot);
}

int CharaPosSet(plat::Window* window, int32_t slot, int32_t x, int32_t y, int32_t dir) {
  // Everything is checked before anything is written, so a refused call leaves the unit where it
  // was. The range comes before Used, which indexes the table.
  if (!SlotValid(slot) || !MapCoordValid(x) || !MapCoordValid(y) || !DirValid(dir)) {
    RangeBox(window);
    return 0;
  }
  if (!Used(slot)) {
    UnusedBox(window);
    return 0;
  }
  CharaSlot& s = g_slots[slot];
  s.x = x;
  s.y = y;
  s.dir = dir;
  // The drawing result is dropped, since the new position stands either way.
  Draw(window, slot);
  return 1;
}

// Answers the previous direction, so a caller can restore it later, or -1 after a box. A unit
// already facing that way is not redrawn.
int32_t CharaDirSet(plat::Window* window, int32_t slot, int32_t dir) {
  if (!SlotValid(slot) || !DirValid(dir)) {
    RangeBox(window);
    return -1;
  }
  if (!Used(slot)) {
    UnusedBox(window);
    return -1;
  }
  CharaSlot& s = g_slots[slot];
  const int32_t old = s.dir;
  if (old != dir) {
    s.dir = dir;
    Draw(window, slot);
  }
  return old;
}

// Turns unit A to face unit B and answers A's previous direction, or -1 after a box.
int32_t CharaDirToCharaSet(plat::Window* window, int32_t slotA, int32_t slotB) {
  if (!SlotValid(slotA) || !SlotValid(slotB)) {
    RangeBox(window);
    return -1;
  }
  if (!Used(slotA) || !Used(slotB)) {
    UnusedBox(window);
    return -1;
  }
  CharaSlot& a = g_slots[slotA];
  const CharaSlot& b = g_slots[slotB];
  const int32_t dx = b.x - a.x, dy = b.y - a.y;
  const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  // The longer distance decides, and a tie goes to left or right. From (5, 5) a unit at (7, 2)
  // gives dx 2 and dy -3, so up; one at (8, 8) ties and gives right, and so does a unit on the
  // same cell.
  const int32_t dir = adx < ady ? (dy < 0 ? kMapDirUp : kMapDirDown) : (dx < 0 ? kMapDirLeft : kMapDirRight);
  const int32_t old = a.dir;
  if (old != dir) {
    a.dir = dir;
    Draw(window, slotA);
  }
  return old;
}

// If several units share the cell, the lowest slot number wins. The -1 stands both for an empty
// cell and for a cell outside the grid, but only the latter shows a box.
int32_t CharaGridFind(plat::Window* window, int32_t x, int32_t y) {
  if (!MapCoordValid(x) || !MapCoordValid(y)) {
    RangeBox(window);
    return -1;
  }
  for (int32_t i = 0; i < kCharaSlots; ++i)
    if (Used(i) && g_slots[i].x == x && g_slots[i].y == y) return i;
  return -1;
}

int MapEventSet(plat::Window* window, int32_t x, int32_t y, int32_t code, const char* name, uint32_t bits) {
  // The cell must lie on the grid: route building uses it as a cell index.
  if (!MapCoordValid(x) || !MapCoordValid(y)) {
    RangeBox(window);
    return 0;
  }
  // Code -1 removes the cell's event; name and bits are then ignored.
  const bool clear = code == -1;
  // Only the low 16 bits of the code count, read unsigned: 40000 passes, and 70000 passes as 4464.
  // Bit 0 of `bits` may not come from the caller.
  if (!clear && (static_cast<uint16_t>(code) < 4000 || (bits & 1))) {
    RangeBox(window);
    return 0;
  }
  auto fill = [&](MapEvent& e) {
    e.flags = static_cast<uint8_t>(bits | kMapEventUsed);
    e.code = static_cast<int16_t>(code);
    // Cleared in full first, because MapEventWrite saves all bytes of the field, including those
    // behind the text.
    std::memset(e.name, 0, sizeof e.name);
    if (name) StrCopyBounded(e.name, name, sizeof e.name);
  };
  // Looks for an event on this cell first, so that setting one again replaces it and a cell never
  // gets two from here.
  for (MapEvent& e : g_events) {
    if (!(e.flags & kMapEventUsed) || e.x != x || e.y != y) continue;
    if (clear) {
      // The name and position may stay behind, as the searches test the used flag before them.
      e.flags = 0;
      e.zero = 0;
      e.code = 0;
    } else {
      fill(e);
    }
    return 1;
  }
  if (clear) {
    InternalErrorBox(window, kBoxNoEvent, kMapSourcePath, Sjis("イベントはセットされていません。"));
    return 0;
  }
  // The first free entry is taken. Only here is the position written, since a replaced event
  // already has it.
  for (MapEvent& e : g_events) {
    if (e.flags & kMapEventUsed) continue;
    fill(e);
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    return 1;
  }
  InternalErrorBox(window, kBoxFull, kMapSourcePath, Sjis("必要なバッファがいっぱいです。"));
  return 0;
}

// ---- Stored form ----

void CharaSlotWrite(const CharaSlot& s, uint8_t* out) {
  using plat::StoreU16;
  using plat::StoreU32;
  // Goes through uint16_t so that negative values keep their bit pattern; CharaSlotRead casts them
  // back.
  auto u16 = [](int16_t v) { return static_cast<uint16_t>(v); };
  // The fields go out one by one at fixed offsets, so the stored form does not depend on how the
  // struct is laid out in memory. With the 234 bytes of the row it takes 276 bytes.
  StoreU32(out + 0, s.flags);
  StoreU32(out + 4, static_cast<uint32_t>(s.x));
  StoreU32(out + 8, static_cast<uint32_t>(s.y));
  StoreU32(out + 12, static_cast<uint32_t>(s.dir));
  StoreU16(out + 16, u16(s.side));
  StoreU16(out + 18, u16(s.curHp));
  StoreU16(out + 20, u16(s.value20));
  StoreU16(out + 22, u16(s.movePoints));
  StoreU16(out + 24, u16(s.value24));
  StoreU16(out + 26, u16(s.value26));
  StoreU16(out + 28, u16(s.value28));
  StoreU16(out + 30, u16(s.value30));
  for (int i = 0; i < 4; ++i) StoreU16(out + 32 + 2 * i, u16(s.values32[i]));
  StoreU16(out + 40, u16(s.shotCount));
  CharaDataWrite(s.data, out + 42);
}

// Fills a local slot and copies it out at the end, so `slot` is unchanged when the answer is
// false.
bool CharaSlotRead(const uint8_t* in, CharaSlot* slot) {
  using plat::LoadU16;
  using plat::LoadU32;
  const uint32_t flags = LoadU32(in);
  // Only a used slot gets the full check; for an unused one just CharaDataRead's test of the
  // attack count applies.
  if ((flags & kCharaUsed) && !SlotRecordSound(in)) return false;
  CharaSlot s;
  if (!CharaDataRead(in + 42, &s.data)) return false;
  auto i16 = [&](size_t at) { return static_cast<int16_t>(LoadU16(in + at)); };
  s.flags = flags;
  s.x = static_cast<int32_t>(LoadU32(in + 4));
  s.y = static_cast<int32_t>(LoadU32(in + 8));
  s.dir = static_cast<int32_t>(LoadU32(in + 12));
  s.side = i16(16);
  s.curHp = i16(18);
  s.value20 = i16(20);
  s.movePoints = i16(22);
  s.value24 = i16(24);
  s.value26 = i16(26);
  s.value28 = i16(28);
  s.value30 = i16(30);
  for (int i = 0; i < 4; ++i) s.values32[i] = i16(32 + 2 * i);
  s.shotCount = i16(40);
  *slot = s;
  return true;
}

void MapEventWrite(const MapEvent& e, uint8_t* out) {
  out[0] = e.flags;
  out[1] = e.zero;
  plat::StoreU16(out + 2, static_cast<uint16_t>(e.code));
  plat::StoreU16(out + 4, static_cast<uint16_t>(e.x));
  plat::StoreU16(out + 6, static_cast<uint16_t>(e.y));
  std::memcpy(out + 8, e.name, sizeof e.name);
}

// Takes the bytes as they are; MapStateLoad runs MapStateCheck over the whole table before it
// calls this.
void MapEventRead(const uint8_t* in, MapEvent* e) {
  e->flags = in[0];
  e->zero = in[1];
  e->code = static_cast<int16_t>(plat::LoadU16(in + 2));
  e->x = static_cast<int16_t>(plat::LoadU16(in + 4));
  e->y = static_cast<int16_t>(plat::LoadU16(in + 6));
  std::memcpy(e->name, in + 8, sizeof e->name);
}

// Reads whole tables at fixed strides, so callers must have checked both sizes. It changes
// nothing.
bool MapStateCheck(const uint8_t* events, const uint8_t* slots) {
  for (int i = 0; i < kMapEvents; ++i)
    if (!EventRecordSound(events + i * kMapEventSize)) return false;
  for (int i = 0; i < kCharaSlots; ++i) {
    const uint8_t* in = slots + i * kCharaSlotSize;
    if ((plat::LoadU32(in) & kCharaUsed) && !SlotRecordSound(in)) return false;
  }
  return true;
}

int32_t MapStateSave(plat::Window* window, uint8_t* events, size_t eventsSize, uint8_t* slots,
                     size_t slotsSize) {
  // Cleared before the sizes are tested, so that after a failure the caller finds zeros and not
  // old contents.
  if (events) std::memset(events, 0, eventsSize);
  if (slots) std::memset(slots, 0, slotsSize);
  if (!events || !slots || eventsSize != kMapEventsBytes || slotsSize != kCharaSlotsBytes) {
    AccessBox(window);
    return 0;
  }
  const MapInfo& m = MapInfoGet();
  // Without a loaded map the answer is 0 with no box, and both buffers stay zero.
  if (!(m.flags & kMapInfoLoaded)) return 0;
  for (int i = 0; i < kMapEvents; ++i) MapEventWrite(g_events[i], events + i * kMapEventSize);
  for (int i = 0; i < kCharaSlots; ++i) CharaSlotWrite(g_slots[i], slots + i * kCharaSlotSize);
  // Map number in the low 16 bits, 0x10000 for a map being present and 0x20000 for its being
  // shown: map 12 on display gives 0x3000C. The second bit keeps a saved map 0 apart from the
  // answer 0.
  int32_t word = (m.mapNo & 0xFFFF) | 0x10000;
  if (g_hooks.mapShown && g_hooks.mapShown()) word |= 0x20000;
  return word;
}

int MapStateLoad(plat::Window* window, uint32_t word, const uint8_t* events, size_t eventsSize,
                 const uint8_t* slots, size_t slotsSize) {
  // The whole record is checked before anything is released, so that a bad one changes nothing.
  if (!events || !slots || eventsSize != kMapEventsBytes || slotsSize != kCharaSlotsBytes) {
    AccessBox(window);
    return 0;
  }
  const bool withMap = (word & 0x10000) != 0;
  // A record without a map is not checked, because its tables are not read.
  if (withMap && !MapStateCheck(events, slots)) {
    AccessBox(window);
    return 0;
  }
  // From here on the old map is gone, even when MapLoad fails below and the answer is 0.
  MapRelease(window);
  if (!withMap) return 1;
  // The map comes before the tables are filled, so that no clearing on the way can wipe the
  // restored units and events.
  if (!MapLoad(window, static_cast<int32_t>(word & 0xFFFF))) return 0;
  if (g_hooks.mapDispSet) g_hooks.mapDispSet(window, (word & 0x20000) ? 1 : 0);
  for (int i = 0; i < kMapEvents; ++i) MapEventRead(events + i * kMapEventSize, &g_events[i]);
  for (int i = 0; i < kCharaSlots; ++i) {
    const uint8_t* in = slots + i * kCharaSlotSize;
    // Unused slots are all zero in every record the game writes.
    if (!(plat::LoadU32(in) & kCharaUsed) || !CharaSlotRead(in, &g_slots[i])) g_slots[i] = CharaSlot{};
  }
  // A separate pass, so that every slot is restored before the first one is drawn.
  for (int i = 0; i < kCharaSlots; ++i)
    if (Used(i)) Draw(window, i);
  return 1;
}

}  // namespace zek
