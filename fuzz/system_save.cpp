// Fuzz target: the system save file's loader (from bytes and from a file on disk, which must agree), then
// every read of the loaded block: bits, integers, byte area, slot reads and slot info.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/input.h"
#include "fuzz_seeds.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "scenario/system_save.h"

namespace {

// Byte 0 of an input picks the counts (bits 0-1) and whether Shift is held (bit 2); the rest is the file.
const zek::SystemSaveCounts kCounts[4] = {
    {},
    {.flagBits = 10, .intCount = 2, .seenBits = 10, .byteSize = 5, .slotCount = 2, .slotDataSize = 8},
    {.flagBits = 1, .intCount = 0, .seenBits = 0, .byteSize = 3, .slotCount = 3, .slotDataSize = 5},
    {0, 0, 0, 0, 0, 0},
};

// `big`: every integer is the largest one, so that reads that add them up must not overflow.
std::vector<uint8_t> Seed(uint8_t selector, bool slots, bool big = false) {
  zek::SystemSaveConfigSet({});
  zek::SystemSaveLayout l;
  zek::SystemSaveLayoutMake(kCounts[selector & 3], &l);
  std::vector<uint8_t> block(l.blockSize, 0);
  for (size_t i = 0; i < l.seenSize + l.flagSize; i += 3) block[i] = static_cast<uint8_t>(0x11 * i);
  for (uint32_t i = 0; big && i < l.intCount; ++i) {
    const uint8_t max[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    std::memcpy(block.data() + l.intOffset + 4 * i, max, 4);
  }
  if (slots && l.slotCount > 0) {
    // Slot 0: tag 1, a date, the checksum of data that is all 0x01 words.
    uint8_t* at = block.data() + l.slotOffset;
    at[0] = 1, at[2] = 0xEA, at[3] = 0x07, at[4] = 12, at[5] = 31;
    for (size_t i = 0; i < l.slotDataSize; i += 4) at[16 + i] = 1;
    at[12] = static_cast<uint8_t>(l.slotDataSize / 4);
  }
  std::vector<uint8_t> out = {selector};
  const std::vector<uint8_t> file = zek::SystemSaveFileBytes(block);
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

std::string TempFile() {
  return (plat::TempFolder() / ("kest_fuzz_system_save_" + std::to_string(::getpid()))).string();
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  return {Seed(0, true),     Seed(1, true),  Seed(2, true),      Seed(3, false),
          Seed(4 | 1, true), Seed(0, false), Seed(1, true, true)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const uint8_t* file = data + 1;
  const size_t fileSize = size - 1;
  zek::InputReset();
  if (selector & 4) zek::KeyDownRecord(zek::kSystemSaveRecoveryKey, 1, false, true);

  // The loader reading the file from disk must decide as the loader of bytes does.
  const std::string path = TempFile();
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file), static_cast<std::streamsize>(fileSize));
  }
  zek::SystemSaveLayout l;
  zek::SystemSaveLayoutMake(kCounts[selector & 3], &l);
  zek::SystemSaveFolderSet(plat::TempFolder());
  zek::SystemSaveConfigSet({.fileName = path.substr(path.rfind('/') + 1)});
  std::vector<uint8_t> fromDisk(l.blockSize, 0xA5), fromBytes(l.blockSize, 0x5A);
  const int a = zek::SystemSaveLoad(nullptr, fromDisk);
  const int b = zek::SystemSaveLoadBytes({file, fileSize}, fromBytes);
  std::remove(path.c_str());
  if (a != b || fromDisk != fromBytes) std::abort();

  // Every read of the loaded block, with no file configured so that nothing is written.
  zek::SystemSaveConfigSet({.fileName = ""});
  zek::SystemSaveSetup(nullptr, kCounts[selector & 3]);
  const plat::MemId id = zek::SystemSaveBlockId();
  if (uint8_t* p = plat::MemLock(id)) {
    if (!fromBytes.empty()) std::memcpy(p, fromBytes.data(), fromBytes.size());
    plat::MemUnlock(id);
  }
  // The results are summed only to keep the reads alive; unsigned, since read values may be any int.
  uint32_t sum = 0;
  auto add = [&sum](int64_t v) { sum += static_cast<uint32_t>(v); };
  for (int32_t bit : {-1, 0, 1, 9, 10, 2047, 2048}) {
    add(zek::SeenBitGet(nullptr, bit) + zek::FlagBitGet(nullptr, bit));
    add(zek::SaveIntGet(nullptr, bit));
  }
  uint8_t buf[300];
  add(zek::FlagBitsCopyOut(nullptr, buf, sizeof buf));
  int32_t len = 4;
  add(zek::SaveBytesRead(nullptr, 1, &len, buf));
  for (int32_t slot = -1; slot <= static_cast<int32_t>(l.slotCount); ++slot) {
    int y = 0, mo = 0, d = 0, w = 0, h = 0, mi = 0, s = 0, ms = 0;
    add(zek::SaveSlotRead(nullptr, slot, buf, sizeof buf));
    add(zek::SaveSlotInfoGet(nullptr, slot, &y, &mo, &d, &w, &h, &mi, &s, &ms, 2, 3, buf));
    for (int v : {y, mo, d, w, h, mi, s, ms}) add(v);
  }
  // A few changes on top of the loaded data.
  zek::FlagBitsCopyIn(nullptr, 1, 64, buf);
  zek::SaveSlotWrite(nullptr, 0, buf, 5);
  zek::SaveSlotClear(nullptr, 1);
  zek::SystemSaveFree();
  zek::InputReset();
  (void)sum;
  return 0;
}
