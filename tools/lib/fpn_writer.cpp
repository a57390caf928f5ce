// Test and tool writer of packed wave containers.
#include "lib/fpn_writer.h"

#include "platform/bytes.h"

namespace kesttools {

// Lays out header, entry table, format block and sample block in one pass, computing both block
// offsets before any block is written.
std::vector<uint8_t> FpnImage(const std::vector<uint8_t>& format, const std::vector<uint8_t>& samples,
                              uint32_t count) {
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.Bytes("FZD\x1A", 4);
  w.Bytes("WAV\0", 4);
  w.U32(count);
  // Both entries are written even when `count` is 0 or 1, so the table ends at 36 at least; a
  // count of 3 gives 48.
  const uint32_t table = 12 + 12 * (count < 2 ? 2 : count);
  const uint32_t formatAt = table;
  const uint32_t samplesAt = formatAt + static_cast<uint32_t>(format.size());
  w.U32(0);
  w.U32(formatAt);
  w.U32(static_cast<uint32_t>(format.size()));
  w.U32(1);
  w.U32(samplesAt);
  w.U32(static_cast<uint32_t>(samples.size()));
  w.PadTo(table);
  w.Bytes(format);
  w.Bytes(samples);
  return out;
}

}  // namespace kesttools
