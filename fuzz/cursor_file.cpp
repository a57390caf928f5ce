// Fuzz target: the ".CUR" and ".ANI" parsers; a parsed cursor must be one the cursor table takes (every
// step names a frame, every frame holds width x height pixels).
#include <cstdlib>
#include <vector>

#include "fuzz_seeds.h"
#include "lib/cursor_writer.h"
#include "platform/cursor.h"

namespace {

using kesttools::Put16;
using kesttools::Put32;
using kesttools::RiffChunk;
using kesttools::RiffTag;

// A one-picture cursor of `bits` (1, 8 or 32) per pixel, 8 x 8.
std::vector<uint8_t> Cur(int bits) {
  std::vector<uint8_t> dib;
  Put32(dib, 40);
  Put32(dib, 8);
  // The header gives 16 rows for an 8-row cursor because the colour rows and the mask rows are
  // counted together.
  Put32(dib, 16);
  Put16(dib, 1);
  Put16(dib, static_cast<uint32_t>(bits));
  // Six zero words complete the header: 12 + 4 + 24 = 40 bytes, the size stated in its first
  // field.
  for (int i = 0; i < 6; ++i) Put32(dib, 0);
  if (bits <= 8)
    for (uint32_t i = 0; i < (1u << bits); ++i) Put32(dib, i * 0x010101u);
  // Rows are padded to 4 bytes: 8 pixels take 4 bytes at 1 bit, 8 at 8 bits and 32 at 32 bits.
  const size_t stride = ((8u * static_cast<size_t>(bits) + 31) / 32) * 4;
  for (size_t i = 0; i < stride * 8; ++i) dib.push_back(static_cast<uint8_t>(i * 37));
  for (int i = 0; i < 8 * 4; ++i) dib.push_back(static_cast<uint8_t>(i & 1 ? 0xF0 : 0));
  return kesttools::CurFileWrap(dib, 8, 8, 3, 4);
}

// Builds an animation of two frames and three steps. The sequence 1, 0, 1 shows the second frame
// twice, and each step has its own rate, so the seed reaches the parser's handling of both
// optional chunks.
std::vector<uint8_t> Ani() {
  std::vector<uint8_t> anih;
  Put32(anih, 36);
  Put32(anih, 2);
  Put32(anih, 3);
  for (int i = 0; i < 4; ++i) Put32(anih, 0);
  Put32(anih, 6);
  Put32(anih, 3);
  std::vector<uint8_t> rate, seq, fram;
  for (uint32_t s : {1u, 0u, 1u}) Put32(seq, s);
  for (uint32_t r : {3u, 6u, 9u}) Put32(rate, r);
  // The list type has to come before the icon chunks, as a RIFF list starts with it.
  RiffTag(fram, "fram");
  RiffChunk(fram, "icon", Cur(1));
  RiffChunk(fram, "icon", Cur(32));
  std::vector<uint8_t> chunks;
  RiffChunk(chunks, "anih", anih);
  RiffChunk(chunks, "rate", rate);
  RiffChunk(chunks, "seq ", seq);
  RiffChunk(chunks, "LIST", fram);
  return kesttools::RiffFile("ACON", chunks);
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  return {Cur(1), Cur(8), Cur(32), Ani()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::CursorImage image;
  if (!plat::CursorParse({data, size}, &image)) return 0;
  // steps and stepMs are parallel arrays, one duration for each step, so their lengths must match.
  if (image.frames.empty() || image.steps.size() != image.stepMs.size()) std::abort();
  for (uint32_t s : image.steps)
    if (s >= image.frames.size()) std::abort();
  for (const plat::CursorFrame& f : image.frames) {
    // The sign tests come first because a negative width cast to size_t would turn into a huge
    // number.
    if (f.width <= 0 || f.height <= 0 || f.pixels.size() != static_cast<size_t>(f.width) * f.height)
      std::abort();
    if (f.hotX < 0 || f.hotX >= f.width || f.hotY < 0 || f.hotY >= f.height) std::abort();
  }
  // The image is moved away here, so all checks on its contents have to stand above this line.
  const plat::CursorId id = plat::CursorCreate(std::move(image));
  if (id == 0) std::abort();
  // Destroyed at once, so that cursors do not pile up over the many inputs of one process.
  plat::CursorDestroy(id);
  return 0;
}
