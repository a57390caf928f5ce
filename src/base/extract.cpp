// The packed-file container: opening and checking containers, expanding entries with the LZ decoders,
// and the data and record-set loaders.
#include "base/extract.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/errors.h"
#include "base/lz_decode.h"
#include "platform/bytes.h"

namespace zek {

// The unchecked entry loaders write only this word, so after them the two words below still hold
// whatever the last reported call left.
thread_local int ExtractDecodeError = 0;
thread_local int ExtractStage = 0;
thread_local uint32_t ExtractCode = kErrNone;

namespace {

constexpr char kMagic[3] = {'F', 'P', 'X'};
// The first byte of this value after the magic ends a stretch of variable length; the 12-byte
// header starts right behind it.
constexpr uint8_t kEof = 0x1A;

// The bytes an entry occupies in its source: a stored entry its unpacked size, a coded one its packed size.
bool EntryStored(const FpxEntry& e) {
  // ExtractDecode makes the same test on its own. The two must agree, because the range checked
  // with this answer is the one read there.
  return (e.method & kLzMethodStored) || e.packed == 0;
}

// Reads and checks the entry table: an entry size of at least 16, every entry's data inside the source,
// and a stored entry that carries a packed size must carry all of its bytes.
bool EntriesParse(const uint8_t* table, size_t count, size_t entrySize, uint64_t sourceSize,
                  std::vector<FpxEntry>& out) {
  out.clear();
  // The loads below reach byte 15 of an entry, so a smaller size would read into the next entry or
  // past the table. Larger entries are accepted and their extra bytes skipped. A table of zero
  // entries must still give a valid size.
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
    // Example: method 0x80 with unpacked 100 and packed 80 is refused, while packed 100 or packed
    // 0 passes.
    if (EntryStored(e) && e.packed != 0 && e.packed < e.unpacked) return false;
    // Offsets count from the container's first byte, so the span is checked against the
    // container's size and not the whole file or buffer.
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

// Declared ahead because GeometryFromHeader and EntryRead call each other. The recursion ends
// after one step: the image header entry is neither pixels nor alpha and so asks for no geometry
// itself.
ExtractResult EntryRead(const FpxSource& src, plat::MemId* out, uint32_t* unpacked, uint8_t type);

// Unit and stride of `type` from the image header entry.
ExtractResult GeometryFromHeader(const FpxSource& src, uint8_t type, int32_t* unit, int32_t* stride) {
  plat::MemId headerBlock = 0;
  uint32_t size = 0;
  const ExtractResult r = EntryRead(src, &headerBlock, &size, kFpxImageHeader);
  if (!r.Ok()) return r;
  // EntryRead hands blocks over unlocked, so the header must be locked before its bytes can be
  // read.
  const uint8_t* h = plat::MemLock(headerBlock);
  if (!h) {
    ExtractFree(headerBlock);
    return {2, kErrMemory};
  }
  // Stays false both for a header entry shorter than 16 bytes and for one whose bit count or width
  // gives no stride; either ends as kErrFileBad.
  bool ok = false;
  if (size >= kFpxImageHeaderSize) ExtractGeometry(h, type, unit, stride, &ok);
  ExtractFree(headerBlock);
  return ok ? ExtractResult{} : ExtractResult{2, kErrFileBad};
}

// Settles the geometry, finds the entry, then lets ExtractDecode make the block. If a source had
// both memory and a file, memory would win.
ExtractResult EntryRead(const FpxSource& src, plat::MemId* out, uint32_t* unpacked, uint8_t type) {
  if (!src.memory && !src.file) return {2, kErrFileOpen};
  if (!out) return {2, kErrParameter};
  // -1 in both tells ExtractDecode that the entry has no image geometry.
  int32_t unit = -1, stride = -1;
  if (type == kFpxPixels || type == kFpxAlpha) {
    const ExtractResult r = GeometryFromHeader(src, type, &unit, &stride);
    if (!r.Ok()) return r;
  } else if (type == kFpxPalette) {
    // Palette geometry is fixed, 16 units of 3 bytes to a row, so no image header is needed.
    unit = 3;
    stride = 48;
  }
  const FpxEntry* e = ExtractEntryFind(*src.entries, type);
  if (!e) return {2, kErrFileBad};
  // Written before decoding, so the caller may find a size here although the load then fails.
  if (unpacked) *unpacked = e->unpacked;
  // Memory sources already begin at the container, so the entry's offset is used as it is; file
  // sources need the container's place in the file added.
  const int d = src.memory ? ExtractDecode(out, src.memory, src.memorySize, nullptr, e->offset, e->unpacked,
                                           e->packed, stride, unit, e->method)
                           : ExtractDecode(out, nullptr, 0, src.file, src.fileBase + e->offset, e->unpacked,
                                           e->packed, stride, unit, e->method);
  // ExtractDecode can fail on its source checks before it touches the out place, so the id is
  // cleared here too.
  if (d != 0) {
    *out = 0;
    return {3, static_cast<uint32_t>(d)};
  }
  return {};
}

// The unchecked entry loaders' answer: the engine code, with the decoder's number in its own word.
uint32_t EntryLoadAnswer(const ExtractResult& r) {
  // Callers of the unchecked loaders see just kErrFileBad for a decoding failure; the decoder's
  // number survives only in this word.
  ExtractDecodeError = r.stage == 3 ? static_cast<int>(r.code) : 0;
  if (r.Ok()) return kErrNone;
  return r.stage == 3 ? kErrFileBad : r.code;
}

}  // namespace

uint32_t ExtractOpen(const plat::fs::path& path, plat::File* file, uint64_t offset, FpxReader* reader,
                     uint64_t size) {
  if (!reader) return kErrParameter;
  // Whatever the reader held before is dropped first, so a failed open leaves it closed rather
  // than on the old container.
  ExtractClose(reader);
  FpxReader& r = *reader;
  if (!file) {
    if (!r.ownedFile.Open(path)) return kErrFileOpen;
    r.ownFile = true;
    file = &r.ownedFile;
  }
  // Failures after this point go through here, so no half-filled fields remain and a file opened
  // above is closed. A caller's file is only forgotten.
  auto fail = [&](uint32_t code) {
    ExtractClose(reader);
    return code;
  };
  const uint64_t fileSize = file->Size();
  // The offset is compared first so that the subtraction below cannot wrap.
  if (offset > fileSize || !file->Seek(offset)) return fail(kErrFileOperation);
  // Example: a file of 1000 bytes with offset 200 gives 300 for a member size of 300, and 800 for
  // the default size.
  const uint64_t sourceSize = std::min(fileSize - offset, size);
  char magic[3];
  if (sourceSize < 3 || !file->ReadExact(magic, 3)) return fail(kErrFileRead);
  if (std::memcmp(magic, kMagic, 3) != 0) return fail(kErrFileBad);
  // Skip to the first 0x1A, reading in pieces.
  uint64_t pos = 3;
  // `pos` counts from the container's start. With the marker at index 40 of the first piece it
  // becomes 3 + 40 + 1 = 44; a first piece of 512 bytes without it moves it to 515. Reads never
  // ask for bytes past sourceSize, so a marker belonging to later data is not found.
  for (bool found = false; !found;) {
    uint8_t piece[512];
    const size_t n =
        file->Read(piece, static_cast<size_t>(std::min<uint64_t>(sizeof piece, sourceSize - pos)));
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
  // The search read whole pieces and usually ran past the marker, so the file must be put back to
  // the byte after it.
  if (!file->Seek(offset + pos)) return fail(kErrFileOperation);
  // `pos` cannot exceed sourceSize, so the difference does not wrap. Testing it keeps the read
  // inside the member even when the file itself goes on.
  if (sourceSize - pos < sizeof header || !file->ReadExact(header, sizeof header)) return fail(kErrFileRead);
  HeaderFields(header, r.word0, r.word1, r.version, r.spare, r.count, r.entrySize);
  if (r.version != 1) return fail(kErrFileBad);
  // Both factors are single bytes, so the table is at most 255 × 255 = 65025 bytes and a bad
  // header cannot ask for a huge allocation.
  const size_t tableSize = static_cast<size_t>(r.count) * r.entrySize;
  std::vector<uint8_t> table(tableSize);
  if (sourceSize - pos - sizeof header < tableSize || !file->ReadExact(table.data(), tableSize))
    return fail(kErrFileRead);
  if (!EntriesParse(table.data(), r.count, r.entrySize, sourceSize, r.entries)) return fail(kErrFileBad);
  r.path = path.string();
  // Set only once the checks have passed: the entry loaders take a null `file` as a reader that is
  // not open.
  r.file = file;
  r.offset = offset;
  r.sourceSize = sourceSize;
  return kErrNone;
}

// Only `ownedFile` is closed; a file passed in by the caller stays open. FpxSource values made
// from this reader must not be used afterwards.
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
  // The order matters: the offset test keeps the subtraction from wrapping, and the length test
  // lets memcmp read three bytes.
  if (!buffer || offset > length || length - offset < 3 || std::memcmp(buffer + offset, kMagic, 3) != 0)
    return kErrFileBad;
  const uint8_t* start = buffer + offset;
  const size_t size = length - offset;
  const void* hit = std::memchr(start + 3, kEof, size - 3);
  if (!hit) return kErrFileBad;
  // Measured from the container's start to the byte after the marker, so it is at most `size` and
  // the next subtraction cannot wrap.
  const size_t headerAt = static_cast<const uint8_t*>(hit) - start + 1;
  if (size - headerAt < kFpxHeaderSize) return kErrFileBad;
  // Filled as a local and moved out at the end; on failure the caller's reader stays cleared.
  FpxMemReader r;
  uint32_t w0, w1;
  uint8_t version, spare;
  HeaderFields(start + headerAt, w0, w1, version, spare, r.count, r.entrySize);
  if (version != 1) return kErrFileBad;
  const size_t tableAt = headerAt + kFpxHeaderSize;
  const size_t tableSize = static_cast<size_t>(r.count) * r.entrySize;
  if (size - tableAt < tableSize) return kErrFileBad;
  if (!EntriesParse(start + tableAt, r.count, r.entrySize, size, r.entries)) return kErrFileBad;
  // The reader borrows the buffer and keeps pointers into it for header and table; only `entries`
  // is a copy.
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

// Works on raw table bytes. Only the type byte of the match is known to lie inside `tableSize`,
// not the rest of the entry.
const uint8_t* ExtractEntryFind(const uint8_t* table, uint8_t type, int count, int entrySize,
                                size_t tableSize) {
  if (!table || count <= 0 || entrySize <= 0) return nullptr;
  for (int i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(i) * static_cast<size_t>(entrySize);
    if (at >= tableSize) return nullptr;
    if (table[at] == type) return table + at;
  }
  return nullptr;
}

// The answer points into the vector and is lost when the reader is closed or opened again.
const FpxEntry* ExtractEntryFind(const std::vector<FpxEntry>& entries, uint8_t type) {
  for (const auto& e : entries)
    if (e.type == type) return &e;
  return nullptr;
}

namespace {
// When the type is missing, the out places keep their old values.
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

// A null reader, a closed one and a missing type all answer 0.
int ExtractEntryInfo(const FpxReader* reader, uint8_t type, uint8_t* method, uint32_t* offset,
                     uint32_t* unpacked, uint32_t* packed) {
  return reader ? EntryInfo(reader->entries, type, method, offset, unpacked, packed) : 0;
}

int ExtractMemEntryInfo(const FpxMemReader* reader, uint8_t type, uint8_t* method, uint32_t* offset,
                        uint32_t* unpacked, uint32_t* packed) {
  return reader ? EntryInfo(reader->entries, type, method, offset, unpacked, packed) : 0;
}

FpxSource ExtractSourceOf(const FpxReader& reader) {
  FpxSource s;
  s.entries = &reader.entries;
  s.file = reader.file;
  s.fileBase = reader.offset;
  return s;
}

// Moves the base to the container's first byte, which is what entry offsets count from. A closed
// reader leaves `memory` null, and EntryRead then answers kErrFileOpen.
FpxSource ExtractSourceOf(const FpxMemReader& reader) {
  FpxSource s;
  s.entries = &reader.entries;
  if (reader.buffer) {
    s.memory = reader.buffer + reader.offset;
    s.memorySize = reader.length - reader.offset;
  }
  return s;
}

ExtractResult ExtractEntryRead(const FpxSource& source, plat::MemId* out, uint32_t* unpacked, uint8_t type) {
  return EntryRead(source, out, unpacked, type);
}

int ExtractReport(ExtractResult result) {
  ExtractStage = result.stage;
  ExtractCode = result.code;
  // Engine codes start at 0x1000, so a stage-3 code below that is a decoder number; an engine code
  // such as 0x1003 leaves this word 0.
  ExtractDecodeError = result.stage == 3 && result.code < kErrNone ? static_cast<int>(result.code) : 0;
  return result.Ok() ? 1 : 0;
}

uint32_t ExtractEntryLoad(plat::MemId* out, uint32_t* unpacked, FpxReader* reader, uint8_t type) {
  // Cleared before the early return, so that a number from an earlier call is not taken for this
  // one's.
  ExtractDecodeError = 0;
  if (!reader || !reader->file) return kErrFileOpen;
  return EntryLoadAnswer(EntryRead(ExtractSourceOf(*reader), out, unpacked, type));
}

uint32_t ExtractMemEntryLoad(plat::MemId* out, uint32_t* unpacked, FpxMemReader* reader, uint8_t type) {
  ExtractDecodeError = 0;
  if (!reader || !reader->buffer) return kErrNotInitialised;
  return EntryLoadAnswer(EntryRead(ExtractSourceOf(*reader), out, unpacked, type));
}

int ExtractEntryLoadChecked(plat::MemId* out, uint32_t* unpacked, FpxReader* reader, uint8_t type) {
  if (!reader || !reader->file) return ExtractReport({2, kErrFileOpen});
  return ExtractReport(EntryRead(ExtractSourceOf(*reader), out, unpacked, type));
}

int ExtractMemEntryLoadChecked(plat::MemId* out, uint32_t* unpacked, FpxMemReader* reader, uint8_t type) {
  if (!reader || !reader->buffer) return ExtractReport({2, kErrNotInitialised});
  return ExtractReport(EntryRead(ExtractSourceOf(*reader), out, unpacked, type));
}

int ExtractDecode(plat::MemId* out, const uint8_t* memory, size_t memorySize, plat::File* file,
                  uint64_t sourceOffset, uint32_t unpacked, uint32_t packed, int32_t stride, int32_t unit,
                  uint8_t method) {
  // Equal null-ness means that both sources or neither were given; exactly one is allowed.
  if ((memory == nullptr) == (file == nullptr)) return kLzNoSource;
  const bool stored = (method & kLzMethodStored) || packed == 0;
  if (memory) {
    // A buffer's whole range is checked here, but for a file only the seek is. A file that is too
    // short shows up later, when it is read.
    if (!plat::RangeFits(sourceOffset, stored ? unpacked : packed, memorySize)) return kLzInput;
  } else if (!file->Seek(sourceOffset)) {
    return kLzInput;
  }
  if (!out) return 0;
  *out = 0;
  // Tested before allocating, since the unpacked size comes from the container. Exactly 64 MiB
  // still passes.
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
    // One value of -1 is enough to fall back to plain decoding with a unit of 1.
    const bool geometry = stride != -1 && unit != -1;
    if (geometry && (unit <= 0 || stride <= 0)) {
      result = kLzOverrun;
    } else {
      // The job only points to this array, so the decoder must run inside this scope.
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
      // The file decoder is given no offset: it reads on from the seek made above, so nothing may
      // move the file in between.
      result = memory ? LzDecodeMem(variant, job, memory + sourceOffset) : LzDecodeFile(variant, job, *file);
    }
  }
  // Unlocked on success and failure alike; the caller receives an unlocked block and locks it when
  // needed.
  plat::MemUnlock(block);
  if (result != 0) {
    plat::MemFree(block);
    return result;
  }
  *out = block;
  return 0;
}

// Answers whether the type has geometry at all, while `ok` says whether this header yields a
// usable one. The header is read before the type is looked at, so it must be valid even for a
// palette.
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
  // Alpha takes one byte per pixel with rows rounded up to 4 bytes: width 5 gives 8. Width 0 gives
  // 0 and is refused.
  if (type == kFpxAlpha) {
    *unit = 1;
    *stride = (width + 3) & ~3;
    *ok = *stride > 0;
    return true;
  }
  if (type != kFpxPixels) return false;
  // Below 8 bits several pixels share a byte, so the unit stays one byte.
  switch (bits) {
    case 1:
    case 4:
    case 8:
      *unit = 1;
      break;
    case 16:
      *unit = 2;
      break;
    case 24:
      *unit = 3;
      break;
    case 32:
      *unit = 4;
      break;
    default:
      return true;  // no stride for other bit counts: refused
  }
  // Bits are rounded up to bytes, then rows to 4 bytes. Width 10 at 1 bit gives 2, then 4; width 5
  // at 24 bits gives 15, then 16. The largest width, 65535 at 32 bits, gives 262140, which fits
  // the 32-bit stride.
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 7) / 8;
  *stride = static_cast<int32_t>((rowBytes + 3) & ~uint64_t{3});
  *ok = *stride > 0;
  return true;
}

namespace {
ExtractResult DataLoadFrom(const FpxSource& src, plat::MemId* out, uint32_t* size) {
  // Asked first so that a sound container without a data entry gets stage 5; EntryRead would
  // report it as a bad file at stage 2.
  if (!ExtractEntryFind(*src.entries, kFpxData)) return {5, kErrNone};
  uint32_t unpacked = 0;
  const ExtractResult r = EntryRead(src, out, &unpacked, kFpxData);
  // The size goes through a local because EntryRead sets it even when decoding fails; the caller's
  // value changes only on success.
  if (r.Ok() && size) *size = unpacked;
  return r;
}
}  // namespace

int ExtractDataLoad(plat::MemId* out, uint32_t* size, const plat::fs::path& path, uint64_t offset,
                    uint64_t memberSize) {
  if (!out) return ExtractReport({4, kErrNone});
  FpxReader reader;
  const uint32_t r = ExtractOpen(path, nullptr, offset, &reader, memberSize);
  // `*out` has not been touched here, so callers must go by the answer and not by a zero id.
  if (r != kErrNone) return ExtractReport({2, r});
  // The source borrows the reader's file and entries, so the load must finish before the reader is
  // closed.
  const ExtractResult result = DataLoadFrom(ExtractSourceOf(reader), out, size);
  ExtractClose(&reader);
  return ExtractReport(result);
}

int ExtractDataLoadMem(plat::MemId* out, uint32_t* size, const uint8_t* buffer, size_t length,
                       size_t offset) {
  if (!out) return ExtractReport({4, kErrNone});
  // The reader may go at the end of the call, and the buffer after it: the new block holds its own
  // bytes.
  FpxMemReader reader;
  const uint32_t r = ExtractMemOpen(buffer, length, offset, &reader);
  if (r != kErrNone) return ExtractReport({2, r});
  return ExtractReport(DataLoadFrom(ExtractSourceOf(reader), out, size));
}

namespace {
ExtractResult RecordSetLoadFrom(const FpxSource& src, FpxRecordSet& s) {
  // Blocks needed only while loading, such as offset tables and arrays that get copied. Blocks A,
  // B and C go into the set instead, because its records point into them.
  std::vector<plat::MemId> temporary;
  ExtractResult failure;
  // Frees both groups, so an error at any step leaves no block behind and the set empty.
  auto fail = [&](ExtractResult r) {
    for (plat::MemId b : temporary) ExtractFree(b);
    ExtractRecordSetFree(&s);
    return r;
  };
  // Loads an entry that must unpack to at least `need` bytes; gives its locked bytes, or null with
  // `failure` set.
  auto load = [&](uint8_t type, uint64_t need, plat::MemId* keep, uint32_t* size) -> const uint8_t* {
    plat::MemId block = 0;
    uint32_t got = 0;
    failure = EntryRead(src, &block, &got, type);
    if (!failure.Ok()) return nullptr;
    // The block gets its owner before the size and lock checks, so `fail` can free it if one of
    // them goes wrong.
    if (keep)
      *keep = block;
    else
      temporary.push_back(block);
    if (got < need) {
      failure = {2, kErrProgram};
      return nullptr;
    }
    if (size) *size = got;
    // Left locked on purpose: the places stored in the set are plain pointers and hold only while
    // the block cannot move. ExtractFree undoes the lock.
    const uint8_t* p = plat::MemLock(block);
    if (!p) failure = {2, kErrMemory};
    return p;
  };
  constexpr ExtractResult kBadCounts{2, kErrProgram};

  uint32_t size48 = 0;
  const uint8_t* head = load(48, 24, nullptr, &size48);
  if (!head) return fail(failure);
  // `load` only guarantees at least 24 bytes; this entry must have exactly that, the kind word and
  // five counts.
  if (size48 != 24) return fail(kBadCounts);
  s.kind = head[0];
  for (int i = 0; i < 5; ++i) s.counts[i] = plat::LoadU32(head + 4 + 4 * i);
  const uint64_t n1 = s.counts[0], n2 = s.counts[1], n3 = s.counts[2], n4 = s.counts[3], n5 = s.counts[4];
  // Counts come from the file: arrays larger than any entry could hold are refused before anything is
  // made, in 64 bits so that n × 1144 and the rest cannot wrap.
  for (uint64_t n : {n1 * sizeof(FpxRecordA), n2 * 20, n3 * sizeof(void*), n4 * 8, n5 * 20})
    if (n > kFpxUnpackedMax) return fail(kBadCounts);
  if (n1 > 0) {
    uint32_t sizeA = 0, sizeB = 0;
    // No minimum size is asked for, as the offsets are checked against the real size below.
    const uint8_t* a = load(50, 0, &s.blockA, &sizeA);
    if (!a) return fail(failure);
    const uint8_t* b = load(55, 0, &s.blockB, &sizeB);
    if (!b) return fail(failure);
    const uint8_t* off49 = load(49, 4 * n1, nullptr, nullptr);
    if (!off49) return fail(failure);
    const uint8_t* off54 = load(54, 4 * n1, nullptr, nullptr);
    if (!off54) return fail(failure);
    s.records1.resize(n1);
    for (uint64_t i = 0; i < n1; ++i) {
      const uint32_t oa = plat::LoadU32(off49 + 4 * i), ob = plat::LoadU32(off54 + 4 * i);
      // Proves that a record's start lies inside its block, not how far it extends. With a block
      // of 100 bytes, 99 passes and 100 is refused; an empty block refuses any offset.
      if (oa >= sizeA || ob >= sizeB) return fail(kBadCounts);
      s.records1[i].placeA = a + oa;
      s.records1[i].placeB = b + ob;
    }
  }
  if (n2 > 0) {
    const uint8_t* p = load(51, 20 * n2, nullptr, nullptr);
    if (!p) return fail(failure);
    s.records2.resize(n2);
    // Copied as raw bytes, so the leading number stays in stored byte order, unlike the words of
    // records5 and pairs4.
    for (uint64_t i = 0; i < n2; ++i) std::memcpy(s.records2[i].data(), p + 20 * i, 20);
  }
  if (n3 > 0) {
    uint32_t sizeC = 0;
    const uint8_t* c = load(57, 0, &s.blockC, &sizeC);
    if (!c) return fail(failure);
    const uint8_t* off = load(56, 4 * n3, nullptr, nullptr);
    if (!off) return fail(failure);
    s.places3.resize(n3);
    for (uint64_t i = 0; i < n3; ++i) {
      const uint32_t o = plat::LoadU32(off + 4 * i);
      if (o >= sizeC) return fail(kBadCounts);
      s.places3[i] = c + o;
    }
  }
  if (n5 > 0) {
    const uint8_t* p = load(53, 20 * n5, nullptr, nullptr);
    if (!p) return fail(failure);
    s.records5.resize(n5);
    for (uint64_t i = 0; i < n5; ++i) {
      for (int k = 0; k < 5; ++k) s.records5[i][k] = plat::LoadU32(p + 20 * i + 4 * k);
      // The stored fifth word of a kind 5 record is replaced by its running number among such
      // records. Kinds 5, 2, 5 get 0, their stored word, and 1, and kind5Count ends at 2.
      if (s.records5[i][0] == 5) s.records5[i][4] = s.kind5Count++;
    }
  }
  if (n4 > 0) {
    const uint8_t* p = load(52, 8 * n4, nullptr, nullptr);
    if (!p) return fail(failure);
    s.pairs4.resize(n4);
    for (uint64_t i = 0; i < n4; ++i) s.pairs4[i] = {plat::LoadU32(p + 8 * i), plat::LoadU32(p + 8 * i + 4)};
  }
  // Nothing in the set points into these blocks: their contents were copied or turned into places
  // in A, B or C.
  for (plat::MemId b : temporary) ExtractFree(b);
  return {};
}
}  // namespace

int ExtractRecordSetLoad(FpxRecordSet* set, const plat::fs::path& path, uint64_t offset) {
  if (!set) return ExtractReport({4, kErrNone});
  // The old blocks are freed before loading, so the set must be initialised on entry, and a failed
  // load leaves it empty.
  ExtractRecordSetFree(set);
  FpxReader reader;
  const uint32_t r = ExtractOpen(path, nullptr, offset, &reader);
  if (r != kErrNone) return ExtractReport({2, r});
  FpxRecordSet s;
  const ExtractResult result = RecordSetLoadFrom(ExtractSourceOf(reader), s);
  ExtractClose(&reader);
  // Moving hands over the block ids. The local set has no destructor that frees blocks, so the
  // pointers into them stay good.
  if (result.Ok()) *set = std::move(s);
  return ExtractReport(result);
}

// The places point into these blocks, so the whole set is reset with them. The ids become 0, which
// makes a second call harmless.
void ExtractRecordSetFree(FpxRecordSet* set) {
  if (!set) return;
  ExtractFree(set->blockA);
  ExtractFree(set->blockB);
  ExtractFree(set->blockC);
  *set = FpxRecordSet{};
}

void ExtractFree(plat::MemId block) {
  if (block) plat::MemFreeFully(block);
}

plat::MemId ExtractBlockAlloc(size_t size) {
  // Success leaves the error words as they were, so they mean something only after an answer of 0.
  const plat::MemId b = plat::MemAlloc(size);
  if (!b) ExtractReport({2, kErrNoMemory});
  return b;
}

uint8_t* ExtractBlockLock(plat::MemId block) {
  uint8_t* p = plat::MemLock(block);
  if (!p) ExtractReport({2, kErrMemory});
  return p;
}

}  // namespace zek
