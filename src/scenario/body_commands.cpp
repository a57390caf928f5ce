// Body commands 0x600-0x60A (see body_commands.h).
#include "scenario/body_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/engine_state.h"
#include "base/format.h"
#include "base/input.h"
#include "base/sjis_text.h"
#include "graphics/compose.h"
#include "graphics/cross_fade.h"
#include "graphics/display_list.h"
#include "graphics/sprite_anim.h"
#include "graphics/sprite_slots.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/cmd_names.h"
#include "scenario/picture_cmd_util.h"

namespace zek {

namespace {

using plat::Sjis;

// Creates, shows, moves, fades and releases body sprites for the scenario and keeps their state
// here between commands. One part is the current body, set by 0x600 and used by 0x601-0x603 when
// no handle is given. The other is a group of three entries with a mode and a drawing order: 0x608
// and 0x60A build a complete next set and pass it to GroupChange, which makes new sprites through
// 0x607, fades, relinks and then commits the set. Bodies the scenario makes with 0x605 or 0x607
// are not recorded here, and 0x604 clears both parts.
BodyState g_body;

constexpr int32_t kBodyLayer = 6;
// The anchor codes of the left, centre and right positions (also the position operands of 0x608: the
// character codes of the keypad digits 4, 5 and 6).
constexpr int32_t kPositionAnchor[3] = {52, 53, 54};

constexpr ScnCodeInfo kCodes[] = {
    {0x600, "BodySet", 2, -1, true},        {0x601, "BodyRelease", 1, -1, true},
    {0x602, "BodyDisp", 2, -1, true},       {0x603, "BodyMove", 2, -1, true},
    {0x604, "BodyReleaseAll", 1, -1, true}, {0x605, "BodyOLChange", 4, -1, true},
    {0x607, "BodyAdd", 2, -1, true},        {0x608, "BodyLCR", 1, -1, true},
    {0x609, "BodyOption", 1, -1, true},     {0x60A, "BodyFreeOrder", 7, -1, true},
};

bool NameFits(plat::Window* window, const std::string& name) {
  if (name.size() <= static_cast<size_t>(kBodyNameMax)) return true;
  CommandWarningBox(
      window, __LINE__,
      StrFormat("%s\n\n[%s]\n\n", Sjis("※格納するファイル名が長すぎます。").c_str(), name.c_str()));
  return false;
}

void NameStore(char (&dst)[64], const std::string& name) {
  StringCopyLimit(dst, name.c_str(), sizeof dst);
}

// ASCII letters compared without case; double-byte characters as they are.
bool SameName(const char* a, const char* b) {
  for (;;) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    // A lead byte right before the NUL counts as a single byte, so the step of two below cannot
    // jump over the end.
    const bool dbA = plat::SjisIsLead(*a) && a[1] != '\0';
    const bool dbB = plat::SjisIsLead(*b) && b[1] != '\0';
    if (!dbA && ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (!dbB && cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return false;
    if (ca == 0) return true;
    if (dbA != dbB) return false;
    if (dbA) {
      // The second byte is compared unfolded because it can look like a letter: the hex pairs 83
      // 61 and 83 41 are different characters.
      if (a[1] != b[1]) return false;
      a += 2, b += 2;
    } else {
      ++a, ++b;
    }
  }
}

// The handle checks: 0 the null-ID trace, a free slot the blank-ID trace, anything else that is not a
// live body the invalid-ID box. True when the handle names a body.
bool BodyOk(plat::Window* window, EngineHandle h, const char* name) {
  if (h == 0) {
    NullIdReport(name);
    return false;
  }
  if (SprtHandleIsBody(h, 1) == 1) return true;
  // Looks at the slot the index points to, whatever handle it holds now, to tell an emptied slot
  // from a wrong handle.
  const SprtSlot* s =
      SlotHandleKind(h) == kHandleKindSprite ? SprtSlotAt(static_cast<int>(SlotHandleIndex(h))) : nullptr;
  if (s && s->handle == 0)
    BlankIdReport(name);
  else
    InvalidIdBox(window, name, h, __LINE__);
  return false;
}

// A new hidden body placed by `anchor` on top of root band 6 (0 when it cannot be made).
EngineHandle BodyCreate(plat::Window* window, const std::string& name, int32_t anchor) {
  return SprtCreateAnchor(window, kSlotScenario, 1, name.c_str(), 0, kBodyLayer, kDispHidden, anchor, -1, -1,
                          0, 0, 0, 0);
}

bool Stopping() {
  return SkipCheck() != 0 || Engine().quit.load() || Engine().runAbort.load();
}

// Key order: ascending, entries without a name count as 0, ties keep index order.
void OrderMake(const BodyEntry (&e)[3], int32_t (&order)[3]) {
  int32_t idx[3] = {0, 1, 2};
  auto key = [&](int i) { return e[i].name[0] ? e[i].key : 0; };
  // order[k] is the entry drawn k-th, from the bottom up. Key 0 for entry 0, key -1 for entry 2
  // and no name in entry 1 give {2, 0, 1}, so entry 0 covers entry 2.
  std::stable_sort(idx, idx + 3, [&](int a, int b) { return key(a) < key(b); });
  std::copy(idx, idx + 3, order);
}

// The group change: keeps bodies whose name is unchanged, makes the new ones hidden through 0x607,
// cross-fades the area over `time` and relinks the bodies in the new order. Answers whether anything
// changed.
bool GroupChange(plat::Window* window, int32_t time, int32_t mode, const int32_t (&order)[3],
                 BodyEntry (&next)[3]) {
  BodyState& st = g_body;
  bool changed = false;
  bool keep[3] = {false, false, false};  // current entry i is kept
  for (int i = 0; i < 3; ++i) {
    BodyEntry& n = next[i];
    const BodyEntry& c = st.entries[i];
    n.sprite = 0;
    if (!n.name[0]) {
      if (c.name[0]) changed = true;
      continue;
    }
    // The same name is not enough: a sprite released meanwhile has to be made anew.
    if (c.name[0] && SameName(n.name, c.name) && SprtSlotGet(c.sprite)) {
      n.sprite = c.sprite;
      keep[i] = true;
      continue;
    }
    changed = true;
    ScnOperand ops[3];
    ops[0].code = kScnOperandEngineString;
    ops[0].ptr = n.name;
    ops[1].code = 0x07;
    ops[1].value = kPositionAnchor[i];
    ops[2].code = 0x07;
    // A negative time makes 0x607 leave the body hidden, so it does not show up before the fade or
    // the relinking below.
    ops[2].value = -1;
    int32_t r = 0;
    if (ScnHostCall(window, 0x607, 3, ops, &r) == 1) n.sprite = static_cast<EngineHandle>(r);
  }
  if (!changed && std::equal(order, order + 3, st.order)) return false;

  const SlotStage& stage = SlotStageGet();
  ScreenSurface* surface = stage.surface;
  DispObj* root = stage.rootList;
  auto obj = [](EngineHandle h) -> DispObj* {
    SprtSlot* s = SprtSlotGet(h);
    return s ? &s->obj : nullptr;
  };

  CrossFade cf;
  bool faded = false;
  if (time > 0 && !Stopping() && root && surface) {
    DispRect area;
    for (int i = 0; i < 3; ++i) {
      if (DispObj* o = obj(st.entries[i].sprite)) area = DispRectUnion(area, o->rect);
      if (DispObj* o = obj(next[i].sprite)) area = DispRectUnion(area, o->rect);
    }
    area = DispRectIntersect(area, pcmd::StageRect());
    if (!area.Empty() && CrossFadeCreate(area.left, area.top, area.Width(), area.Height(), &cf, surface,
                                         &root[kBodyLayer + 1])) {
      faded = true;
      // Old bodies go into the old picture in the old order and new ones into the new picture in
      // the new order; a later one covers an earlier one.
      for (int k = 0; k < 3; ++k) {
        if (DispObj* o = obj(st.entries[st.order[k]].sprite)) CrossFadeDraw(&cf.area, &cf.oldPicture, o);
        if (DispObj* o = obj(next[order[k]].sprite)) CrossFadeDraw(&cf.area, &cf.newPicture, o);
      }
      CrossFadeMix(0, &cf);
      {
        SurfaceLockHold lock(surface);
        // Kept bodies are hidden as well, since both fade pictures already contain them. Hiding
        // and flipping share one lock hold, so nobody else who takes this lock can draw between
        // the two.
        for (const BodyEntry& c : st.entries)
          if (SprtSlotGet(c.sprite)) SprtShow(c.sprite, 0, -2);
        CrossFadeFlip(1, surface, root, &cf);
      }
      const uint32_t start = plat::Clock::Tick();
      CrossFadeRunHooks hooks;
      hooks.stop = [](void*) { return Stopping(); };
      CrossFadeRun(&cf, start, time, surface, root, &hooks);
    }
  }

  {
    SurfaceLockHold lock(surface);
    const int32_t t = time >= 0 ? -2 : -1;
    for (int i = 0; i < 3; ++i)
      if (!keep[i] && SprtSlotGet(st.entries[i].sprite)) SprtShow(st.entries[i].sprite, 0, t);
    // Going up the order and inserting before the next band puts each body over the previous one.
    // A body has to leave its group and its old place first.
    for (int k = 0; k < 3; ++k) {
      const EngineHandle h = next[order[k]].sprite;
      DispObj* o = obj(h);
      if (!o) continue;
      SprtShow(h, 1, t);
      if (root) {
        if (o->parent) DispGroupRemove(0, surface, root, o->parent, o);
        if (DispObjIsLinked(o)) DispObjUnlink(0, surface, root, o);
        DispObjInsertBefore(0, surface, root, &root[kBodyLayer + 1], o);
      }
    }
    // The fade goes after the bodies are in place and under the same lock, or the area could stand
    // empty for a moment.
    if (faded) CrossFadeShow(0, &cf, 0, surface, root);
    if (time >= 0 && surface) SurfaceUpdate(1, surface, nullptr, root);
  }
  if (faded) CrossFadeFree(&cf);
  // Released last because the fade draws from their objects; kept sprites now belong to the next
  // set.
  for (int i = 0; i < 3; ++i)
    if (!keep[i] && SprtSlotGet(st.entries[i].sprite))
      SprtSlotRelease(window, st.entries[i].sprite, kSlotScenario, -2);

  bool any = false, centre = next[1].name[0] != 0, side = next[0].name[0] || next[2].name[0];
  for (const BodyEntry& e : next) any = any || e.name[0];
  for (int i = 0; i < 3; ++i) st.entries[i] = next[i];
  // Mode 3 marks a free-order group, 1 a centred body, 2 one or two side bodies, 0 an empty group.
  // 0x608 carries entries over from mode 2 alone, and 0x60A from mode 3 alone.
  if (mode == 3)
    st.mode = any ? 3 : 0;
  else
    st.mode = centre ? 1 : side ? 2 : 0;
  if (st.mode != 0) {
    std::copy(order, order + 3, st.order);
  } else {
    st.order[0] = 0, st.order[1] = 1, st.order[2] = 2;
  }
  return true;
}

// 0x600 and 0x607: picture, anchor, [time] (two operands: time 0).
int BodyShow(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t& out) {
  if (count < 2) return 0;
  std::string name;
  if (!pcmd::Picture(window, ops[0], BodyNameMake, &name)) return 0;
  int32_t v[2] = {0, 0};
  if (!pcmd::Ints(window, ops, 1, count >= 3 ? 2 : 1, v)) return 0;
  const int32_t anchor = v[0], time = v[1];
  out = 0;
  // Refused before the current body is released, so a name that is too long leaves it on screen.
  if (!NameFits(window, name)) return 1;
  if (code == 0x600) {
    if (SprtSlotGet(g_body.current)) SprtSlotRelease(window, g_body.current, kSlotScenario, time);
    g_body.current = 0;
    g_body.name[0] = 0;
  }
  const EngineHandle h = BodyCreate(window, name, anchor);
  if (h && time >= 0) SprtShow(h, 1, time);
  if (code == 0x600) {
    g_body.current = h;
    g_body.anchor = anchor;
    if (h) NameStore(g_body.name, name);
    out = -1;
  } else {
    out = static_cast<int32_t>(h);
  }
  return 1;
}

int Lcr(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  if (count < 1) return 0;
  int32_t time = 0;
  if (!CmdIntGet(window, ops[0], &time)) return 0;
  out = 0;
  if (count % 2 == 0) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 1;
  }
  BodyEntry next[3];
  bool named[3] = {false, false, false};
  for (int p = 1; p + 1 < count; p += 2) {
    int32_t pos = 0;
    if (!CmdIntGet(window, ops[p], &pos)) return 0;
    std::string name;
    int32_t code = 0;
    if (!pcmd::Picture(window, ops[p + 1], BodyNameMake, &name, &code)) return 0;
    // A numeric -1 empties the position: it still counts as named, so the old body is not carried
    // over.
    if (!pcmd::IsString(ops[p + 1]) && code == -1) name.clear();
    // 52, 53 and 54 become 0, 1 and 2; another value or a repeated position is refused.
    const int i = pos - 52;
    if (i < 0 || i > 2 || named[i]) {
      CommandWarningBox(window, __LINE__, Sjis("パラメータが不正です。"));
      return 1;
    }
    if (!NameFits(window, name)) return 1;
    named[i] = true;
    // Lowering the others each time puts the body named last on top. Naming 54 and then 52 gives
    // entry 2 key -1 and entry 0 key 0.
    for (BodyEntry& e : next) --e.key;
    next[i].key = 0;
    NameStore(next[i].name, name);
  }
  if (named[1] && (named[0] || named[2])) {
    CommandWarningBox(window, __LINE__, Sjis("パラメータが不正です。"));
    return 1;
  }
  // In side mode a position not named keeps its body, three keys lower, so that it lies under a
  // body named now: an old key 0 becomes -3. If neither side is named, both drop by three and keep
  // their order. From another mode nothing is carried over, and the old bodies leave.
  if (!named[1] && g_body.mode == 2) {
    for (int i : {0, 2}) {
      if (named[i]) continue;
      std::memcpy(next[i].name, g_body.entries[i].name, sizeof next[i].name);
      next[i].key = g_body.entries[i].key - 3;
    }
  }
  int32_t order[3];
  OrderMake(next, order);
  out = GroupChange(window, time, named[1] ? 1 : 2, order, next) ? 1 : 0;
  return 1;
}

int FreeOrder(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  if (count < 7) return 0;
  int32_t time = 0;
  if (!CmdIntGet(window, ops[0], &time)) return 0;
  out = 0;
  BodyEntry next[3];
  const bool wasFree = g_body.mode == 3;
  for (int i = 0; i < 3; ++i) {
    int32_t key = 0, code = 0;
    if (!CmdIntGet(window, ops[1 + 2 * i], &key)) return 0;
    std::string name;
    if (!pcmd::Picture(window, ops[2 + 2 * i], BodyNameMake, &name, &code)) return 0;
    // Negative operands keep the key or picture of the last free order, or mean 0 and empty when
    // the group was in another mode. With three named bodies at keys 10, 20 and 30, a first key of
    // 40 and the rest negative give 40, 20, 30 and the order {1, 2, 0}.
    if (key < 0) key = wasFree ? g_body.entries[i].key : 0;
    if (!pcmd::IsString(ops[2 + 2 * i]) && code < 0) name = wasFree ? g_body.entries[i].name : "";
    if (!NameFits(window, name)) return 1;
    if (name.empty()) key = 0;
    next[i].key = key;
    NameStore(next[i].name, name);
  }
  int32_t order[3];
  OrderMake(next, order);
  out = GroupChange(window, time, 3, order, next) ? 1 : 0;
  return 1;
}

}  // namespace

BodyState& BodyStateGet() {
  return g_body;
}

// Forgets the handles without releasing the sprites, so their release is up to the caller.
void BodyCommandStateReset() {
  g_body = BodyState{};
}

std::span<const ScnCodeInfo> BodyCommandCodeTable() {
  return kCodes;
}

void BodyCommandsInstall() {
  for (const ScnCodeInfo& c : kCodes) CommandHandlerSet(c.code, BodyCommand);
}

int BodyCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  int32_t scratch = 0;
  int32_t& out = result ? *result : scratch;
  switch (code) {
    case 0x600:
    case 0x607:
      return BodyShow(window, code, count, ops, out);
    case 0x601:
    case 0x602:
    case 0x603: {
      // [handle,] then one (0x601) or two operands.
      const int rest = code == 0x601 ? 1 : 2;
      if (count < rest) return 0;
      const bool withHandle = count > rest;
      int32_t v[3] = {};
      // Without a handle the values start at v[1], so v[1] and v[2] mean the same in both forms:
      // (53, 300) reads as {0, 53, 300}.
      if (!pcmd::Ints(window, ops, 0, withHandle ? rest + 1 : rest, withHandle ? v : v + 1)) return 0;
      const EngineHandle h = withHandle ? static_cast<EngineHandle>(v[0]) : g_body.current;
      const char* name = code == 0x601 ? "BodyRelease" : code == 0x602 ? "BodyDisp" : "BodyMove";
      out = 0;
      // Forgotten before the check, so a current body that is already gone does not stay recorded;
      // h still holds its handle.
      if (!withHandle && code == 0x601) g_body.current = 0, g_body.name[0] = 0;
      if (!BodyOk(window, h, name)) return 1;
      if (code == 0x601) {
        out = SprtSlotRelease(window, h, kSlotScenario, v[1]);
      } else if (code == 0x602) {
        out = SprtShow(h, v[1], v[2]);
      } else {
        SprtMoveAnchor(h, v[2], v[1], 1);
        if (!withHandle) g_body.anchor = v[1];
        out = 1;
      }
      return 1;
    }
    case 0x604: {
      if (count < 1) return 0;
      int32_t time = 0;
      if (!CmdIntGet(window, ops[0], &time)) return 0;
      SprtSlotReleaseGroup(window, kSlotScenario, 1, time);
      g_body.current = 0;
      g_body.name[0] = 0;
      g_body.mode = 0;
      for (BodyEntry& e : g_body.entries) e = BodyEntry{};
      g_body.order[0] = 0, g_body.order[1] = 1, g_body.order[2] = 2;
      out = 0;
      return 1;
    }
    case 0x605: {  // BodyOLChange
      if (count < 4) return 0;
      int32_t oldV = 0, pictureCode = 0, v[2] = {};
      if (!CmdIntGet(window, ops[0], &oldV)) return 0;
      std::string name;
      if (!pcmd::Picture(window, ops[1], BodyNameMake, &name, &pictureCode)) return 0;
      if (!pcmd::Ints(window, ops, 2, 2, v)) return 0;
      // A numeric -1 asks for no new body, so the old one just fades out.
      const bool wantNew = pcmd::IsString(ops[1]) || pictureCode != -1;
      out = 0;
      if (wantNew && !NameFits(window, name)) return 1;
      EngineHandle oldH = static_cast<EngineHandle>(oldV);
      if (oldV == -1 || oldV == 0) {
        oldH = 0;
      } else if (SprtHandleIsBody(oldH, 1) != 1) {
        // A bad old handle does not stop the command: the new body fades in alone, and the box
        // appears only in debug mode.
        const uint32_t f = Engine().flags.load();
        if ((f & kEngineDebugMode) && !(f & kEngineNoBodyFadeHandleBox))
          InvalidIdBox(window, "BodyOLChange", oldH, __LINE__);
        oldH = 0;
      }
      const EngineHandle newH = wantNew ? BodyCreate(window, name, v[0]) : 0;
      if (newH || oldH) {
        SprtOLFade(newH, oldH, v[1]);
        // The old sprite must outlive the fade that shows it.
        if (oldH) SprtSlotRelease(window, oldH, kSlotScenario, 0);
      }
      // The new handle replaces the old one in the scenario's variable, so repeating the command
      // with that variable fades from the latest body. Without a new body it becomes 0.
      if (ScnOperandIsWritable(ops[0].code) && !CmdValueSet(window, ops[0], static_cast<int32_t>(newH)))
        return 0;
      out = static_cast<int32_t>(newH);
      return 1;
    }
    case 0x608:
      return Lcr(window, count, ops, out);
    case 0x609: {
      if (count < 1) return 0;
      int32_t v = 0;
      if (!CmdIntGet(window, ops[0], &v)) return 0;
      // Answers the previous value, so the scenario can put it back later.
      out = g_body.option;
      g_body.option = v;
      return 1;
    }
    case 0x60A:
      return FreeOrder(window, count, ops, out);
    default:
      return ScnCoreExec(window, code, count, ops, result);
  }
}

}  // namespace zek
