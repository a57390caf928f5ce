// The packed-file container: opening and checking containers, expanding entries with the LZ decoders,
// and the picture, data, sound and record-set loaders.
#include "base/extract.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/errors.h"
#include "base/lz_decode.h"
#include "graphics/bitmap.h"
#include "graphics/mask.h"
#include "platform/bytes.h"
#include "sound/wave_file.h"

namespace zek {

thread_local int ExtractDecodeError = 0;
thread_local int ExtractStage = 0;
thread_local uint32_t ExtractCode = kErrNone;

namespace {

constexpr char kMagic[3] = {'F', 'P', 'X'};
constexpr uint8_t kEof = 0x1A;

// The bytes an entry occupies in its source: a stored entry its unpacked size, a coded one its packed size.
bool EntryStored(const FpxEntry& e) { return (e.method & kLzMethodStored) || e.packed == 0; }

// Reads and checks the entry table: an entry size of at least 16, every entry's data inside the source,
// and a stored entry that carries a packed size must carry all of its bytes.
bool EntriesParse(const uint8_t* table, size_t count, size_t entrySize, uint64_t sourceSize,
                  std::vector<FpxEntry>& out) {
  out.clear();
  if (entrySize < kFpxEntryMinSize) return false;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = table + i * entrySize;
    FpxEntry e;
    e.type = p[0];
    e.method = p[1];
    e.offset = plat::LoadU32(p + 4);
    e.unpacked = plat::LoadU32(p + 8);
    e.packed = plat::LoadU32(p + 12);
    if (EntryStored(e) && e.packed != 0 && e.packed < e.unpacked) return false;
    const uint64_t span = EntryStored(e) ? e.unpacked : e.packed;
    if (!plat::RangeFits(e.offset, span, sourceSize)) return false;
    out.push_back(e);
  }
  return true;
}

void HeaderFields(const uint8_t* h, uint32_t& word0, uint32_t& word1, uint8_t& version, uint8_t& spare,
                  uint8_t& count, uint8_t& entrySize) {
  word0 = plat::LoadU32(h);
  word1 = plat::LoadU32(h + 4);
  version = h[8];
  spare = h[9];
  count = h[10];
  entrySize = h[11];
}

// One container, whichever reader opened it: its checked entries and where its bytes are.
struct Source {
  const std::vector<FpxEntry>* entries = nullptr;
  const uint8_t* memory = nullptr;  // the container's first byte, for memory readers
  size_t memorySize = 0;            // bytes from there to the end of the buffer
  plat::File* file = nullptr;       // for file readers
  uint64_t fileBase = 0;            // the container's offset in the file
};

Source SourceOf(FpxReader* r) {
  Source s;
  s.entries = &r->entries;
  s.file = r->file;
  s.fileBase = r->offset;
  return s;
}

Source SourceOf(FpxMemReader* r) {
  Source s;
  s.entries = &r->entries;
  if (r->buffer) {
    s.memory = r->buffer + r->offset;
    s.memorySize = r->length - r->offset;
  }
  return s;
}

uint32_t EntryLoad(const Source& src, plat::MemId* out, uint32_t* unpacked, uint8_t type);

// Unit and stride of `type` from the image header entry.
uint32_t GeometryFromHeader(const Source& src, uint8_t type, int32_t* unit, int32_t* stride) {
  plat::MemId headerBlock = 0;
  uint32_t size = 0;
  uint32_t r = EntryLoad(src, &headerBlock, &size, kFpxImageHeader);
  if (r != kErrNone) return r;
  const uint8_t* h = plat::MemLock(headerBlock);
  if (!h) {
    ExtractFree(headerBlock);
    return kErrMemory;
  }
  bool ok = false;
  if (size >= kFpxImageHeaderSize) ExtractGeometry(h, type, unit, stride, &ok);
  ExtractFree(headerBlock);
  return ok ? kErrNone : kErrFileBad;
}

uint32_t EntryLoad(const Source& src, plat::MemId* out, uint32_t* unpacked, uint8_t type) {
  ExtractDecodeError = 0;
  if (!src.memory && !src.file) return kErrFileOpen;
  if (!out) return kErrParameter;
  int32_t unit = -1, stride = -1;
  if (type == kFpxPixels || type == kFpxAlpha) {
    const uint32_t r = GeometryFromHeader(src, type, &unit, &stride);
    if (r != kErrNone) return r;
  } else if (type == kFpxPalette) {
    unit = 3;
    stride = 48;
  }
  const FpxEntry* e = ExtractEntryFind(*src.entries, type);
  if (!e) return kErrFileBad;
  if (unpacked) *unpacked = e->unpacked;
  const int d = src.memory ? ExtractDecode(out, src.memory, src.memorySize, nullptr, e->offset, e->unpacked,
                                           e->packed, stride, unit, e->method)
                           : ExtractDecode(out, nullptr, 0, src.file, src.fileBase + e->offset, e->unpacked,
                                           e->packed, stride, unit, e->method);
  if (d != 0) {
    ExtractDecodeError = d;
    *out = 0;
    return kErrFileBad;
  }
  return kErrNone;
}

int EntryLoadChecked(const Source& src, plat::MemId* out, uint32_t* unpacked, uint8_t type) {
  const uint32_t r = EntryLoad(src, out, unpacked, type);
  if (r == kErrNone) return 1;
  if (ExtractDecodeError != 0) {
    ExtractStage = 3;
    ExtractCode = static_cast<uint32_t>(ExtractDecodeError);
  } else {
    ExtractStage = 2;
    ExtractCode = r;
  }
  return 0;
}

void Fail(int stage, uint32_t code) {
  ExtractStage = stage;
  ExtractCode = code;
}

// What a failed picture load leaves in the caller's records: both empty.
void ImageOutputsClear(BitmapImage* image, MaskData* mask) {
  if (image) std::memset(static_cast<void*>(image), 0, sizeof *image);
  if (mask) *mask = MaskData{};
}

// The picture loader over either reader. `fileLoader` keeps the file loader's colour count of 256 for a
// palette entry (the memory loader gives the entry's own count).
int ImageLoadFrom(const Source& src, bool fileLoader, BitmapImage* image, MaskData* mask, int opaque,
                  uint8_t* headerOut) {
  plat::MemId headerBlock = 0, paletteBlock = 0, pixelBlock = 0;
  MaskData alpha;
  auto cleanup = [&](bool failed) {
    ExtractFree(headerBlock);
    ExtractFree(paletteBlock);
    if (failed) {
      ExtractFree(pixelBlock);
      if (alpha.memory) MaskFree(&alpha);
      ImageOutputsClear(image, mask);
    }
  };

  uint32_t headerSize = 0;
  if (!EntryLoadChecked(src, &headerBlock, &headerSize, kFpxImageHeader)) return cleanup(true), 0;
  const uint8_t* h = plat::MemLock(headerBlock);
  if (!h) return Fail(3, kErrMemory), cleanup(true), 0;
  if (headerSize < kFpxImageHeaderSize) return Fail(2, kErrFileBad), cleanup(true), 0;
  uint8_t header[kFpxImageHeaderSize];
  std::memcpy(header, h, sizeof header);
  plat::MemUnlock(headerBlock);
  if (headerOut) std::memcpy(headerOut, header, sizeof header);

  const uint16_t originX = plat::LoadU16(header), originY = plat::LoadU16(header + 2);
  const int32_t width = plat::LoadU16(header + 4), height = plat::LoadU16(header + 6);
  const int bits = header[12];
  const int32_t extra = static_cast<int32_t>(header[13] | (header[14] << 8) | (header[15] << 16));
  int32_t unit = 0, stride = 0;
  bool geometryOk = false;
  ExtractGeometry(header, kFpxPixels, &unit, &stride, &geometryOk);
  if (!geometryOk) return Fail(2, kErrFileBad), cleanup(true), 0;

  if (image) {
    if (!BitmapCreate(kBitmapHeaderOnly, bits, width, height, nullptr, 0, image))
      return Fail(6, ExtractCode), cleanup(true), 0;
    image->originX = originX;
    image->originY = originY;
    image->extra = extra;
    const FpxEntry* paletteEntry = ExtractEntryFind(*src.entries, kFpxPalette);
    if (bits >= 9) {
      BitmapCubePalette(image->palette);
      image->coloursUsed = kCubeColours;
      image->header.clrUsed = kCubeColours;
    } else if (paletteEntry) {
      uint32_t size = 0;
      if (!EntryLoadChecked(src, &paletteBlock, &size, kFpxPalette)) return cleanup(true), 0;
      const uint8_t* p = plat::MemLock(paletteBlock);
      if (!p) return Fail(2, kErrMemory), cleanup(true), 0;
      const uint32_t n = std::min<uint32_t>(size / 3, 256);
      if (n > 0) {
        for (uint32_t i = 0; i < 256; ++i)
          image->palette[i] = i < n ? PaletteEntry{p[3 * i + 2], p[3 * i + 1], p[3 * i], 0} : PaletteEntry{};
        const uint32_t used = fileLoader ? 256 : n;
        image->coloursUsed = static_cast<int32_t>(used);
        image->header.clrUsed = used;
      } else {
        BitmapCubePalette(image->palette);
        image->coloursUsed = kCubeColours;
        image->header.clrUsed = kCubeColours;
      }
      plat::MemUnlock(paletteBlock);
    } else {
      // No palette entry: an all-zero palette, with the counts a header-only record starts with.
      std::memset(image->palette, 0, sizeof image->palette);
      image->header.clrUsed = kCubeColours;
      image->coloursUsed = 0;
    }

    uint32_t pixelSize = 0;
    if (!EntryLoadChecked(src, &pixelBlock, &pixelSize, kFpxPixels)) return cleanup(true), 0;
    if (static_cast<uint64_t>(pixelSize) < static_cast<uint64_t>(stride) * static_cast<uint64_t>(height))
      return Fail(2, kErrFileBad), cleanup(true), 0;
    BitmapBlockSet(image, pixelBlock);
    image->pixelBytes = pixelSize;
  }

  if (mask) {
    if (ExtractEntryFind(*src.entries, kFpxAlpha)) {
      uint32_t size = 0;
      plat::MemId block = 0;
      if (!EntryLoadChecked(src, &block, &size, kFpxAlpha)) return cleanup(true), 0;
      alpha.width = width;
      alpha.height = height;
      alpha.bytesPerPixel = 1;
      alpha.pitch = (static_cast<uint32_t>(width) + 3) & ~3u;
      alpha.size = size;
      alpha.memory = block;
      if (static_cast<uint64_t>(alpha.pitch) * static_cast<uint64_t>(height) > size)
        return Fail(2, kErrFileBad), cleanup(true), 0;
    } else if (opaque == 1) {
      if (!MaskCreate(&alpha, width, height, 255)) return Fail(6, ExtractCode), cleanup(true), 0;
    }
    *mask = alpha;
  }
  cleanup(false);
  Fail(0, kErrNone);
  return 1;
}

}  // namespace

uint32_t ExtractOpen(const plat::fs::path& path, plat::File* file, uint64_t offset, FpxReader* reader) {
  if (!reader) return kErrParameter;
  ExtractClose(reader);
  FpxReader& r = *reader;
  if (!file) {
    if (!r.ownedFile.Open(path)) return kErrFileOpen;
    r.ownFile = true;
    file = &r.ownedFile;
  }
  auto fail = [&](uint32_t code) {
    ExtractClose(reader);
    return code;
  };
  const uint64_t fileSize = file->Size();
  if (offset > fileSize || !file->Seek(offset)) return fail(kErrFileOperation);
  const uint64_t sourceSize = fileSize - offset;
  char magic[3];
  if (!file->ReadExact(magic, 3)) return fail(kErrFileRead);
  if (std::memcmp(magic, kMagic, 3) != 0) return fail(kErrFileBad);
  // Skip to the first 0x1A, reading in pieces.
  uint64_t pos = 3;
  for (bool found = false; !found;) {
    uint8_t piece[512];
    const size_t n = file->Read(piece, sizeof piece);
    if (n == 0) return fail(kErrFileBad);
    const void* hit = std::memchr(piece, kEof, n);
    if (hit) {
      pos += static_cast<const uint8_t*>(hit) - piece + 1;
      found = true;
    } else {
      pos += n;
    }
  }
  uint8_t header[kFpxHeaderSize];
  if (!file->Seek(offset + pos)) return fail(kErrFileOperation);
  if (!file->ReadExact(header, sizeof header)) return fail(kErrFileRead);
  HeaderFields(header, r.word0, r.word1, r.version, r.spare, r.count, r.entrySize);
  if (r.version != 1) return fail(kErrFileBad);
  const size_t tableSize = static_cast<size_t>(r.count) * r.entrySize;
  std::vector<uint8_t> table(tableSize);
  if (!file->ReadExact(table.data(), tableSize)) return fail(kErrFileRead);
  if (!EntriesParse(table.data(), r.count, r.entrySize, sourceSize, r.entries)) return fail(kErrFileBad);
  r.path = path.string();
  r.file = file;
  r.offset = offset;
  r.sourceSize = sourceSize;
  return kErrNone;
}

int ExtractClose(FpxReader* reader) {
  if (!reader) return 1;
  reader->ownedFile.Close();
  reader->ownFile = false;
  reader->file = nullptr;
  reader->path.clear();
  reader->offset = reader->sourceSize = 0;
  reader->word0 = reader->word1 = 0;
  reader->version = reader->spare = reader->count = reader->entrySize = 0;
  reader->entries.clear();
  return 1;
}

uint32_t ExtractMemOpen(const uint8_t* buffer, size_t length, size_t offset, FpxMemReader* reader) {
  if (!reader) return kErrFileBad;
  ExtractMemClear(reader);
  if (!buffer || offset > length || length - offset < 3 || std::memcmp(buffer + offset, kMagic, 3) != 0)
    return kErrFileBad;
  const uint8_t* start = buffer + offset;
  const size_t size = length - offset;
  const void* hit = std::memchr(start + 3, kEof, size - 3);
  if (!hit) return kErrFileBad;
  const size_t headerAt = static_cast<const uint8_t*>(hit) - start + 1;
  if (size - headerAt < kFpxHeaderSize) return kErrFileBad;
  FpxMemReader r;
  uint32_t w0, w1;
  uint8_t version, spare;
  HeaderFields(start + headerAt, w0, w1, version, spare, r.count, r.entrySize);
  if (version != 1) return kErrFileBad;
  const size_t tableAt = headerAt + kFpxHeaderSize;
  const size_t tableSize = static_cast<size_t>(r.count) * r.entrySize;
  if (size - tableAt < tableSize) return kErrFileBad;
  if (!EntriesParse(start + tableAt, r.count, r.entrySize, size, r.entries)) return kErrFileBad;
  r.buffer = buffer;
  r.length = length;
  r.offset = offset;
  r.header = start + headerAt;
  r.table = start + tableAt;
  *reader = std::move(r);
  return kErrNone;
}

int ExtractMemClear(FpxMemReader* reader) {
  if (reader) *reader = FpxMemReader{};
  return 1;
}

const uint8_t* ExtractEntryFind(const uint8_t* table, uint8_t type, int count, int entrySize, size_t tableSize) {
  if (!table || count <= 0 || entrySize <= 0) return nullptr;
  for (int i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(i) * static_cast<size_t>(entrySize);
    if (at >= tableSize) return nullptr;
    if (table[at] == type) return table + at;
  }
  return nullptr;
}

const FpxEntry* ExtractEntryFind(const std::vector<FpxEntry>& entries, uint8_t type) {
  for (const auto& e : entries)
    if (e.type == type) return &e;
  return nullptr;
}

namespace {
int EntryInfo(const std::vector<FpxEntry>& entries, uint8_t type, uint8_t* method, uint32_t* offset,
              uint32_t* unpacked, uint32_t* packed) {
  const FpxEntry* e = ExtractEntryFind(entries, type);
  if (!e) return 0;
  if (method) *method = e->method;
  if (offset) *offset = e->offset;
  if (unpacked) *unpacked = e->unpacked;
  if (packed) *packed = e->packed;
  return 1;
}
}  // namespace

int ExtractEntryInfo(const FpxReader* reader, uint8_t type, uint8_t* method, uint32_t* offset, uint32_t* unpacked,
                     uint32_t* packed) {
  return reader ? EntryInfo(reader->entries, type, method, offset, unpacked, packed) : 0;
}

int ExtractMemEntryInfo(const FpxMemReader* reader, uint8_t type, uint8_t* method, uint32_t* offset,
                        uint32_t* unpacked, uint32_t* packed) {
  return reader ? EntryInfo(reader->entries, type, method, offset, unpacked, packed) : 0;
}

uint32_t ExtractEntryLoad(plat::MemId* out, uint32_t* unpacked, FpxReader* reader, uint8_t type) {
  ExtractDecodeError = 0;
  if (!reader || !reader->file) return kErrFileOpen;
  return EntryLoad(SourceOf(reader), out, unpacked, type);
}

uint32_t ExtractMemEntryLoad(plat::MemId* out, uint32_t* unpacked, FpxMemReader* reader, uint8_t type) {
  ExtractDecodeError = 0;
  if (!reader || !reader->buffer) return kErrNotInitialised;
  return EntryLoad(SourceOf(reader), out, unpacked, type);
}

int ExtractEntryLoadChecked(plat::MemId* out, uint32_t* unpacked, FpxReader* reader, uint8_t type) {
  if (!reader || !reader->file) return Fail(2, kErrFileOpen), 0;
  return EntryLoadChecked(SourceOf(reader), out, unpacked, type);
}

int ExtractMemEntryLoadChecked(plat::MemId* out, uint32_t* unpacked, FpxMemReader* reader, uint8_t type) {
  if (!reader || !reader->buffer) return Fail(2, kErrNotInitialised), 0;
  return EntryLoadChecked(SourceOf(reader), out, unpacked, type);
}

int ExtractDecode(plat::MemId* out, const uint8_t* memory, size_t memorySize, plat::File* file,
                  uint64_t sourceOffset, uint32_t unpacked, uint32_t packed, int32_t stride, int32_t unit,
                  uint8_t method) {
  if ((memory == nullptr) == (file == nullptr)) return kLzNoSource;
  const bool stored = (method & kLzMethodStored) || packed == 0;
  if (memory) {
    if (!plat::RangeFits(sourceOffset, stored ? unpacked : packed, memorySize)) return kLzInput;
  } else if (!file->Seek(sourceOffset)) {
    return kLzInput;
  }
  if (!out) return 0;
  *out = 0;
  if (unpacked > kFpxUnpackedMax) return kLzNoMemory;
  const plat::MemId block = plat::MemAlloc(unpacked);
  if (!block) return kLzNoMemory;
  uint8_t* dest = plat::MemLock(block);
  if (!dest) {
    plat::MemFree(block);
    return kLzNoMemory;
  }
  int result = 0;
  if (stored) {
    if (memory)
      std::memcpy(dest, memory + sourceOffset, unpacked);
    else if (!file->ReadExact(dest, unpacked))
      result = kLzInput;
  } else {
    const bool geometry = stride != -1 && unit != -1;
    if (geometry && (unit <= 0 || stride <= 0)) {
      result = kLzOverrun;
    } else {
      uint32_t distances[8];
      LzJob job;
      job.dest = dest;
      job.unpacked = unpacked;
      job.packed = packed;
      job.unit = geometry ? static_cast<uint32_t>(unit) : 1;
      if (geometry) {
        LzDistancesMake(job.unit, static_cast<uint32_t>(stride), distances);
        job.distances = distances;
      }
      const LzVariant variant = LzVariantSelect(geometry, method);
      result = memory ? LzDecodeMem(variant, job, memory + sourceOffset) : LzDecodeFile(variant, job, *file);
    }
  }
  plat::MemUnlock(block);
  if (result != 0) {
    plat::MemFree(block);
    return result;
  }
  *out = block;
  return 0;
}

bool ExtractGeometry(const uint8_t* header, uint8_t type, int32_t* unit, int32_t* stride, bool* ok) {
  *ok = false;
  const int32_t width = plat::LoadU16(header + 4);
  const int bits = header[12];
  if (type == kFpxPalette) {
    *unit = 3;
    *stride = 48;
    *ok = true;
    return true;
  }
  if (type == kFpxAlpha) {
    *unit = 1;
    *stride = (width + 3) & ~3;
    *ok = *stride > 0;
    return true;
  }
  if (type != kFpxPixels) return false;
  switch (bits) {
    case 1: case 4: case 8: *unit = 1; break;
    case 16: *unit = 2; break;
    case 24: *unit = 3; break;
    case 32: *unit = 4; break;
    default: return true;  // no stride for other bit counts: refused
  }
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 7) / 8;
  *stride = static_cast<int32_t>((rowBytes + 3) & ~uint64_t{3});
  *ok = *stride > 0;
  return true;
}

int ExtractImageLoad(BitmapImage* image, MaskData* mask, int opaque, const plat::fs::path& path, uint64_t offset,
                     uint8_t* headerOut) {
  Fail(0, kErrNone);
  FpxReader reader;
  const uint32_t r = ExtractOpen(path, nullptr, offset, &reader);
  if (r != kErrNone) {
    ImageOutputsClear(image, mask);
    return Fail(2, r), 0;
  }
  const int ok = ImageLoadFrom(SourceOf(&reader), true, image, mask, opaque, headerOut);
  ExtractClose(&reader);
  return ok;
}

int ExtractImageLoadMem(BitmapImage* image, MaskData* mask, int opaque, const uint8_t* buffer, size_t length,
                        size_t offset, uint8_t* headerOut) {
  Fail(0, kErrNone);
  FpxMemReader reader;
  const uint32_t r = ExtractMemOpen(buffer, length, offset, &reader);
  if (r != kErrNone) {
    ImageOutputsClear(image, mask);
    return Fail(2, r), 0;
  }
  return ImageLoadFrom(SourceOf(&reader), false, image, mask, opaque, headerOut);
}

namespace {
int DataLoadFrom(const Source& src, plat::MemId* out, uint32_t* size) {
  if (!ExtractEntryFind(*src.entries, kFpxData)) return Fail(5, ExtractCode), 0;
  uint32_t unpacked = 0;
  if (!EntryLoadChecked(src, out, &unpacked, kFpxData)) return 0;
  if (size) *size = unpacked;
  return 1;
}
}  // namespace

int ExtractDataLoad(plat::MemId* out, uint32_t* size, const plat::fs::path& path, uint64_t offset) {
  Fail(0, kErrNone);
  if (!out) return Fail(4, ExtractCode), 0;
  FpxReader reader;
  const uint32_t r = ExtractOpen(path, nullptr, offset, &reader);
  if (r != kErrNone) return Fail(2, r), 0;
  const int ok = DataLoadFrom(SourceOf(&reader), out, size);
  ExtractClose(&reader);
  return ok;
}

int ExtractDataLoadMem(plat::MemId* out, uint32_t* size, const uint8_t* buffer, size_t length, size_t offset) {
  Fail(0, kErrNone);
  if (!out) return Fail(4, ExtractCode), 0;
  FpxMemReader reader;
  const uint32_t r = ExtractMemOpen(buffer, length, offset, &reader);
  if (r != kErrNone) return Fail(2, r), 0;
  return DataLoadFrom(SourceOf(&reader), out, size);
}

int ExtractWaveLoad(WaveData* wave, const plat::fs::path& path, uint64_t offset) {
  Fail(0, kErrNone);
  if (!wave) return Fail(4, ExtractCode), 0;
  *wave = WaveData{};
  FpxReader reader;
  const uint32_t r = ExtractOpen(path, nullptr, offset, &reader);
  if (r != kErrNone) return Fail(2, r), 0;
  const Source src = SourceOf(&reader);
  WaveData w;
  bool ok = EntryLoadChecked(src, &w.format, &w.formatSize, kFpxWaveFormat) &&
            EntryLoadChecked(src, &w.samples, &w.sampleSize, kFpxWaveSamples);
  if (ok) {
    // The mixer and the codec read the format's fields: it must be a usable wave format block.
    const uint8_t* f = plat::MemLock(w.format);
    ok = f && WaveFormatUsable(f, w.formatSize);
    if (f) plat::MemUnlock(w.format);
    if (!ok) Fail(2, kErrFileBad);
  }
  ExtractClose(&reader);
  if (!ok) {
    ExtractFree(w.format);
    ExtractFree(w.samples);
    return 0;
  }
  *wave = w;
  return 1;
}

int ExtractRecordSetLoad(FpxRecordSet* set, const plat::fs::path& path, uint64_t offset) {
  Fail(0, kErrNone);
  if (!set) return Fail(4, ExtractCode), 0;
  ExtractRecordSetFree(set);
  FpxReader reader;
  const uint32_t r = ExtractOpen(path, nullptr, offset, &reader);
  if (r != kErrNone) return Fail(2, r), 0;
  const Source src = SourceOf(&reader);

  std::vector<plat::MemId> temporary;
  FpxRecordSet s;
  auto fail = [&](int stage, uint32_t code) {
    if (stage) Fail(stage, code);
    for (plat::MemId b : temporary) ExtractFree(b);
    ExtractRecordSetFree(&s);
    ExtractClose(&reader);
    return 0;
  };
  // Loads an entry that must unpack to at least `need` bytes; gives its locked bytes.
  auto load = [&](uint8_t type, uint64_t need, plat::MemId* keep, uint32_t* size) -> const uint8_t* {
    plat::MemId block = 0;
    uint32_t got = 0;
    if (!EntryLoadChecked(src, &block, &got, type)) return nullptr;
    if (keep)
      *keep = block;
    else
      temporary.push_back(block);
    if (got < need) {
      Fail(2, kErrProgram);
      return nullptr;
    }
    if (size) *size = got;
    const uint8_t* p = plat::MemLock(block);
    if (!p) Fail(2, kErrMemory);
    return p;
  };

  uint32_t size48 = 0;
  const uint8_t* head = load(48, 24, nullptr, &size48);
  if (!head) return fail(0, 0);
  if (size48 != 24) return fail(2, kErrProgram);
  s.kind = head[0];
  for (int i = 0; i < 5; ++i) s.counts[i] = plat::LoadU32(head + 4 + 4 * i);
  const uint64_t n1 = s.counts[0], n2 = s.counts[1], n3 = s.counts[2], n4 = s.counts[3], n5 = s.counts[4];
  // Counts come from the file: arrays larger than any entry could hold are refused before anything is
  // made, in 64 bits so that n × 1144 and the rest cannot wrap.
  for (uint64_t n : {n1 * sizeof(FpxRecordA), n2 * 20, n3 * sizeof(void*), n4 * 8, n5 * 20})
    if (n > kFpxUnpackedMax) return fail(2, kErrProgram);
  if (n1 > 0) {
    uint32_t sizeA = 0, sizeB = 0;
    const uint8_t* a = load(50, 0, &s.blockA, &sizeA);
    if (!a) return fail(0, 0);
    const uint8_t* b = load(55, 0, &s.blockB, &sizeB);
    if (!b) return fail(0, 0);
    const uint8_t* off49 = load(49, 4 * n1, nullptr, nullptr);
    if (!off49) return fail(0, 0);
    const uint8_t* off54 = load(54, 4 * n1, nullptr, nullptr);
    if (!off54) return fail(0, 0);
    s.records1.resize(n1);
    for (uint64_t i = 0; i < n1; ++i) {
      const uint32_t oa = plat::LoadU32(off49 + 4 * i), ob = plat::LoadU32(off54 + 4 * i);
      if (oa >= sizeA || ob >= sizeB) return fail(2, kErrProgram);
      s.records1[i].placeA = a + oa;
      s.records1[i].placeB = b + ob;
    }
  }
  if (n2 > 0) {
    const uint8_t* p = load(51, 20 * n2, nullptr, nullptr);
    if (!p) return fail(0, 0);
    s.records2.resize(n2);
    for (uint64_t i = 0; i < n2; ++i) std::memcpy(s.records2[i].data(), p + 20 * i, 20);
  }
  if (n3 > 0) {
    uint32_t sizeC = 0;
    const uint8_t* c = load(57, 0, &s.blockC, &sizeC);
    if (!c) return fail(0, 0);
    const uint8_t* off = load(56, 4 * n3, nullptr, nullptr);
    if (!off) return fail(0, 0);
    s.places3.resize(n3);
    for (uint64_t i = 0; i < n3; ++i) {
      const uint32_t o = plat::LoadU32(off + 4 * i);
      if (o >= sizeC) return fail(2, kErrProgram);
      s.places3[i] = c + o;
    }
  }
  if (n5 > 0) {
    const uint8_t* p = load(53, 20 * n5, nullptr, nullptr);
    if (!p) return fail(0, 0);
    s.records5.resize(n5);
    for (uint64_t i = 0; i < n5; ++i) {
      for (int k = 0; k < 5; ++k) s.records5[i][k] = plat::LoadU32(p + 20 * i + 4 * k);
      if (s.records5[i][0] == 5) s.records5[i][4] = s.kind5Count++;
    }
  }
  if (n4 > 0) {
    const uint8_t* p = load(52, 8 * n4, nullptr, nullptr);
    if (!p) return fail(0, 0);
    s.pairs4.resize(n4);
    for (uint64_t i = 0; i < n4; ++i) s.pairs4[i] = {plat::LoadU32(p + 8 * i), plat::LoadU32(p + 8 * i + 4)};
  }
  for (plat::MemId b : temporary) ExtractFree(b);
  ExtractClose(&reader);
  *set = std::move(s);
  return 1;
}

void ExtractRecordSetFree(FpxRecordSet* set) {
  if (!set) return;
  ExtractFree(set->blockA);
  ExtractFree(set->blockB);
  ExtractFree(set->blockC);
  *set = FpxRecordSet{};
}

void ExtractFree(plat::MemId block) {
  if (!block || plat::MemLockCount(block) < 0) return;
  while (plat::MemUnlock(block) > 0) {
  }
  plat::MemFree(block);
}

plat::MemId ExtractBlockAlloc(size_t size) {
  const plat::MemId b = plat::MemAlloc(size);
  if (!b) Fail(2, kErrNoMemory);
  return b;
}

uint8_t* ExtractBlockLock(plat::MemId block) {
  uint8_t* p = plat::MemLock(block);
  if (!p) Fail(2, kErrMemory);
  return p;
}

}  // namespace zek
