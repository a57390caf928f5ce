// The game's battle commands: operand reading and checks, then one map operation each, with the
// warnings of the command conventions.
#include "game/battle_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/file_load.h"
#include "game/game_state.h"
#include "game/picture_choice.h"
#include "graphics/sprite_anim.h"
#include "graphics/sprite_slots.h"
#include "map/area_api.h"
#include "map/battle_tables.h"
#include "map/chara_anim.h"
#include "map/chara_slots.h"
#include "map/enemy_think.h"
#include "map/map_area.h"
#include "map/map_display.h"
#include "map/map_info.h"
#include "map/map_select.h"
#include "platform/memblock.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"
#include "shell/message_window_pages.h"
#include "shell/startup_config.h"

namespace kest {

using zek::ScnOperand;

namespace {

using plat::Sjis;

constexpr const char* kSourcePath = "..\\game\\kest\\battle";

// Shared between commands: CmdTargetAdd fills the targets that CmdActionPlay uses up, the area
// flag commands fill the cell flags that CmdCellSelect reads, and the motion texts stay here for
// the choice list.
BattleState g_battle;

// ---- Operand helpers ----

bool IsString(const ScnOperand& op) {
  // The upper four bits of the operand code give its kind; 2 is a text.
  return (op.code >> 4) == 2;
}

// Reads operands [0, n) as integers.
bool Ints(plat::Window* window, ScnOperand* ops, int n, int32_t* out) {
  // The caller must have checked that `n` operands exist. On a failure the values before it are
  // already written, so `out` is not to be used.
  for (int i = 0; i < n; ++i)
    if (!zek::CmdIntGet(window, ops[i], &out[i])) return false;
  return true;
}

// ORs the integers from operand `from` on into *bits.
bool Flags(plat::Window* window, int32_t count, ScnOperand* ops, int from, uint32_t* bits) {
  *bits = 0;
  // Flags may come as several operands: 4 and 1 give 5. With none from `from` on, the bits are 0
  // and the answer is true.
  for (int i = from; i < count; ++i) {
    int32_t v = 0;
    if (!zek::CmdIntGet(window, ops[i], &v)) return false;
    *bits |= static_cast<uint32_t>(v);
  }
  return true;
}

// Lets the commands set an answer without testing whether the caller wants one.
void Set(int32_t* result, int32_t v) {
  if (result) *result = v;
}

// Stores into a writable operand; a read-only one is left alone. False only for a failed store.
bool Store(plat::Window* window, ScnOperand& op, int32_t v, bool* written = nullptr) {
  // Cleared first, so that it is true only after a store that went through; a read-only operand
  // gives true as the answer but false here.
  if (written) *written = false;
  if (!zek::ScnOperandIsWritable(op.code)) return true;
  if (!zek::CmdValueSet(window, op, v)) return false;
  if (written) *written = true;
  return true;
}

// The number is the caller's __LINE__, which tells the checks apart, so it has to be passed in and
// not taken here.
void Warn(plat::Window* window, int number) {
  zek::CommandWarningBox(window, number, zek::RangeText());
}
void WarnText(plat::Window* window, int number, const char* utf8) {
  zek::CommandWarningBox(window, number, Sjis(utf8));
}
void Fails(plat::Window* window, int number) {
  WarnText(window, number, "コマンドの実行の際にエラーが起こりました。");
}
void Internal(plat::Window* window, int number) {
  zek::InternalErrorBox(window, number, kSourcePath, zek::RangeText());
}

// Does not admit -1. CmdActionPlay, CmdEnemyThink and CmdEnemyTarget accept it and so test the
// range themselves.
bool SlotOk(int32_t s) {
  return s >= 0 && s < zek::kCharaSlots;
}
bool CoordOk(int32_t v) {
  return zek::MapCoordValid(v);
}

// Loads "<name>.CSV" from the scenario data and hands it to `parse`.
int TableLoad(plat::Window* window, const char* name,
              int (*parse)(plat::Window*, const uint8_t*, size_t, std::string_view)) {
  // The block belongs to this function and is freed before it returns, so `parse` must copy what
  // it wants to keep.
  plat::MemId block = 0;
  uint32_t size = 0;
  if (!zek::FileLoad(window, 0, &block, &size, nullptr, nullptr, name, ".CSV",
                     zek::ArcSetGet(zek::kArcSetScenario), nullptr, "SCENARIO"))
    return 0;
  const uint8_t* bytes = plat::MemLock(block);
  const std::string file = std::string(name) + ".CSV";
  // A block that cannot be locked gives 0 and skips the unlock, but is still freed below.
  const int r = bytes ? parse(window, bytes, size, file) : 0;
  if (bytes) plat::MemUnlock(block);
  plat::MemFree(block);
  return r;
}

// The selection set-up of the free move, the cell and the direction selection: with the hook option and
// saving or loading allowed, system picture 60 shows at (724, 488) in root layer 12 for the command; the
// main message window is hidden (and stays hidden).
template <typename Run>
int32_t SelectionRun(plat::Window* window, uint32_t options, Run run) {
  // Stays 0 when the picture is not wanted or could not be made; the selection then runs without
  // it.
  zek::EngineHandle sprite = 0;
  if ((options & zek::kMapSelHook) && (G().sysPermit.load() & (0x01 | 0x40))) {
    char name[16];
    sprite =
        zek::SprtCreateXY(window, 3, 0, SysBitmapNameMake(60, name), 0, 12, 0, 724, 488, -1, -1, 0, 0, 0, 0);
    if (sprite) zek::SprtShow(sprite, 1, 0);
  }
  if (zek::MessageWindowIsShown(0)) zek::MessageWindowHide(window, 0);
  // Runs exactly once, and its answer is passed on. The sprite is released after it whatever the
  // answer is.
  const int32_t r = run();
  if (sprite) zek::SprtSlotRelease(window, sprite, 3, 0);
  return r;
}

}  // namespace

BattleState& Battle() {
  return g_battle;
}

void BattleCommandsInstall() {
  static bool installed = false;
  // Later calls do nothing, which lets CmdMapLoad call this for each map.
  if (installed) return;
  installed = true;
  zek::MapDisplayInstall();
  zek::CharaAnimInstall();
  zek::CharaSlotsInstall();
  zek::AreaApiInstall();
}

// The commands share a convention: they return 0 when an operand cannot be read or stored and 1
// otherwise, even after a warning, while the script's answer goes to `result`. CmdMotionChoiceAdd
// ends with the return of the command it calls.
#define CMD(name) \
  int name(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result)

// ---- Battle tables ----

CMD(CmdCharaTableLoad) {
  (void)code;
  // Set before any check, so that each early return below leaves a defined answer.
  Set(result, 0);
  if (count < 1) return 1;
  const char* name = zek::CmdStringGet(window, operands[0]);
  if (!name) return 0;
  Set(result, TableLoad(window, name, zek::CharaTableLoad));
  return 1;
}

CMD(CmdMotionTableLoad) {
  (void)code;
  Set(result, 0);
  if (count < 1) return 1;
  const char* name = zek::CmdStringGet(window, operands[0]);
  if (!name) return 0;
  // The same path as CmdCharaTableLoad with another parser: the answer is the parser's, or 0 when
  // the file did not load.
  Set(result, TableLoad(window, name, zek::MotionTableLoad));
  return 1;
}

CMD(CmdTableFree) {
  (void)window, (void)code, (void)count, (void)operands;
  zek::MotionTableClear();
  Set(result, 1);
  return 1;
}

// ---- Unit slots ----

namespace {

// A parameter setter: the id and the property, then a number or (not null) a text; its answer.
using ParamSetFn = int (*)(plat::Window*, int32_t, int32_t, int32_t, const char*, int32_t*);

// Sets property key[1] of key[0] through `set` to `op`, a text or a number; false where `op` could
// not be read, else *ok is the setter's answer and *out what it gave back.
bool ParamSetFrom(plat::Window* window, const ScnOperand& op, ParamSetFn set, const int32_t key[2],
                  int32_t* out, int* ok) {
  // The operand's kind decides the call: a text goes in with the number 0, a number with a null
  // text. When it cannot be read, the setter is not called and `*ok` stays as it was.
  if (IsString(op)) {
    const char* text = zek::CmdStringGet(window, op);
    if (!text) return false;
    *ok = set(window, key[0], key[1], 0, text, out);
  } else {
    int32_t value = 0;
    if (!zek::CmdIntGet(window, op, &value)) return false;
    *ok = set(window, key[0], key[1], value, nullptr, out);
  }
  return true;
}

}  // namespace

CMD(CmdCharaSlotSet) {
  (void)code;
  Set(result, 0);
  if (count < 3) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  // Checked before the third operand is read, so a bad slot warns without touching it.
  if (!SlotOk(v[0])) return Warn(window, __LINE__), 1;
  int32_t old = 0;
  int ok = 0;
  if (!ParamSetFrom(window, operands[2], zek::CharaParamSet, v, &old, &ok)) return 0;
  if (!ok) Fails(window, __LINE__);
  // The answer is what the setter gave back, not whether it worked; failure shows only in the
  // warning, with 0 if nothing was given back.
  Set(result, old);
  return 1;
}

CMD(CmdCharaSlotGet) {
  (void)code;
  Set(result, 0);
  if (count < 2) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  if (!SlotOk(v[0])) return Warn(window, __LINE__), 1;
  int32_t value = 0;
  // Gives text properties room to be read, but only the number reaches the script.
  char text[80] = {};
  if (!zek::CharaParamGet(window, v[0], v[1], &value, text, sizeof text)) Fails(window, __LINE__);
  Set(result, value);
  return 1;
}

CMD(CmdCharaSlotUsed) {
  (void)code;
  Set(result, 0);
  if (count < 1) return 1;
  int32_t s = 0;
  if (!Ints(window, operands, 1, &s)) return 0;
  if (!SlotOk(s)) return Warn(window, __LINE__), 1;
  int32_t value = 0;
  // Asks for no text and gives no warning: if the property cannot be read, the answer is the 0 set
  // above.
  zek::CharaParamGet(window, s, 1000, &value, nullptr, 0);
  Set(result, value);
  return 1;
}

// ---- Motions ----

CMD(CmdMotionSet) {
  (void)code;
  Set(result, 0);
  if (count < 3) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  int32_t r = 0;
  int ok = 0;
  // The two keys are not range-checked here; a refusal by MotionParamCheck leads to the warning
  // below.
  if (!ParamSetFrom(window, operands[2], zek::MotionParamCheck, v, &r, &ok)) return 0;
  if (!ok) Fails(window, __LINE__);
  Set(result, r);
  return 1;
}

CMD(CmdMotionGet) {
  (void)code;
  Set(result, 0);
  if (count < 2) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  int32_t r = 0;
  char text[80] = {};
  if (!zek::MotionParamGet(window, v[0], v[1], &r, text, sizeof text)) Fails(window, __LINE__);
  Set(result, r);
  return 1;
}

CMD(CmdMotionChoiceAdd) {
  (void)code;
  Set(result, 0);
  if (count < 2) return 1;
  int32_t v[5] = {};
  // Either all three colour values or none: with 3 or 4 operands the extra ones are ignored.
  const int n = count >= 5 ? 5 : 2;
  if (!Ints(window, operands, n, v)) return 0;
  GameState& g = G();
  // The count lives in the game state while the texts lie in g_battle; this test keeps the index
  // inside the text buffers.
  if (g.motionChoiceCount >= 4) {
    WarnText(window, __LINE__, "必要なバッファがいっぱいです。");
    return 1;
  }
  char name[32] = {};
  int32_t dummy = 0;
  // The text of this property is what is wanted; the number goes into a dummy.
  if (!zek::MotionParamGet(window, v[0], 2901, &dummy, name, sizeof name)) {
    Fails(window, __LINE__);
    return 1;
  }
  // Each entry has its own buffer that outlives this call, so a pointer to it stays good after the
  // command returns.
  char* item = g_battle.motionItems[g.motionChoiceCount];
  // With the colour 255, 128, 0 and the name Slash this gives "[c255,128,0]Slash[cd]". Even the
  // longest numbers and a name of 31 bytes stay well below the 160 bytes.
  if (n == 5)
    std::snprintf(item, 160, "[c%d,%d,%d]%s[cd]", v[2], v[3], v[4], name);
  else
    std::snprintf(item, 160, "%s", name);
  // Counted before the call, so the entry stays used even if that call fails.
  ++g.motionChoiceCount;
  ScnOperand add[2];
  add[0].code = zek::kScnOperandEngineString;
  add[0].ptr = item;
  // The second operand is passed on as it came; reading it above only made sure that it is a
  // number.
  add[1] = operands[1];
  // The rest is left to command 0x209, whose return and answer become those of this command.
  return zek::ScnHostCall(window, 0x209, 2, add, result);
}

// ---- Placing and moving units ----

CMD(CmdCharaSlotRemove) {
  (void)code;
  Set(result, 0);
  if (count < 1) return 1;
  int32_t s = 0;
  if (!Ints(window, operands, 1, &s)) return 0;
  if (!SlotOk(s)) return Warn(window, __LINE__), 1;
  Set(result, zek::CharaRemove(window, s));
  return 1;
}

CMD(CmdCharaPut) {
  (void)code;
  Set(result, 0);
  if (count < 5) return 1;
  int32_t v[5];
  if (!Ints(window, operands, 5, v)) return 0;
  // All five operands are read before this check. The direction runs from 0 to 3 and the last
  // value must be above 0; otherwise nothing is placed.
  if (!SlotOk(v[0]) || !CoordOk(v[1]) || !CoordOk(v[2]) || v[3] < 0 || v[3] > 3 || v[4] <= 0)
    return Warn(window, __LINE__), 1;
  Set(result, zek::CharaSet(window, v[0], v[1], v[2], v[3], v[4]));
  return 1;
}

CMD(CmdCharaPutCustom) {
  (void)code;
  Set(result, 0);
  if (count < 9) return 1;
  int32_t v[4];
  if (!Ints(window, operands, 4, v)) return 0;
  const char* prefix = zek::CmdStringGet(window, operands[4]);
  if (!prefix) return 0;
  // The last three values stay -1 unless they are given, which tells CharaSetCustom that they are
  // absent.
  int32_t f[7] = {0, 0, 0, 0, -1, -1, -1};
  // With 9 to 11 operands four values are read, with 12 or more all seven; a partial group of
  // three is ignored.
  if (!Ints(window, operands + 5, count >= 12 ? 7 : 4, f)) return 0;
  if (!SlotOk(v[0]) || !CoordOk(v[1]) || !CoordOk(v[2]) || v[3] < 0 || v[3] > 3)
    return Warn(window, __LINE__), 1;
  // Only values that were given are checked, since the -1 defaults would fail the test.
  if (count >= 12)
    for (int i = 4; i < 7; ++i)
      if (f[i] < 0 || f[i] > 255) return Warn(window, __LINE__), 1;
  char pre[32];
  // Cuts the prefix to 31 bytes and a terminator.
  std::snprintf(pre, sizeof pre, "%s", prefix);
  Set(result,
      zek::CharaSetCustom(window, v[0], v[1], v[2], v[3], pre, f[0], f[1], f[2], f[3], f[4], f[5], f[6]));
  return 1;
}

CMD(CmdCharaRedraw) {
  (void)code;
  Set(result, 0);
  if (count < 1) return 1;
  int32_t s = 0;
  if (!Ints(window, operands, 1, &s)) return 0;
  if (!SlotOk(s)) return Warn(window, __LINE__), 1;
  const int r = zek::CharaRedraw(window, s);
  if (!r) Fails(window, __LINE__);
  Set(result, r);
  return 1;
}

CMD(CmdCharaPosSet) {
  (void)code;
  Set(result, 0);
  if (count < 4) return 1;
  int32_t v[4];
  if (!Ints(window, operands, 4, v)) return 0;
  // The same limits as for placing a unit, without the fifth value.
  if (!SlotOk(v[0]) || !CoordOk(v[1]) || !CoordOk(v[2]) || v[3] < 0 || v[3] > 3)
    return Warn(window, __LINE__), 1;
  Set(result, zek::CharaPosSet(window, v[0], v[1], v[2], v[3]));
  return 1;
}

namespace {
// 0x1119 and 0x111C: slot, x, y, final direction, [v cost,] through bits.
int CharaMoveRun(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result, bool withOut) {
  Set(result, -1);
  // The flags start after the fixed operands, at 5 when the cost is written back and at 4 when it
  // is not.
  const int fixed = withOut ? 5 : 4;
  if (count < fixed) return Set(result, 0), 1;
  int32_t v[4];
  if (!Ints(window, operands, 4, v)) return 0;
  uint32_t bits = 0;
  if (!Flags(window, count, operands, fixed, &bits)) return 0;
  bool outOk = true;
  if (withOut) {
    // An operand that cannot be written brings a warning, but the unit still moves. A writable one
    // is set to 0 first, so it holds a defined value if the range check below ends the command.
    outOk = zek::ScnOperandIsWritable(operands[4].code) != 0;
    if (!outOk)
      WarnText(window, __LINE__, "パラメータが不正です。");
    else if (!zek::CmdValueSet(window, operands[4], 0))
      return 0;
  }
  // The final direction is not checked here; CharaMove gets it as it is.
  if (!SlotOk(v[0]) || !CoordOk(v[1]) || !CoordOk(v[2])) return Warn(window, __LINE__), 1;
  int32_t event = -1, cost = 0;
  const int ok = zek::CharaMove(window, bits, v[0], v[1], v[2], v[3], &event, &cost);
  if (!ok) Fails(window, __LINE__);
  // Written after a failed move as well, with the 0 set above or what CharaMove left there.
  if (withOut && outOk && !zek::CmdValueSet(window, operands[4], cost)) return 0;
  // An answer of -1 means that the move failed or that it set no event; the warning tells the two
  // apart.
  Set(result, ok ? event : -1);
  return 1;
}
}  // namespace

CMD(CmdCharaMove) {
  (void)code;
  return CharaMoveRun(window, count, operands, result, false);
}

CMD(CmdCharaMoveV) {
  (void)code;
  return CharaMoveRun(window, count, operands, result, true);
}

CMD(CmdCharaDirSet) {
  (void)code;
  Set(result, 0);
  if (count < 2) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  // A bad slot or direction answers -1, whereas too few operands answer 0.
  if (!SlotOk(v[0]) || v[1] < 0 || v[1] > 3) return Set(result, -1), Warn(window, __LINE__), 1;
  const int32_t r = zek::CharaDirSet(window, v[0], v[1]);
  // -1 is the failure value here; any other is passed to the script as the answer.
  if (r == -1) Fails(window, __LINE__);
  Set(result, r);
  return 1;
}

CMD(CmdCharaFaceTo) {
  (void)code;
  Set(result, 0);
  if (count < 2) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  // Both units are checked before CharaDirToCharaSet looks at either.
  if (!SlotOk(v[0]) || !SlotOk(v[1])) return Set(result, -1), Warn(window, __LINE__), 1;
  const int32_t r = zek::CharaDirToCharaSet(window, v[0], v[1]);
  if (r == -1) Fails(window, __LINE__);
  Set(result, r);
  return 1;
}

CMD(CmdCharaAtCell) {
  (void)code;
  Set(result, 0);
  if (count < 2) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  if (!CoordOk(v[0]) || !CoordOk(v[1])) return Set(result, -1), Warn(window, __LINE__), 1;
  Set(result, zek::CharaGridFind(window, v[0], v[1]));
  return 1;
}

CMD(CmdMapFreeMove) {
  (void)code;
  int32_t s = 0;
  // Without an operand the move is for slot 0.
  if (count >= 1 && !Ints(window, operands, 1, &s)) return 0;
  if (!SlotOk(s)) return Set(result, -1), Warn(window, __LINE__), 1;
  int32_t event = -1;
  // The answer wanted is the event that the call writes through the reference, so the value
  // SelectionRun returns is dropped.
  SelectionRun(window, zek::kMapSelHook,
               [&] { return zek::CharaFreeMove(window, zek::kMapSelHook, s, &event); });
  Set(result, event);
  return 1;
}

// ---- Targets and actions ----

CMD(CmdTargetClear) {
  (void)window, (void)code, (void)count, (void)operands;
  // Resetting the count is enough; CmdTargetAdd overwrites the old entries as it fills the list
  // again.
  g_battle.targetCount = 0;
  Set(result, 1);
  return 1;
}

CMD(CmdTargetAdd) {
  (void)code;
  // Failures answer -1 because 0 is a valid index, that of the first target. Too few operands
  // still answer 0.
  Set(result, -1);
  if (count < 6) return Set(result, 0), 1;
  int32_t v[6];
  if (!Ints(window, operands, 6, v)) return 0;
  uint32_t flags = 0;
  if (!Flags(window, count, operands, 6, &flags)) return 0;
  if (!SlotOk(v[0])) return Warn(window, __LINE__), 1;
  // A full list refuses the new target and keeps those it has.
  if (g_battle.targetCount >= zek::kMapTargetMax) {
    WarnText(window, __LINE__, "必要なバッファがいっぱいです。");
    return 1;
  }
  zek::MapTarget& t = g_battle.targets[g_battle.targetCount];
  // The colour bit is set whatever flags the script gave, as each entry carries a colour.
  t.flags = flags | zek::kTargetColour;
  t.slot = v[0];
  t.reaction = v[1];
  t.number = v[2];
  // The cast keeps the low eight bits: 256 becomes 0 and -1 becomes 255.
  t.red = static_cast<uint8_t>(v[3]);
  t.green = static_cast<uint8_t>(v[4]);
  t.blue = static_cast<uint8_t>(v[5]);
  // Answers the index of the entry just filled and then counts it, so the first target gives 0.
  Set(result, g_battle.targetCount++);
  return 1;
}

CMD(CmdActionPlay) {
  (void)code;
  Set(result, 0);
  // The target list is emptied on every way out of this command, errors included, so no target
  // carries over into the next action.
  if (count < 2) return g_battle.targetCount = 0, 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return g_battle.targetCount = 0, 0;
  // A slot out of range warns but does not end the command: the action plays with -1, which is
  // also accepted as given.
  if (v[0] < -1 || v[0] >= zek::kCharaSlots) {
    Warn(window, __LINE__);
    v[0] = -1;
  }
  const int r = zek::CharaActionPlay(window, v[0], v[1], g_battle.targetCount, g_battle.targets);
  if (!r) Fails(window, __LINE__);
  g_battle.targetCount = 0;
  Set(result, r);
  return 1;
}

// ---- The map ----

CMD(CmdMapLoad) {
  (void)code;
  Set(result, 0);
  if (count < 1) return 1;
  int32_t n = 0;
  if (!Ints(window, operands, 1, &n)) return 0;
  BattleCommandsInstall();  // the map display must be hooked in before the first map is built
  Set(result, zek::MapLoad(window, n));
  return 1;
}

CMD(CmdMapRelease) {
  (void)code, (void)count, (void)operands;
  Set(result, zek::MapRelease(window));
  return 1;
}

CMD(CmdMapDisp) {
  (void)code;
  Set(result, 0);
  if (count < 1) return 1;
  int32_t on = 0;
  if (!Ints(window, operands, 1, &on)) return 0;
  Set(result, zek::MapDispSet(window, on));
  return 1;
}

CMD(CmdMapNumGet) {
  (void)window, (void)code, (void)count, (void)operands;
  Set(result, zek::MapNoGet());
  return 1;
}

CMD(CmdMapCellInfo) {
  (void)code;
  Set(result, 0);
  if (count < 7) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  // These values reach the script's operands even if the lookup fails and leaves them untouched.
  int32_t out[5] = {0, 0, 0, -1, -1};
  if (!zek::MapGridInfoGet(window, v[0], v[1], &out[0], &out[1], &out[2], &out[3], &out[4]))
    Fails(window, __LINE__);
  // Operands that cannot be written are passed over, so a script may put constants where it wants
  // no value.
  for (int i = 0; i < 5; ++i)
    if (!Store(window, operands[2 + i], out[i])) return 0;
  // The answer depends on the fourth value alone: 1 when it is not -1.
  Set(result, out[3] != -1 ? 1 : 0);
  return 1;
}

CMD(CmdMapCellMark) {
  (void)code;
  Set(result, 0);
  // With no operand or one, all cells are set at once, to 0 if no value is given. From two
  // operands on, a single cell is meant.
  if (count < 2) {
    int32_t on = 0;
    if (count == 1 && !Ints(window, operands, 1, &on)) return 0;
    Set(result, zek::MapMarkAllSet(window, on));
    return 1;
  }
  int32_t v[3] = {0, 0, 0};
  // With two operands the third value stays 0.
  if (!Ints(window, operands, count >= 3 ? 3 : 2, v)) return 0;
  Set(result, zek::MapMarkSet(window, v[0], v[1], v[2]));
  return 1;
}

CMD(CmdMapEventSet) {
  (void)code;
  Set(result, 0);
  if (count < 4) return 1;
  int32_t v[3];
  if (!Ints(window, operands, 3, v)) return 0;
  const char* name = zek::CmdStringGet(window, operands[3]);
  if (!name) return 0;
  uint32_t bits = 0;
  if (!Flags(window, count, operands, 4, &bits)) return 0;
  // Both coordinates must lie on the grid: y = 17 would name a cell past the last one.
  if (!CoordOk(v[0]) || !CoordOk(v[1])) return WarnText(window, __LINE__, "与えられた座標が範囲外です。"), 1;
  // Only the low 16 bits count: 70000 becomes 4464 and passes the test for 4000, while 3999 is
  // refused.
  const uint32_t code16 = static_cast<uint32_t>(v[2]) & 0xFFFF;
  // -1 is let through before the limit is applied and goes on as -1, not as 65535. Flags with bit
  // 0 set are refused.
  if ((v[2] != -1 && code16 < 4000) || (bits & 1)) return Warn(window, __LINE__), 1;
  char nm[32];
  // Names longer than 31 bytes are cut.
  std::snprintf(nm, sizeof nm, "%s", name);
  const int r =
      zek::MapEventSet(window, v[0], v[1], v[2] == -1 ? -1 : static_cast<int32_t>(code16), nm, bits);
  if (!r) Fails(window, __LINE__);
  Set(result, r);
  return 1;
}

CMD(CmdMapEventClear) {
  (void)code;
  Set(result, 0);
  if (count < 2) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  if (!CoordOk(v[0]) || !CoordOk(v[1])) return WarnText(window, __LINE__, "与えられた座標が範囲外です。"), 1;
  // Clearing is the same call as setting, with -1 for the code, no name and no flags.
  const int r = zek::MapEventSet(window, v[0], v[1], -1, nullptr, 0);
  if (!r) Fails(window, __LINE__);
  Set(result, r);
  return 1;
}

CMD(CmdMapStep) {
  (void)code;
  Set(result, 0);
  if (count < 4) return 1;
  int32_t v[4];
  if (!Ints(window, operands, 4, v)) return 0;
  if (!CoordOk(v[0]) || !CoordOk(v[1])) return Set(result, -1), Internal(window, __LINE__), 1;
  // Operands 0 and 1 serve both ways: the start is read from them and the position after the step
  // is stored back.
  int32_t x = v[0], y = v[1], in = 0;
  const int r = zek::MapGridStep(window, &x, &y, v[2], v[3], &in);
  if (!r) Fails(window, __LINE__);
  // Also done after a failed step, with whatever position MapGridStep left in x and y.
  if (!Store(window, operands[0], x) || !Store(window, operands[1], y)) return 0;
  Set(result, in);
  return 1;
}

CMD(CmdMapGrid2Cell) {
  (void)code;
  Set(result, 0);
  if (count < 3) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  if (!CoordOk(v[0]) || !CoordOk(v[1])) return Internal(window, __LINE__), 1;
  // Stored in the script's operand if the conversion fails without setting it.
  int32_t cell = -1;
  if (!zek::MapGrid2Index(window, &cell, v[0], v[1])) Fails(window, __LINE__);
  bool w = false;
  if (!Store(window, operands[2], cell, &w)) return 0;
  // Tells whether the operand took the value; a failed conversion shows as the warning.
  Set(result, w ? 1 : 0);
  return 1;
}

CMD(CmdMapCell2Grid) {
  (void)code;
  Set(result, 0);
  if (count < 3) return 1;
  int32_t cell = 0;
  if (!Ints(window, operands, 1, &cell)) return 0;
  // The cell number is checked before the conversion, so a bad one leaves both operands as they
  // were.
  if (!zek::MapIndexValid(cell)) return Internal(window, __LINE__), 1;
  int32_t x = -1, y = -1;
  if (!zek::MapIndex2Grid(window, &x, &y, cell)) Fails(window, __LINE__);
  bool wx = false, wy = false;
  if (!Store(window, operands[1], x, &wx) || !Store(window, operands[2], y, &wy)) return 0;
  // 1 only if both operands could be written; one read-only operand gives 0 though the other is
  // stored.
  Set(result, wx && wy ? 1 : 0);
  return 1;
}

// ---- The work map ----

CMD(CmdAreaWorkClear) {
  (void)window, (void)code, (void)count, (void)operands;
  zek::MapAreaWorkMapClear();
  Set(result, 1);
  return 1;
}

namespace {
// Shared by three commands. Without a value of its own, the source is set with 0.
int SourceSet(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result, bool withValue) {
  Set(result, 0);
  if (count < (withValue ? 3 : 2)) return 1;
  int32_t v[3] = {0, 0, 0};
  if (!Ints(window, operands, withValue ? 3 : 2, v)) return 0;
  if (!CoordOk(v[0]) || !CoordOk(v[1]))
    return Set(result, -1), WarnText(window, __LINE__, "与えられた座標が範囲外です。"), 1;
  Set(result, zek::MapAreaWorkMapSourceSet(v[0], v[1], v[2]));
  return 1;
}
// Side and through bits of 0x1212 and 0x1214.
bool SideBits(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* side, uint32_t* bits) {
  *side = -1;
  *bits = 0;
  // The first operand is the side, and those after it are joined into the bits.
  if (count >= 1 && !Ints(window, operands, 1, side)) return false;
  return Flags(window, count, operands, 1, bits);
}
}  // namespace

CMD(CmdAreaWorkSet) {
  (void)code;
  return SourceSet(window, count, operands, result, true);
}

CMD(CmdAreaSource) {
  (void)code;
  return SourceSet(window, count, operands, result, false);
}

CMD(CmdAreaSource2) {
  (void)code;
  // The same run as CmdAreaSource, under a second command.
  return SourceSet(window, count, operands, result, false);
}

CMD(CmdAreaMoveable) {
  (void)code;
  Set(result, 0);
  if (count < 1) return 1;
  int32_t side;
  uint32_t bits;
  if (!SideBits(window, count, operands, &side, &bits)) return 0;
  // The bits come first and the side second. Both are integers that convert silently, so a swap
  // would still compile.
  Set(result, zek::MapAreaWorkMapMoveableSet(bits, side));
  return 1;
}

CMD(CmdAreaMoveCost) {
  (void)code;
  Set(result, 0);
  if (count < 1) return 1;
  int32_t side;
  uint32_t bits;
  if (!SideBits(window, count, operands, &side, &bits)) return 0;
  Set(result, zek::MapAreaWorkMapMoveCostSet(bits, side));
  return 1;
}

CMD(CmdAreaDistance) {
  (void)window, (void)code, (void)count, (void)operands;
  Set(result, zek::MapAreaWorkMapDistanceSet());
  return 1;
}

CMD(CmdAreaTerrain) {
  (void)code, (void)count, (void)operands;
  Set(result, zek::MapAreaWorkMapTerrainSet(window));
  return 1;
}

CMD(CmdAreaHeight) {
  (void)code;
  int32_t n = 0;
  // The operand is optional; without it the value is 0.
  if (count >= 1 && !Ints(window, operands, 1, &n)) return 0;
  Set(result, zek::MapAreaWorkMapHeightSet(window, n));
  return 1;
}

CMD(CmdAreaCharaNum) {
  (void)code;
  int32_t side = -1;
  // Holds only when no flag operand is given. Flags starts again from 0, so a second operand of 2
  // gives 2 and not 15.
  uint32_t bits = 15;
  if (count >= 1 && !Ints(window, operands, 1, &side)) return 0;
  if (count >= 2 && !Flags(window, count, operands, 1, &bits)) return 0;
  // The side comes first here, the other way round from MapAreaWorkMapMoveableSet.
  Set(result, zek::MapAreaWorkMapCharaNumSet(side, bits));
  return 1;
}

CMD(CmdAreaEnable) {
  (void)code, (void)count, (void)operands;
  Set(result, zek::MapAreaWorkMapEnableSet(window));
  return 1;
}

CMD(CmdAreaCost) {
  (void)code, (void)count, (void)operands;
  Set(result, zek::MapAreaWorkMapCostSet(window));
  return 1;
}

// ---- Selections ----

CMD(CmdCellSelect) {
  (void)code;
  Set(result, -1);
  if (count < 1) return Set(result, 0), 1;
  uint32_t options = 0;
  // Every operand is a flag. The joined bits decide on the picture in SelectionRun and also go to
  // MapGridSelect.
  if (!Flags(window, count, operands, 0, &options)) return 0;
  Set(result,
      SelectionRun(window, options, [&] { return zek::MapGridSelect(window, options, g_battle.cellFlags); }));
  return 1;
}

CMD(CmdMarkClear) {
  (void)window, (void)code, (void)count, (void)operands;
  // CmdAreaFlag, CmdAreaFlagPut and CmdCellSelect all work on this array, so clear it before flags
  // for a new selection are built up.
  std::memset(g_battle.cellFlags, 0, sizeof g_battle.cellFlags);
  Set(result, 1);
  return 1;
}

CMD(CmdAreaFlag) {
  Set(result, 0);
  if (count < 1) return 1;
  int32_t n = 0;
  if (!Ints(window, operands, 1, &n)) return 0;
  uint32_t bits = 0;
  if (!Flags(window, count, operands, 1, &bits)) return 0;
  // The cell flags are bytes, so bits above the eighth are lost: 0x101 becomes 1.
  const uint8_t b = static_cast<uint8_t>(bits);
  // The operation each code names.
  using FlagFn = void (*)(int32_t, uint8_t, uint8_t*);
  // One handler serves eight commands and finds its operation by the command code, so a new code
  // needs a row here.
  static constexpr struct {
    int32_t code;
    FlagFn fn;
  } kOps[] = {{0x1222, zek::AreaFlagSetGE},   {0x1223, zek::AreaFlagSetLE},  {0x1224, zek::AreaFlagClearGE},
              {0x1225, zek::AreaFlagClearLE}, {0x1227, zek::AreaFlagSetEQ},  {0x1228, zek::AreaFlagSetNE},
              {0x1229, zek::AreaFlagClearEQ}, {0x122A, zek::AreaFlagClearNE}};
  FlagFn fn = nullptr;
  for (const auto& op : kOps)
    if (op.code == code) fn = op.fn;
  // A code outside the table leaves the flags alone and answers 0.
  if (!fn) return 1;
  fn(n, b, g_battle.cellFlags);
  Set(result, 1);
  return 1;
}

CMD(CmdAreaFlagPut) {
  (void)code;
  Set(result, 0);
  if (count < 2) return 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  uint32_t bits = 0;
  if (!Flags(window, count, operands, 2, &bits)) return 0;
  // Checked after all operands are read; a cell off the grid warns and changes no flag.
  if (!CoordOk(v[0]) || !CoordOk(v[1])) return Warn(window, __LINE__), 1;
  Set(result, zek::AreaFlagPut(window, v[0], v[1], static_cast<uint8_t>(bits), g_battle.cellFlags));
  return 1;
}

CMD(CmdDirSelect) {
  (void)code;
  Set(result, -1);
  if (count < 2) return Set(result, 0), 1;
  int32_t v[2];
  if (!Ints(window, operands, 2, v)) return 0;
  uint32_t options = 0;
  if (!Flags(window, count, operands, 2, &options)) return 0;
  // Unlike most coordinate checks here, this one does not end the command: both values become 16
  // and the selection still runs.
  if (!CoordOk(v[0]) || !CoordOk(v[1])) {
    Warn(window, __LINE__);
    v[0] = v[1] = 16;
  }
  Set(result, SelectionRun(window, options, [&] { return zek::MapDirSelect(window, v[0], v[1], options); }));
  return 1;
}

// ---- The enemy's choices ----

CMD(CmdEnemyThink) {
  (void)code;
  Set(result, 0);
  if (count < 7) return 1;
  int32_t v[3];
  if (!Ints(window, operands, 3, v)) return 0;
  // -1 is accepted as well as the slots; anything else warns and answers 0.
  if (v[0] < -1 || v[0] >= zek::kCharaSlots) return Warn(window, __LINE__), 1;
  int32_t out[4] = {-1, -1, -1, -1};
  // Returns before the stores, so a failure leaves the script's four operands as they were.
  if (!zek::EnemyThink(window, v[0], v[1], v[2], &out[0], &out[1], &out[2], &out[3])) {
    Fails(window, __LINE__);
    return 1;
  }
  // The results go to operands 3 to 6 in order, which is why seven operands are required.
  for (int i = 0; i < 4; ++i)
    if (!Store(window, operands[3 + i], out[i])) return 0;
  Set(result, 1);
  return 1;
}

CMD(CmdEnemyTarget) {
  (void)code;
  Set(result, 0);
  if (count < 2) return 1;
  int32_t s = 0;
  if (!Ints(window, operands, 1, &s)) return 0;
  if (s < -1 || s >= zek::kCharaSlots) return Warn(window, __LINE__), 1;
  int32_t dir = -1;
  // As in CmdEnemyThink, a failure ends the command with the answer 0 and the operand untouched.
  if (!zek::EnemyDirThink(window, s, &dir)) {
    Fails(window, __LINE__);
    return 1;
  }
  if (!Store(window, operands[1], dir)) return 0;
  Set(result, 1);
  return 1;
}

#undef CMD

}  // namespace kest
