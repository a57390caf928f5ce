// The image record (`BitmapImage`) and its life: create, lock, copy, free, BMP files in and out, the
// fixed colour cube with its nearest-level tables, the luminance tables and the drawing-buffer record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/memblock.h"

namespace plat {
class Window;
}

namespace zek {

/// The 40-byte bitmap information header, field by field (stored little-endian in BMP files).
struct BitmapInfoHeader {
  uint32_t size = 0;         // 40
  int32_t width = 0;
  int32_t height = 0;        // negative in records: rows top-down
  uint16_t planes = 0;       // 1
  uint16_t bitCount = 0;     // 1, 4, 8, 16, 24 or 32
  uint32_t compression = 0;  // 0
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

/// One palette entry: blue, green, red, reserved (0). Compare colours field by field, never as a word.
/// Trivial, so that palettes can be zeroed and copied as bytes; `PaletteEntry{}` is all zeros.
struct PaletteEntry {
  uint8_t blue, green, red, reserved;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
static_assert(sizeof(PaletteEntry) == 4 && std::is_trivial_v<PaletteEntry>);

/// Who owns a record's pixels. Lock, copy and free look at this before they touch `memory`.
enum class BitmapOwner : uint32_t {
  kNone = 0,     // no pixels (empty or header-only record)
  kBlock = 1,    // `memory` is a movable block the record owns; `pixels` is set only while locked
  kForeign = 2,  // `pixels` points at memory owned elsewhere (the screen surface's buffer); `memory` is 0
                 // and nothing is ever locked, unlocked or freed through the record
};

/// The one in-memory image format: top-down rows of `stride` bytes (padded to 4). A zeroed record is
/// empty. 24-bit pixels are blue, green, red; 32-bit add a 0; 4-bit rows hold the left pixel in the
/// high nibble; 1-bit rows the left pixel in the top bit.
struct BitmapImage {
  BitmapInfoHeader header;        // height negative, bit count, colours used as stored
  PaletteEntry palette[256] = {};  // entries past the used ones are zero
  int32_t originX = 0;            // top-left corner in the picture's own coordinates
  int32_t originY = 0;
  int32_t width = 0;              // pixels per row
  int32_t height = 0;             // rows (positive)
  int32_t coloursUsed = 0;        // palette entries that belong to the image
  uint32_t bytesPerPixel = 0;     // 1 for 1, 4 and 8 bits; 2, 3, 4 for 16, 24, 32
  int32_t stride = 0;             // bytes per row, a multiple of 4
  uint32_t pixelBytes = 0;        // size of the pixel block
  int32_t extra = 0;              // carried from packed pictures; not interpreted
  BitmapOwner owner = BitmapOwner::kNone;
  plat::MemId memory = 0;         // the movable pixel block (owner kBlock), else 0
  uint8_t* pixels = nullptr;      // locked address (kBlock) or the foreign pixels (kForeign)
};

/// `BitmapCreate` flag: make a header-only record (no pixel block; the caller supplies the pixels).
inline constexpr uint32_t kBitmapHeaderOnly = 0x2000000;
/// `BitmapCreate` flag: fill the new pixels with the colour in the flags' low 24 bits (0xRRGGBB).
inline constexpr uint32_t kBitmapFill = 0x1000000;

/// The module's last-error word (engine codes 0x1000-0x1012). Create, the BMP reader and the BMP writer
/// set 0x1000 on entry; they and copy set a code on failure.
uint32_t BitmapError();
/// Sets the last-error word (for the packed-picture loader that fills records too).
void BitmapErrorSet(uint32_t code);

/// Makes a record: |height| rows of `width` pixels at `bitCount` bits with `palette` (`count` entries,
/// at most 256 are used) or the colour cube, and a zero-filled pixel block unless kBitmapHeaderOnly.
/// kBitmapFill fills every pixel (not 1-bit ones). 1, or 0 (0x1002; a null record leaves 0x1000).
int BitmapCreate(uint32_t flags, int bitCount, int32_t width, int32_t height, const PaletteEntry* palette,
                 int count, BitmapImage* record);
/// Frees the record's own pixel block (unlocked to zero first) and zeroes the whole record.
void BitmapFree(BitmapImage* record);
/// Locks the pixels (each call adds one lock) and answers their address, kept in `pixels`; null on
/// failure. A foreign record answers its pixels without locking.
uint8_t* BitmapLock(BitmapImage* record);
/// Unlocks once: 1 while the block stays locked by other holders (and always for a foreign record);
/// 0 when it is now unlocked (pointer cleared) or was not locked through the record.
int BitmapUnlock(BitmapImage* record);
/// Makes `dst` a copy of the whole `src` record with a pixel block of its own (owner kBlock, unlocked).
/// 1, or 0 with the error set (0x1002 or 0x1003) and `dst` zeroed.
int BitmapCopy(BitmapImage* dst, const BitmapImage* src);
/// Puts a movable block into a header-only record; the record owns it from now on.
void BitmapBlockSet(BitmapImage* record, plat::MemId block);
/// Points a header-only record at pixels owned elsewhere (the screen surface's buffer).
void BitmapPixelsSet(BitmapImage* record, uint8_t* pixels);

/// Reads the BMP that starts `offset` bytes into the file at `path` and is at most `size` bytes long
/// (an archive member's size: nothing after it is read). 1, or 0 with the error: 0x1004 open, 0x1006
/// seek, 0x1005 short read or a size that does not fit the file or the member, 0x1007 not "BM" or a bad
/// header, 0x100B compressed or an unsupported bit count, 0x1002/0x1003 block. On failure the record is
/// zeroed and holds no block.
int BitmapBmpLoad(BitmapImage* record, const std::filesystem::path& path, uint64_t offset,
                  uint64_t size = UINT64_MAX);
/// The same from BMP bytes already in memory (`offset` into `data`).
int BitmapBmpRead(BitmapImage* record, const uint8_t* data, size_t size, uint64_t offset);
/// Writes the record as a bottom-up BMP (replacing the file whole). 1, or 0 with the error: 0x100D null
/// record or path or a bit count without a palette size, 0x1003 lock, 0x100F no folder to create it
/// in, 0x1010 write.
int BitmapBmpSave(const BitmapImage* record, const std::filesystem::path& path);
/// The bytes `BitmapBmpSave` writes. 1, or 0 with the error as there.
int BitmapBmpEncode(const BitmapImage* record, std::vector<uint8_t>& out);

/// The nearest-level tables of the colour cube: an 8-bit cube index is green[g] + red[r] + blue[b].
struct CubeTables {
  uint8_t green[256];  // 28 × nearest green level
  uint8_t red[256];    // 4 × nearest red level
  uint8_t blue[256];   // nearest blue level
};
/// Builds the cube tables (done once at start-up too; idempotent).
void BitmapCubeInit();
/// The cube tables.
const CubeTables& BitmapCubeTables();
/// Writes the 224-entry colour cube and 32 zero entries into `out` (when not null); answers 224.
int BitmapCubePalette(PaletteEntry* out);
/// The same into a 1024-byte palette kept as bytes (blue, green, red, 0 per entry).
int BitmapCubePalette(uint8_t (&out)[1024]);
/// The number of colours in the cube.
inline constexpr int kCubeColours = 224;

/// The luminance weights: luminance = (blue[b] + green[g] + red[r]) >> 8 (white gives 254).
struct LumaTables {
  uint16_t blue[256];   // i × 28
  uint16_t green[256];  // i × 150
  uint16_t red[256];    // i × 77
};
/// Builds the luminance tables (done at start-up; idempotent).
void LumaTablesInit();
/// The luminance tables.
const LumaTables& LumaTablesGet();
/// The luminance of one pixel.
inline int LumaOf(const LumaTables& t, uint8_t blue, uint8_t green, uint8_t red) {
  return (t.blue[blue] + t.green[green] + t.red[red]) >> 8;
}

/// A logical palette: what `BitmapPaletteCreate` makes from palette entries.
struct LogicalPalette {
  uint16_t version = 0x300;
  struct Entry {
    uint8_t red, green, blue, flags;  // flags: kPaletteNoCollapse
  };
  std::vector<Entry> entries;
};
/// The "don't collapse" flag of a logical palette entry.
inline constexpr uint8_t kPaletteNoCollapse = 4;
/// A logical palette of the first `count` entries (at most 256); null for a null array or count ≤ 0.
std::unique_ptr<LogicalPalette> BitmapPaletteCreate(const PaletteEntry* entries, int count);

/// Fills `header` (size 40, planes 1, the given width, height and bit count, resolution from 96 dpi,
/// everything else 0) and answers it.
BitmapInfoHeader* BitmapInfoFill(BitmapInfoHeader* header, int32_t width, int32_t height, int bitCount);
/// The same in a new zero-filled movable block of 40 bytes holding the header as stored; 0 when it
/// can't be allocated.
plat::MemId BitmapInfoBlockCreate(int32_t width, int32_t height, int bitCount);
/// Pixel bytes of |width| × |height| at `bitCount` bits with rows padded to 4; the stride goes to
/// `stride` when not null. 0 (and stride 0) when the size does not fit 32 bits.
uint32_t BitmapStrideSize(int32_t* stride, int32_t width, int32_t height, int bitCount);
/// Frees a movable block whatever its lock count; a bad id does nothing.
void BitmapBlockFree(plat::MemId block);

/// A drawing buffer of top-down rows: our own pixel memory standing in for a DIB section.
struct DibSection {
  int32_t width = 0;
  int32_t height = 0;
  int16_t depth = 0;          // 8 or 24
  int16_t bytesPerPixel = 0;  // 1 or 3
  int32_t stride = 0;
  int32_t size = 0;
  std::unique_ptr<uint8_t[]> store;  // owns the pixels (zero-filled)
  uint8_t* pixels = nullptr;
};
/// Makes a drawing buffer of width × height at 8 or 24 bits (`window` is not needed and may be null).
/// 1, or 0 for another depth, a size ≤ 0 or too large, or no memory.
int DibSectionCreate(plat::Window* window, int32_t width, int32_t height, int bitCount, DibSection* section);
/// Frees the buffer and zeroes the record.
void DibSectionFree(DibSection* section);

/// Per-thread start and end of the component library: nothing to do here; answers 0 (success).
int ComInit();
void ComTerm();

}  // namespace zek
