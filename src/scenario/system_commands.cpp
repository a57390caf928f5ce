// System commands 0x300-0x352.
#include "scenario/system_commands.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/file_load.h"
#include "base/input.h"
#include "base/utility.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/memblock.h"
#include "platform/text.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/read_log.h"
#include "scenario/system_save.h"
#include "shell/message_output.h"
#include "shell/shell_hooks.h"
#include "shell/startup_config.h"
#include "shell/text_choice.h"

namespace zek {

namespace {

using plat::Sjis;

// Carries out the scenario's system commands: waits, random numbers, flags and integers of the
// system save, input state, timers and mouse cursors. SystemCommandsInstall registers one handler,
// SystemCommand, for the codes in this table; it checks the operand count and hands the work to a
// helper. A helper returns 0 when an operand cannot be read or written and 1 otherwise, even after
// a warning, while the command's value travels through `out`. Single flags and integers go through
// the system save's own functions, whole ranges through BlockEdit. The cursor functions share
// g_loaded, which records the slots whose cursor must be destroyed here.
constexpr ScnCodeInfo kCodes[] = {
    {0x300, "SysWait", 1, -1, true},      {0x301, "SysRandom", 2, -1, true},
    {0x303, "SysFlag", 1, -1, true},      {0x304, "SysInt", 1, -1, true},
    {0x305, "SysFlags32", 1, -1, true},   {0x306, "SysStateGet", 1, -1, true},
    {0x307, "SysTimer", 0, -1, true},     {0x308, "SysSkipEnable", 1, -1, true},
    {0x30A, "SysCursor", 2, -1, true},    {0x30E, "SysSeen", 1, -1, true},
    {0x30F, "SysSkipMode", 1, -1, true},  {0x32C, "SysSkipStop", 0, -1, true},
    {0x32D, "SysAbs", 0, -1, true},       {0x340, "SysKeyClear", 0, -1, true},
    {0x341, "SysKeyAny", 0, -1, true},    {0x342, "SysKeyShift", 0, -1, true},
    {0x343, "SysKeyCount", 0, -1, true},  {0x350, "SysClickClear", 0, -1, true},
    {0x351, "SysClickTest", 0, -1, true}, {0x352, "SysClickGet", 0, -1, true},
};

// Which slots hold a cursor that 0x30A loaded (and must destroy when replaced).
bool g_loaded[plat::kCursorSlotCount] = {};

void Warn(plat::Window* window, int line, const std::string& text) {
  CommandWarningBox(window, line, text);
}

// ---- The system save's bit and integer areas, for the range forms (one write for the whole range) ----

// Runs `edit` on the locked block; writes the file once when `edit` reports a change. False after the
// memory warning (the block could not be locked).
template <typename Edit>
bool BlockEdit(plat::Window* window, Edit edit) {
  const plat::MemId id = SystemSaveBlockId();
  uint8_t* p = id ? plat::MemLock(id) : nullptr;
  // An id of 0 and a failed lock end the same way, with the warning and without running `edit`.
  if (!p) {
    Warn(window, __LINE__, Sjis("メモリ管理でエラーが起りました。"));
    return false;
  }
  const size_t size = plat::MemSize(id);
  const bool changed = edit(p, size);
  // The write comes before the unlock because the span points into the locked memory.
  if (changed) SystemSaveWrite(window, std::span<const uint8_t>(p, size));
  plat::MemUnlock(id);
  // True means only that the block was reached; an `edit` that changed nothing also ends here.
  return true;
}

// Counts bits from the lowest of byte 0: bit 10 is in byte 1 under mask 4. There is no bounds
// check, so the caller must keep `bit` inside the area.
bool BitSetIn(uint8_t* area, int32_t bit, int on) {
  uint8_t& b = area[bit / 8];
  const uint8_t m = static_cast<uint8_t>(1u << (bit % 8));
  const uint8_t nb = on ? (b | m) : (b & ~m);
  const bool changed = nb != b;
  b = nb;
  return changed;
}

// Sets bits first..last of the area at `offset` to `on`; writes once when any changed.
bool BitRangeSet(plat::Window* window, size_t offset, size_t areaSize, int32_t first, int32_t last, int on) {
  return BlockEdit(window, [&](uint8_t* p, size_t size) {
    // Checks the area against the real block size; a block too short for it is neither changed nor
    // written. The bit numbers themselves must already have been checked by the caller.
    if (offset + areaSize > size) return false;
    bool changed = false;
    // `|=` calls BitSetIn for each bit. A short-circuiting `||` would stop setting bits after the
    // first change.
    for (int32_t i = first; i <= last; ++i) changed |= BitSetIn(p + offset, i, on);
    return changed;
  });
}

// ---- Commands ----

int Wait(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  // The defaults stand when the operands are left out, so a lone time waits through ClickWait. In
  // other modes `clear` is read but has no effect.
  int32_t ms = 0, clear = 1, mode = 1;
  if (!CmdIntGet(window, ops[0], &ms)) return 0;
  if (count >= 2 && !CmdIntGet(window, ops[1], &clear)) return 0;
  if (count >= 3 && !CmdIntGet(window, ops[2], &mode)) return 0;
  if (mode == 1) {
    ClickWaitRec rec;
    out = ClickWait(window, &rec, ms, clear == 1 ? 1 : 0);
  } else {
    out = WaitTime(ms);
  }
  return 1;
}

int Random(plat::Window* window, ScnOperand* ops, int32_t& out) {
  int32_t low = 0, high = 0;
  if (!CmdIntGet(window, ops[0], &low) || !CmdIntGet(window, ops[1], &high)) return 0;
  // high - low + 1 in 64 bits: with extreme operands it does not fit 32.
  const int64_t range = static_cast<int64_t>(high) - low + 1;
  // Accepts 1 to 32766 different values, both ends included: 5 and 10 give a range of 6. Reversed
  // bounds such as 10 and 5 give -4, which warns and answers with `low`, 10.
  if (range <= 0 || range >= 32767) {
    Warn(window, __LINE__, RangeText());
    out = low;
    return 1;
  }
  out = low + RandomGet(static_cast<int>(range));
  return 1;
}

// The range a..last within 0..n-1; outside it, warns (at `line`) and sets out to 0.
bool RangeWithin(plat::Window* window, int line, int32_t a, int32_t last, int32_t n, int32_t& out) {
  // These three tests bound both ends, since `a` cannot exceed `last`. A reversed range fails too,
  // and with n = 0 nothing passes. Callers then return 1, so the command counts as handled with
  // the result 0.
  if (a >= 0 && a <= last && last < n) return true;
  Warn(window, line, RangeText());
  out = 0;
  return false;
}
// Takes the line from the caller, so that the warning points at the command and not at this shared
// check.
bool IndexWithin(plat::Window* window, int line, int32_t a, int32_t n, int32_t& out) {
  return RangeWithin(window, line, a, a, n, out);
}

int FlagBits(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  const SystemSaveLayout L = SystemSaveLayoutGet();
  const int32_t n = static_cast<int32_t>(L.flagBits);
  int32_t a = 0;
  if (!CmdIntGet(window, ops[0], &a)) return 0;
  // The operand count selects the form: one reads a flag, two change it, three or more set a
  // range. Only the lowest bit of the value counts, so 2 clears and 3 sets.
  if (count < 3) {
    int32_t v = 0;
    if (count == 2 && !CmdIntGet(window, ops[1], &v)) return 0;
    if (!IndexWithin(window, __LINE__, a, n, out)) return 1;
    out = count == 2 ? FlagBitChange(window, a, v & 1) : FlagBitGet(window, a);
    return 1;
  }
  int32_t last = 0, v = 0;
  if (!CmdIntGet(window, ops[1], &last) || !CmdIntGet(window, ops[2], &v)) return 0;
  if (!RangeWithin(window, __LINE__, a, last, n, out)) return 1;
  if (!BitRangeSet(window, L.flagOffset, L.flagSize, a, last, v & 1)) return 1;
  // The result is the length of the range, not the number of flags that changed: 4 to 9 gives 6.
  out = last - a + 1;
  return 1;
}

int Integers(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  const SystemSaveLayout L = SystemSaveLayoutGet();
  const int32_t n = static_cast<int32_t>(L.intCount);
  int32_t a = 0;
  if (!CmdIntGet(window, ops[0], &a)) return 0;
  if (count == 3) {
    int32_t last = 0, v = 0;
    if (!CmdIntGet(window, ops[1], &last) || !CmdIntGet(window, ops[2], &v)) return 0;
    if (!RangeWithin(window, __LINE__, a, last, n, out)) return 1;
    if (!BlockEdit(window, [&](uint8_t* p, size_t size) {
          // Checks the whole integer area before the first store, so a block that is too short
          // stays as it was.
          if (L.intOffset + static_cast<size_t>(n) * 4 > size) return false;
          bool changed = false;
          for (int32_t i = a; i <= last; ++i) {
            uint8_t* q = p + L.intOffset + static_cast<size_t>(i) * 4;
            // Compares before storing, so that a range already holding `v` causes no file write.
            changed |= static_cast<int32_t>(plat::LoadU32(q)) != v;
            plat::StoreU32(q, static_cast<uint32_t>(v));
          }
          return changed;
        }))
      return 1;
    out = last - a + 1;
    return 1;
  }
  int32_t v = 0;
  if (count >= 2 && !CmdIntGet(window, ops[1], &v)) return 0;
  if (!IndexWithin(window, __LINE__, a, n, out)) return 1;
  out = count >= 2 ? SaveIntSet(window, a, v) : SaveIntGet(window, a);
  return 1;
}

int FlagGroups(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  const SystemSaveLayout L = SystemSaveLayoutGet();
  const int32_t n = static_cast<int32_t>(L.flagBits);
  int32_t a = 0;
  if (!CmdIntGet(window, ops[0], &a)) return 0;
  if (count < 3) {
    // `a` is the number of the first flag, not of a group of 32; it need not be a multiple of 32.
    if (!IndexWithin(window, __LINE__, a, n, out)) return 1;
    uint32_t packed = 0;
    // Flag a + i lands in bit i. Near the end of the area the remaining bits stay 0: with 100
    // flags and a = 90, flags 90 to 99 fill bits 0 to 9.
    for (int32_t i = 0; i < 32 && a + i < n; ++i)
      if (FlagBitGet(window, a + i)) packed |= 1u << i;
    // Flag a + 31 becomes the sign bit, so the result is negative when it is set.
    out = static_cast<int32_t>(packed);
    return 1;
  }
  int32_t last = 0, v = 0;
  if (!CmdIntGet(window, ops[1], &last) || !CmdIntGet(window, ops[2], &v)) return 0;
  if (!RangeWithin(window, __LINE__, a, last, n, out)) return 1;
  if (!BitRangeSet(window, L.flagOffset, L.flagSize, a, last, v & 1)) return 1;
  out = 1;
  return 1;
}

int SeenBits(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  const SystemSaveLayout L = SystemSaveLayoutGet();
  int32_t a = 0, v = 0;
  if (!CmdIntGet(window, ops[0], &a)) return 0;
  if (count >= 2 && !CmdIntGet(window, ops[1], &v)) return 0;
  // Tested before the index, so that a save without a seen area gives its own warning instead of
  // the range warning.
  if (L.seenSize == 0) {
    Warn(window, __LINE__, Sjis("不正なアクセスです。"));
    out = 0;
    return 1;
  }
  if (!IndexWithin(window, __LINE__, a, static_cast<int32_t>(L.seenBits), out)) return 1;
  out = count >= 2 ? SeenBitChange(window, a, v & 1) : SeenBitGet(window, a);
  return 1;
}

int ClickFlagTake(int button) {
  // Reads and clears in one atomic step: a click is reported once, and one arriving in between is
  // not lost.
  return Button(button).click.exchange(false) ? 1 : 0;
}

int32_t StateItem(plat::Window* window, int32_t item) {
  (void)window;
  int32_t w = 0, h = 0, depth = 0;
  int32_t px = -1, py = -1;
  switch (item) {
    case 0:
      // Reading this item or the next uses up the click, so a second read gives 0 until the button
      // is clicked again.
      return ClickFlagTake(kButtonLeft);
    case 1:
      return ClickFlagTake(kButtonRight);
    case 2:
      return KeyIsDown(0x10) ? 1 : 0;
    case 3:
      return (Engine().flags.load() & kEngineDebugMode) ? 1 : 0;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      return 1;
    case 9:
    case 10:
      StageSizeGet(&w, &h, &depth);
      return item == 9 ? w : h;
    case 11:
    case 12: {
      StageSizeGet(&w, &h, &depth);
      if (!PointerPosGet(&px, &py) || !Input().windowActive.load()) return -1;
      // The bounds are tested on the unscrolled position and the scroll is subtracted afterwards.
      // With px = 100 and a scroll of 30 the answer is 70.
      if (px < 0 || py < 0 || px >= w || py >= h) return -1;
      return item == 11 ? px - Input().scrollX.load() : py - Input().scrollY.load();
    }
    case 13:
    case 14:
      // Unlike items 11 and 12, these answer outside the stage and while the window is inactive;
      // -1 is returned here when no position can be had.
      if (!PointerPosGet(&px, &py)) return -1;
      return item == 13 ? px - Input().scrollX.load() : py - Input().scrollY.load();
    case 15:
      return SkipCheck();
    default:
      return 0;
  }
}

int Timer(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  const uint32_t now = plat::Clock::Tick();
  if (count == 0) {
    out = static_cast<int32_t>(now);
    return 1;
  }
  int32_t start = 0, ms = 0, click = 0;
  if (!CmdIntGet(window, ops[0], &start)) return 0;
  if (count == 1) {
    // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
    // gives 32.
    out = static_cast<int32_t>(now - static_cast<uint32_t>(start));
    return 1;
  }
  if (!CmdIntGet(window, ops[1], &ms)) return 0;
  if (count >= 3 && !CmdIntGet(window, ops[2], &click)) return 0;
  out = static_cast<int32_t>(WaitUntil(static_cast<uint32_t>(start), static_cast<uint32_t>(ms), click));
  return 1;
}

// Frees the cursor 0x30A loaded into `slot`. Slot 0 is the client cursor: the arrow goes in first and is
// applied, so that the window never shows a destroyed cursor.
void SlotEmpty(plat::Window* window, int slot) {
  // A slot that 0x30A did not fill is left alone, since its cursor is not this code's to destroy.
  if (!g_loaded[slot]) return;
  const plat::CursorId old = plat::CursorSlotSet(slot, 0);
  g_loaded[slot] = false;
  if (slot == 0) CursorSet(window, 0);
  plat::CursorDestroy(old);
}

int Cursor(plat::Window* window, ScnOperand* ops, int32_t& out) {
  int32_t slot = 0;
  if (!CmdIntGet(window, ops[0], &slot)) return 0;
  std::string name;
  // Operand codes 0x20 to 0x2F are read as a string, the file name; other codes are read as an
  // integer.
  if ((ops[1].code >> 4) == 2) {
    const char* s = CmdStringGet(window, ops[1]);
    if (!s) return 0;
    // Copies at most 255 bytes, so a longer name is cut.
    name.assign(s, strnlen(s, 255));
  } else {
    int32_t v = 0;
    if (!CmdIntGet(window, ops[1], &v)) return 0;
    // The only number accepted is 0. It leaves `name` empty, which turns the command into emptying
    // the slot.
    if (v != 0) {
      Warn(window, __LINE__, RangeText());
      return 1;
    }
  }
  if (slot < 0 || slot >= plat::kCursorSlotCount) {
    Warn(window, __LINE__, RangeText());
    return 1;
  }
  // The slot is emptied before the load, so a file that fails to load leaves the slot without its
  // former cursor. `out` already holds the slot number by then.
  SlotEmpty(window, slot);
  out = slot;
  if (name.empty()) return 1;

  ArcSet* set = ArcSetGet(kArcSetScenario);
  const std::string& loose = StartupConfigGet().looseFolders[kArcSetScenario];
  const char* looseFolder = loose.empty() ? nullptr : loose.c_str();
  plat::MemId block = 0;
  uint32_t size = 0;
  // The .CUR file is tried only when no .ANI file of that name could be loaded.
  if (!FileLoad(window, kFileLoadSilent, &block, &size, nullptr, nullptr, name, ".ANI", set, looseFolder,
                "SCENARIO") &&
      !FileLoad(window, kFileLoadSilent, &block, &size, nullptr, nullptr, name, ".CUR", set, looseFolder,
                "SCENARIO")) {
    Warn(window, __LINE__, Sjis("指定されたデータが読み込めませんでした。"));
    return 1;
  }
  plat::CursorImage image;
  bool ok = false;
  if (const uint8_t* p = plat::MemLock(block)) {
    // The smaller of the two sizes keeps the parser inside the memory block.
    ok = plat::CursorParse({p, std::min<size_t>(size, plat::MemSize(block))}, &image);
    plat::MemUnlock(block);
  }
  // Freed whether or not parsing worked. `image` is used after this, so it must not refer to the
  // block's bytes.
  GlobalMemFree(block);
  const plat::CursorId id = ok ? plat::CursorCreate(std::move(image)) : 0;
  if (id == 0) {
    Warn(window, __LINE__, Sjis("コマンドの実行の際にエラーが起こりました。"));
    return 1;
  }
  plat::CursorSlotSet(slot, id);
  // From here on SlotEmpty and SystemCommandsReset are responsible for destroying this cursor.
  g_loaded[slot] = true;
  if (slot == 0) CursorSet(window, 0);
  return 1;
}

int Absolute(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  int32_t vars = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Operands that cannot be written are skipped and not counted in the result.
    if (!ScnOperandIsWritable(ops[i].code)) continue;
    int32_t v = 0;
    if (!CmdIntGet(window, ops[i], &v)) return 0;
    // |INT_MIN| does not fit: the largest value stands in.
    const int32_t a = v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v);
    // Each variable is stored at once, so a failure at a later operand leaves the earlier ones
    // already changed.
    if (!CmdValueSet(window, ops[i], a)) return 0;
    ++vars;
  }
  out = vars;
  return 1;
}

int KeyOf(plat::Window* window, int32_t count, ScnOperand* ops, int32_t* key) {
  *key = -1;
  // A missing operand is no error: the key stays -1, and callers look at `count` to choose their
  // answer.
  if (count < 1) return 1;
  return CmdIntGet(window, ops[0], key) ? 1 : 0;
}

bool CursorSlotHeld(int slot) {
  return plat::CursorSlotGet(slot) != 0;
}

}  // namespace

std::span<const ScnCodeInfo> SystemCommandCodeTable() {
  return kCodes;
}

void SystemCommandsInstall() {
  // All table rows share one handler, so a new command needs both a row in kCodes and a case in
  // SystemCommand.
  for (const ScnCodeInfo& c : kCodes) CommandHandlerSet(c.code, SystemCommand);
  CursorSlotLoadedHookSet(CursorSlotHeld);
}

void SystemCommandsReset() {
  for (int s = 0; s < plat::kCursorSlotCount; ++s) {
    if (!g_loaded[s]) continue;
    // The slot is set to 0 first, and the cursor it held is what gets destroyed. Without a window
    // at hand, no cursor is applied here as SlotEmpty does for slot 0.
    plat::CursorDestroy(plat::CursorSlotSet(s, 0));
    g_loaded[s] = false;
  }
}

int SystemCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  const ScnCodeInfo* info = ScnCodeFind(kCodes, code);
  if (!info) return ScnCoreExec(window, code, count, ops, result);
  int32_t scratch = 0;
  // Gives the helpers a place to write when the caller wants no result.
  int32_t& out = result ? *result : scratch;
  // The helpers read their required operands without looking at the count, so minCount in the
  // table must cover each operand read that way. Random, for example, relies on 2.
  if (count < info->minCount) return 0;
  int32_t key = -1;
  switch (code) {
    case 0x300:
      return Wait(window, count, ops, out);
    case 0x301:
      return Random(window, ops, out);
    case 0x303:
      return FlagBits(window, count, ops, out);
    case 0x304:
      return Integers(window, count, ops, out);
    case 0x305:
      return FlagGroups(window, count, ops, out);
    case 0x306: {
      int32_t item = 0;
      if (!CmdIntGet(window, ops[0], &item)) return 0;
      // The short sleep keeps a scenario loop that polls the state from running at full speed; the
      // key and click commands do the same.
      plat::Clock::Sleep(1);
      out = StateItem(window, item);
      return 1;
    }
    case 0x307:
      return Timer(window, count, ops, out);
    case 0x308: {
      int32_t v = 0;
      if (!CmdIntGet(window, ops[0], &v)) return 0;
      out = SkipEnableSet(v);
      return 1;
    }
    case 0x30A:
      return Cursor(window, ops, out);
    case 0x30E:
      return SeenBits(window, count, ops, out);
    case 0x30F: {
      int32_t v = 0;
      if (!CmdIntGet(window, ops[0], &v)) return 0;
      out = SkipModeSet(window, v != 0 ? 1 : 0);
      return 1;
    }
    case 0x32C:
      SkipStopCtrlWait(window);
      return 1;
    case 0x32D:
      return Absolute(window, count, ops, out);
    case 0x340:
      plat::Clock::Sleep(1);
      KeyClear();
      return 1;
    case 0x341:
      if (!KeyOf(window, count, ops, &key)) return 0;
      plat::Clock::Sleep(1);
      out = count < 1 ? KeyAnyGet() : KeyAnyCountGet(key);
      return 1;
    case 0x342:
      if (!KeyOf(window, count, ops, &key)) return 0;
      plat::Clock::Sleep(1);
      out = count < 1 ? 0 : KeyShiftCountGet(key);
      return 1;
    case 0x343:
      if (!KeyOf(window, count, ops, &key)) return 0;
      plat::Clock::Sleep(1);
      out = count < 1 ? 0 : KeyCountGet(key);
      return 1;
    case 0x350:
      plat::Clock::Sleep(1);
      for (int b = 0; b < 3; ++b) Button(b).click = false;
      return 1;
    case 0x351: {
      int32_t mask = 0;
      if (count >= 1 && !CmdIntGet(window, ops[0], &mask)) return 0;
      plat::Clock::Sleep(1);
      bool any = false;
      // Bit b of the mask selects button b: a mask of 5 tests buttons 0 and 2. Without an operand
      // the mask is 0 and the answer is 0.
      for (int b = 0; b < 3; ++b) any = any || (((mask >> b) & 1) && Button(b).click.load());
      // One hit clears the clicks of all three buttons, including those outside the mask; without
      // a hit they all stay pending.
      if (any)
        for (int b = 0; b < 3; ++b) Button(b).click = false;
      out = any ? 1 : 0;
      return 1;
    }
    case 0x352: {
      plat::Clock::Sleep(1);
      int32_t bits = 0;
      // Takes each button's click and packs them: clicks on buttons 0 and 2 give 5.
      for (int b = 0; b < 3; ++b)
        if (ClickFlagTake(b)) bits |= 1 << b;
      out = bits;
      return 1;
    }
    default:
      return ScnCoreExec(window, code, count, ops, result);
  }
}

}  // namespace zek
