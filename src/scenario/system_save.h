// The system save "KSXASAV.SAV": one block of seen bits, flag bits, integers, a byte area and the save
// slots' headers and summary data, kept in a movable memory block and rewritten whole after every change.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/memblock.h"

namespace plat {
class Window;
}

namespace zek {

/// The file's default name in the settings folder.
inline constexpr const char* kSystemSaveFileName = "KSXASAV.SAV";
/// Size of the header text at the start of the file; the checksum follows it, then the block.
inline constexpr size_t kSystemSaveHeaderSize = 28;
inline constexpr size_t kSystemSaveBlockOffset = 32;
/// Size of `SaveSlotHeader`, which precedes each slot's data in the block.
inline constexpr size_t kSaveSlotHeaderSize = 16;
/// The virtual key whose held state accepts data with a wrong checksum (Shift).
inline constexpr uint32_t kSystemSaveRecoveryKey = 0x10;

/// The counts the block is sized from; the defaults are the game's.
struct SystemSaveCounts {
  int32_t flagBits = 2048;
  int32_t intCount = 256;
  int32_t seenBits = 2048;
  int32_t byteSize = 0;
  int32_t slotCount = 21;
  int32_t slotDataSize = 152;
};

/// Where each area lies in the block (byte offsets and sizes). An area of size 0 is absent.
struct SystemSaveLayout {
  uint32_t seenBits = 0;
  size_t seenOffset = 0, seenSize = 0;
  uint32_t flagBits = 0;
  size_t flagOffset = 0, flagSize = 0;
  uint32_t intCount = 0;
  size_t intOffset = 0;
  size_t byteOffset = 0, byteSize = 0;
  uint32_t slotCount = 0;   // 0 when the block has no slots
  size_t slotDataSize = 0;  // the data after each 16-byte header
  size_t slotOffset = 0;
  size_t blockSize = 0;
};

/// Works out the layout: bit areas are rounded up to whole bytes and then to a multiple of 4 bytes; the
/// slots exist only when both their count and data size are above 0. False for a negative count or a
/// size that does not fit.
bool SystemSaveLayoutMake(const SystemSaveCounts& counts, SystemSaveLayout* layout);

/// What the game configures: the file name (empty: no file, nothing is read or written), the header
/// text and versions, and the game's slot tag.
struct SystemSaveConfig {
  std::string fileName = kSystemSaveFileName;  // Shift-JIS, inside the settings folder
  std::string headerText = "KESTRAVANE Try Save ";
  int versionMajor = 2;
  int versionMinor = 1;
  int16_t slotTag = 1;
};

/// Sets the configuration (kept for later set-ups too).
void SystemSaveConfigSet(const SystemSaveConfig& config);
/// Where the file lives (the settings folder). Default: the user's configuration folder.
void SystemSaveFolderSet(const std::filesystem::path& folder);

/// Sizes the block from `counts`, allocates it (replacing an earlier one), and reads the file into it.
/// 1, or 0 after InternalErrorBox when the block cannot be allocated (or the counts are negative) or
/// locked. A missing or unusable file leaves an empty block and still gives 1.
int SystemSaveSetup(plat::Window* window, const SystemSaveCounts& counts = {});
/// Frees the block; every operation then finds no areas. Configuration is kept.
void SystemSaveFree();
/// Frees the block and puts configuration and folder back to their defaults (tests).
void SystemSaveReset();
/// The layout of the current block (all zero without one).
SystemSaveLayout SystemSaveLayoutGet();
/// The movable block's id (0 without one).
plat::MemId SystemSaveBlockId();
/// How many times the file was written (or a write was tried) since the last reset (tests).
int SystemSaveWriteCountGet();

/// Builds the header: the configured text, the major version, '.', the minor version (decimal) and byte
/// 0x1A, zero-padded to `size` bytes; a result that would not leave a zero byte is cut to size - 2
/// bytes, then 0x1A and 0.
void SystemSaveHeaderMake(size_t size, uint8_t* buffer);
/// The sum, with wrap-around, of the bytes taken as size / 4 little-endian 32-bit words.
uint32_t SystemSaveChecksum(const uint8_t* data, size_t size);

/// Reads the file into `block` (its size is the block size). 1 when the header matches and the checksum
/// holds (or Shift is held down); otherwise the block is zeroed and 0 given. No file name: 1, untouched.
int SystemSaveLoad(plat::Window* window, std::span<uint8_t> block);
/// The same decision on a file's bytes already in memory (the fuzz target and tests).
int SystemSaveLoadBytes(std::span<const uint8_t> file, std::span<uint8_t> block);
/// Writes header, checksum and `block` to the file (crash-safe replace). Failure: the information box
/// "セーブデータの書き出しに失敗しました。" and 0. No file name: 1, nothing written.
int SystemSaveWrite(plat::Window* window, std::span<const uint8_t> block);
/// The file's bytes for `block` as SystemSaveWrite would write them.
std::vector<uint8_t> SystemSaveFileBytes(std::span<const uint8_t> block);

// Every operation below works on the current block; a change writes the file at once. A block that
// cannot be locked gives InternalErrorBox with the engine's memory text and 0.

/// Sets a seen bit; answers its previous state. A bit outside the area: nothing, 0.
int SeenBitSet(plat::Window* window, int32_t bit);
/// Sets (`on` != 0) or clears a seen bit; answers its previous state (outside the area: 0).
int SeenBitChange(plat::Window* window, int32_t bit, int on);
/// A seen bit: 0 or 1 (outside the area: 0).
int SeenBitGet(plat::Window* window, int32_t bit);

/// Sets or clears a flag bit; answers its previous state (outside the area: 0).
int FlagBitChange(plat::Window* window, int32_t bit, int on);
/// A flag bit: 0 or 1 (outside the area: 0).
int FlagBitGet(plat::Window* window, int32_t bit);
/// Copies `count` bits of `bytes` (bit j in byte j / 8, bit j mod 8) to the flag bits from `first` on,
/// stopping at the area's end, then writes the file. Answers the number of bits copied; 0 when `first`
/// lies outside the area.
int FlagBitsCopyIn(plat::Window* window, int32_t first, int32_t count, const uint8_t* bytes);
/// Zeroes `length` bytes of `buffer`, then copies the flag area into it (at most its size). Answers the
/// number of bytes copied.
int FlagBitsCopyOut(plat::Window* window, uint8_t* buffer, int32_t length);

/// Sets a stored integer; answers the previous value (an index outside the table: 0).
int32_t SaveIntSet(plat::Window* window, int32_t index, int32_t value);
/// A stored integer (an index outside the table: 0).
int32_t SaveIntGet(plat::Window* window, int32_t index);

/// Copies `*length` bytes into the byte area at `offset`, the length cut to the area's end and given
/// back, then writes the file. 1, or 0 (length 0) for an offset outside the area.
int SaveBytesWrite(plat::Window* window, int32_t offset, int32_t* length, const uint8_t* bytes);
/// Copies from the byte area at `offset` into `buffer`, the length cut as above. 1 or 0.
int SaveBytesRead(plat::Window* window, int32_t offset, int32_t* length, uint8_t* buffer);

/// Stores `length` bytes (at most the slot data size) as a slot's data, zero-padded, with its checksum,
/// the local date and time and the game's tag, and writes the file. When the file cannot be written the
/// slot is cleared (and written again) and 0 given. 0 also for a bad slot or length.
int SaveSlotWrite(plat::Window* window, int32_t slot, const uint8_t* data, int32_t length);
/// Zeroes a slot's data and header (tag -1, year 0, the checksum of the zeroed data) and writes the file.
int SaveSlotClear(plat::Window* window, int32_t slot);
/// Zeroes `length` bytes of `buffer`; then, when the slot is used, has the game's tag and a correct
/// checksum (or Shift is held down), copies min(length, slot data size) bytes and gives 1. Else 0.
int SaveSlotRead(plat::Window* window, int32_t slot, uint8_t* buffer, int32_t length);
/// Zeroes every given output; for a used slot with the game's tag and a correct checksum fills the date
/// and time and, when `buffer` is given with length > 0, offset >= 0 and offset + length within the slot
/// data, copies that part of the data. 1 for such a slot, else 0. Any output may be null.
int SaveSlotInfoGet(plat::Window* window, int32_t slot, int* year, int* month, int* day, int* weekday,
                    int* hour, int* minute, int* second, int* milliseconds, int32_t offset, int32_t length,
                    uint8_t* buffer);

}  // namespace zek
