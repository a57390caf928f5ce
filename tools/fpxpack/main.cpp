// fpxpack: makes packed-file containers from data, BMP and WAV files, and checks containers from outside
// through the engine's own reader (list, extract an entry, render the picture as a BMP).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/extract.h"
#include "graphics/bitmap.h"
#include "graphics/image_container.h"
#include "graphics/mask.h"
#include "lib/fpx_writer.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "sound/wave_file.h"

namespace {

// Builds containers from plain files and reads them back through the engine's reader. Data, Image
// and Wave each fill entry specs and hand them to Write, which codes the whole container in memory
// before the output is touched. Extract and Picture report load failures through FailLoad, which
// reads the shared zek::ExtractStage and ExtractCode and makes the stage the exit status. Wrong
// arguments end with 2, a number that a failed load can give as well.
int Usage() {
  std::fprintf(stderr,
               "usage: fpxpack list FILE\n"
               "       fpxpack extract FILE TYPE OUT\n"
               "       fpxpack picture FILE OUT.BMP\n"
               "       fpxpack data IN OUT [--method 0xNN]\n"
               "       fpxpack image IN.BMP OUT [--alpha ALPHA.BMP] [--method 0xNN]\n"
               "       fpxpack wave IN.WAV OUT [--method 0xNN]\n"
               "The method bits: 0x80 stored, 0x02 length-table literals, 0x04 move-to-front literals,\n"
               "0x01 explicit offsets besides image distances, 0x08 one-byte offsets.\n");
  return 2;
}

// Prints the failure itself, so callers only have to turn false into a nonzero exit status.
bool WriteOut(const char* path, const std::vector<uint8_t>& bytes) {
  if (!plat::FileWriteAtomic(path, bytes)) {
    std::fprintf(stderr, "fpxpack: cannot write %s\n", path);
    return false;
  }
  return true;
}

// Call it right after the failed load, while the shared stage and code still describe that load. A
// stage of 0 is turned into 1, so that a failure never ends with a success status.
int FailLoad(const char* what) {
  std::fprintf(stderr, "fpxpack: %s failed: stage %d code 0x%X\n", what, zek::ExtractStage, zek::ExtractCode);
  return zek::ExtractStage ? zek::ExtractStage : 1;
}

// Copies the bytes out, so the caller can free the block at once; the block stays the caller's. A
// failed lock gives an empty vector and no message.
std::vector<uint8_t> BlockBytes(plat::MemId id, uint32_t size) {
  std::vector<uint8_t> out;
  if (const uint8_t* p = plat::MemLock(id)) {
    out.assign(p, p + size);
    plat::MemUnlock(id);
  }
  return out;
}

// Prints type, method, unpacked size and packed size for each entry, in the order the reader holds
// them.
int List(const char* file) {
  zek::FpxReader r;
  const uint32_t code = zek::ExtractOpen(file, nullptr, 0, &r);
  if (code != zek::kErrNone) {
    std::fprintf(stderr, "fpxpack: %s: not a readable container (code 0x%X)\n", file, code);
    return 1;
  }
  for (const auto& e : r.entries) std::printf("%u 0x%02X %u %u\n", e.type, e.method, e.unpacked, e.packed);
  zek::ExtractClose(&r);
  return 0;
}

// Loads one entry by its type, copies it out of the engine's block and writes it to a file.
int Extract(const char* file, const char* typeText, const char* out) {
  char* end = nullptr;
  const unsigned long type = std::strtoul(typeText, &end, 0);
  // The number must use up the whole text and fit in a byte: "0x10" gives 16, while "12x" and
  // "256" give the usage text.
  if (!end || *end || type > 255) return Usage();
  zek::FpxReader r;
  const uint32_t code = zek::ExtractOpen(file, nullptr, 0, &r);
  if (code != zek::kErrNone) {
    // ExtractOpen hands its code back as the return value, so the shared pair is filled here for
    // FailLoad. The 2 becomes the exit status.
    zek::ExtractStage = 2;
    zek::ExtractCode = code;
    return FailLoad("open");
  }
  plat::MemId block = 0;
  uint32_t size = 0;
  const int ok = zek::ExtractEntryLoadChecked(&block, &size, &r, static_cast<uint8_t>(type));
  // Closed before the result is tested, so both outcomes release the reader; the loaded block is
  // freed separately below.
  zek::ExtractClose(&r);
  if (!ok) return FailLoad("extract");
  const auto bytes = BlockBytes(block, size);
  zek::ExtractFree(block);
  return WriteOut(out, bytes) ? 0 : 1;
}

// Loads the picture through the engine and saves it as a BMP. The image is freed before the save's
// result is tested, so both outcomes release it.
int Picture(const char* file, const char* out) {
  zek::BitmapImage image;
  if (!zek::ExtractImageLoad(&image, nullptr, 0, file, 0, nullptr)) return FailLoad("picture");
  const int ok = zek::BitmapBmpSave(&image, out);
  zek::BitmapFree(&image);
  if (!ok) {
    std::fprintf(stderr, "fpxpack: cannot write %s (code 0x%X)\n", out, zek::BitmapError());
    return 1;
  }
  return 0;
}

// FpxWrite gives no bytes when an entry can't be coded with its method, and then no output is
// written.
int Write(const kesttools::FpxSpec& spec, const char* out) {
  auto bytes = kesttools::FpxWrite(spec);
  if (!bytes) {
    std::fprintf(stderr, "fpxpack: an entry cannot be coded with that method\n");
    return 1;
  }
  return WriteOut(out, *bytes) ? 0 : 1;
}

// The whole input file becomes the single entry of the container, whatever its contents are.
int Data(const char* in, const char* out, uint8_t method) {
  kesttools::FpxEntrySpec e;
  e.type = zek::kFpxData;
  e.method = method;
  if (!plat::FileReadAll(in, e.data)) {
    std::fprintf(stderr, "fpxpack: cannot read %s\n", in);
    return 1;
  }
  kesttools::FpxSpec spec;
  spec.entries.push_back(std::move(e));
  return Write(spec, out);
}

// Makes a picture container from a BMP, with an alpha plane if alphaFile is not null. Everything
// needed is copied into the spec, so each image can be freed before the container is written.
int Image(const char* in, const char* alphaFile, const char* out, uint8_t method) {
  zek::BitmapImage image;
  if (!zek::BitmapBmpLoad(&image, in, 0)) {
    std::fprintf(stderr, "fpxpack: cannot read the picture %s (code 0x%X)\n", in, zek::BitmapError());
    return 1;
  }
  // The spec holds 16-bit sizes, so a width of 65536 would turn into 0 in the casts below. This
  // test must stay before them.
  if (image.width > 65535 || image.height > 65535) {
    zek::BitmapFree(&image);
    std::fprintf(stderr, "fpxpack: %s is too large for a container picture\n", in);
    return 1;
  }
  kesttools::FpxPictureSpec p;
  p.width = static_cast<uint16_t>(image.width);
  p.height = static_cast<uint16_t>(image.height);
  p.bitCount = static_cast<uint8_t>(image.header.bitCount);
  p.method = method;
  const uint8_t* px = zek::BitmapLock(&image);
  // Rows are taken at the full stride, so any padding at their ends goes along with the pixels.
  p.pixels.assign(px, px + static_cast<size_t>(image.stride) * image.height);
  zek::BitmapUnlock(&image);
  if (p.bitCount <= 8) {
    // A colour count of 0 stands for the full palette of the depth: 4 bits give 1 << 4 = 16
    // colours. The loop stops at 256 whatever count the file names.
    const int n = image.coloursUsed > 0 ? image.coloursUsed : (1 << p.bitCount);
    for (int i = 0; i < n && i < 256; ++i) {
      p.paletteRgb.push_back(image.palette[i].red);
      p.paletteRgb.push_back(image.palette[i].green);
      p.paletteRgb.push_back(image.palette[i].blue);
    }
  }
  zek::BitmapFree(&image);
  if (alphaFile) {
    zek::BitmapImage alpha;
    // The load is tested first, since the fields mean nothing without it. The sizes are compared
    // with the spec because the main image has already been freed.
    if (!zek::BitmapBmpLoad(&alpha, alphaFile, 0) || alpha.header.bitCount != 8 || alpha.width != p.width ||
        alpha.height != p.height) {
      zek::BitmapFree(&alpha);
      std::fprintf(stderr, "fpxpack: %s must be an 8-bit picture of the same size\n", alphaFile);
      return 1;
    }
    const uint8_t* a = zek::BitmapLock(&alpha);
    p.alpha.assign(a, a + static_cast<size_t>(alpha.stride) * alpha.height);
    zek::BitmapUnlock(&alpha);
    zek::BitmapFree(&alpha);
  }
  kesttools::FpxSpec spec;
  spec.entries = kesttools::FpxPictureEntries(p);
  return Write(spec, out);
}

// Splits a WAV file into a format entry and a samples entry. WaveRiffRead delivers the format as a
// block, but for the samples only their place and length in the file.
int Wave(const char* in, const char* out, uint8_t method) {
  plat::MemId format = 0;
  uint32_t formatSize = 0, dataSize = 0;
  uint64_t dataOffset = 0;
  if (!zek::WaveRiffRead(in, nullptr, 0, &format, &formatSize, &dataOffset, &dataSize)) {
    std::fprintf(stderr, "fpxpack: cannot read the sound %s (code %u)\n", in, zek::WaveFileError());
    return 1;
  }
  // Only the samples get the chosen method; the format entry keeps the spec's default.
  kesttools::FpxEntrySpec f, d;
  f.type = zek::kFpxWaveFormat;
  f.data = BlockBytes(format, formatSize);
  plat::MemFree(format);
  d.type = zek::kFpxWaveSamples;
  d.method = method;
  std::vector<uint8_t> file;
  // The range is checked against the bytes really read, so a header that claims more samples than
  // the file holds is refused before the copy below.
  if (!plat::FileReadAll(in, file) || !plat::RangeFits(dataOffset, dataSize, file.size())) {
    std::fprintf(stderr, "fpxpack: cannot read %s\n", in);
    return 1;
  }
  d.data.assign(file.begin() + static_cast<std::ptrdiff_t>(dataOffset),
                file.begin() + static_cast<std::ptrdiff_t>(dataOffset + dataSize));
  kesttools::FpxSpec spec;
  spec.entries = {f, d};
  return Write(spec, out);
}

}  // namespace

// The reading commands take a fixed number of arguments; the making commands share the option
// loop, which starts after the input and output names.
int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string cmd = argv[1];
  // With a wrong argument count these three commands match nothing here and end in the usage text
  // below.
  if (cmd == "list" && argc == 3) return List(argv[2]);
  if (cmd == "extract" && argc == 5) return Extract(argv[2], argv[3], argv[4]);
  if (cmd == "picture" && argc == 4) return Picture(argv[2], argv[3]);
  if (cmd != "data" && cmd != "image" && cmd != "wave") return Usage();
  if (argc < 4) return Usage();
  // Without --method the entries are stored.
  uint8_t method = 0x80;
  const char* alpha = nullptr;
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--method") && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long m = std::strtoul(argv[++i], &end, 0);
      if (!end || *end || m > 255) return Usage();
      method = static_cast<uint8_t>(m);
    } else if (!std::strcmp(argv[i], "--alpha") && i + 1 < argc && cmd == "image") {
      // Taken for the image command only; with data or wave, --alpha ends in the usage text.
      alpha = argv[++i];
    } else {
      return Usage();
    }
  }
  if (cmd == "data") return Data(argv[2], argv[3], method);
  if (cmd == "image") return Image(argv[2], alpha, argv[3], method);
  return Wave(argv[2], argv[3], method);
}
