// Wave files: the in-memory sound record, the RIFF WAVE and packed-wave (".FPN") readers that locate a
// sound's format block and sample data inside a file region, PCM format blocks, and the module's error word.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/memblock.h"

namespace zek {

/// One in-memory sound; owned by whoever made it, released with WaveDataFree.
struct WaveData {
  uint32_t state = 0;       ///< 0 idle, 1 in use by a player
  uint32_t formatSize = 0;  ///< bytes of the format block that are meaningful
  plat::MemId format = 0;   ///< movable block holding the wave format (any tag); 0 = none
  uint32_t sampleSize = 0;  ///< bytes of sample data
  plat::MemId samples = 0;  ///< movable block of the sample data; 0 when sampleSize is 0
};

/// Format tag of plain PCM.
constexpr uint16_t kWaveTagPcm = 1;
/// Size of the stored wave format record with its extra-size field; PCM format blocks made here have it.
constexpr uint32_t kWaveFormatExSize = 18;
/// Size of the record without the extra-size field (the shortest that carries the bit count).
constexpr uint32_t kWaveFormatBaseSize = 16;

/// The fields of a stored wave format record (little-endian, 18 bytes, then `extraSize` codec bytes).
struct WaveFormat {
  uint16_t tag = 0;  ///< format tag (1 PCM, 2 MS ADPCM, 0x11 IMA ADPCM, ...)
  uint16_t channels = 0;
  uint32_t rate = 0;        ///< frames per second
  uint32_t byteRate = 0;    ///< average bytes per second
  uint16_t blockAlign = 0;  ///< bytes per block (per frame for PCM)
  uint16_t bits = 0;        ///< bits per sample (0 for some compressed formats)
  uint16_t extraSize = 0;   ///< codec bytes that follow the 18-byte record
};

/// Reads the fields of a format block of `size` bytes. Fields beyond `size` read as 0 (a 16-byte block has
/// extra size 0; a 14-byte block has no bit count). False when `size` is under 14 or `data` is null.
bool WaveFormatParse(const uint8_t* data, size_t size, WaveFormat& out);
/// Stores the 18-byte record of `f` at `out` (which must hold 18 bytes).
void WaveFormatStore(const WaveFormat& f, uint8_t* out);

/// Checks that a format block can be used by the sound modules: at least 16 bytes; channels 1 or 2; block
/// align, rate and byte rate above 0; for a tag other than PCM at least 18 + extra size bytes. The readers
/// below refuse a block that fails with code 5 (bad file).
bool WaveFormatUsable(const uint8_t* data, size_t size);

/// Fills an 18-byte PCM format record at `format`: channels 2 when `stereo` is 1 else 1, block align
/// (bits × channels + 7) / 8, byte rate rate × block align, extra size 0.
void WaveFormatPcm(uint8_t* format, uint32_t rate, uint16_t bits, int stereo);

/// The module's error codes (the error word is per thread: each caller reads its own last failure).
enum WaveFileErrorCode : uint32_t {
  kWaveFileOk = 0,
  kWaveFileDevice = 1,    ///< wave device error (only a device player sets it; none is built)
  kWaveFileArgument = 2,  ///< bad argument
  kWaveFileNoMemory = 3,  ///< memory could not be allocated
  kWaveFileLock = 4,      ///< memory could not be locked
  kWaveFileBad = 5,       ///< bad file (unusable format block, sizes that do not fit)
  kWaveFileRead = 6,      ///< open, seek or read failed
  kWaveFileNotFpn = 7,    ///< not a packed wave container
  kWaveFileNotRiff = 8,   ///< not a valid RIFF WAVE (missing chunk, wrong form)
};

/// The last error of this thread's wave-file calls; every reader sets it to 0 on entry.
uint32_t WaveFileError();
/// The Shift-JIS text of a code (code 1 and unknown codes give the engine's no-text text).
const std::string& WaveFileErrorText(uint32_t code);
/// Copies the current code's text into `buffer`, cut to `size` − 1 bytes (never splitting a double-byte
/// character) and NUL-terminated. Nothing when `size` is 0.
void WaveFileErrorTextCopy(char* buffer, size_t size);

/// Reads a RIFF WAVE that begins at byte `offset` of the file. `stream` is an open stream of that file or
/// null (the path is then opened and closed here). Each out argument may be null; a null `format` means the
/// block is read, checked and freed. On success `*format` is a new movable block (at least 18 bytes, extra
/// size 0 for chunks of 16 bytes or less) that the caller frees with plat::MemFree, `*formatSize` the fmt
/// chunk's size, `*dataOffset` the absolute file position of the samples and `*dataSize` their length.
/// `size` bounds the sound (an archive member's size): no chunk after it is read or reported.
/// Answers 1, or 0 with WaveFileError set and nothing allocated.
int WaveRiffRead(const std::filesystem::path& path, plat::File* stream, uint64_t offset, plat::MemId* format,
                 uint32_t* formatSize, uint64_t* dataOffset, uint32_t* dataSize, uint64_t size = UINT64_MAX);

/// The same for a packed wave container ("FZD\x1A" "WAV\0", count ≥ 2, format entry, sample entry) at
/// `offset`. The format block is exactly as long as its entry (which must give a usable block, else code 5).
/// Entries that reach past the container's `size` bytes (or the file) fail with code 6.
int WaveFpnRead(const std::filesystem::path& path, plat::File* stream, uint64_t offset, plat::MemId* format,
                uint32_t* formatSize, uint64_t* dataOffset, uint32_t* dataSize, uint64_t size = UINT64_MAX);

/// Looks for chunk `id` (four characters as a little-endian word) among the chunks in [start, start +
/// length) of `stream`, skipping the pad byte after odd-sized chunks. On success gives the absolute position
/// of its data and its size (which fits inside the area). False when absent or on a seek or read failure.
bool RiffChunkFind(plat::File& stream, uint32_t id, uint64_t start, uint64_t length, uint64_t* position,
                   uint32_t* size);

/// A four-character chunk id as the little-endian word stored in files.
constexpr uint32_t RiffId(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

/// Clears `wave` and fills it: with a path, the whole file becomes the sample data in a block of
/// max(`byteCount`, file size) bytes; without a path and with a count, a zeroed block of that size; with
/// neither, no sample block. Then an 18-byte PCM format block (WaveFormatPcm). Answers 1, or 0 with
/// WaveFileError set and both blocks freed.
int WaveDataCreate(WaveData* wave, const std::filesystem::path* path, uint32_t rate, uint16_t bits,
                   int stereo, uint32_t byteCount);
/// Frees both blocks of `wave` (unlocking them first) and sets its state to 0.
void WaveDataFree(WaveData* wave);

/// Builds a RIFF WAVE file image: "RIFF", size, "WAVE", a "fmt " chunk with the format block and a "data"
/// chunk with the samples, each followed by a zero byte when its size is odd.
std::vector<uint8_t> WaveRiffImage(uint32_t formatSize, const uint8_t* format, uint32_t dataSize,
                                   const uint8_t* data);
/// Writes WaveRiffImage to `path` (replacing the file atomically). Answers 1, or 0 with code 2 or 6.
int WaveRiffWrite(const std::filesystem::path& path, uint32_t formatSize, const uint8_t* format,
                  uint32_t dataSize, const uint8_t* data);
/// Writes a WaveData as a RIFF WAVE file. Answers 1, or 0 with WaveFileError set.
int WaveDataWrite(const WaveData* wave, const std::filesystem::path& path);

}  // namespace zek
