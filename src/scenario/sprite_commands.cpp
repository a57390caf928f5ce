// Sprite commands 0x900-0x915, 0x924-0x933 and 0x606 (see sprite_commands.h).
#include "scenario/sprite_commands.h"

#include <array>
#include <string>

#include "graphics/anchors.h"
#include "graphics/display_list.h"
#include "graphics/sprite_slots.h"
#include "platform/text.h"
#include "scenario/body_commands.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/cmd_names.h"
#include "scenario/picture_cmd_util.h"

namespace zek {

namespace {

using plat::Sjis;

// Carries out the script commands that create, show, move, blend, query and release sprites.
// SpriteCommand reads the operands, checks the handle and calls the slot and display functions; a
// bad handle or value is reported and still returns 1, while 0 means too few operands or a failed
// read. System sprite codes are shifted down by 0x20 so that they share the ordinary cases, with a
// wider handle test. Batch entries collect in the array below until 0x90A runs them together and
// empties it. Codes without a case go on to ScnCoreExec.
std::array<SprtBatchEntry, kSprtBatchMax> g_batch;
// Entries from 0 to g_batchCount - 1 are in use, and the count never exceeds kSprtBatchMax.
// Entries beyond it hold default values.
int g_batchCount = 0;

// This table serves the assembler and the installation. SpriteCommand does not consult it for
// operand counts; each case tests its own, so a changed minimum has to be changed in both places.
constexpr ScnCodeInfo kCodes[] = {
    {0x900, "SprtSetupAnchor", 5, -1, true},
    {0x901, "SprtSetupXY", 6, -1, true},
    {0x902, "SprtSetupUniBitmap", 10, -1, true},
    {0x903, "SprtRelease", 1, -1, true},
    {0x904, "SprtInfoGet", 1, -1, true},
    {0x905, "SprtDisp", 3, -1, true},
    {0x906, "SprtMove", 3, -1, true},
    {0x907, "SprtAttChange", 3, -1, true},
    {0x908, "SprtOLDisp", 3, -1, true},
    {0x909, "SprtMultiDMEntry", 2, -1, true},
    {0x90A, "SprtMultiDMStart", 1, -1, true},
    {0x90B, "SprtReleaseAll", 1, -1, true},
    {0x90C, "SprtAnchorPointXSet", 2, -1, true},
    {0x90D, "SprtAnchorPointYSet", 2, -1, true},
    {0x90E, "SprtAnchor2XSet", 1, -1, true},
    {0x90F, "SprtAnchor4XSet", 1, -1, true},
    {0x910, "SprtMoveUV", 4, -1, true},
    {0x911, "SprtMoveXYUV", 6, -1, true},
    {0x912, "SprtIsDisp", 1, -1, true},
    {0x913, "SprtDraw", 1, -1, true},
    {0x914, "SprtAlphaSet", 2, -1, true},
    {0x915, "SprtBlendModeSet", 2, -1, true},
    {0x924, "SysSprtInfoGet", 1, -1, true},
    {0x925, "SysSprtDisp", 3, -1, true},
    {0x926, "SysSprtMove", 3, -1, true},
    {0x927, "SysSprtAttChange", 3, -1, true},
    {0x928, "SysSprtOLDisp", 3, -1, true},
    {0x929, "SysSprtMultiDMEntry", 2, -1, true},
    {0x930, "SysSprtMoveUV", 4, -1, true},
    {0x931, "SysSprtMoveXYUV", 6, -1, true},
    {0x932, "SysSprtIsDisp", 1, -1, true},
    {0x933, "SysSprtDraw", 1, -1, true},
    {0x606, "BodyMultiDMEntry", 2, -1, true},
};

// Which sprites a command accepts.
enum class Accept {
  kSprite,   // kind 4, group 2
  kAnyBody,  // kind 4, any group
  kBody,     // kind 4, group 1
  kSystem,   // any live sprite
};

// The handle checks of the handler form: 0 gives the null-ID trace, a handle that fails the test the
// invalid-ID box. True when the handle may be used.
bool HandleOk(plat::Window* window, EngineHandle h, Accept accept, const char* name, int number) {
  // Handle 0 is only traced, with no box. In either failure the callers have already set the
  // result to 0 and return 1, so the script runs on.
  if (h == 0) {
    NullIdReport(name);
    return false;
  }
  bool ok = false;
  switch (accept) {
    case Accept::kSprite:
      // SprtHandleIsBody gets its answer through the hook that SpriteCommandsInstall sets, so
      // these three tests depend on the installation; the kSystem test reads the slot table
      // directly.
      ok = SprtHandleIsBody(h, 2) == 1;
      break;
    case Accept::kAnyBody:
      ok = SprtHandleIsBody(h, 0) == 1;
      break;
    case Accept::kBody:
      ok = SprtHandleIsBody(h, 1) == 1;
      break;
    case Accept::kSystem:
      ok = SprtSlotGet(h) != nullptr && SprtSlotGet(h)->kind != kSlotFree;
      break;
  }
  if (!ok) InvalidIdBox(window, name, h, number);
  return ok;
}

bool IsSystem(int32_t code) {
  return code >= 0x924;
}

// The creating commands 0x900-0x902.
int Create(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t& out) {
  // The number of required operands, which is also the index of the optional key colour. For 0x900
  // that means five operands, then red, green and blue as operands 5 to 7.
  const int minimum = code == 0x900 ? 5 : code == 0x901 ? 6 : 10;
  if (count < minimum) return 0;
  std::string name;
  int32_t v[10] = {};
  int32_t anchor = -1, x = 0, y = 0, maskFlag = 0, layer = 0, att = 0;
  EngineHandle bitmap = 0;
  int32_t u = 0, sv = 0, w = -1, h = -1;
  if (code == 0x900 || code == 0x901) {
    if (!pcmd::Picture(window, ops[0], SprtNameMake, &name)) return 0;
    if (!pcmd::Ints(window, ops, 1, minimum - 1, v)) return 0;
    if (code == 0x900) {
      anchor = v[0];
      maskFlag = v[1], layer = v[2], att = v[3];
    } else {
      x = v[0], y = v[1];
      maskFlag = v[2], layer = v[3], att = v[4];
    }
  } else {
    // The bitmap form has ten integers: position, bitmap handle, source point and size, mask flag,
    // layer and attribute. Its source is a loaded bitmap, not a picture name.
    if (!pcmd::Ints(window, ops, 0, 10, v)) return 0;
    x = v[0], y = v[1], bitmap = static_cast<EngineHandle>(v[2]);
    u = v[3], sv = v[4], w = v[5], h = v[6];
    maskFlag = v[7], layer = v[8], att = v[9];
  }
  int32_t rgb[3] = {0, 0, 0};
  const bool keyGiven = count >= minimum + 3;
  if (keyGiven && !pcmd::Ints(window, ops, minimum, 3, rgb)) return 0;

  out = 0;
  // The attribute must be checked before it indexes SprtAttTable below. The result is already 0,
  // so a refused command returns no handle.
  if (layer < 3 || layer > 14 || att < 0 || att > 12) {
    CommandWarningBox(window, code == 0x902 ? 14548 : 14415, RangeText());
    return 1;
  }
  // One or two extra operands do not make a colour: they bring a warning, and the sprite is still
  // created with the default key.
  uint32_t key = kSprtDefaultKey;
  if (keyGiven)
    key = pcmd::Rgb(rgb[0], rgb[1], rgb[2]);
  else if (count > minimum)
    CommandWarningBox(window, code == 0x902 ? 14557 : 14435, ParamCountText());
  // The key shares one word with the attribute bits. Every new sprite starts hidden and has to be
  // shown by a later command.
  const uint32_t flags = SprtAttTable[att] | kDispHidden | key;

  if (code != 0x902) {
    // For a named picture any non-zero mask flag passes 0, 0 as the mask's source point, and zero
    // passes -1, -1. The bitmap form below takes only the exact value 1 as a request for the mask.
    const int32_t m = maskFlag != 0 ? 0 : -1;
    out = static_cast<int32_t>(code == 0x900 ? SprtCreateAnchor(window, kSlotScenario, 2, name.c_str(), 0,
                                                                layer, flags, anchor, -1, -1, 0, 0, m, m)
                                             : SprtCreateXY(window, kSlotScenario, 2, name.c_str(), 0, layer,
                                                            flags, x, y, -1, -1, 0, 0, m, m));
    return 1;
  }

  // The handle comes straight from the script, so both the slot and its picture are tested before
  // the picture is used.
  BitmapSlot* slot = BitmapSlotGet(bitmap);
  if (!slot || !slot->picture) {
    InvalidIdBox(window, "SprtSetupUniBitmap", bitmap, 14503);
    return 1;
  }
  if (maskFlag == 1 && !slot->mask) {
    CommandWarningBox(window, 14535, Sjis("ビットマップにマスクが含まれていません。"));
    return 1;
  }
  const BitmapImage& pic = *slot->picture;
  // The source rectangle is in the picture's own coordinates, which begin at its origin and not
  // necessarily at 0. The sums are 64-bit, so large script values cannot wrap round and pass the
  // range test.
  const int64_t left = pic.originX, top = pic.originY;
  const int64_t right = left + pic.width, bottom = top + pic.height;
  // A size of -1 means up to the picture's far edge. With origin 0, width 640 and u = 100, w = -1
  // gives 540, while w = 600 would end at 700 and is refused. Other negative sizes fail the test
  // for a positive size.
  const int64_t ww = w == -1 ? right - u : w;
  const int64_t hh = h == -1 ? bottom - sv : h;
  if (u < left || sv < top || ww <= 0 || hh <= 0 || u + ww > right || sv + hh > bottom) {
    CommandWarningBox(window, 14524, Sjis("与えられた座標が範囲外です。"));
    return 1;
  }
  // The mask is read from the same point as the picture, so the two stay aligned.
  const int32_t mu = maskFlag == 1 ? u : -1, mv = maskFlag == 1 ? sv : -1;
  out = static_cast<int32_t>(SprtCreateXY(window, kSlotScenario, 2, nullptr, bitmap, layer, flags, x, y,
                                          static_cast<int32_t>(ww), static_cast<int32_t>(hh), u, sv, mu, mv));
  return 1;
}

// Batch entries 0x909, 0x929 and 0x606.
int BatchEntry(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t& out) {
  if (count < 2) return 0;
  int32_t v[4] = {};
  // Two operands are handle and show flag, a third is an anchor, and four give x and y. Operands
  // after the fourth are not read.
  const int n = count >= 4 ? 4 : count;
  if (!pcmd::Ints(window, ops, 0, n, v)) return 0;
  const EngineHandle h = static_cast<EngineHandle>(v[0]);
  const char* name = code == 0x929   ? "SysSprtMultiDMEntry"
                     : code == 0x606 ? "BodyMultiDMEntry"
                                     : "SprtMultiDMEntry";
  const Accept accept = code == 0x929 ? Accept::kSystem : code == 0x606 ? Accept::kBody : Accept::kSprite;
  out = 0;
  if (!HandleOk(window, h, accept, name, 15101)) return 1;
  // A full batch keeps what it has; the new entry is dropped with a warning and result 0.
  if (g_batchCount >= kSprtBatchMax) {
    CommandWarningBox(window, 15142, Sjis("必要なバッファがいっぱいです。"));
    return 1;
  }
  SprtSlot* slot = SprtSlotGet(h);
  SprtBatchEntry e;
  e.handle = h;
  e.show = v[1];
  int32_t px = 0, py = 0, pw = 0, ph = 0;
  // The size is needed as well as the position, because an anchor's point depends on how large the
  // sprite is.
  if (!slot || SprtPosGet(h, &px, &py, &pw, &ph) != 1) return 1;
  // The target is worked out now, not when the batch runs. With two operands the sprite's present
  // position and anchor are stored, so moving it later does not change the entry.
  if (count == 2) {
    e.x = px, e.y = py;
    e.anchor = slot->anchor;
  } else if (count == 3) {
    int32_t ax = 0, ay = 0;
    if (AnchorPosGet(&ax, &ay, v[2], pw, ph) != 1) return 1;
    e.x = ax, e.y = ay;
    e.anchor = v[2];
  } else {
    e.x = v[2], e.y = v[3];
    // Explicit coordinates belong to no anchor, which is recorded as -1.
    e.anchor = -1;
  }
  // Entries are appended without a search for the handle, so queuing a sprite twice gives two
  // entries in script order.
  g_batch[static_cast<size_t>(g_batchCount++)] = e;
  out = 1;
  return 1;
}

}  // namespace

std::span<const SprtBatchEntry> SprtBatchGet() {
  // This is a view of the live array, not a copy: SprtBatchClear resets the entries under a span
  // that is still held.
  return std::span<const SprtBatchEntry>(g_batch.data(), static_cast<size_t>(g_batchCount));
}

void SprtBatchClear() {
  // The used entries are reset while the count still tells how many there are; zeroing the count
  // first would leave them filled.
  for (int i = 0; i < g_batchCount; ++i) g_batch[static_cast<size_t>(i)] = SprtBatchEntry{};
  g_batchCount = 0;
}

std::span<const ScnCodeInfo> SpriteCommandCodeTable() {
  return kCodes;
}

void SpriteCommandsInstall() {
  for (const ScnCodeInfo& c : kCodes) CommandHandlerSet(c.code, SpriteCommand);
  // The body and sprite handle tests of every command family read the sprite table through this.
  SprtHandleQueryHookSet([](uint32_t handle, int* kind, int* group) {
    const SprtSlot* s = SprtSlotGet(handle);
    // A free or unknown slot answers 0 and leaves both outputs unwritten, so they may be read only
    // after a 1.
    if (!s || s->kind == kSlotFree) return 0;
    *kind = s->kind;
    *group = s->group;
    return 1;
  });
}

int SpriteCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  int32_t scratch = 0;
  int32_t& out = result ? *result : scratch;
  const bool sys = IsSystem(code);
  // Example: 0x926 becomes 0x906 and 0x933 becomes 0x913. The switches on `base` serve both
  // families; those on `code` hold commands that have no system form.
  const int32_t base = sys ? code - 0x20 : code;
  const Accept accept = sys ? Accept::kSystem : Accept::kSprite;
  const SlotStage& st = SlotStageGet();

  switch (base) {
    case 0x900:
    case 0x901:
    case 0x902:
      return Create(window, code, count, ops, out);
    case 0x909:
    case 0x606:
      return BatchEntry(window, code, count, ops, out);
    default:
      break;
  }

  switch (base) {
    case 0x903: {  // SprtRelease
      if (count < 1) return 0;
      int32_t v[2] = {0, 0};
      // The second operand is optional and goes to the release as 0 when absent.
      if (!pcmd::Ints(window, ops, 0, count >= 2 ? 2 : 1, v)) return 0;
      const EngineHandle h = static_cast<EngineHandle>(v[0]);
      out = 0;
      if (h == 0) {
        NullIdReport("SprtRelease");
        return 1;
      }
      // HandleOk is not used because a third outcome is told apart here: a sprite handle whose
      // table slot now holds handle 0 gets the blank-ID report instead of the box. The handle's
      // kind is tested first, since its index refers to the sprite table only for that kind.
      if (SprtHandleIsBody(h, 2) != 1) {
        const SprtSlot* s = SlotHandleKind(h) == kHandleKindSprite
                                ? SprtSlotAt(static_cast<int>(SlotHandleIndex(h)))
                                : nullptr;
        if (s && s->handle == 0)
          BlankIdReport("SprtRelease");
        else
          InvalidIdBox(window, "SprtRelease", h, 14608);
        return 1;
      }
      out = SprtSlotRelease(window, h, kSlotScenario, v[1]);
      return 1;
    }
    case 0x904: {  // SprtInfoGet (SprtBitmapGet)
      if (count < 1) return 0;
      const char* name = "SprtInfoGet(SprtBitmapGet)";
      int32_t hv = 0;
      if (!CmdIntGet(window, ops[0], &hv)) return 0;
      out = 0;
      // There are two forms: the handle alone returns the sprite's bitmap, and the handle with
      // four more operands fetches its position and size. Other counts are refused.
      if (count != 1 && count != 5) {
        CommandWarningBox(window, 14701, ParamCountText());
        return 1;
      }
      const EngineHandle h = static_cast<EngineHandle>(hv);
      // Bodies are accepted here as well as sprites, unlike in the show and move commands.
      if (!HandleOk(window, h, sys ? Accept::kSystem : Accept::kAnyBody, name, 14701)) return 1;
      if (count == 1) {
        out = static_cast<int32_t>(SprtSlotGet(h)->bitmap);
        return 1;
      }
      int32_t p[4] = {};
      out = SprtPosGet(h, &p[0], &p[1], &p[2], &p[3]);
      // x, y, width and height go to operands 1 to 4 in that order. An operand that cannot be
      // written to is passed over, so a script can put a constant where it does not want the
      // value.
      for (int i = 0; i < 4; ++i)
        if (ScnOperandIsWritable(ops[1 + i].code) && !CmdValueSet(window, ops[1 + i], p[i])) return 0;
      return 1;
    }
    case 0x905: {  // SprtDisp
      if (count < 3) return 0;
      int32_t v[3];
      if (!pcmd::Ints(window, ops, 0, 3, v)) return 0;
      out = 0;
      if (!HandleOk(window, static_cast<EngineHandle>(v[0]), accept, "SprtDisp", 14830)) return 1;
      out = SprtShow(static_cast<EngineHandle>(v[0]), v[1], v[2]);
      return 1;
    }
    case 0x906: {  // SprtMove
      if (count < 3) return 0;
      int32_t v[4];
      const int n = count >= 4 ? 4 : 3;
      if (!pcmd::Ints(window, ops, 0, n, v)) return 0;
      out = 0;
      const EngineHandle h = static_cast<EngineHandle>(v[0]);
      if (!HandleOk(window, h, accept, "SprtMove", 14945)) return 1;
      // Three operands move to an anchor, four to x and y. In both calls the script's last operand
      // becomes the second argument, so the order differs from that of the script on purpose.
      if (n == 3)
        SprtMoveAnchor(h, v[2], v[1], 1);
      else
        SprtMoveTimed(h, v[3], v[1], v[2], 1);
      out = 1;
      return 1;
    }
    case 0x907: {  // SprtAttChange
      if (count < 3) return 0;
      int32_t v[3];
      if (!pcmd::Ints(window, ops, 0, 3, v)) return 0;
      out = 0;
      const EngineHandle h = static_cast<EngineHandle>(v[0]);
      if (!HandleOk(window, h, accept, "SprtAttChange", 14998)) return 1;
      // The value indexes SprtAttTable, so the limits are the same 0 to 12 as at creation.
      if (v[2] < 0 || v[2] > 12) {
        CommandWarningBox(window, 14982, RangeText());
        return 1;
      }
      // The whole top byte is replaced: hidden, key and blend bits together.
      DispObjAttSet(v[1] == 1 ? 1 : 0, &SprtSlotGet(h)->obj, SprtAttTable[v[2]], st.surface, st.rootList);
      out = 1;
      return 1;
    }
    case 0x908: {  // Sprt(Body)OLDisp
      if (count < 3) return 0;
      int32_t v[3];
      if (!pcmd::Ints(window, ops, 0, 3, v)) return 0;
      out = 0;
      const Accept a = sys ? Accept::kSystem : Accept::kAnyBody;
      // The script names the old sprite first, while SprtOLFade takes the new one first. Both
      // handles are checked before the fade, so a bad second handle leaves the first sprite as it
      // was.
      const EngineHandle oldH = static_cast<EngineHandle>(v[0]), newH = static_cast<EngineHandle>(v[1]);
      if (!HandleOk(window, oldH, a, "Sprt(Body)OLDisp", 15028)) return 1;
      if (!HandleOk(window, newH, a, "Sprt(Body)OLDisp", 15038)) return 1;
      SprtOLFade(newH, oldH, v[2]);
      out = v[0];
      return 1;
    }
    default:
      break;
  }

  switch (code) {
    case 0x929:
      return BatchEntry(window, code, count, ops, out);
    case 0x90A: {  // SprtMultiDMStart
      if (count < 1) return 0;
      int32_t time = 0;
      if (!CmdIntGet(window, ops[0], &time)) return 0;
      // An empty batch is traced without a warning box and gives 0. The time is read earlier, so a
      // failed read leaves the collected entries in place.
      if (g_batchCount == 0) {
        TraceLineReport("MultiDM Buffer is empty.");
        out = 0;
        return 1;
      }
      // The count is saved because SprtBatchClear sets it to 0, and the result must still tell how
      // many entries ran.
      const int n = g_batchCount;
      SprtMultiDMRun(n, g_batch.data(), time, 1);
      SprtBatchClear();
      out = n;
      return 1;
    }
    case 0x90B: {  // SprtReleaseAll; one operand: time 0
      if (count < 1) return 0;
      int32_t v[2] = {0, 0};
      if (!pcmd::Ints(window, ops, 0, count >= 2 ? 2 : 1, v)) return 0;
      // Mode 1 passes group 0, which the handle test above treats as any group, and also resets
      // the body commands' state. Other modes release group 2 alone and leave that state as it is.
      if (v[0] == 1) {
        SprtSlotReleaseGroup(window, kSlotScenario, 0, v[1]);
        BodyCommandStateReset();
      } else {
        SprtSlotReleaseGroup(window, kSlotScenario, 2, v[1]);
      }
      out = 0;
      return 1;
    }
    case 0x90C:
    case 0x90D: {  // anchor points 7 and 8
      if (count < 2) return 0;
      int32_t v[2];
      if (!pcmd::Ints(window, ops, 0, 2, v)) return 0;
      const bool isX = code == 0x90C;
      if (v[0] != 7 && v[0] != 8) {
        CommandWarningBox(window, isX ? 14737 : 14762, RangeText());
        out = 0;
        return 1;
      }
      // AnchorPointSet takes both coordinates, so the one not being changed is read first and
      // handed back. With point 7 at (100, 50), 0x90C with 7 and 300 sets (300, 50) and returns
      // the old x, 100.
      const AnchorValues a = AnchorValuesGet();
      const int32_t oldX = v[0] == 7 ? a.p7x : a.p8x, oldY = v[0] == 7 ? a.p7y : a.p8y;
      AnchorPointSet(v[0], isX ? v[1] : oldX, isX ? oldY : v[1]);
      out = isX ? oldX : oldY;
      return 1;
    }
    case 0x90E:
    case 0x90F: {
      if (count < 1) return 0;
      int32_t x = 0;
      if (!CmdIntGet(window, ops[0], &x)) return 0;
      out = AnchorXSet(code == 0x90E ? 1 : 2, x);
      return 1;
    }
    default:
      break;
  }

  switch (base) {
    case 0x910: {  // SprtMoveUV
      if (count < 4) return 0;
      int32_t v[4];
      if (!pcmd::Ints(window, ops, 0, 4, v)) return 0;
      out = 0;
      const EngineHandle h = static_cast<EngineHandle>(v[0]);
      if (!HandleOk(window, h, accept, "SprtMoveUV", 15227)) return 1;
      // As in 0x906, the script's last operand is passed second; 0x911 does the same with its
      // sixth.
      SprtMoveUVTimed(h, v[3], v[1], v[2], 1);
      out = 1;
      return 1;
    }
    case 0x911: {  // SprtMoveXYUV
      if (count < 6) return 0;
      int32_t v[6];
      if (!pcmd::Ints(window, ops, 0, 6, v)) return 0;
      out = 0;
      const EngineHandle h = static_cast<EngineHandle>(v[0]);
      if (!HandleOk(window, h, accept, "SprtMoveXYUV", 15273)) return 1;
      SprtMoveXYUVTimed(h, v[5], v[1], v[2], v[3], v[4], 1);
      out = 1;
      return 1;
    }
    case 0x912:
    case 0x913: {  // SprtIsDisp, SprtDraw
      if (count < 1) return 0;
      int32_t hv = 0;
      if (!CmdIntGet(window, ops[0], &hv)) return 0;
      out = 0;
      const EngineHandle h = static_cast<EngineHandle>(hv);
      const bool draw = base == 0x913;
      if (!HandleOk(window, h, accept, draw ? "SprtDraw" : "SprtIsDisp", draw ? 14892 : 14860)) return 1;
      // Both commands return the visibility check. 0x913 redraws only a sprite that passes it, so
      // drawing a hidden sprite changes nothing and returns 0.
      out = SprtVisibleCheck(h);
      if (draw && out) SprtRedraw(h);
      return 1;
    }
    default:
      break;
  }

  // These two commands exist for group 2 sprites only. The switch is on `code`, so 0x934, whose
  // base would be 0x914, does not end up here.
  switch (code) {
    case 0x914: {  // SprtAlphaSet
      if (count < 2) return 0;
      int32_t v[2];
      if (!pcmd::Ints(window, ops, 0, 2, v)) return 0;
      out = 0;
      const EngineHandle h = static_cast<EngineHandle>(v[0]);
      if (!HandleOk(window, h, Accept::kSprite, "SprtAlphaSet", 15315)) return 1;
      if (v[1] < 0 || v[1] > 255) {
        CommandWarningBox(window, 15308, RangeText());
        // A value outside the range on either side becomes 255, so -1 gives 255 and not 0. The
        // command still applies it after the warning.
        v[1] = 255;
      }
      out = SprtAlphaApply(h, v[1], nullptr);
      return 1;
    }
    case 0x915: {  // SprtBlendModeSet
      if (count < 2) return 0;
      int32_t v[2];
      if (!pcmd::Ints(window, ops, 0, 2, v)) return 0;
      out = 0;
      const EngineHandle h = static_cast<EngineHandle>(v[0]);
      if (!HandleOk(window, h, Accept::kSprite, "SprtBlendModeSet", 15360)) return 1;
      if (v[1] < 0 || v[1] > 17) {
        CommandWarningBox(window, 15353, RangeText());
        // An unknown mode falls back to 0 and is applied, so the sprite does not keep its former
        // mode.
        v[1] = 0;
      }
      out = SprtBlendModeApply(h, v[1], nullptr);
      return 1;
    }
    default:
      break;
  }
  // The core receives the caller's own `result`, which may be null, and not the local `out`.
  return ScnCoreExec(window, code, count, ops, result);
}

}  // namespace zek
