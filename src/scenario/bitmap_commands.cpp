// Bitmap commands 0x800-0x809 (see bitmap_commands.h).
#include "scenario/bitmap_commands.h"

#include <algorithm>
#include <string>

#include "base/errors.h"
#include "graphics/background.h"
#include "graphics/image_ops.h"
#include "graphics/mask.h"
#include "graphics/picture_load.h"
#include "graphics/sprite_slots.h"
#include "platform/text.h"
#include "scenario/bitmap_helpers.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/cmd_names.h"
#include "scenario/picture_cmd_util.h"
#include "shell/message_window.h"

namespace zek {

namespace {

using plat::Sjis;

// Carries out the scenario's bitmap commands on bitmap slots. BitmapCommand, installed for the
// codes in the table below, reads the operands, turns handles into slots through TargetGet and
// passes the longer commands to functions of their own. Those return 0 when operands are too few
// or cannot be read, and 1 once the command was dealt with, even if that ended in a warning box;
// the scenario's result travels separately through `out`. Operands are read before slots are
// touched, so a failed read leaves the pictures unchanged.
constexpr const char* kBltName = "BitmapBlt (and other)";

constexpr ScnCodeInfo kCodes[] = {
    {0x800, "BitmapLoad", 2, -1, true},       {0x801, "BitmapRelease", 0, -1, true},
    {0x802, "BitmapBlt", 2, -1, true},        {0x803, "BitmapBltMask", 2, -1, true},
    {0x804, "BitmapBltKey", 2, -1, true},     {0x805, "BitmapShadeOff", 3, -1, true},
    {0x806, "BitmapReverse", 1, -1, true},    {0x807, "BitmapPalette", 1, -1, true},
    {0x808, "BitmapBltMaskMax", 2, -1, true}, {0x809, "MessageBitmapBlt", 2, -1, true},
};

// A target operand: a bitmap handle, or a sprite handle standing for the bitmap it shows.
struct Target {
  EngineHandle bitmap = 0;
  BitmapSlot* slot = nullptr;
  EngineHandle sprite = 0;  // when given as a sprite
};

// Resolves a target handle: 0 gives the null-ID trace, a bad handle (or a sprite without a bitmap)
// the invalid-ID box. True with the target.
bool TargetGet(plat::Window* window, int32_t value, const char* name, Target* t) {
  const EngineHandle h = static_cast<EngineHandle>(value);
  if (h == 0) {
    NullIdReport(name);
    return false;
  }
  *t = Target{};
  if (SlotHandleKind(h) == kHandleKindSprite) {
    const SprtSlot* s = SprtSlotGet(h);
    if (s && s->kind != kSlotFree) {
      t->sprite = h;
      t->bitmap = s->bitmap;
    }
  } else {
    t->bitmap = h;
  }
  t->slot = BitmapSlotGet(t->bitmap);
  if (!t->slot) {
    InvalidIdBox(window, name, h, __LINE__);
    return false;
  }
  return true;
}

// Reads `n` trailing position operands from `first` (an odd number is refused with the count warning).
// false after a failed read (run stops); *ok false after the warning.
bool Positions(plat::Window* window, int32_t count, ScnOperand* ops, int first, int32_t (&pos)[6], bool* ok) {
  const int32_t trailing = count - first;
  *ok = true;
  // Without trailing operands pos keeps the caller's defaults; with two or four the remaining
  // defaults stay. Operands past the sixth are ignored, so eight trailing values are read as six.
  if (trailing <= 0) return true;
  if (trailing % 2 != 0) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    *ok = false;
    return true;
  }
  return pcmd::Ints(window, ops, first, std::min(trailing, 6), pos);
}

// 0x802-0x804 and 0x808.
int Blt(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t& out) {
  if (count < 2) return 0;
  int32_t targetValue = 0;
  if (!CmdIntGet(window, ops[0], &targetValue)) return 0;
  // The source: a picture name (loaded into a temporary slot) or a handle.
  std::string sourceName;
  int32_t sourceValue = 0;
  const bool byName = pcmd::IsString(ops[1]);
  if (byName) {
    const char* s = CmdStringGet(window, ops[1]);
    if (!s) return 0;
    sourceName = s;
  } else if (!CmdIntGet(window, ops[1], &sourceValue)) {
    return 0;
  }
  int first = 2;
  uint32_t key = kBitmapDefaultKey;
  // Colour operands stand between the source and the positions. With two operands the default key
  // holds, three or four are refused, and with nine the colour is ops[2] to ops[4] and ops[5] to
  // ops[8] give four positions.
  if (code == 0x804 && count > 2) {
    if (count < 5) {
      CommandWarningBox(window, __LINE__, ParamCountText());
      return 1;
    }
    int32_t rgb[3];
    if (!pcmd::Ints(window, ops, 2, 3, rgb)) return 0;
    key = pcmd::ColourRef(rgb[0], rgb[1], rgb[2]);
    first = 5;
  }
  // Destination point, source point, size. The -1 pair is a placeholder: the size is taken from
  // here only when six positions were given.
  int32_t pos[6] = {0, 0, 0, 0, -1, -1};
  bool ok = true;
  if (!Positions(window, count, ops, first, pos, &ok)) return 0;
  if (!ok) return 1;
  const int32_t given = std::max(0, count - first);

  Target dst;
  out = 0;
  if (!TargetGet(window, targetValue, kBltName, &dst)) return 1;
  out = static_cast<int32_t>(dst.bitmap);
  EngineHandle temp = 0;
  Target src;
  if (byName) {
    // Made after the operands were read and the target was found, so the returns above have no
    // temporary slot to free. From here on the ways out must release it.
    temp = BitmapSlotCreate(window, 0, 0, kSlotScenario, sourceName.c_str(), 1);
    if (!temp) {
      CommandWarningBox(window, __LINE__, Sjis("指定されたデータが読み込めませんでした。"));
      return 1;
    }
    src.bitmap = temp;
    src.slot = BitmapSlotGet(temp);
  } else if (!TargetGet(window, sourceValue, kBltName, &src)) {
    return 1;
  }
  if (!dst.slot->picture || !src.slot->picture) {
    CommandWarningBox(window, __LINE__, ErrorText(kErrResource));
    if (temp) BitmapSlotRelease(temp);
    return 1;
  }
  // Fewer than six positions take the whole source size, even with a source offset: a 320x240
  // source read from (100, 50) still gives w = 320 and h = 240.
  const int32_t w = given >= 6 ? pos[4] : src.slot->picture->width;
  const int32_t h = given >= 6 ? pos[5] : src.slot->picture->height;
  switch (code) {
    case 0x802:
      BitmapSlotBlt(dst.bitmap, pos[0], pos[1], src.bitmap, pos[2], pos[3], w, h);
      break;
    case 0x803:
      BitmapSlotBltMasked(dst.bitmap, pos[0], pos[1], src.bitmap, pos[2], pos[3], w, h);
      break;
    case 0x808:
      BitmapSlotBltMaskedMax(dst.bitmap, pos[0], pos[1], src.bitmap, pos[2], pos[3], w, h);
      break;
    default:  // 0x804
      // Works on the pictures directly and leaves both masks alone. The slot helpers above mark
      // the target drawn themselves; this call knows no slot, so the mark is set here.
      BitmapRectCopyKey(dst.slot->picture, pos[0], pos[1], w, h, src.slot->picture, pos[2], pos[3], key);
      dst.slot->attributes |= kBitmapAttDrawn;
      break;
  }
  if (temp) BitmapSlotRelease(temp);
  return 1;
}

// 0x805: blur.
int ShadeOff(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  if (count < 3) return 0;
  int32_t v[4] = {0, 0, 0, 1};
  if (!pcmd::Ints(window, ops, 0, count >= 4 ? 4 : 3, v)) return 0;
  Target t;
  out = 0;
  if (!TargetGet(window, v[0], "BitmapShadeOff", &t)) return 1;
  out = static_cast<int32_t>(t.bitmap);
  int32_t kind = v[1], passes = v[2];
  // Limited below as well as above, so that a negative value cannot reach the attribute bits above.
  if (kind < 0 || kind > kBlurKindMax || passes < 0 || passes > kBlurPassesMax) {
    CommandWarningBox(window, __LINE__, RangeText());
    kind = std::clamp(kind, 0, kBlurKindMax);
    passes = std::clamp(passes, 0, kBlurPassesMax);
  }
  BitmapSlot* slot = t.slot;
  // Blurs do not accumulate: a picture from a file is loaded again first. A picture made in memory has
  // no file to come back from and keeps its pixels.
  if ((slot->attributes & (kBitmapAttBlurKind | kBitmapAttBlurPasses)) && slot->fileName[0]) {
    // Because the reload runs before the new values are used, kind 0 or 0 passes take the blur off
    // a picture from a file. On failure the return comes before the attributes are rewritten.
    if (!BitmapSlotReload(window, 0, t.bitmap)) {
      CommandWarningBox(window, __LINE__, ErrorText(kErrResource));
      return 1;
    }
  }
  const int withMask = v[3] == 1 ? 1 : 0;
  // Records the blur in bits 3 to 15: bit 3 for the mask, 4 to 7 for the kind, 8 to 15 for the
  // passes. With mask 1, kind 2 and 3 passes this is 8 + 32 + 768 = 0x328. The largest values, 15
  // and 255, just fill 0xFFF8, and the other attribute bits are kept.
  slot->attributes = (slot->attributes & ~0xFFF8u) |
                     ((static_cast<uint32_t>(withMask) * 8 + static_cast<uint32_t>(kind) * 16 +
                       static_cast<uint32_t>(passes) * 256) &
                      0xFFF8u);
  if (kind > 0 && passes > 0 && slot->picture) {
    // An 8-bit picture holds palette indices, and averaging indices would not average colours, so
    // it becomes 24-bit first.
    if (slot->picture->header.bitCount == 8) BitmapDepthConvert(24, slot->picture);
    BitmapBlur(kind, passes, slot->picture);
    // The mask's bytes are used between MaskLock and MaskUnlock. Kind 1 takes the small blur,
    // kinds 2 to 15 the large one.
    if (withMask && slot->mask && MaskLock(slot->mask)) {
      MaskData* m = slot->mask;
      if (kind < 2)
        BitmapBlur8Small(passes, m->width, m->height, static_cast<int32_t>(m->pitch), m->size, m->pixels);
      else
        BitmapBlur8Large(passes, m->width, m->height, static_cast<int32_t>(m->pitch), m->size, m->pixels);
      MaskUnlock(m);
    }
  }
  // The screen is updated for a sprite operand; given a bitmap handle, the command changes the
  // pixels and redraws nothing.
  if (t.sprite) {
    if (t.sprite == BGHandleGet()) BGReloadForce();
    if (SprtVisibleGet(t.sprite)) SprtRedraw(t.sprite);
  }
  return 1;
}

// 0x806: mirror.
int Reverse(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  if (count < 1) return 0;
  int32_t v[2] = {0, 1};
  if (!pcmd::Ints(window, ops, 0, count >= 2 ? 2 : 1, v)) return 0;
  // The handle as given, set even when it turns out invalid; 0x805 answers the bitmap's handle
  // instead.
  out = v[0];
  Target t;
  if (!TargetGet(window, v[0], "BitmapReverse", &t)) return 1;
  if (v[1] != 1) return 1;
  if (t.sprite) {
    const SlotStage& st = SlotStageGet();
    SprtSlot* s = SprtSlotGet(t.sprite);
    DispSprtMirror(SprtVisibleGet(t.sprite) ? 1 : 0, &s->obj, st.surface, st.rootList);
    if (t.sprite == BGHandleGet()) BGReloadForce();
  } else if (t.slot->picture) {
    BitmapMirror(t.slot->picture);
    // Mirrored along with the pixels, or the transparency would no longer lie over the shapes it
    // belongs to.
    if (t.slot->mask) MaskMirror(t.slot->mask);
  }
  // Toggled, not set: a second mirror brings the picture back and clears the mark.
  t.slot->attributes ^= kBitmapAttMirrored;
  return 1;
}

// 0x809: a message window's text into the target's picture.
int MessageBlt(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  if (count < 2) return 0;
  int32_t v[2];
  if (!pcmd::Ints(window, ops, 0, 2, v)) return 0;
  int32_t pos[6] = {0, 0, 0, 0, -1, -1};
  bool ok = true;
  if (!Positions(window, count, ops, 2, pos, &ok)) return 0;
  if (!ok) return 1;
  const char* name = "MessageBitmapBlt";
  Target t;
  if (!TargetGet(window, v[0], name, &t)) return 1;
  const uint32_t mw = static_cast<uint32_t>(v[1]);
  if (mw == 0) {
    NullIdReport(name);
    return 1;
  }
  const MessageWindowTable& table = MessageWindowTableGet();
  const uint32_t index = mw & 0xFFFFu;
  // The top four bits must name a message window, and the low 16 bits index the table. The range
  // test has to come before the slot is read. Comparing the whole handle refuses an old one whose
  // slot now holds another window.
  if ((mw >> 28) != (kMessageHandleKind >> 28) || index >= static_cast<uint32_t>(table.count) ||
      table.slots[index].handle != mw) {
    InvalidIdBox(window, name, mw, __LINE__);
    return 1;
  }
  int32_t w = pos[4], h = pos[5];
  // Eight operands mean six positions including the size; below that the window's own size is
  // used. The window is held here just to read these two fields, and MessageWindowSlotDraw takes
  // it again.
  if (count < 8) {
    if (const MessageWindowHold rec(window, mw); rec) {
      w = rec->width;
      h = rec->height;
    } else {
      return 1;
    }
  }
  MessageWindowSlotDraw(window, t.bitmap, pos[0], pos[1], w, h, mw, pos[2], pos[3]);
  return 1;
}

}  // namespace

std::span<const ScnCodeInfo> BitmapCommandCodeTable() {
  return kCodes;
}

void BitmapCommandsInstall() {
  // Every code goes to the same function, so a new table row also needs a case in its switch, or
  // it ends up in ScnCoreExec.
  for (const ScnCodeInfo& c : kCodes) CommandHandlerSet(c.code, BitmapCommand);
}

int BitmapCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  int32_t scratch = 0;
  int32_t& out = result ? *result : scratch;
  switch (code) {
    case 0x800: {
      if (count < 2) return 0;
      std::string name;
      if (!pcmd::Picture(window, ops[0], BitmapNameMake, &name)) return 0;
      int32_t withMask = 0;
      if (!CmdIntGet(window, ops[1], &withMask)) return 0;
      const EngineHandle h = BitmapSlotCreate(window, 0, 0, kSlotScenario, name.c_str(), withMask);
      if (!h) CommandWarningBox(window, __LINE__, ErrorText(kErrFileRead));
      out = static_cast<int32_t>(h);
      return 1;
    }
    case 0x801: {
      if (count < 1) {
        BitmapSlotCollect(window, kSlotScenario);
        out = 0;
        return 1;
      }
      int32_t v = 0;
      if (!CmdIntGet(window, ops[0], &v)) return 0;
      const EngineHandle h = static_cast<EngineHandle>(v);
      out = 0;
      if (h == 0) {
        NullIdReport("BitmapRelease");
        return 1;
      }
      // A sprite handle is not turned into its bitmap here, unlike in the commands that use
      // TargetGet.
      if (!BitmapSlotGet(h)) {
        InvalidIdBox(window, "BitmapRelease", h, __LINE__);
        return 1;
      }
      out = BitmapSlotRelease(h);
      return 1;
    }
    case 0x802:
    case 0x803:
    case 0x804:
    case 0x808:
      return Blt(window, code, count, ops, out);
    case 0x805:
      return ShadeOff(window, count, ops, out);
    case 0x806:
      return Reverse(window, count, ops, out);
    case 0x807: {
      if (count != 1 && count != 3) return 0;
      int32_t v[3];
      if (!pcmd::Ints(window, ops, 0, count, v)) return 0;
      Target t;
      out = 0;
      // The handle is the last operand in both forms: v[0] with one, v[2] with three.
      if (!TargetGet(window, v[count - 1], "", &t)) return 1;
      out = v[count - 1];
      ScreenSurface* surface = ScreenFreezeStageGet().surface;
      if (!t.slot->picture || !surface) return 1;
      const BitmapImage& pic = *t.slot->picture;
      if (count == 1) {
        SurfacePaletteSet(reinterpret_cast<const uint8_t*>(pic.palette), 256, surface);
        return 1;
      }
      if (!pcmd::StageTarget()) {
        CommandWarningBox(window, __LINE__, ErrorText(kErrResource));
        return 1;
      }
      SurfaceImageBlit(window, surface, 0, 0, pic.width, pic.height, 0, 0, &pic);
      return 1;
    }
    case 0x809:
      return MessageBlt(window, count, ops, out);
    default:
      return ScnCoreExec(window, code, count, ops, result);
  }
}

}  // namespace zek
