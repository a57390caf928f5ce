// The image record's life, BMP reading and writing, the colour cube and the luminance tables.
#include "graphics/bitmap.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "graphics/block_record.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memblock_copy.h"

namespace zek {

namespace {

// Creates, copies, locks and frees image records, converts them to and from BMP bytes, and fills
// the colour cube and luminance tables. Files and memory buffers both reach BmpParse through a
// small source interface, and either row order ends up as top-down rows in a newly allocated
// block. BitmapBmpEncode goes the other way and BitmapBmpSave writes its bytes to disk. The owner
// field of a record decides whether its pixels are freed with it. Failing calls return 0, and the
// reason is usually left in an error word that all threads share.
std::atomic<uint32_t> g_error{kErrNone};

CubeTables g_cube;
LumaTables g_luma;

// Eight green, seven red and four blue levels make 8 x 7 x 4 = 224 colours. They run from bright
// to dark, so cube index 0 is white and index 223 is black.
constexpr uint8_t kGreenLevels[8] = {255, 219, 182, 146, 109, 73, 36, 0};
constexpr uint8_t kRedLevels[7] = {255, 213, 170, 128, 85, 43, 0};
constexpr uint8_t kBlueLevels[4] = {255, 170, 85, 0};

// Resolution written into new headers: 96 logical pixels per inch in pixels per metre.
constexpr int32_t kPelsPerMeter = 96 * 10000 / 254;

template <size_t N>
int NearestLevel(const uint8_t (&levels)[N], int v) {
  // For green 237 both 255 and 219 are 18 away, so index 0 stays. Each table holds 0 and 255, so
  // the nearest level is always closer than the starting distance of 255.
  int best = 255, index = 0;
  for (size_t i = 0; i < N; ++i) {
    const int diff = v > levels[i] ? v - levels[i] : levels[i] - v;
    if (diff < best) {  // strictly smaller: on a tie the earlier (brighter) level stays
      best = diff;
      index = static_cast<int>(i);
    }
  }
  return index;
}

// The tables are built by a start-up procedure so that they are complete before anything draws.
struct TablesAtStart {
  // Objects in one source file are initialised in the order of their definitions, so this one has
  // to stay below the two tables it fills.
  TablesAtStart() {
    LumaTablesInit();
    BitmapCubeInit();
  }
} g_tablesAtStart;

// Returning 0 lets a failing path store its code and leave in one statement.
int Fail(uint32_t code) {
  g_error = code;
  return 0;
}

uint64_t RowBytes(uint64_t w, int bitCount) {
  // Gives the bytes before alignment, rounded up to whole bytes: 5 pixels at 4 bits take 3 bytes,
  // and 9 pixels at 1 bit take 2 through the default case.
  switch (bitCount) {
    case 4: return (w + 1) / 2;
    case 8: return w;
    case 16: return 2 * w;
    case 24: return 3 * w;
    case 32: return 4 * w;
    default: return (w * static_cast<uint64_t>(bitCount < 0 ? 0 : bitCount) + 7) / 8;
  }
}

// Rounds up to a multiple of four: 9 becomes 12, and 12 stays 12.
uint64_t Align4(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

void HeaderWrite(plat::ByteWriter& w, const BitmapInfoHeader& h) {
  // Writing field by field keeps struct padding out of the output. The fields add up to exactly 40
  // bytes, which BitmapInfoBlockCreate and the BMP offsets rely on.
  w.U32(h.size);
  w.I32(h.width);
  w.I32(h.height);
  w.U16(h.planes);
  w.U16(h.bitCount);
  w.U32(h.compression);
  w.U32(h.sizeImage);
  w.I32(h.xPelsPerMeter);
  w.I32(h.yPelsPerMeter);
  w.U32(h.clrUsed);
  w.U32(h.clrImportant);
}

BitmapInfoHeader HeaderRead(plat::ByteReader& r) {
  BitmapInfoHeader h;
  // The order must match HeaderWrite, or a saved header would not read back the same.
  h.size = r.U32();
  h.width = r.I32();
  h.height = r.I32();
  h.planes = r.U16();
  h.bitCount = r.U16();
  h.compression = r.U32();
  h.sizeImage = r.U32();
  h.xPelsPerMeter = r.I32();
  h.yPelsPerMeter = r.I32();
  h.clrUsed = r.U32();
  h.clrImportant = r.U32();
  return h;
}

// Where BMP bytes come from: a file or bytes in memory.
class BmpSource {
 public:
  virtual ~BmpSource() = default;
  virtual uint64_t Size() const = 0;
  virtual bool Seek(uint64_t offset) = 0;
  virtual bool ReadExact(void* out, size_t n) = 0;
};

class FileSource final : public BmpSource {
 public:
  // `end`: where the BMP's bytes stop (the end of its archive member), at most the file's end.
  FileSource(plat::File& f, uint64_t end) : f_(f), size_(std::min(f.Size(), end)) {}
  uint64_t Size() const override { return size_; }
  bool Seek(uint64_t offset) override { return offset <= size_ && f_.Seek(offset); }
  bool ReadExact(void* out, size_t n) override { return f_.ReadExact(out, n); }

 private:
  plat::File& f_;
  uint64_t size_;
};

class MemorySource final : public BmpSource {
 public:
  // Null data counts as an empty source, so later reads fail and the pointer is never followed.
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
  uint64_t Size() const override { return size_; }
  bool Seek(uint64_t offset) override {
    if (offset > size_) return false;
    pos_ = static_cast<size_t>(offset);
    return true;
  }
  bool ReadExact(void* out, size_t n) override {
    // Seek keeps the position within the size, so this subtraction cannot wrap. A read that is too
    // long copies nothing and leaves the position where it was.
    if (n > size_ - pos_) return false;
    if (n) memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Reads one BMP from `src` at `start` into `record` (already zeroed). Sets the error on failure.
int BmpParse(BitmapImage* record, BmpSource& src, uint64_t start) {
  const uint64_t fileSize = src.Size();
  if (start > fileSize || !src.Seek(start)) return Fail(kErrFileOperation);
  // 14 bytes of file header and the first 40 bytes of the info header.
  uint8_t head[54];
  if (!src.ReadExact(head, sizeof head)) return Fail(kErrFileRead);
  plat::ByteReader r(head, sizeof head);
  const uint16_t type = r.U16();
  r.U32();  // file size: not trusted
  r.U32();  // reserved words
  const uint32_t dataOffset = r.U32();
  BitmapInfoHeader h = HeaderRead(r);
  if (type != 0x4D42) return Fail(kErrFileBad);
  // Larger (later) info headers keep the same first 40 bytes; smaller ones have another layout.
  if (h.size < 40) return Fail(kErrFileBad);
  // INT32_MIN has no positive counterpart, so it could not be turned into a row count below.
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return Fail(kErrFileBad);
  if (h.compression != 0) return Fail(kErrUnsupported);
  const int bits = h.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return Fail(kErrUnsupported);
  // The limit protects the 1024-byte palette buffer below and the palette of the record, which
  // take 256 entries of 4 bytes.
  if (h.clrUsed > 256) return Fail(kErrFileBad);

  // A negative height in a BMP means that the first stored row is the top one.
  const bool topDown = h.height < 0;
  const int32_t rows = topDown ? -h.height : h.height;
  const uint64_t rowBytes = bits == 1 ? (static_cast<uint64_t>(h.width) + 7) / 8 : RowBytes(h.width, bits);
  // Stored rows are padded to four bytes: 3 pixels at 24 bits use 9 bytes and occupy 12.
  const uint64_t stride = Align4(rowBytes);
  const uint64_t plain = stride * static_cast<uint64_t>(rows);  // ≤ 2^37 × 2^31: no overflow
  const uint32_t bpp = bits <= 8 ? 1 : static_cast<uint32_t>(bits / 8);

  uint32_t count = h.clrUsed;
  // For the low depths a count of zero stands for the full table: 2, 16 or 256 entries.
  if (bits <= 8 && count == 0) count = 1u << bits;

  // The palette follows the info header, whatever that header's size.
  const uint64_t paletteAt = start + 14 + h.size;
  // The range is checked before the read, so a header size that points past the end fails here.
  if (!plat::RangeFits(paletteAt, uint64_t{count} * 4, fileSize)) return Fail(kErrFileRead);
  if (!src.Seek(paletteAt)) return Fail(kErrFileOperation);
  uint8_t pal[1024];
  if (count && !src.ReadExact(pal, count * 4)) return Fail(kErrFileRead);

  // A data offset of zero is taken to mean that the pixels follow the palette directly.
  const uint64_t pixelAt = dataOffset ? start + dataOffset : paletteAt + uint64_t{count} * 4;
  if (pixelAt > fileSize || !src.Seek(pixelAt)) return Fail(kErrFileOperation);
  const uint64_t available = fileSize - pixelAt;
  // An image-size field beyond the file cannot be real.
  if (h.sizeImage > available) return Fail(kErrFileRead);
  // A stated image size can only enlarge the block. A zero or too small value gives way to the
  // size computed from the rows.
  const uint64_t total = h.sizeImage != 0 && h.sizeImage > plain ? h.sizeImage : plain;
  // The last two limits are there because the record keeps the byte count in 32 unsigned bits and
  // the stride in 32 signed bits.
  if (plain > available || total > available || total > UINT32_MAX || stride > INT32_MAX) return Fail(kErrFileRead);

  const plat::MemId block = plat::MemAlloc(static_cast<size_t>(total));
  if (!block) return Fail(kErrNoMemory);
  uint8_t* p = plat::MemLock(block);
  if (!p) {
    plat::MemFree(block);
    return Fail(kErrMemory);
  }
  bool ok = true;
  if (topDown) {
    ok = src.ReadExact(p, static_cast<size_t>(total));
  } else {
    // The first row in the file is the bottom one, so with 3 rows the reads land in rows 2, 1 and
    // 0. The rows follow each other in the file, so no seek is needed between them.
    for (int32_t i = 0; ok && i < rows; ++i)
      ok = src.ReadExact(p + static_cast<size_t>(rows - 1 - i) * stride, static_cast<size_t>(stride));
  }
  plat::MemUnlock(block);
  // The record is filled in only after this point, so a failed read leaves it zeroed and owning
  // nothing.
  if (!ok) {
    plat::MemFree(block);
    return Fail(kErrFileRead);
  }

  for (uint32_t i = 0; i < count; ++i) {
    record->palette[i].blue = pal[4 * i];
    record->palette[i].green = pal[4 * i + 1];
    record->palette[i].red = pal[4 * i + 2];
    record->palette[i].reserved = pal[4 * i + 3];
  }
  h.size = 40;  // the record keeps the 40-byte header only
  // The negative height states the top-down order that the block now has, whichever way the file
  // stored its rows.
  h.height = -rows;
  if (bits <= 8) h.clrUsed = count;
  record->header = h;
  record->width = h.width;
  record->height = rows;
  record->coloursUsed = bits <= 8 ? static_cast<int32_t>(count) : 0;
  record->bytesPerPixel = bpp;
  record->stride = static_cast<int32_t>(stride);
  record->pixelBytes = static_cast<uint32_t>(total);
  record->owner = BitmapOwner::kBlock;
  // From here on the record owns the block, and BitmapFree gives it back.
  record->memory = block;
  return 1;
}

// The pixels of a record for reading without touching its lock state: `locked` says whether a lock
// was taken (release with Release()).
struct PixelRead {
  const uint8_t* p = nullptr;
  plat::MemId lockedId = 0;
  explicit PixelRead(const BitmapImage& b) {
    // An address already in the record is used without taking another lock. Otherwise the block is
    // locked for the life of this object, which must not be copied, since each copy would unlock
    // it again.
    if (b.pixels) {
      p = b.pixels;
    } else if (b.owner != BitmapOwner::kForeign && b.memory) {
      p = plat::MemLock(b.memory);
      if (p) lockedId = b.memory;
      // A block smaller than the record claims is refused, so callers see a null pointer and do
      // not read past its end.
      if (p && plat::MemSize(b.memory) < b.pixelBytes) Release();
    }
  }
  void Release() {
    if (lockedId) plat::MemUnlock(lockedId);
    lockedId = 0;
    p = nullptr;
  }
  // Unlocking here covers the early returns in BitmapCopy and BitmapBmpEncode.
  ~PixelRead() { Release(); }
};

}  // namespace

uint32_t BitmapError() { return g_error; }
void BitmapErrorSet(uint32_t code) { g_error = code; }

uint32_t BitmapStrideSize(int32_t* stride, int32_t width, int32_t height, int bitCount) {
  // Widening before the negation lets even INT32_MIN be turned positive.
  const uint64_t w = width < 0 ? -static_cast<int64_t>(width) : width;
  const uint64_t h = height < 0 ? -static_cast<int64_t>(height) : height;
  const uint64_t s = Align4(RowBytes(w, bitCount));
  const uint64_t size = s * h;
  // A 5 x 3 image at 24 bits has stride 16 and size 48. Overflow gives 0 for both, and since an
  // empty image also has size 0, a caller must look at the dimensions to tell them apart.
  if (s > INT32_MAX || size > UINT32_MAX) {
    if (stride) *stride = 0;
    return 0;
  }
  if (stride) *stride = static_cast<int32_t>(s);
  return static_cast<uint32_t>(size);
}

BitmapInfoHeader* BitmapInfoFill(BitmapInfoHeader* header, int32_t width, int32_t height, int bitCount) {
  if (!header) return nullptr;
  *header = BitmapInfoHeader{};
  header->size = 40;
  // Width and height are stored as passed, sign included; BitmapCreate uses this to mark top-down
  // rows.
  header->width = width;
  header->height = height;
  header->planes = 1;
  header->bitCount = static_cast<uint16_t>(bitCount);
  header->xPelsPerMeter = kPelsPerMeter;
  header->yPelsPerMeter = kPelsPerMeter;
  return header;
}

plat::MemId BitmapInfoBlockCreate(int32_t width, int32_t height, int bitCount) {
  BitmapInfoHeader h;
  BitmapInfoFill(&h, width, height, bitCount);
  plat::ByteWriter w;
  HeaderWrite(w, h);
  // The block holds the header alone, without a palette.
  return plat::MemAllocCopy(w.Buffer().data(), 40);
}

int BitmapCreate(uint32_t flags, int bitCount, int32_t width, int32_t height, const PaletteEntry* palette,
                 int count, BitmapImage* record) {
  g_error = kErrNone;
  if (!record) return 0;
  // The old contents are wiped without being freed, so a record that still owns a block must go
  // through BitmapFree first.
  memset(static_cast<void*>(record), 0, sizeof *record);
  if (width == INT32_MIN || height == INT32_MIN) return Fail(kErrNoMemory);
  const int32_t w = width < 0 ? -width : width;  // a negative width would make every loop misbehave
  const int32_t h = height < 0 ? -height : height;
  int32_t stride = 0;
  const uint32_t bytes = BitmapStrideSize(&stride, w, h, bitCount);
  // Size 0 is an overflow only when neither side is zero. An empty image passes.
  if (bytes == 0 && w != 0 && h != 0) return Fail(kErrNoMemory);
  // The header gets the negative height for top-down rows, while the height field of the record
  // stays positive.
  BitmapInfoFill(&record->header, w, -h, bitCount);

  if (palette) {
    // The count is limited to the 256 entries that the record can hold.
    const int n = count < 0 ? 0 : (count > 256 ? 256 : count);
    memcpy(record->palette, palette, static_cast<size_t>(n) * 4);
    record->header.clrUsed = static_cast<uint32_t>(n);
    record->coloursUsed = n;
  } else {
    // Without a palette the cube colours are used. The header counts them for depths up to 8 bits,
    // but coloursUsed stays 0.
    BitmapCubePalette(record->palette);
    record->header.clrUsed = bitCount <= 8 ? kCubeColours : 0;
    record->coloursUsed = 0;
  }

  // A header-only record still gets its stride and byte count below, but no block and no owner.
  if (!(flags & kBitmapHeaderOnly)) {
    const plat::MemId block = plat::MemAlloc(bytes);
    if (!block) {
      memset(static_cast<void*>(record), 0, sizeof *record);
      return Fail(kErrNoMemory);
    }
    if (flags & kBitmapFill) {
      if (uint8_t* p = plat::MemLock(block)) {
        // The low 24 bits of the flags carry the fill value, and its lowest byte is stored first:
        // 0x112233 at 24 bits writes 33, 22, 11 for each pixel.
        const uint32_t c = flags & 0xFFFFFF;
        const uint8_t b0 = static_cast<uint8_t>(c), b1 = static_cast<uint8_t>(c >> 8),
                      b2 = static_cast<uint8_t>(c >> 16);
        for (int32_t y = 0; y < h; ++y) {
          uint8_t* row = p + static_cast<size_t>(y) * stride;
          switch (bitCount) {
            // Two pixels share a byte, so the value goes into both halves: 10 is written as 0xAA.
            // An odd width rounds up to a whole byte.
            case 4: memset(row, ((c & 15) << 4) | (c & 15), (static_cast<size_t>(w) + 1) / 2); break;
            case 8: memset(row, b0, static_cast<size_t>(w)); break;
            case 16:
              for (int32_t x = 0; x < w; ++x) row[2 * x] = b0, row[2 * x + 1] = b1;
              break;
            case 24:
              for (int32_t x = 0; x < w; ++x) row[3 * x] = b0, row[3 * x + 1] = b1, row[3 * x + 2] = b2;
              break;
            case 32:
              for (int32_t x = 0; x < w; ++x)
                row[4 * x] = b0, row[4 * x + 1] = b1, row[4 * x + 2] = b2, row[4 * x + 3] = 0;
              break;
            default: break;  // 1-bit and other depths are not filled
          }
        }
        plat::MemUnlock(block);
      }
    }
    record->owner = BitmapOwner::kBlock;
    record->memory = block;
  }
  record->width = w;
  record->height = h;
  // Depths below 16 report one byte per pixel, 4-bit images included, so this value cannot be used
  // to work out their row size.
  record->bytesPerPixel = bitCount < 16 ? 1u : static_cast<uint32_t>(bitCount / 8);
  record->stride = stride;
  record->pixelBytes = bytes;
  return 1;
}

void BitmapBlockFree(plat::MemId block) {
  if (block) plat::MemFreeFully(block);
}

void BitmapFree(BitmapImage* record) {
  if (!record) return;
  // Foreign pixels are left to their owner. Clearing the record afterwards means a second call
  // finds no block to free.
  if (record->owner != BitmapOwner::kForeign && record->memory) BitmapBlockFree(record->memory);
  memset(static_cast<void*>(record), 0, sizeof *record);
}

uint8_t* BitmapLock(BitmapImage* record) {
  // Foreign pixels have no block to lock, so their address is handed out directly.
  if (record && record->owner == BitmapOwner::kForeign) return record->pixels;
  return BlockRecordLock(record);
}

int BitmapUnlock(BitmapImage* record) {
  if (!record) return 0;
  if (record->owner == BitmapOwner::kForeign) return record->pixels ? 1 : 0;  // kept in place by its owner
  return BlockRecordUnlock(record);  // reads the address atomically: another thread may lock the block
}

void BitmapBlockSet(BitmapImage* record, plat::MemId block) {
  if (!record) return;
  // A block the record held before is not freed here; the caller has to deal with it first. The
  // old address is dropped because it does not belong to the new block.
  record->owner = block ? BitmapOwner::kBlock : BitmapOwner::kNone;
  record->memory = block;
  record->pixels = nullptr;
}

void BitmapPixelsSet(BitmapImage* record, uint8_t* pixels) {
  if (!record) return;
  // The record only borrows these pixels, so they must outlive its use of them. As in
  // BitmapBlockSet, an earlier block is not freed.
  record->owner = pixels ? BitmapOwner::kForeign : BitmapOwner::kNone;
  record->memory = 0;
  record->pixels = pixels;
}

int BitmapCopy(BitmapImage* dst, const BitmapImage* src) {
  if (!dst || !src) return Fail(kErrParameter);
  // The copy is taken before dst is cleared, because clearing would otherwise wipe the source when
  // both are the same record.
  const BitmapImage source = *src;  // dst may be src
  memset(static_cast<void*>(dst), 0, sizeof *dst);
  PixelRead in(source);
  if (!in.p) return Fail(kErrMemory);
  const plat::MemId block = plat::MemAlloc(source.pixelBytes);
  if (!block) return Fail(kErrNoMemory);
  uint8_t* out = plat::MemLock(block);
  if (!out) {
    plat::MemFree(block);
    return Fail(kErrMemory);
  }
  if (source.pixelBytes) memcpy(out, in.p, source.pixelBytes);
  plat::MemUnlock(block);
  *dst = source;
  // The record copy above also brought over the owner, block and address of the source. Replacing
  // them keeps two records from owning, and later freeing, the same block.
  dst->owner = BitmapOwner::kBlock;
  dst->memory = block;
  dst->pixels = nullptr;
  return 1;
}

int BitmapBmpRead(BitmapImage* record, const uint8_t* data, size_t size, uint64_t offset) {
  g_error = kErrNone;
  if (!record) return 0;
  memset(static_cast<void*>(record), 0, sizeof *record);
  // The source only points at the caller's bytes, which are needed just until this call returns.
  MemorySource src(data, size);
  return BmpParse(record, src, offset);
}

int BitmapBmpLoad(BitmapImage* record, const std::filesystem::path& path, uint64_t offset, uint64_t size) {
  g_error = kErrNone;
  if (!record) return 0;
  memset(static_cast<void*>(record), 0, sizeof *record);
  plat::File f;
  if (!f.Open(path)) return Fail(kErrFileOpen);
  // The sum is capped so that it cannot wrap: a size of UINT64_MAX with any offset means up to the
  // end of the file.
  FileSource src(f, size > UINT64_MAX - offset ? UINT64_MAX : offset + size);
  return BmpParse(record, src, offset);
}

int BitmapBmpEncode(const BitmapImage* record, std::vector<uint8_t>& out) {
  g_error = kErrNone;
  out.clear();
  if (!record) return Fail(kErrParameter);
  const int bits = record->header.bitCount;
  // The full table for the depth is written, even when the record uses fewer colours.
  uint32_t paletteEntries;
  switch (bits) {
    case 1: paletteEntries = 2; break;
    case 4: paletteEntries = 16; break;
    case 8: paletteEntries = 256; break;
    case 16:
    case 24:
    case 32: paletteEntries = 0; break;
    default: return Fail(kErrParameter);
  }
  PixelRead in(*record);
  if (!in.p) return Fail(kErrMemory);
  const uint64_t rows = record->height < 0 ? 0 : static_cast<uint64_t>(record->height);
  const uint64_t stride = record->stride < 0 ? 0 : static_cast<uint64_t>(record->stride);
  const uint64_t plain = stride * rows;
  // The rows written below must lie within the pixel bytes that PixelRead has checked.
  if (plain > record->pixelBytes) return Fail(kErrParameter);
  const uint32_t paletteBytes = paletteEntries * 4;

  BitmapInfoHeader h = record->header;
  h.size = 40;
  // The positive height announces bottom-up rows, which is the order the last loop writes.
  h.height = static_cast<int32_t>(rows);
  // The colour count says how many entries the file's table holds: never more than are written.
  if (h.clrUsed > paletteEntries) h.clrUsed = paletteEntries;
  if (h.sizeImage > plain) h.sizeImage = static_cast<uint32_t>(plain);

  try {
    out.reserve(54 + paletteBytes + plain);
    plat::ByteWriter w(out);
    w.U16(0x4D42);
    w.U32(static_cast<uint32_t>(54 + paletteBytes + plain));
    w.U32(0);
    // The offset of the pixels: 54 + 1024 = 1078 for an 8-bit image, and 54 when there is no
    // palette.
    w.U32(54 + paletteBytes);
    HeaderWrite(w, h);
    for (uint32_t i = 0; i < paletteEntries; ++i) {
      const PaletteEntry& e = record->palette[i];
      w.U8(e.blue);
      w.U8(e.green);
      w.U8(e.red);
      w.U8(e.reserved);
    }
    // The test comes before the decrement, so the unsigned counter runs from the last row to 0 and
    // stops without wrapping.
    for (uint64_t i = rows; i-- > 0;) w.Bytes(in.p + i * stride, static_cast<size_t>(stride));
  } catch (...) {
    // Half-written output is dropped, so a caller never gets a truncated BMP after a failure.
    out.clear();
    return Fail(kErrNoMemory);
  }
  return 1;
}

int BitmapBmpSave(const BitmapImage* record, const std::filesystem::path& path) {
  g_error = kErrNone;
  if (!record || path.empty()) return Fail(kErrParameter);
  std::vector<uint8_t> bytes;
  // The encoder has already set the error code.
  if (!BitmapBmpEncode(record, bytes)) return 0;
  if (!plat::FileWriteAtomic(path, bytes)) {
    // A file that can't even be started (no such folder) is a create failure; the rest are writes.
    std::error_code ec;
    // A bare file name has no parent path, so the current folder is checked instead.
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return Fail(std::filesystem::is_directory(folder, ec) ? kErrFileWrite : kErrFileCreate);
  }
  return 1;
}

void BitmapCubeInit() {
  for (int v = 0; v < 256; ++v) {
    // Each table holds its part of the palette index, so adding three lookups gives the entry. One
    // green step skips 7 x 4 = 28 colours and one red step skips 4. Red 170, green 0 and blue 85
    // give 8 + 196 + 2 = 206.
    g_cube.green[v] = static_cast<uint8_t>(28 * NearestLevel(kGreenLevels, v));
    g_cube.red[v] = static_cast<uint8_t>(4 * NearestLevel(kRedLevels, v));
    g_cube.blue[v] = static_cast<uint8_t>(NearestLevel(kBlueLevels, v));
  }
}

const CubeTables& BitmapCubeTables() { return g_cube; }

int BitmapCubePalette(PaletteEntry* out) {
  if (!out) return kCubeColours;
  int i = 0;
  // Blue runs fastest, then red, then green. This nesting must agree with the factors 28, 4 and 1
  // in BitmapCubeInit, or the lookups would select wrong colours.
  for (uint8_t g : kGreenLevels)
    for (uint8_t r : kRedLevels)
      for (uint8_t b : kBlueLevels) out[i++] = PaletteEntry{b, g, r, 0};
  for (; i < 256; ++i) out[i] = PaletteEntry{};
  return kCubeColours;
}

int BitmapCubePalette(uint8_t (&out)[1024]) {
  // Fills typed entries first and copies them as bytes, which relies on an entry being exactly 4
  // bytes.
  PaletteEntry p[256];
  BitmapCubePalette(p);
  memcpy(out, p, sizeof p);
  return kCubeColours;
}

void LumaTablesInit() {
  for (int i = 0; i < 256; ++i) {
    // The weights 28, 150 and 77 add up to 255, so the three lookups for white sum to 65025, which
    // still fits in 16 bits.
    g_luma.blue[i] = static_cast<uint16_t>(i * 28);
    g_luma.green[i] = static_cast<uint16_t>(i * 150);
    g_luma.red[i] = static_cast<uint16_t>(i * 77);
  }
}

const LumaTables& LumaTablesGet() { return g_luma; }

std::unique_ptr<LogicalPalette> BitmapPaletteCreate(const PaletteEntry* entries, int count) {
  if (!entries || count <= 0) return nullptr;
  // Larger counts are cut to 256, while an empty palette gives null and not an empty object.
  if (count > 256) count = 256;
  auto pal = std::unique_ptr<LogicalPalette>(new (std::nothrow) LogicalPalette);
  if (!pal) return nullptr;
  try {
    pal->entries.resize(static_cast<size_t>(count));
  } catch (...) {
    return nullptr;
  }
  // The channels change places: the source entries are stored blue first, the logical palette
  // takes red first.
  for (int i = 0; i < count; ++i)
    pal->entries[i] = {entries[i].red, entries[i].green, entries[i].blue, kPaletteNoCollapse};
  return pal;
}

int DibSectionCreate(plat::Window* window, int32_t width, int32_t height, int bitCount, DibSection* section) {
  if (!section) return 0;
  // The old section is freed before the arguments are checked, so a refused call also leaves it
  // empty.
  DibSectionFree(section);
  if (bitCount != 8 && bitCount != 24) return 0;
  if (width <= 0 || height <= 0) return 0;
  const int bpp = bitCount / 8;
  const uint64_t stride = Align4(static_cast<uint64_t>(width) * bpp);
  const uint64_t size = stride * static_cast<uint64_t>(height);
  // The size field is a signed 32-bit number, so larger sections are refused.
  if (size > INT32_MAX) return 0;
  // The trailing parentheses zero the pixels, and the nothrow form turns a lack of memory into a
  // null pointer that is tested next.
  section->store.reset(new (std::nothrow) uint8_t[size]());
  if (!section->store) return 0;
  section->width = width;
  section->height = height;
  section->depth = static_cast<int16_t>(bitCount);
  section->bytesPerPixel = static_cast<int16_t>(bpp);
  section->stride = static_cast<int32_t>(stride);
  section->size = static_cast<int32_t>(size);
  // This address only points into the store and must not be freed by itself.
  section->pixels = section->store.get();
  return 1;
}

void DibSectionFree(DibSection* section) {
  if (!section) return;
  // The pixels go first, then the assignment clears the address and sizes that described them.
  // Calling this on an empty section does no harm.
  section->store.reset();
  *section = DibSection{};
}

int ComInit() { return 0; }
void ComTerm() {}

}  // namespace zek
