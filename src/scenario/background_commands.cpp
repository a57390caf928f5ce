// Background commands 0x500-0x515 and the background-name registry (see background_commands.h).
#include "scenario/background_commands.h"

#include <cstring>
#include <new>
#include <string>

#include "base/errors.h"
#include "graphics/background.h"
#include "graphics/compose.h"
#include "graphics/sprite_anim.h"
#include "graphics/sprite_slots.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/cmd_names.h"
#include "scenario/picture_cmd_util.h"
#include "scenario/scenario_host.h"
#include "scenario/screen_commands.h"
#include "scenario/system_save.h"

namespace zek {

namespace {

using plat::Sjis;

// Carries out the background commands through one handler and keeps a registry that maps
// upper-cased background names to numbers. When a command sets a background by name, the handler
// resolves the name, lets `BGNameHook` look it up and issue command 0x303 on a match, and only
// then changes the picture and writes the transcript. The registry packs its names into one text
// buffer that the entries point into, so a resize of that buffer has to rebuild the pointers. The
// handler returns 0 when an operand is missing or unreadable, and 1 after most warnings.
BGNameRegistry g_reg;

// The largest buffer the registry takes (entries or text, in bytes); a larger request is an allocation
// that cannot be had.
constexpr int64_t kRegistryMaxBytes = int64_t{64} << 20;
constexpr int32_t kEntryStep = 10, kTextStep = 128;

constexpr ScnCodeInfo kCodes[] = {
    {0x500, "BGSet", 0, -1, true},         {0x501, "BGChange", 4, -1, true},
    {0x502, "BGSprtGet", 0, -1, true},     {0x503, "BGBitmapSet", 0, -1, true},
    {0x504, "BGRedraw", 0, -1, true},      {0x505, "BGDefaultSet", 2, -1, true},
    {0x506, "BGMove", 2, -1, true},        {0x510, "BGNameEntries", 1, -1, true},
    {0x511, "BGNameText", 1, -1, true},    {0x512, "BGNameAdd", 2, -1, true},
    {0x513, "BGNameCount", 0, -1, true},   {0x514, "BGNameTextSize", 0, -1, true},
    {0x515, "BGNameHookSet", 0, -1, true},
};

// The name upper-cased (single-byte letters; a lead byte keeps itself and its trail byte, and a lone
// lead byte before the terminator ends the copy) and the 8-bit sum of the copied bytes.
std::string UpperName(const char* s, uint8_t* sum) {
  std::string out;
  uint8_t total = 0;
  while (*s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (plat::SjisIsLead(*s)) {
      // Stopping here keeps the two-byte step below from passing the terminator.
      if (s[1] == '\0') break;
      out += *s;
      out += s[1];
      total = static_cast<uint8_t>(total + c + static_cast<unsigned char>(s[1]));
      s += 2;
      continue;
    }
    // Only bytes outside a double-byte character get here; a trail byte can have the value of a
    // lower-case letter and must not be changed.
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : *s;
    out += u;
    total = static_cast<uint8_t>(total + static_cast<unsigned char>(u));
    ++s;
  }
  // The sum is a quick filter for `BGNameHook`, not a key: "ab" gives 0x41 + 0x42 = 0x83, and so
  // does "ba".
  if (sum) *sum = total;
  return out;
}

// A resize may move the text buffer and leave each `name` dangling; the offsets stay valid, so the
// pointers are derived from them again.
void PointersRebuild() {
  for (int32_t i = 0; i < g_reg.used; ++i)
    g_reg.entries[static_cast<size_t>(i)].name =
        g_reg.text.data() + g_reg.entries[static_cast<size_t>(i)].offset;
}

// Reallocates the entries to `capacity` (entries kept). False when the size cannot be had.
bool EntriesResize(int64_t capacity) {
  // The product is taken in 64 bits, so no 32-bit count can overflow it. A capacity below `used`
  // is not caught here; callers must rule it out.
  if (capacity < 0 || capacity * int64_t{sizeof(BGNameEntry)} > kRegistryMaxBytes) return false;
  try {
    g_reg.entries.resize(static_cast<size_t>(capacity));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Set only after the resize succeeded, so a failure leaves the recorded capacity true. The name
  // pointers need no rebuild, as they point into the text and not into the entries.
  g_reg.capacity = static_cast<int32_t>(capacity);
  return true;
}

// Reallocates the text to `bytes` (text kept) and rebuilds the name pointers.
bool TextResize(int64_t bytes) {
  if (bytes < 0 || bytes > kRegistryMaxBytes) return false;
  try {
    g_reg.text.resize(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  g_reg.textCapacity = static_cast<int32_t>(bytes);
  PointersRebuild();
  return true;
}

void MemoryWarning(plat::Window* window) {
  CommandWarningBox(window, __LINE__, ErrorText(kErrMemory));
}

// A picture operand of the background commands: a string, -1 the current background, another code a
// name by BGNameMake (and the code is marked as seen).
bool BGPicture(plat::Window* window, const ScnOperand& op, std::string* name) {
  int32_t code = 0;
  if (!pcmd::Picture(window, op, BGNameMake, name, &code)) return false;
  // Returns before `code` is looked at, so a name given as a string marks nothing as seen.
  if (pcmd::IsString(op)) return true;
  if (code == -1) {
    *name = BGInfoGet().name;
  } else {
    SeenBitSet(window, code);
  }
  return true;
}

void TranscriptBG(const std::string& name) {
  if (!name.empty()) plat::TranscriptLineSjis("bg ", name);
}

}  // namespace

BGNameRegistry& BGNameRegistryGet() {
  return g_reg;
}

void BGNameRegistryClear() {
  // The flag is the hook's on/off switch (0x515), not registry content, so it outlives the
  // clearing.
  const int flag = g_reg.flag;
  g_reg = BGNameRegistry{};
  g_reg.flag = flag;
}

// Duplicates are not looked for: a name added twice takes two entries, and `BGNameHook` finds the
// earlier one. A null name is stored as an empty string.
int BGNameRegistryAdd(const char* name, int32_t number) {
  uint8_t sum = 0;
  const std::string upper = UpperName(name ? name : "", &sum);
  // Both capacities grow in whole steps until the new entry fits: with 10 of 10 entries used the
  // next capacity is 20; with 126 of 128 text bytes used, "ABC" needs 130 with its terminator,
  // which gives 256.
  int64_t cap = g_reg.capacity;
  while (int64_t{g_reg.used} + 1 > cap) cap += kEntryStep;
  int64_t textCap = g_reg.textCapacity;
  const int64_t need = int64_t{g_reg.textUsed} + static_cast<int64_t>(upper.size()) + 1;
  while (need > textCap) textCap += kTextStep;
  // Both resizes come before anything is written, so a failure leaves `used` and `textUsed` as
  // they were and the listed names intact.
  if (cap != g_reg.capacity && !EntriesResize(cap)) return 0;
  if (textCap != g_reg.textCapacity && !TextResize(textCap)) return 0;
  // Taken only after the resizes, which may move the entries.
  BGNameEntry& e = g_reg.entries[static_cast<size_t>(g_reg.used)];
  std::memcpy(g_reg.text.data() + g_reg.textUsed, upper.c_str(), upper.size() + 1);
  e.sum = sum;
  e.offset = static_cast<uint32_t>(g_reg.textUsed);
  e.name = g_reg.text.data() + e.offset;
  e.number = number;
  g_reg.textUsed += static_cast<int32_t>(upper.size() + 1);
  ++g_reg.used;
  return 1;
}

int BGNameHook(plat::Window* window, const char* name) {
  // Works only while the flag is 1, which 0x515 sets.
  if (g_reg.flag != 1 || !name || !*name) return 0;
  uint8_t sum = 0;
  const std::string upper = UpperName(name, &sum);
  for (int32_t i = 0; i < g_reg.used; ++i) {
    const BGNameEntry& e = g_reg.entries[static_cast<size_t>(i)];
    // The stored names are already upper-cased, so an exact comparison with `upper` ignores the
    // case of single-byte letters.
    if (e.sum != sum || std::strcmp(e.name, upper.c_str()) != 0) continue;
    ScnOperand ops[2];
    ops[0].code = 0x07;
    ops[0].value = e.number;
    ops[1].code = 0x07;
    ops[1].value = 1;
    int32_t r = 0;
    // The called command's own result is dropped; the 1 returned below only says that an entry
    // matched. The scan ends with the first match.
    ScnHostCall(window, 0x303, 2, ops, &r);
    return 1;
  }
  return 0;
}

std::span<const ScnCodeInfo> BackgroundCommandCodeTable() {
  return kCodes;
}

void BackgroundCommandsInstall() {
  // The table also serves as the install list, so a code added there reaches `BackgroundCommand`,
  // and without a case of its own goes on to `ScnCoreExec`.
  for (const ScnCodeInfo& c : kCodes) CommandHandlerSet(c.code, BackgroundCommand);
}

int BackgroundCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  int32_t scratch = 0;
  int32_t& out = result ? *result : scratch;
  const SlotStage& st = SlotStageGet();
  switch (code) {
    case 0x500: {
      // With fewer than two operands the command clears the background instead of setting one.
      if (count < 2) {
        out = BGClear(window, 1);
        return 1;
      }
      int32_t anchor = 0;
      if (!CmdIntGet(window, ops[0], &anchor)) return 0;
      std::string name;
      if (!BGPicture(window, ops[1], &name)) return 0;
      BGNameHook(window, name.c_str());
      out = static_cast<int32_t>(BGNameSet(window, anchor, name.c_str(), 1));
      // Reads the name back after the change, so the transcript shows what the background has
      // become and not what was asked for.
      TranscriptBG(BGInfoGet().name);
      return 1;
    }
    case 0x501: {
      if (count < 4) return 0;
      int32_t anchor = 0, v[2] = {};
      if (!CmdIntGet(window, ops[0], &anchor)) return 0;
      std::string name;
      if (!BGPicture(window, ops[1], &name)) return 0;
      if (!pcmd::Ints(window, ops, 2, 2, v)) return 0;
      int32_t effect = WipeEffectNumber(v[0]);
      std::string bgm;
      bool hasBgm = false;
      if (count >= 5) {
        int32_t bgmCode = 0;
        if (!pcmd::Picture(window, ops[4], BgmNameMake, &bgm, &bgmCode)) return 0;
        // The music code -1 stands for "none given" and is handed on as a null name, just as when
        // the operand is absent. A string always counts as given.
        hasBgm = pcmd::IsString(ops[4]) || bgmCode != -1;
      }
      int32_t loop = 1;
      if (count >= 6 && !CmdIntGet(window, ops[5], &loop)) return 0;
      int32_t rgb[3] = {0, 0, 0};
      // The colour needs all three of operands 6 to 8; with only one or two of them it is ignored
      // and 0 is passed.
      const bool colour = count >= 9;
      if (colour && !pcmd::Ints(window, ops, 6, 3, rgb)) return 0;
      if (effect < 0) {
        CommandWarningBox(window, __LINE__, RangeText());
        effect = 0;
      }
      out = 0;
      // Checked before the hook runs, so without a stage nothing is called, changed or written to
      // the transcript, and the answer stays 0.
      SurfaceTarget* dc = pcmd::StageTarget();
      if (!dc) {
        CommandWarningBox(window, __LINE__, ErrorText(kErrResource));
        return 1;
      }
      BGNameHook(window, name.c_str());
      plat::TranscriptLine("effect " + std::to_string(effect));
      out = static_cast<int32_t>(BGEffectChange(window, dc, anchor, name.c_str(), effect, v[1],
                                                colour ? pcmd::ColourRef(rgb[0], rgb[1], rgb[2]) : 0,
                                                hasBgm ? bgm.c_str() : nullptr, loop));
      TranscriptBG(BGInfoGet().name);
      return 1;
    }
    case 0x502:
      out = static_cast<int32_t>(BGHandleGet());
      return 1;
    case 0x503: {
      // With fewer than two operands this is a query: it answers the bitmap of the background's
      // sprite, or 0 when there is no such sprite.
      if (count < 2) {
        const SprtSlot* s = SprtSlotGet(BGHandleGet());
        out = s ? static_cast<int32_t>(s->bitmap) : 0;
        return 1;
      }
      int32_t v[2];
      if (!pcmd::Ints(window, ops, 0, 2, v)) return 0;
      const EngineHandle bitmap = static_cast<EngineHandle>(v[1]);
      const BitmapSlot* slot = BitmapSlotGet(bitmap);
      if (!slot || !slot->picture) {
        InvalidIdBox(window, "BGBitmapSet", bitmap, __LINE__);
        out = 0;
        return 1;
      }
      out = static_cast<int32_t>(BGBitmapApply(window, v[0], bitmap));
      // The name comes from the bitmap's slot, since no name was given. `BGNameHook` is not run on
      // this path.
      TranscriptBG(slot->fileName);
      return 1;
    }
    case 0x504: {
      // One to three operands are ignored, and the update is then made without a rectangle. Only
      // the four-operand form writes a result.
      if (count >= 4) {
        int32_t v[4];
        if (!pcmd::Ints(window, ops, 0, 4, v)) return 0;
        const DispRect r{v[0], v[1], v[2], v[3]};
        if (st.surface) SurfaceUpdate(1, st.surface, &r, st.rootList);
        out = 1;
        return 1;
      }
      if (st.surface) SurfaceUpdate(1, st.surface, nullptr, st.rootList);
      return 1;
    }
    case 0x505: {
      if (count < 2) return 0;
      int32_t anchor = 0;
      if (!CmdIntGet(window, ops[0], &anchor)) return 0;
      std::string name;
      // With -1 the name handed on is that of the background current as this command runs.
      if (!BGPicture(window, ops[1], &name)) return 0;
      char cut[64];
      StringCopyLimit(cut, name.c_str(), sizeof cut);
      ScenarioDefaultBGSet(anchor, cut);
      return 1;
    }
    case 0x506: {
      if (count < 2) return 0;
      int32_t v[3];
      const int n = count >= 3 ? 3 : 2;
      if (!pcmd::Ints(window, ops, 0, n, v)) return 0;
      const EngineHandle bg = BGHandleGet();
      if (!SprtSlotGet(bg)) return 1;
      // Operands do not go on in their own order: the two-operand form passes the second before
      // the first, and the three-operand form passes the third ahead of the others.
      if (n == 2)
        SprtMoveAnchor(bg, v[1], v[0], 1);
      else
        SprtMoveTimed(bg, v[2], v[0], v[1], 1);
      return 1;
    }
    case 0x510:
    case 0x511: {
      if (count < 1) return 0;
      int32_t n = 0;
      if (!CmdIntGet(window, ops[0], &n)) return 0;
      const bool entries = code == 0x510;
      // Read before any change, so the answer is the old figure: entries in use for 0x510, but the
      // whole capacity for 0x511.
      out = entries ? g_reg.used : g_reg.textCapacity;
      if (n < 0) {
        BGNameRegistryClear();
        return 1;
      }
      // Keeps `used` within the capacity. With 3 of 10 entries used, 5 shrinks the list and 2 is
      // refused. The text can only grow, because its limit is the present capacity.
      if (n < (entries ? g_reg.used : g_reg.textCapacity)) {
        CommandWarningBox(window, __LINE__, RangeText());
        return 1;
      }
      if (!(entries ? EntriesResize(n) : TextResize(n))) MemoryWarning(window);
      return 1;
    }
    case 0x512: {
      if (count < 2) return 0;
      const char* name = CmdStringGet(window, ops[0]);
      if (!name) return 0;
      int32_t number = 0;
      if (!CmdIntGet(window, ops[1], &number)) return 0;
      if (!BGNameRegistryAdd(name, number)) MemoryWarning(window);
      // Answers the count even after a failed add; a count that has not risen is how a scenario
      // can tell.
      out = g_reg.used;
      return 1;
    }
    case 0x513:
      out = g_reg.used;
      return 1;
    case 0x514:
      out = g_reg.textCapacity;
      return 1;
    case 0x515: {
      // Answers the flag as it was before this command; without an operand nothing is changed.
      out = g_reg.flag;
      if (count < 1) return 1;
      int32_t v = 0;
      if (!CmdIntGet(window, ops[0], &v)) return 0;
      // A value other than 0 or 1 is not refused: after the warning it switches the hook on.
      if (v != 0 && v != 1) {
        CommandWarningBox(window, __LINE__, Sjis("パラメータが不正です。"));
        v = 1;
      }
      g_reg.flag = v;
      return 1;
    }
    default:
      return ScnCoreExec(window, code, count, ops, result);
  }
}

}  // namespace zek
