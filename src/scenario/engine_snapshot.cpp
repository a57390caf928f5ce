// The engine-state snapshot: the record's codec and checks, saving and restoring.
#include "scenario/engine_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/engine_state.h"
#include "graphics/anchors.h"
#include "graphics/background.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/picture_load.h"
#include "graphics/screen_freeze.h"
#include "graphics/sprite_slots.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "scenario/background_commands.h"
#include "scenario/body_commands.h"
#include "scenario/choice_commands.h"
#include "scenario/cmd_handler.h"
#include "scenario/message_commands.h"
#include "scenario/screen_commands.h"
#include "scenario/sound_commands.h"
#include "sound/bgm.h"
#include "sound/sound_slots.h"

namespace zek {

namespace {

using plat::Sjis;

// Turns the engine's picture and sound state into a byte record and back. EngineStateSave collects
// slots, background, body state, channels and wipe settings in an EngineSnapshot, which
// EngineSnapshotEncode writes out; EngineStateLoad decodes a record, lets EngineSnapshotCheck
// clear bad entries and rebuilds the state in numbered steps. The order of the steps matters:
// bitmaps must exist before the sprites that show them, and sounds before the channel table that
// refers to them. Slots come back at their old index under their old handle, so handles kept
// elsewhere in the saved state still fit.
constexpr const char* kSourcePath = "..\\user\\ex0sys\\ex0save";

// ---- Codec ----

class Out {
 public:
  // Walk tests this at compile time, so the branch that assigns to a field is dropped while
  // encoding and the snapshot can be const.
  static constexpr bool kWrites = true;
  // Clears the whole record first, so bytes that are only skipped, such as the four at 31980, are
  // written as zero. The buffer must hold kEngineSnapshotSize bytes.
  explicit Out(uint8_t* p) : p_(p) { std::memset(p_, 0, kEngineSnapshotSize); }
  void U32(uint32_t v) {
    plat::StoreU32(p_ + at_, v);
    at_ += 4;
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U8(uint8_t v) { p_[at_++] = v; }
  void Bytes(const void* s, size_t n) {
    std::memcpy(p_ + at_, s, n);
    at_ += n;
  }
  size_t At() const { return at_; }
  void Skip(size_t n) { at_ += n; }

 private:
  uint8_t* p_;
  size_t at_ = 0;
};

// Reads fields at a running offset. The buffer must hold a whole record; EngineSnapshotDecode
// makes sure of that before it builds one.
class In {
 public:
  static constexpr bool kWrites = false;
  explicit In(const uint8_t* p) : p_(p) {}
  uint32_t U32() {
    const uint32_t v = plat::LoadU32(p_ + at_);
    at_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint8_t U8() { return p_[at_++]; }
  void Bytes(void* d, size_t n) {
    std::memcpy(d, p_ + at_, n);
    at_ += n;
  }
  void Skip(size_t n) { at_ += n; }

 private:
  const uint8_t* p_;
  size_t at_ = 0;
};

// Both directions walk the fields in the same order through one template.
template <typename Io, typename Snap>
void Walk(Io& io, Snap& s) {
  // Signed fields pass through uint32_t with their bit pattern kept: -1 is stored as 0xFFFFFFFF
  // and comes back as -1.
  auto u32 = [&](auto& v) {
    if constexpr (Io::kWrites)
      io.U32(static_cast<uint32_t>(v));
    else
      v = static_cast<std::remove_reference_t<decltype(v)>>(io.U32());
  };
  // Copies an array at its full declared size, so a name takes the same space whatever its length
  // and userNames goes through as one run of 1024 bytes.
  auto bytes = [&](auto& arr) { io.Bytes(arr, sizeof arr); };
  auto u8 = [&](auto& v) {
    if constexpr (Io::kWrites)
      io.U8(v);
    else
      v = io.U8();
  };
  // The order of the calls from here on is the record's layout; moving, adding or dropping one
  // breaks records already written. A sprite takes 16 words, 64 bytes, so 256 of them end at
  // offset 16384.
  for (auto& e : s.sprites) {
    u32(e.handle), u32(e.kind), u32(e.group), u32(e.bitmap), u32(e.whole), u32(e.mask), u32(e.layer);
    u32(e.flags), u32(e.shown), u32(e.anchor), u32(e.x), u32(e.y), u32(e.width), u32(e.height), u32(e.u);
    u32(e.v);
  }
  // Eight words and a 64-byte name make 96 bytes; 128 entries take 12288, so the sounds start at
  // 28672.
  for (auto& e : s.bitmaps) {
    u32(e.handle), u32(e.kind), u32(e.hasMask), u32(e.refs), u32(e.attributes), u32(e.bits), u32(e.width);
    u32(e.height), bytes(e.name);
  }
  // Four words and the name make 80 bytes; 32 entries take 2560, which puts the registry flag at
  // 31232.
  for (auto& e : s.sounds) {
    u32(e.handle), u32(e.kind), u32(e.volume), u32(e.flags), bytes(e.name);
  }
  u32(s.registryFlag);
  for (auto& a : s.anchors) u32(a);
  u32(s.pendingSound), bytes(s.pendingName), bytes(s.bgmName), u32(s.bgmVolume);
  u32(s.defaultBgAnchor), bytes(s.defaultBgName), u32(s.currentBgAnchor), bytes(s.currentBgName);
  io.Skip(4);  // 31980: unused
  u32(s.bodyCurrent), u32(s.bodyAnchor), bytes(s.bodyName);
  for (auto& v : s.bodyValues) u32(v);
  for (auto& b : s.bodies) u32(b.sprite), u32(b.key), bytes(b.name);
  for (auto& v : s.channelValues) u32(v);
  u32(s.channelValue);
  for (auto& h : s.channels) u32(h);
  for (auto& v : s.userInts) u32(v);
  bytes(s.userNames);
  u32(s.returnPos), u32(s.loopSE), u32(s.objectsShown), u32(s.fillBlend), u32(s.fillColour), bytes(s.tone);
  // These three single bytes lie at 34464 to 34466, so the rectangle words after them start at the
  // odd offset 34467. Two rectangles of 16 bytes each then end the record at exactly 34499.
  u8(s.softEdge), u8(s.shrinkOpacity), u8(s.growOpacity);
  for (auto& v : s.shrinkRect) u32(v);
  for (auto& v : s.growRect) u32(v);
}

template <size_t N>
bool Terminated(const char (&s)[N]) {
  // Looks for a zero within the field's own N bytes, so a name that fills its field completely is
  // never read past its end.
  return std::memchr(s, 0, N) != nullptr;
}
template <size_t N>
void NameSet(char (&dst)[N], const std::string& src) {
  // Clearing the whole field first leaves a terminator and no stale bytes behind a short name. A
  // longer source is cut to N - 1 bytes, which is why the callers report names of 64 bytes or more
  // before they come here.
  std::memset(dst, 0, N);
  std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}

bool AnchorCodeOk(int32_t code) {
  return code >= -1 && code <= 99;
}

// Builds a text such as "bitmap 5: kind". Longer texts are cut to the buffer by snprintf.
std::string Entry(const char* what, int index, const char* why) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s %d: %s", what, index, why);
  return buf;
}

// ---- Saving ----

// Band and rank of every sprite object linked in the root list, as the layer word.
void LayerWordsNumber() {
  // Rebuilds the layer words from the list's present order. The second sprite after anchor 4 gets
  // band 5 and rank 2, which is 0x00050002. Sorting by this word gives back the drawing order,
  // band first and then rank.
  const SlotStage& stage = SlotStageGet();
  // Words from an earlier save are cleared first. A sprite that is no longer linked in the root
  // list therefore keeps 0, and EngineStateSave leaves it out.
  for (int i = 0; i < kSnapSpriteCount; ++i)
    if (SprtSlot* s = SprtSlotAt(i)) s->layerPosition = 0;
  if (!stage.rootList) return;
  int band = 0;  // objects between anchor b - 1 and anchor b lie in band b
  uint32_t rank = 0;
  for (DispObj* o = stage.rootList; o; o = o->next) {
    // The anchors are one array that starts at the list's head, so the distance from the head is
    // the anchor's index. An anchor outside that array does not start a new band.
    if (DispIsAnchor(*o) && o >= stage.rootList && o < stage.rootList + kRootAnchorCount) {
      band = static_cast<int>(o - stage.rootList) + 1;
      rank = 0;
      continue;
    }
    // Other object types, and sprites without an owning slot, take no rank.
    if (o->type != kDispSprt || o->owner == 0) continue;
    ++rank;
    auto* s = reinterpret_cast<SprtSlot*>(o->owner);
    // The owner is an address kept as a number. It is looked up in the slot table before anything
    // is written through it. A sprite that is not found has still used up a rank, so ranks may
    // have gaps; only their order counts.
    for (int i = 0; i < kSnapSpriteCount; ++i)
      if (SprtSlotAt(i) == s && band >= 1 && band <= kRootBandTop)
        s->layerPosition = static_cast<uint32_t>(band) << 16 | rank;
  }
}

// Shows the text with the file or picture name in brackets under it, cut to the buffer's size if
// both are very long.
void Report(plat::Window* window, int line, const std::string& text, const std::string& name) {
  char buf[700];
  std::snprintf(buf, sizeof buf, "%s\n\n[%s]\n\n", text.c_str(), name.c_str());
  InternalErrorBox(window, line, kSourcePath, buf);
}

}  // namespace

void EngineSnapshotEncode(const EngineSnapshot& snap, uint8_t* out) {
  Out o(out);
  Walk(o, snap);
}

bool EngineSnapshotDecode(std::span<const uint8_t> bytes, EngineSnapshot* snap) {
  // Tested before any read, because In moves through the bytes without comparing against an end.
  if (bytes.size() != kEngineSnapshotSize) return false;
  In in(bytes.data());
  Walk(in, *snap);
  return true;
}

// Bitmaps are checked before sprites on purpose: a bitmap cleared here has handle 0, so each
// sprite that refers to it then fails its own check. A cleared entry is passed over by
// EngineStateLoad like one that was never used.
std::vector<std::string> EngineSnapshotCheck(EngineSnapshot* s) {
  std::vector<std::string> bad;
  for (int i = 0; i < kSnapBitmapCount; ++i) {
    SnapBitmap& e = s->bitmaps[i];
    if (e.handle == 0) continue;
    // The first rule that fails names the reason; later rules may rely on the earlier ones having
    // held.
    const char* why = nullptr;
    if (SlotHandleKind(e.handle) != kHandleKindBitmap ||
        SlotHandleIndex(e.handle) != static_cast<uint32_t>(i))
      why = "handle does not name its slot";
    else if (e.kind != kSlotBackground && e.kind != kSlotScenario)
      why = "kind";
    else if (!Terminated(e.name))
      why = "name without an end";
    else if (e.refs < 1 || e.refs > 0xFFFF)
      why = "reference count";
    else if (e.name[0] == 0 &&
             (e.width < 1 || e.height < 1 || e.width > kSnapPictureSideMax ||
              e.height > kSnapPictureSideMax || (e.bits != 8 && e.bits != 24 && e.bits != 32)))
      why = "blank picture size or depth";
    if (why) {
      bad.push_back(Entry("bitmap", i, why));
      e = SnapBitmap{};
    }
  }
  for (int i = 0; i < kSnapSpriteCount; ++i) {
    SnapSprite& e = s->sprites[i];
    if (e.handle == 0) continue;
    // The layer word is split back into its halves: 0x00050002 gives band 5 and rank 2.
    const uint32_t band = e.layer >> 16, rank = e.layer & 0xFFFF;
    const char* why = nullptr;
    if (SlotHandleKind(e.handle) != kHandleKindSprite ||
        SlotHandleIndex(e.handle) != static_cast<uint32_t>(i))
      why = "handle does not name its slot";
    else if (e.kind != kSlotBackground && e.kind != kSlotScenario)
      why = "kind";
    else if (SlotHandleKind(e.bitmap) != kHandleKindBitmap || SlotHandleIndex(e.bitmap) >= kSnapBitmapCount ||
             s->bitmaps[SlotHandleIndex(e.bitmap)].handle != e.bitmap)
      why = "bitmap not in the record";
    else if (band < 1 || band > static_cast<uint32_t>(kRootBandTop) || rank < 1)
      why = "band";
    else if (!AnchorCodeOk(e.anchor))
      why = "anchor code";
    else if (!e.whole && (e.width < 0 || e.height < 0 || e.width > kSnapPictureSideMax ||
                          e.height > kSnapPictureSideMax || e.u < 0 || e.v < 0))
      why = "source rectangle";
    // The bitmap rule compares the whole handle and not just the index, so a sprite that names a
    // different bitmap in the same slot is dropped as well.
    if (why) {
      bad.push_back(Entry("sprite", i, why));
      e = SnapSprite{};
    }
  }
  for (int i = 0; i < kSnapSoundCount; ++i) {
    SnapSound& e = s->sounds[i];
    if (e.handle == 0) continue;
    const char* why = nullptr;
    // The top four bits must be 3 and the low 16 the slot's index: 0x30010005 fits entry 5 and no
    // other.
    if ((e.handle >> 28) != 3 || (e.handle & 0xFFFF) != static_cast<uint32_t>(i))
      why = "handle does not name its slot";
    else if (e.kind < 1 || e.kind > 3)
      why = "kind";
    else if (e.volume < 0 || e.volume > 15)
      why = "volume";
    else if (!Terminated(e.name) || e.name[0] == 0)
      why = "name";
    if (why) {
      bad.push_back(Entry("sound", i, why));
      e = SnapSound{};
    }
  }
  // Empties a field that has no terminator, because EngineStateLoad later reads these fields as C
  // strings.
  auto name = [&](auto& field, const char* what) {
    if (!Terminated(field)) {
      bad.push_back(std::string(what) + ": name without an end");
      std::memset(field, 0, sizeof field);
    }
  };
  name(s->pendingName, "pending message sound");
  name(s->bgmName, "BGM");
  name(s->defaultBgName, "default background");
  name(s->currentBgName, "current background");
  name(s->bodyName, "body");
  for (auto& b : s->bodies) name(b.name, "positioned body");
  for (auto& n : s->userNames) name(n, "user name");
  // Kind 0 makes MessagePendingSoundSet drop the pending sound, whatever name goes with it.
  if (s->pendingSound != 0 && s->pendingSound != 2 && s->pendingSound != 3) {
    bad.push_back("pending message sound: kind");
    s->pendingSound = 0;
  }
  if (s->bgmVolume < 0 || s->bgmVolume > 15) {
    bad.push_back("BGM: volume");
    // Emptying the name is enough: EngineStateLoad then stops the BGM and does not use the volume.
    s->bgmName[0] = 0;
  }
  if (!AnchorCodeOk(s->currentBgAnchor) || !AnchorCodeOk(s->defaultBgAnchor)) {
    bad.push_back("background: anchor code");
    // One bad code resets both anchors, as the two share one test.
    s->currentBgAnchor = s->defaultBgAnchor = 0;
  }
  // The third value packs one index from 0 to 2 in each of its low three bytes.
  if (s->bodyValues[1] < 0 || s->bodyValues[1] > 3 || (s->bodyValues[2] & 0xFF) > 2 ||
      ((s->bodyValues[2] >> 8) & 0xFF) > 2 || ((s->bodyValues[2] >> 16) & 0xFF) > 2) {
    bad.push_back("body: group mode or order");
    s->bodyValues[1] = 0;
    // The plain order 0, 1, 2, packed as 0x00020100.
    s->bodyValues[2] = 0 | 1 << 8 | 2 << 16;
  }
  return bad;
}

int EngineStateSave(plat::Window* window, uint8_t* out) {
  // Each entry starts with handle 0, so whatever the loops below pass over is stored as an empty
  // entry.
  EngineSnapshot s;
  const bool debug = (Engine().flags.load() & kEngineDebugMode) != 0;

  // Sounds that are still wanted: looping ones and those loaded without starting.
  {
    // Held over both the sound table and the BGM state, so the two are read as of the same moment.
    SoundLockHold hold;
    SoundSlot* table = SoundSlotTable();
    for (int i = 0; i < kSoundSlotCount && i < kSnapSoundCount; ++i) {
      SoundSlot& slot = table[i];
      const uint32_t h = slot.handle.load();
      const uint32_t f = slot.flags.load();
      const bool loop = slot.channel.loopStart.load() >= 0;
      const bool preloaded = (f & kSoundPreloaded) != 0;
      // A sound that plays once and has already been started is not stored; after a restore it
      // would begin again from the start.
      if (h == 0 || (!((f & kSoundPlaying) && loop) && !preloaded)) continue;
      if (slot.name.size() >= 64) {
        Report(window, __LINE__, Sjis("※格納するファイル名が長すぎます。"), slot.name);
        continue;
      }
      SnapSound& e = s.sounds[i];
      e.handle = h;
      e.kind = slot.kind;
      e.volume = slot.volume;
      // A slot that plays and loops gives 3; one loaded without starting and without a loop gives
      // 4.
      e.flags = (f & 1) | (loop ? 2u : 0u) | (preloaded ? 4u : 0u);
      NameSet(e.name, slot.name);
    }
    const BGMState& bgm = BGMStateGet();
    if (bgm.name.size() >= 64)
      Report(window, __LINE__, Sjis("※格納するファイル名が長すぎます。"), bgm.name);
    else if (bgm.handle)
      NameSet(s.bgmName, bgm.name);
    s.bgmVolume = bgm.volume;
  }
  const ScnSoundChannelTable& ch = ScnSoundChannelTableGet();
  std::copy(std::begin(ch.handles), std::end(ch.handles), s.channels);
  s.loopSE = ScnSESlotsGet().loop;

  // Has to run before the sprite loop below, which reads the layer words it sets.
  LayerWordsNumber();
  for (int i = 0; i < kSnapBitmapCount; ++i) {
    BitmapSlot* b = BitmapSlotAt(i);
    if (!b || b->handle == 0 || b->refs <= 0 || (b->kind != kSlotScenario && b->kind != kSlotBackground))
      continue;
    // In debug mode a bitmap with both of these attribute bits is reported but still stored. The
    // mark set on the live slot keeps the next save from reporting it again.
    if (debug && (b->attributes & 0x20001u) == 0x20001u && !(b->attributes & kBitmapAttNotSaved)) {
      Report(window, __LINE__, Sjis("復帰・保存不可能な属性です。"), b->fileName);
      b->attributes |= kBitmapAttNotSaved;
    }
    // A bitmap left out here also takes its sprites out of the record, because the sprite loop
    // looks for their bitmap among the stored ones.
    if (std::strlen(b->fileName) >= 64) {
      Report(window, __LINE__, Sjis("※格納するファイル名が長すぎます。"), b->fileName);
      continue;
    }
    SnapBitmap& e = s.bitmaps[i];
    e.handle = b->handle;
    e.kind = b->kind;
    e.hasMask = b->mask ? 1 : 0;
    e.refs = b->refs;
    // The report mark belongs to the running engine and is kept out of the record.
    e.attributes = b->attributes & ~kBitmapAttNotSaved;
    // Depth and size are needed to make a picture without a file name again; a named one is loaded
    // from its file.
    e.bits = b->picture ? b->picture->header.bitCount : 0;
    e.width = b->width;
    e.height = b->height;
    NameSet(e.name, b->fileName);
  }
  for (int i = 0; i < kSnapSpriteCount; ++i) {
    SprtSlot* p = SprtSlotAt(i);
    if (!p || p->handle == 0 || (p->kind != kSlotScenario && p->kind != kSlotBackground)) continue;
    // The modulo only keeps the index inside the array; the comparison of whole handles decides
    // whether this sprite's own bitmap was stored.
    if (s.bitmaps[SlotHandleIndex(p->bitmap) % kSnapBitmapCount].handle != p->bitmap) continue;  // not stored
    if (p->layerPosition == 0) continue;  // not in a root band: nothing on the stage to bring back
    SnapSprite& e = s.sprites[i];
    e.handle = p->handle;
    e.kind = p->kind;
    e.group = p->group;
    e.bitmap = p->bitmap;
    e.whole = p->whole;
    e.mask = p->maskFlag;
    e.layer = p->layerPosition;
    e.flags = p->obj.flags;
    e.shown = DispObjShown(p->obj) ? 1 : 0;
    e.anchor = p->anchor;
    // The slot's offset is taken off, so the record holds the position without it.
    e.x = p->obj.rect.left - p->offsetX;
    e.y = p->obj.rect.top - p->offsetY;
    if (p->whole) {
      e.width = e.height = e.u = e.v = -1;
    } else {
      e.width = p->obj.rect.right - p->obj.rect.left;
      e.height = p->obj.rect.bottom - p->obj.rect.top;
      e.u = p->obj.u;
      e.v = p->obj.v;
    }
  }
  const AnchorValues a = AnchorValuesGet();
  // The order must match the argument order of AnchorValuesSet in EngineStateLoad.
  const int32_t av[6] = {a.p7x, a.p8x, a.p7y, a.p8y, a.x2, a.x4};
  std::copy(std::begin(av), std::end(av), s.anchors);

  const MessagePendingSound pending = MessagePendingSoundGet();
  s.pendingSound = pending.kind;
  NameSet(s.pendingName, pending.name);

  const BGInfo& bg = BGInfoGet();
  if (bg.name.size() >= 64) {
    Report(window, __LINE__, Sjis("※格納するファイル名が長すぎます。"), bg.name);
    // An over-long background name is replaced by a built-in one, so the record still names a
    // background.
    NameSet(s.currentBgName, ".BLACK");
    s.currentBgAnchor = 0;
  } else {
    NameSet(s.currentBgName, bg.name);
    s.currentBgAnchor = bg.anchor;
  }
  s.registryFlag = BGNameRegistryGet().flag ? 1 : 0;

  const BodyState& body = BodyStateGet();
  s.bodyCurrent = body.current;
  s.bodyAnchor = body.anchor;
  std::memcpy(s.bodyName, body.name, sizeof s.bodyName);
  // The copy takes the whole field, so the last byte is forced to zero to make sure the name ends.
  s.bodyName[63] = 0;
  s.bodyValues[0] = body.word500;
  s.bodyValues[1] = body.mode;
  // The order 2, 0, 1 is packed as 0x00010002; EngineStateLoad takes it apart again byte by byte.
  s.bodyValues[2] = (body.order[0] & 0xFF) | (body.order[1] & 0xFF) << 8 | (body.order[2] & 0xFF) << 16;
  for (int i = 0; i < 3; ++i) {
    s.bodies[i].sprite = body.entries[i].sprite;
    s.bodies[i].key = body.entries[i].key;
    std::memcpy(s.bodies[i].name, body.entries[i].name, 64);
    s.bodies[i].name[63] = 0;
  }
  s.returnPos = RectSelectStateGet().returnPos;
  const ScreenCommandStage& screen = ScreenCommandStageGet();
  // The fill and tone objects may be missing. Their fields and their bit in objectsShown then stay
  // zero.
  if (const DispObj* fill = screen.colourLayer) {
    s.objectsShown |= DispObjShown(*fill) ? 1u : 0u;
    DispObjBlendGet(fill, &s.fillBlend);
    DispFillColorGet(fill, &s.fillColour);
  }
  if (const DispObj* tone = screen.tone) {
    s.objectsShown |= DispObjShown(*tone) ? 2u : 0u;
    DispToneGet(tone, s.tone, sizeof s.tone);
  }
  s.softEdge = static_cast<uint8_t>(WipeSoftnessGet());
  DispRect r;
  WipeZoomOutRectGet(&s.shrinkOpacity, &r);
  const int32_t shrink[4] = {r.left, r.top, r.right, r.bottom};
  std::copy(std::begin(shrink), std::end(shrink), s.shrinkRect);
  WipeZoomInRectGet(&s.growOpacity, &r);
  const int32_t grow[4] = {r.left, r.top, r.right, r.bottom};
  std::copy(std::begin(grow), std::end(grow), s.growRect);
  EngineSnapshotEncode(s, out);
  return 1;
}

int EngineStateLoad(plat::Window* window, const uint8_t* snapshot, size_t size) {
  EngineSnapshot s;
  if (!snapshot || !EngineSnapshotDecode({snapshot, size}, &s)) {
    InternalErrorBox(window, __LINE__, kSourcePath, "snapshot: wrong size");
    return 0;
  }
  // Runs before anything live is touched. Failing entries are shown one by one, and the restore
  // goes on without them.
  for (const std::string& why : EngineSnapshotCheck(&s)) InternalErrorBox(window, __LINE__, kSourcePath, why);

  // 1. Bodies, their unused bitmaps and the background go.
  for (int i = 0; i < kSnapSpriteCount; ++i)
    if (SprtSlot* p = SprtSlotAt(i); p && p->handle && p->kind == kSlotScenario)
      SprtSlotRelease(window, p->handle, kSlotScenario, -2);
  // Comes after the scenario sprites are released, since bitmaps still used by a sprite are not
  // unused yet.
  BitmapSlotCollect(window, kSlotScenario);
  BGClear(window, 0);
  // Hidden while the stage is rebuilt; its saved colour, blend and visibility are put back near
  // the end.
  if (DispObj* fill = ScreenCommandStageGet().colourLayer)
    DispObjShow(0, fill, 0, SlotStageGet().surface, SlotStageGet().rootList);

  // 2. Anchors.
  AnchorValuesSet({s.anchors[0], s.anchors[1], s.anchors[2], s.anchors[3], s.anchors[4], s.anchors[5]});

  // 3. Bitmaps under their own handles.
  for (int i = 0; i < kSnapBitmapCount; ++i) {
    const SnapBitmap& e = s.bitmaps[i];
    if (e.handle == 0) continue;
    BitmapSlot* slot = BitmapSlotAt(i);
    // A slot with references left survived the clean-up above. It is reported and kept, and
    // sprites that need the saved bitmap are reported later on.
    if (!slot || slot->refs != 0) {
      InternalErrorBox(window, __LINE__, kSourcePath, Entry("bitmap", i, "slot in use"));
      continue;
    }
    // The slot is claimed under the saved handle before loading, because BitmapSlotLoad is told
    // which slot to fill by that handle. The count of 1 is temporary; step 6 sets the saved one
    // after the sprites have been made.
    slot->handle = e.handle;
    slot->kind = e.kind;
    slot->refs = 1;
    slot->attributes = 0;
    bool ok;
    if (e.name[0]) {
      ok = BitmapSlotLoad(window, 0, e.handle, e.name, e.hasMask, nullptr) == 1;
      if (!ok) Report(window, __LINE__, Sjis("指定されたデータが読み込めませんでした。"), e.name);
    } else {
      BitmapImage picture;
      MaskData mask;
      // A blank picture comes back with its size and depth but not its pixels. Depths up to 8 bits
      // need a palette, here 256 zero entries.
      PaletteEntry palette[256] = {};
      ok = BitmapCreate(0, e.bits, e.width, e.height, palette, e.bits <= 8 ? 256 : 0, &picture) == 1 &&
           (e.hasMask != 1 || MaskCreate(&mask, e.width, e.height, 0) == 1);
      if (ok)
        BitmapSlotPictureSet(slot, &picture, e.hasMask == 1 ? &mask : nullptr);
      else
        BitmapFree(&picture);
      // Keeps the picture marked as made in memory, so the next save stores its size and depth
      // again.
      slot->fileName[0] = 0;
    }
    if (!ok) {
      // Gives the claimed slot back, so the sprite step finds the bitmap missing and reports the
      // sprites that need it.
      BitmapSlotRelease(e.handle);
      continue;
    }
    // Set only after loading; the slot had attributes 0 until here.
    slot->attributes = e.attributes & ~kBitmapAttNotSaved;
  }

  // 4-5. Sprites under their own handles, linked band by band in their saved order.
  std::vector<int> order;
  for (int i = 0; i < kSnapSpriteCount; ++i)
    if (s.sprites[i].handle) order.push_back(i);
  // The band is in the high half of the word, so 0x00020001 comes before 0x00020002 and both
  // before 0x00030001.
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return s.sprites[a].layer < s.sprites[b].layer; });
  const SlotStage& stage = SlotStageGet();
  EngineHandle bgSprite = 0;
  for (int i : order) {
    const SnapSprite& e = s.sprites[i];
    SprtSlot* slot = SprtSlotAt(i);
    // The bitmap may be missing even though the record passed its checks, since its file may have
    // failed to load in step 3.
    if (!slot || slot->kind != kSlotFree || !BitmapSlotGet(e.bitmap)) {
      InternalErrorBox(window, __LINE__, kSourcePath, Entry("sprite", i, "slot in use or bitmap missing"));
      continue;
    }
    // SprtCreate is asked for this exact handle, so the slot has to carry it beforehand. If the
    // call fails and the slot is still free, the handle is taken out again below.
    slot->handle = e.handle;
    const int32_t m = e.mask ? 0 : -1;
    // The hidden bits are left out of the flags; DispObjShow below sets the visibility from the
    // saved value. For a whole picture the size is passed as -1 and the source corner as 0.
    const EngineHandle h =
        SprtCreate(window, e.handle, e.kind, e.group, nullptr, e.bitmap,
                   e.flags & ~(kDispHidden | kDispGroupHidden), -1, e.x, e.y, e.whole ? -1 : e.width,
                   e.whole ? -1 : e.height, e.whole ? 0 : e.u, e.whole ? 0 : e.v, m, m);
    if (h != e.handle) {
      if (SprtSlotGet(e.handle) && SprtSlotGet(e.handle)->kind == kSlotFree) slot->handle = 0;
      InternalErrorBox(window, __LINE__, kSourcePath, Entry("sprite", i, "cannot be made again"));
      continue;
    }
    slot->anchor = e.anchor;
    DispObjShow(0, &slot->obj, e.shown, stage.surface, stage.rootList);
    // Inserting just before anchor number band undoes LayerWordsNumber: band 5 goes between
    // anchors 4 and 5. As the sprites come in rising rank, each lands behind the one before it,
    // which gives the saved order.
    const int band = static_cast<int>(e.layer >> 16);
    if (stage.rootList)
      DispObjInsertBefore(0, stage.surface, stage.rootList, &stage.rootList[band], &slot->obj);
    if (e.kind == kSlotBackground) bgSprite = h;
  }

  // 6. Reference counts as saved.
  for (int i = 0; i < kSnapBitmapCount; ++i)
    if (s.bitmaps[i].handle)
      if (BitmapSlot* b = BitmapSlotGet(s.bitmaps[i].handle)) b->refs = s.bitmaps[i].refs;

  // 7. Pending message sound and the background.
  MessagePendingSoundSet(s.pendingSound, s.pendingName);
  // A restored background sprite already shows the picture, so only its name is stored. Without
  // one the background is set again from its name.
  if (bgSprite) {
    if (BitmapSlot* b = BitmapSlotGet(SprtSlotGet(bgSprite)->bitmap)) BGNameStore(b->fileName);
  } else if (s.currentBgName[0]) {
    // Only a name that does not start with a dot is reported when it fails.
    if (!BGNameSet(window, s.currentBgAnchor, s.currentBgName, 0) && s.currentBgName[0] != '.')
      Report(window, __LINE__, Sjis("指定されたデータが読み込めませんでした。"), s.currentBgName);
  } else {
    // No saved name: a plain black background is set.
    BGNameSet(window, 33, ".rgb0,0,0", 0);
  }

  // 8. Registry flag and bodies.
  BGNameRegistryGet().flag = s.registryFlag & 1;
  BodyState& body = BodyStateGet();
  body.current = s.bodyCurrent;
  body.anchor = s.bodyAnchor;
  std::memcpy(body.name, s.bodyName, sizeof body.name);
  body.word500 = s.bodyValues[0];
  body.mode = s.bodyValues[1];
  for (int i = 0; i < 3; ++i) {
    // Shifts by 0, 8 and 16 take the three order bytes out again: 0x00010002 gives 2, 0, 1.
    body.order[i] = (s.bodyValues[2] >> (8 * i)) & 0xFF;
    body.entries[i].sprite = s.bodies[i].sprite;
    body.entries[i].key = s.bodies[i].key;
    std::memcpy(body.entries[i].name, s.bodies[i].name, sizeof body.entries[i].name);
  }

  // 9. Sounds under their own handles.
  SoundKindStop(0);
  for (int i = 0; i < kSnapSoundCount; ++i) {
    const SnapSound& e = s.sounds[i];
    if (e.handle == 0) continue;
    const int loop = (e.flags & 2) ? 1 : 0;
    uint32_t h = 0;
    {
      // Freeing the old slot and claiming it under the saved handle happen under one lock, so no
      // other thread can take the slot in between. The lock is released before the sound is
      // loaded.
      SoundLockHold hold;
      SoundSlot* slot = SoundSlotFind(e.handle);
      if (slot) SoundSlotFree(e.handle);
      h = SoundChannelRestore(e.handle, e.kind, 0, e.volume);
    }
    // Another answer means the saved handle could not be had; playing under a different one would
    // leave the channel table pointing at the wrong sound.
    if (h != e.handle) {
      InternalErrorBox(window, __LINE__, kSourcePath, Entry("sound", i, "slot in use"));
      continue;
    }
    // A sound stored as loaded without starting is only loaded, unless it also loops: then it is
    // started as soon as loading succeeds.
    if (e.flags & 4) {
      if (SoundPreload(window, h, e.kind, 0, e.volume, e.name, loop) && loop)
        SoundPreloadStart(window, h, e.volume, 1);
    } else {
      SoundPlay(window, h, e.kind, 0, e.volume, e.name, loop);
    }
  }

  // 10. Channels and BGM.
  ScnSoundChannelTable& ch = ScnSoundChannelTableGet();
  // The handles can be copied as they are because the sounds were restored under the same values.
  std::copy(std::begin(s.channels), std::end(s.channels), ch.handles);
  if (s.bgmName[0])
    BGMPlay(window, s.bgmVolume, s.bgmName, 1);
  else
    BGMStop();

  // 11. The choice commands' return position and the looping SE.
  RectSelectStateGet().returnPos = s.returnPos;
  ScnSESlotsGet().loop = s.loopSE;
  const ScreenCommandStage& screen = ScreenCommandStageGet();
  // Colour and blend are set before the object is shown, so it does not appear with its old look.
  if (DispObj* fill = screen.colourLayer) {
    DispFillColorSet(0, fill, s.fillColour, stage.surface, stage.rootList);
    DispObjBlendSet(0, fill, s.fillBlend, stage.surface, stage.rootList);
    DispObjShow(0, fill, (s.objectsShown & 1) ? 1 : 0, stage.surface, stage.rootList);
  }
  if (DispObj* tone = screen.tone) {
    DispToneSet(0, tone, s.tone, stage.surface, stage.rootList);
    DispObjShow(0, tone, (s.objectsShown & 2) ? 1 : 0, stage.surface, stage.rootList);
  }
  WipeSoftnessSet(s.softEdge);
  const DispRect shrink{s.shrinkRect[0], s.shrinkRect[1], s.shrinkRect[2], s.shrinkRect[3]};
  const DispRect grow{s.growRect[0], s.growRect[1], s.growRect[2], s.growRect[3]};
  WipeZoomOutRectSet(s.shrinkOpacity, &shrink);
  WipeZoomInRectSet(s.growOpacity, &grow);
  // The callback is optional; it tells the stage that it has changed.
  if (stage.dirtySet) stage.dirtySet();
  return 1;
}

}  // namespace zek
