// The packed-file container ("FPX"): a small typed-entry file of stored or LZ-coded blocks, used for
// compressed pictures (with palette and alpha plane), compressed data files and compressed sounds. The
// readers open a container in a file or a buffer; the loaders here expand entries into movable blocks and
// the record set of entry types 48-57 (the picture loader is in graphics/image_container.h, the sound
// loader in sound/wave_container.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/files.h"
#include "platform/memblock.h"

namespace zek {

/// Entry types.
enum FpxEntryType : uint8_t {
  kFpxData = 2,
  kFpxImageHeader = 16,
  kFpxPixels = 17,
  kFpxPalette = 18,
  kFpxAlpha = 19,
  kFpxWaveFormat = 32,
  kFpxWaveSamples = 33,
};

/// Sizes of the stored format.
inline constexpr size_t kFpxHeaderSize = 12;  ///< after the 0x1A
inline constexpr size_t kFpxEntryMinSize = 16;
inline constexpr size_t kFpxImageHeaderSize = 16;
/// The largest entry the readers expand (a bound on what a short coded entry can ask for).
inline constexpr uint32_t kFpxUnpackedMax = 64u << 20;

/// One entry as stored (the fields that are read).
struct FpxEntry {
  uint8_t type = 0;
  uint8_t method = 0;
  uint32_t offset = 0;  ///< from the container's first byte
  uint32_t unpacked = 0;
  uint32_t packed = 0;  ///< 0: stored
};

/// An open file-backed container.
struct FpxReader {
  std::string path;               ///< the host path it was opened from
  bool ownFile = false;           ///< the reader opened the file itself
  plat::File ownedFile;           ///< the file when the reader opened it
  plat::File* file = nullptr;     ///< the open file (owned or the caller's)
  uint64_t offset = 0;            ///< the container's offset in the file
  uint64_t sourceSize = 0;        ///< bytes from the container's start to the end of the file
  uint32_t word0 = 0, word1 = 0;  ///< the two header words (not interpreted)
  uint8_t version = 0, spare = 0, count = 0, entrySize = 0;
  std::vector<FpxEntry> entries;  ///< the entry table, checked
};

/// A container in a buffer the caller holds for the reader's life.
struct FpxMemReader {
  const uint8_t* buffer = nullptr;  ///< null while closed
  size_t length = 0;                ///< bytes of the buffer
  size_t offset = 0;                ///< the container's offset in the buffer
  const uint8_t* header = nullptr;  ///< the 12-byte header
  const uint8_t* table = nullptr;   ///< the entry table, in place
  uint8_t count = 0, entrySize = 0;
  std::vector<FpxEntry> entries;  ///< the entry table, checked
};

/// How a loader ended: the stage that failed and its code.
struct ExtractResult {
  int stage = 0;             ///< 0 success; 2 open/read/missing; 3 decode; 4 no output; 5 no data entry;
                             ///< 6 record or mask not made
  uint32_t code = kErrNone;  ///< the engine code, or at stage 3 the decoder's number (or 0x1003 no lock)
  bool Ok() const { return stage == 0; }
};

/// The error words of the last loader call (plain per-thread words, read right after the call). Only
/// ExtractReport and the entry loaders write them; the loaders' own steps pass ExtractResult values.
extern thread_local int ExtractDecodeError;  ///< the decoder's number: 0, 7, 12, 13, 14, 15
extern thread_local int ExtractStage;        ///< ExtractResult::stage
extern thread_local uint32_t ExtractCode;    ///< ExtractResult::code

/// Publishes a loader's result in the error words (ExtractDecodeError gets the decoder's number of a
/// stage-3 result, else 0). 1 on success, else 0.
int ExtractReport(ExtractResult result);

/// Opens the container at byte `offset` of `file` (when given; the caller keeps it open) or of the file at
/// `path`, at most `size` bytes long (an archive member's size: nothing after it is read). Checks the
/// magic, the 0x1A, version 1, an entry size of at least 16 and that every entry's data lies inside the
/// file and the member. 0x1000, or 0x1004 open, 0x1006 seek, 0x1005 short read, 0x1007 bad container,
/// 0x1002 no memory; on failure nothing stays open.
uint32_t ExtractOpen(const plat::fs::path& path, plat::File* file, uint64_t offset, FpxReader* reader,
                     uint64_t size = UINT64_MAX);
/// Closes a file the reader opened and clears it. 1.
int ExtractClose(FpxReader* reader);
/// Opens the container at `offset` of a buffer of `length` bytes with the same checks. 0x1000 or 0x1007.
uint32_t ExtractMemOpen(const uint8_t* buffer, size_t length, size_t offset, FpxMemReader* reader);
/// Clears a memory reader. 1.
int ExtractMemClear(FpxMemReader* reader);

/// The first entry of `type` in a stored entry table of `count` entries of `entrySize` bytes, or null.
const uint8_t* ExtractEntryFind(const uint8_t* table, uint8_t type, int count, int entrySize,
                                size_t tableSize);
/// The first entry of `type` of a checked table, or null.
const FpxEntry* ExtractEntryFind(const std::vector<FpxEntry>& entries, uint8_t type);

/// Tells whether an entry of `type` exists and gives its fields (each out may be null). 1 or 0.
int ExtractEntryInfo(const FpxReader* reader, uint8_t type, uint8_t* method, uint32_t* offset,
                     uint32_t* unpacked, uint32_t* packed);
int ExtractMemEntryInfo(const FpxMemReader* reader, uint8_t type, uint8_t* method, uint32_t* offset,
                        uint32_t* unpacked, uint32_t* packed);

/// Expands the first entry of `type` into a new unlocked block of exactly its unpacked size. Pixel (17)
/// and alpha (19) entries take their geometry from the image header entry. 0x1000, or 0x1004 no file,
/// 0x100E no buffer, 0x100D no out place, 0x1003 header lock, 0x1007 missing entry, bad geometry or a
/// decoding failure (ExtractDecodeError says which).
uint32_t ExtractEntryLoad(plat::MemId* out, uint32_t* unpacked, FpxReader* reader, uint8_t type);
uint32_t ExtractMemEntryLoad(plat::MemId* out, uint32_t* unpacked, FpxMemReader* reader, uint8_t type);
/// ExtractEntryLoad that also sets the stage: 1, or 0 with stage 3 and the decoder's number (stage 2
/// with the engine code when the decoder reported none).
int ExtractEntryLoadChecked(plat::MemId* out, uint32_t* unpacked, FpxReader* reader, uint8_t type);
int ExtractMemEntryLoadChecked(plat::MemId* out, uint32_t* unpacked, FpxMemReader* reader, uint8_t type);

/// One open container, whichever reader opened it: its checked entries and where its bytes are. Valid
/// while the reader stays open and unchanged.
struct FpxSource {
  const std::vector<FpxEntry>* entries = nullptr;
  const uint8_t* memory = nullptr;  ///< the container's first byte, for memory readers
  size_t memorySize = 0;            ///< bytes from there to the end of the buffer
  plat::File* file = nullptr;       ///< for file readers
  uint64_t fileBase = 0;            ///< the container's offset in the file
};
FpxSource ExtractSourceOf(const FpxReader& reader);
FpxSource ExtractSourceOf(const FpxMemReader& reader);
/// ExtractEntryLoad over a source: success, stage 3 with the decoder's number, or stage 2 with the engine
/// code. Writes no error word.
ExtractResult ExtractEntryRead(const FpxSource& source, plat::MemId* out, uint32_t* unpacked, uint8_t type);

/// Expands `packed` bytes (stored when `method` has 0x80 or `packed` is 0) from exactly one source: the
/// buffer `memory` of `memorySize` bytes at `sourceOffset`, or `file` at `sourceOffset`. With image
/// geometry (`stride` and `unit` both not -1) the image-distance decoders are used. With `out` null only
/// the source is checked. 0, or the decoder's number (7, 12, 13, 14, 15); on failure no block is left.
int ExtractDecode(plat::MemId* out, const uint8_t* memory, size_t memorySize, plat::File* file,
                  uint64_t sourceOffset, uint32_t unpacked, uint32_t packed, int32_t stride, int32_t unit,
                  uint8_t method);

/// Expands the data entry (type 2) into a new block. 1, or 0 with the stage (4 no out place, 2 open, 5 no
/// data entry, 3 decode). `memberSize` bounds the container as in ExtractOpen.
int ExtractDataLoad(plat::MemId* out, uint32_t* size, const plat::fs::path& path, uint64_t offset,
                    uint64_t memberSize = UINT64_MAX);
/// The same from a buffer.
int ExtractDataLoadMem(plat::MemId* out, uint32_t* size, const uint8_t* buffer, size_t length, size_t offset);

/// One record of the first array of the record set: 1136 zeroed bytes, then the places in blocks A and B
/// that entries 49 and 54 give.
struct FpxRecordA {
  std::array<uint8_t, 1136> body{};
  const uint8_t* placeA = nullptr;
  const uint8_t* placeB = nullptr;
};
/// The record set of entry types 48-57. Blocks A, B and C stay locked while the set holds them.
struct FpxRecordSet {
  uint32_t kind = 0;                              ///< the low byte of entry 48's first word
  uint32_t counts[5] = {};                        ///< n1 .. n5
  std::vector<FpxRecordA> records1;               ///< n1
  std::vector<std::array<uint8_t, 20>> records2;  ///< n2: a u32 and 16 bytes each
  std::vector<const uint8_t*> places3;            ///< n3 places in block C
  std::vector<std::array<uint32_t, 2>> pairs4;    ///< n4
  std::vector<std::array<uint32_t, 5>> records5;  ///< n5
  uint32_t kind5Count = 0;                        ///< records of kind 5 in records5
  plat::MemId blockA = 0, blockB = 0, blockC = 0;
};
/// Loads the record set. 1, or 0 with the stage (4 null set, 2 with 0x1009 for bad counts or offsets)
/// and the set emptied.
int ExtractRecordSetLoad(FpxRecordSet* set, const plat::fs::path& path, uint64_t offset);
/// Frees the blocks of a record set and empties it.
void ExtractRecordSetFree(FpxRecordSet* set);

/// Unlocks a block to a lock count of zero and frees it; nothing for an invalid id.
void ExtractFree(plat::MemId block);
inline void ExtractBlockFree(plat::MemId block) {
  ExtractFree(block);
}
/// A new block; 0 with stage 2 and code 0x1002 on failure.
plat::MemId ExtractBlockAlloc(size_t size);
/// Locks a block; null with stage 2 and code 0x1003 on failure.
uint8_t* ExtractBlockLock(plat::MemId block);

/// Unit and stride of an entry type for the image header (16 bytes). False when the type has no
/// geometry; `ok` false when the header's bit count or size gives none (the entry is then refused).
bool ExtractGeometry(const uint8_t* header, uint8_t type, int32_t* unit, int32_t* stride, bool* ok);

}  // namespace zek
