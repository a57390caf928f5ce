// Fuzz target: EngineStateLoad on any record (the input zero-padded or cut to the record's size, and once
// as it stands), on a bare engine; every entry that survives the checks must lie inside its table, and a
// record saved afterwards must pass the checks untouched.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "graphics/bitmap_slots.h"
#include "graphics/sprite_slots.h"
#include "platform/msgbox.h"
#include "scenario/engine_snapshot.h"

namespace {

std::vector<uint8_t> Record(const zek::EngineSnapshot& s) {
  std::vector<uint8_t> b(zek::kEngineSnapshotSize);
  zek::EngineSnapshotEncode(s, b.data());
  return b;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  auto empty = std::make_unique<zek::EngineSnapshot>();
  auto some = std::make_unique<zek::EngineSnapshot>();
  some->bitmaps[0] = {zek::SlotHandleMake(1, 1, 0), zek::kSlotScenario, 1, 1, 0, 24, 16, 8, {}};
  some->sprites[0].handle = zek::SlotHandleMake(2, 1, 0);
  some->sprites[0].kind = zek::kSlotScenario;
  some->sprites[0].group = 1;
  some->sprites[0].bitmap = some->bitmaps[0].handle;
  some->sprites[0].layer = 6 << 16 | 1;
  some->sprites[0].anchor = -1;
  some->sprites[0].whole = 1;
  some->sprites[0].shown = 1;
  std::strcpy(some->currentBgName, ".rgb1,2,3");
  std::strcpy(some->bodyName, "BODY");
  some->bodyValues[0] = 500;
  some->bodyValues[2] = 0 | 1 << 8 | 2 << 16;
  return {Record(*empty), Record(*some)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> rec(data, data + std::min(size, zek::kEngineSnapshotSize));
  rec.resize(zek::kEngineSnapshotSize, 0);
  zek::EngineStateLoad(nullptr, data, size);  // most sizes: refused whole
  zek::EngineStateLoad(nullptr, rec.data(), rec.size());
  for (int i = 0; i < zek::kSnapSpriteCount; ++i) {
    zek::SprtSlot* s = zek::SprtSlotAt(i);
    if (s->handle && zek::SlotHandleIndex(s->handle) != static_cast<uint32_t>(i)) std::abort();
  }
  std::vector<uint8_t> again(zek::kEngineSnapshotSize);
  zek::EngineStateSave(nullptr, again.data());
  auto s = std::make_unique<zek::EngineSnapshot>();
  if (!zek::EngineSnapshotDecode(again, s.get())) std::abort();
  if (!zek::EngineSnapshotCheck(s.get()).empty()) std::abort();
  // Leave the tables as the next input expects them.
  for (int i = 0; i < zek::kSnapSpriteCount; ++i)
    if (zek::SprtSlotAt(i)->kind != zek::kSlotFree)
      zek::SprtSlotRelease(nullptr, zek::SprtSlotAt(i)->handle, 0, -2);
  zek::BitmapSlotTableClear();
  zek::SprtSlotTableClear();
  plat::BoxLogTake();
  return 0;
}
