// Fuzz target: the read-log file's reader, then selecting an entry, marking and writing it back.
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "scenario/read_log.h"

namespace {

// 32 bytes: the 23 characters of the title, then zeros.
std::vector<uint8_t> Header() {
  std::vector<uint8_t> h(32, 0);
  const char* t = "ZGS LogData. Ver Dummy.";
  std::memcpy(h.data(), t, std::strlen(t));
  return h;
}

// A fixed part of 16 bytes (three integers, the name's length, three zeros), then the name and one
// bit per count, rounded up to bytes: 20 takes 3 bytes, 3 takes 1.
void Record(plat::ByteWriter& w, const char* name, uint32_t count, uint8_t fill) {
  w.U32(1), w.U32(2), w.U32(count), w.U8(static_cast<uint8_t>(std::strlen(name))), w.Zeros(3);
  w.CString(name);
  for (uint32_t i = 0; i < (count + 7) / 8; ++i) w.U8(fill);
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  plat::ByteWriter a;
  a.Bytes(Header());
  Record(a, "\\ZD\\BOOT", 20, 0xA5);
  Record(a, "MAIN.EX2", 3, 0x07);
  // As long as a record's fixed part, but all zero; the next seed ends without it.
  a.Zeros(16);
  seeds.push_back(a.Buffer());
  plat::ByteWriter b;
  b.Bytes(Header());
  Record(b, "\x83\x5C\x83\x5B", 64, 0xFF);
  seeds.push_back(b.Buffer());
  seeds.push_back(Header());
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The log's state outlives a call, so each input starts by clearing it.
  zek::ReadLogStateReset();
  // Open without a file on disk, then load the input's bytes.
  zek::ReadLogFolderSet(plat::TempFolder() / "kest_fuzz_read_log_absent");
  zek::ReadLogOpen();
  zek::ReadLogLoadBytes(data, size);
  const int n = zek::ReadLogEntryCount();
  for (int row = 0; row < n && row < 4; ++row) {
    zek::ReadLogBitGet(row, 0);
    zek::ReadLogMark(row, 5);
  }
  // The same name and numbers as the second record of the first seed, where mark 2 is the last of
  // its 3 bits.
  zek::ReadLogFileEnter("MAIN.EX2", 1, 2, 3);
  zek::ReadLogMark(zek::ReadLogRowGet(), 2);
  zek::ReadLogClose(0);
  return 0;
}
