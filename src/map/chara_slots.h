// The battle map's 32 unit slots (`CharaSlot`) and 16 map events (`MapEvent`): placing, changing, moving
// and turning units by property code, finding the unit on a cell, setting and clearing events, and the
// stored form of both tables inside save files (`MapStateSave` / `MapStateLoad`).
#pragma once
#include <cstddef>
#include <cstdint>

#include "map/battle_tables.h"
#include "map/map_grid.h"

namespace plat {
class Window;
}

namespace zek {

/// Unit slots and map events.
inline constexpr int kCharaSlots = 32;
inline constexpr int kMapEvents = 16;
/// Stored sizes: one slot, one event, and the two tables as `MapStateSave` writes them.
inline constexpr size_t kCharaSlotSize = 276;
inline constexpr size_t kMapEventSize = 40;
inline constexpr size_t kCharaSlotsBytes = kCharaSlots * kCharaSlotSize;  // 8832
inline constexpr size_t kMapEventsBytes = kMapEvents * kMapEventSize;     // 640

/// `CharaSlot` flags.
enum CharaFlag : uint32_t {
  kCharaUsed = 0x1,              ///< slot in use (property 1000, read only)
  kCharaOnMap = 0x100,           ///< stands on the map (1110)
  kCharaDown = 0x200,            ///< down: pose 9, "down" blocking rules, ignored by the enemy (1111)
  kCharaNoObstacle = 0x400,      ///< neither blocks nor stops a walk, no label in selection (1112)
  kCharaScriptFlag = 0x10000,    ///< script flag (1003)
  kCharaMarked = 0x20000,        ///< star in the status panel, preferred enemy target (1113)
  kCharaScriptFlag1 = 0x100000,  ///< script flags (1100, 1101)
  kCharaScriptFlag2 = 0x200000,
  kCharaNoAttack = 0x400000,      ///< the enemy's choice gives no motion (1102)
  kCharaNoSpecial = 0x800000,     ///< no special shot, no special motion when staying (1103)
  kCharaSpecialShot = 0x1000000,  ///< gun unit that saves its ordinary shot for the special one (1104)
};

/// `CharaSlot`: one unit. In memory the row is a `CharaData`; the stored form is kCharaSlotSize bytes
/// (flags, x, y, direction as int32; the int16 values at 16-41; the row's stored form at 42).
struct CharaSlot {
  uint32_t flags = 0;
  int32_t x = 0, y = 0, dir = 0;
  int16_t side = 0;          ///< 0 the player's side, any other value an enemy side (1002)
  int16_t curHp = 0;         ///< current hit points (1021)
  int16_t value20 = 0;       ///< script value (1026)
  int16_t movePoints = 0;    ///< move points (1027)
  int16_t value24 = 0;       ///< script value (1028)
  int16_t value26 = 0;       ///< script value (1030)
  int16_t value28 = 0;       ///< script value (1032)
  int16_t value30 = 0;       ///< script value (1031)
  int16_t values32[4] = {};  ///< script values (1080-1083)
  int16_t shotCount = 0;     ///< special-shot counter (1043)
  CharaData data;            ///< CHARAID -1 for a unit placed without a table row
};

/// `MapEvent`: one event cell. Clearing zeroes only flags and code; position and name stay.
struct MapEvent {
  uint8_t flags = 0;  ///< bit 0 in use, bit 1 stop on the cell, bit 2 touch (stop in front)
  uint8_t zero = 0;   ///< stored as it stands
  int16_t code = 0;   ///< event code (at least 4000 as unsigned 16 bits)
  int16_t x = 0, y = 0;
  char name[32] = {};
};
inline constexpr uint8_t kMapEventUsed = 0x1;
inline constexpr uint8_t kMapEventStopBit = 0x2;
inline constexpr uint8_t kMapEventTouchBit = 0x4;

/// The tables (static; scene thread only).
CharaSlot* CharaSlotsGet();  ///< kCharaSlots entries
MapEvent* MapEventsGet();    ///< kMapEvents entries

/// `CharaSlotClear`: zeroes one slot (no range box; an index outside 0-31 does nothing).
void CharaSlotClear(plat::Window* window, int32_t slot);
/// Zeroes every slot and event (the map module's `unitsClear` hook).
void CharaSlotsClearAll();

/// What the unit code calls in the display and animation parts (each may be null).
struct CharaDispHooks {
  /// `CharaDisp`: (re)makes the unit's sprite in `pose` (-1: by its state) and redraws it when the map is
  /// shown. 1 when drawn. Null: 1.
  int (*charaDisp)(plat::Window* window, int32_t slot, int32_t pose) = nullptr;
  /// Releases the unit's sprite when the map sprites exist and it has one, under the surface lock, and
  /// repaints the area it covered when the map is shown.
  void (*spriteRelease)(plat::Window* window, int32_t slot) = nullptr;
  /// `MapShownGet`: 1 when the map is built and shown. Null: 0.
  int (*mapShown)() = nullptr;
  /// `MapDispSet`: shows or hides the map. Null: nothing.
  int (*mapDispSet)(plat::Window* window, int32_t show) = nullptr;
  /// `CharaWalk`: plays the walk along `route` (kMapCells directions, -1 stop) from the unit's cell, moves
  /// the unit to the end cell and sets `finalDir` (0-3; other values keep the direction). 1 when played.
  /// Null: the unit is moved at once without animation (1).
  int (*charaWalk)(plat::Window* window, int32_t slot, const int32_t* route, int32_t finalDir) = nullptr;
};
/// The installed hooks (set at start-up).
CharaDispHooks& CharaDispHooksGet();

/// Installs CharaSlotsClearAll as the map module's `unitsClear` hook.
void CharaSlotsInstall();

// ---- Operations (window first for the error boxes; slot outside 0-31: "与えられた数値が範囲外です。") ----

/// `CharaParamSet`: with `text` non-null only 1901-1904 (PREFIX, NAME, ARMNAME, SENAME); `*old` is 1 when
/// the old text was not empty. Otherwise the integer codes; `*old` the field's value before. Slot not in
/// use: "キャラクタスロットが初期化されていません。", 0. Unknown code or bad value: "パラメータが不正です。"
/// and 0. 1 when set. `old` may be null. The attack count (1070) is held to 0-4.
int CharaParamSet(plat::Window* window, int32_t slot, int32_t code, int32_t value, const char* text,
                  int32_t* old);
/// `CharaParamGet`: 1000 for any slot in range (no box for an unused one); others need a slot in use.
/// Codes 1900 and above copy the text into `text` (`size` at least 1). 1 or 0.
int CharaParamGet(plat::Window* window, int32_t slot, int32_t code, int32_t* value, char* text, size_t size);
/// `CharaSet`: empties the slot, then places the table row `charaId` at x, y facing `dir`. The draw's
/// result, or 0 (slot left empty) for an unknown id or a value out of range.
int CharaSet(plat::Window* window, int32_t slot, int32_t x, int32_t y, int32_t dir, int32_t charaId);
/// `CharaSetCustom`: as CharaSet without a table row (CHARAID -1, the frame and prefix as given, the
/// transparent colour when all three lie in 0-255, else 0, 255, 255).
int CharaSetCustom(plat::Window* window, int32_t slot, int32_t x, int32_t y, int32_t dir, const char* prefix,
                   int32_t frameX, int32_t frameY, int32_t frameW, int32_t frameH, int32_t red, int32_t green,
                   int32_t blue);
/// `CharaRemove`: releases the unit's sprite and empties the slot. 1 (0 after the range box).
int CharaRemove(plat::Window* window, int32_t slot);
/// `CharaRedraw`: draws the unit; 0 for an unused slot.
int CharaRedraw(plat::Window* window, int32_t slot);
/// `CharaPosSet`: sets cell and direction and draws the unit; 1, or 0 after a box.
int CharaPosSet(plat::Window* window, int32_t slot, int32_t x, int32_t y, int32_t dir);
/// `CharaDirSet`: the old direction (the unit redrawn when it changed), or -1 after a box.
int32_t CharaDirSet(plat::Window* window, int32_t slot, int32_t dir);
/// `CharaDirToCharaSet`: turns a toward b (ties to the x axis; the same cell gives 1). a's old direction,
/// or -1 after a box.
int32_t CharaDirToCharaSet(plat::Window* window, int32_t slotA, int32_t slotB);
/// `CharaGridFind`: the lowest slot in use on cell x, y (on the map or not), -1 when none or after the
/// range box.
int32_t CharaGridFind(plat::Window* window, int32_t x, int32_t y);
/// `MapEventSet`: code -1 clears the event at x, y; another code (at least 4000 as unsigned 16 bits, flag
/// bit 0 clear) replaces the event at x, y or takes the first free entry. x and y must lie in 0-16.
/// 1 when done, 0 after a box.
int MapEventSet(plat::Window* window, int32_t x, int32_t y, int32_t code, const char* name, uint32_t bits);

/// `MapStateSave`: zeroes both buffers (by their sizes), which must be kMapEventsBytes and
/// kCharaSlotsBytes ("不正なアクセスです。", 0). With a map loaded writes both tables and answers the
/// map number | 0x10000 (| 0x20000 while shown); without one 0.
int32_t MapStateSave(plat::Window* window, uint8_t* events, size_t eventsSize, uint8_t* slots,
                     size_t slotsSize);
/// `MapStateLoad`: checks the sizes and the whole record first (a bad one changes nothing, 0 after a
/// box), then releases the map; with 0x10000 in `word` loads map (word & 0xFFFF), shows or hides it by
/// 0x20000, puts both tables back and draws every unit. 1, or 0 when the load failed.
int MapStateLoad(plat::Window* window, uint32_t word, const uint8_t* events, size_t eventsSize,
                 const uint8_t* slots, size_t slotsSize);
/// Checks a stored record without applying it: every slot in use has x, y 0-16, direction 0-3, an
/// attack count 0-4, command indexes in their ranges, NUL-terminated texts and a PREFIX without "..";
/// every event in use has x, y 0-16, a code of at least 4000 and a NUL-terminated name. True when sound.
bool MapStateCheck(const uint8_t* events, const uint8_t* slots);

/// Writes / reads one slot's stored form (kCharaSlotSize bytes). Reading fails (false, `slot` untouched)
/// where MapStateCheck would refuse a slot in use.
void CharaSlotWrite(const CharaSlot& slot, uint8_t* out);
bool CharaSlotRead(const uint8_t* in, CharaSlot* slot);
/// Writes / reads one event's stored form (kMapEventSize bytes). Reading never fails.
void MapEventWrite(const MapEvent& event, uint8_t* out);
void MapEventRead(const uint8_t* in, MapEvent* event);

}  // namespace zek
