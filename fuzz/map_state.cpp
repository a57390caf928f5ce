// Fuzz target: the unit and event tables of a save (one flag byte, then the 640 event bytes and the 8832
// slot bytes) put back with MapStateLoad. A refused record changes nothing; an accepted one is sound and
// saves and loads again to the same bytes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "lib/map_info_fixture.h"
#include "map/chara_slots.h"
#include "map/map_info.h"
#include "platform/msgbox.h"
#include "platform/thread.h"

namespace {

using namespace zek;

constexpr int32_t kMapNo = 1;

// Calls abort() itself instead of using assert, so a failed check still stops the run in a build
// with NDEBUG.
void Check(bool ok) {
  if (!ok) abort();
}

// A narrow stage keeps the map picture small.
void Setup() {
  // Both FuzzSeeds (through GoodRecord) and every input come here, but the tables are set up once
  // per process. What one input loads is therefore still there for the next.
  static bool done = false;
  if (done) return;
  done = true;
  MapStageSizeSet(96, 420);
  maptest::InfoPicture pic(89, 387);
  pic.Flat(1, 0);
  // The pictures are registered under the names the map code makes, and the hook is set, before
  // any MapLoad.
  maptest::Pictures()[MapPictureNameMake(kMapNo, kMapPartInfo)] = pic.Bmp24();
  maptest::Pictures()[MapSysPictureNameMake(kMapSysCellShape)] = maptest::ShapeBmp(24);
  MapHooksGet().pictureRead = maptest::PictureRead;
  CharaSlotsInstall();
  MapInit();
}

// The live tables in the layout of a record without its flag byte, so that two states compare as
// plain bytes.
std::vector<uint8_t> Tables() {
  std::vector<uint8_t> out(kMapEventsBytes + kCharaSlotsBytes);
  for (int i = 0; i < kMapEvents; ++i) MapEventWrite(MapEventsGet()[i], out.data() + i * kMapEventSize);
  for (int i = 0; i < kCharaSlots; ++i)
    CharaSlotWrite(CharaSlotsGet()[i], out.data() + kMapEventsBytes + i * kCharaSlotSize);
  return out;
}

int Load(uint32_t word, const std::vector<uint8_t>& ev, const std::vector<uint8_t>& sl) {
  return MapStateLoad(nullptr, word, ev.data(), ev.size(), sl.data(), sl.size());
}

// A record as the game writes it: two units and two events, one of them cleared.
std::vector<uint8_t> GoodRecord() {
  Setup();
  MapLoad(nullptr, kMapNo);
  CharaSetCustom(nullptr, 0, 3, 4, 2, "K", 0, 0, 64, 96, 0, 255, 255);
  CharaParamSet(nullptr, 0, 1902, 0, "HERO", nullptr);
  CharaSetCustom(nullptr, 9, 16, 0, 1, "E", 0, 0, 64, 96, 1, 2, 3);
  CharaParamSet(nullptr, 9, 1111, 1, nullptr, nullptr);
  MapEventSet(nullptr, 5, 5, 4100, "GATE", 4);
  MapEventSet(nullptr, 6, 6, 4101, "OLD", 0);
  MapEventSet(nullptr, 6, 6, -1, nullptr, 0);
  std::vector<uint8_t> ev(kMapEventsBytes), sl(kCharaSlotsBytes);
  MapStateSave(nullptr, ev.data(), ev.size(), sl.data(), sl.size());
  // The leading 0 is the flag byte the target reads as data[0].
  std::vector<uint8_t> out{0};
  out.insert(out.end(), ev.begin(), ev.end());
  out.insert(out.end(), sl.begin(), sl.end());
  return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<uint8_t> good = GoodRecord();
  std::vector<uint8_t> badX = good;
  // Index 1 + 640 + 4 = 645: past the flag byte and the events, byte 4 of slot 0.
  badX[1 + kMapEventsBytes + 4] = 17;
  std::vector<uint8_t> badName = good;
  // Writes 32 bytes without a terminating zero among them.
  std::memset(badName.data() + 1 + kMapEventsBytes + 42 + 170, 'A', 32);
  // The last seed is a flag byte alone: bit 0 is set and both tables stay zero.
  return {good, badX, badName, std::vector<uint8_t>{1}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::LogHookSet([](const char*) {});
  Setup();
  if (MapNoGet() != kMapNo) Check(MapLoad(nullptr, kMapNo) == 1);
  // Map number in the low bits, 0x10000 always, 0x20000 from bit 0 of the first byte: 1 gives
  // 0x30001, 0 or an empty input 0x10001.
  const uint32_t word = static_cast<uint32_t>(kMapNo) | 0x10000 | (size > 0 && (data[0] & 1) ? 0x20000 : 0);
  std::vector<uint8_t> ev(kMapEventsBytes, 0), sl(kCharaSlotsBytes, 0);
  if (size > 1) {
    const size_t n = size - 1;
    std::memcpy(ev.data(), data + 1, n < ev.size() ? n : ev.size());
    // A short input leaves the rest zero and a long one is cut: 700 bytes give 640 to the events
    // and 59 to the slots.
    if (n > ev.size()) std::memcpy(sl.data(), data + 1 + ev.size(), std::min(n - ev.size(), sl.size()));
  }
  // Must be taken before the load, as it is what a refusal is compared with.
  const std::vector<uint8_t> before = Tables();
  if (!Load(word, ev, sl)) {
    Check(Tables() == before);
    Check(MapNoGet() == kMapNo);
  } else {
    for (int i = 0; i < kCharaSlots; ++i) {
      const CharaSlot& s = CharaSlotsGet()[i];
      // Fields of an unused slot are not held to these ranges.
      if (!(s.flags & kCharaUsed)) continue;
      Check(MapCoordValid(s.x) && MapCoordValid(s.y) && s.dir >= 0 && s.dir <= 3);
      Check(s.data.attackCount >= 0 && s.data.attackCount <= 4);
      Check(std::strstr(s.data.prefix, "..") == nullptr);
    }
    std::vector<uint8_t> ev2(kMapEventsBytes), sl2(kCharaSlotsBytes);
    Check(MapStateSave(nullptr, ev2.data(), ev2.size(), sl2.data(), sl2.size()) != 0);
    Check(Load(word, ev2, sl2) == 1);
    std::vector<uint8_t> ev3(kMapEventsBytes), sl3(kCharaSlotsBytes);
    MapStateSave(nullptr, ev3.data(), ev3.size(), sl3.data(), sl3.size());
    // Compares the second save with the first, not with the input, whose bytes need not equal what
    // a save writes.
    Check(ev3 == ev2 && sl3 == sl2);
  }
  plat::BoxLogTake();
  return 0;
}
