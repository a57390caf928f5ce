// The system save block and its file: layout, header text, checksums, loading, writing, and the bit,
// integer, byte-area and slot operations.
#include "scenario/system_save.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "base/input.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"

namespace zek {

namespace {

namespace fs = std::filesystem;

// Numbers that identify the reporting place in the internal-error boxes.
enum BoxPlace : int {
  kPlaceSetupCounts = 5801,
  kPlaceSetupAlloc = 5802,
  kPlaceSetupLock = 5803,
  kPlaceSeen = 5811,
  kPlaceFlag = 5812,
  kPlaceFlagCopyIn = 5813,
  kPlaceFlagCopyOut = 5814,
  kPlaceInt = 5815,
  kPlaceBytesWrite = 5816,
  kPlaceBytesRead = 5817,
  kPlaceSlotWrite = 5821,
  kPlaceSlotClear = 5822,
  kPlaceSlotRead = 5823,
  kPlaceSlotInfo = 5824,
};

// The mutex guards all other members. `block` and `layout` change together: without a block the
// layout is all zero, so the operations' range checks turn everything away before a lock is tried.
struct SystemSaveState {
  std::mutex mutex;
  SystemSaveConfig config;
  fs::path folder;
  bool folderSet = false;
  SystemSaveLayout layout;
  plat::MemId block = 0;
  int writeCount = 0;
};

SystemSaveState& S() {
  static SystemSaveState* s = new SystemSaveState;  // never destroyed: usable until the very end
  return *s;
}

// The key is sampled at the moment of the call. LoadBytesLocked and SaveSlotRead ask for it;
// SaveSlotInfoGet does not.
bool ShiftHeld() {
  return KeyIsDown(kSystemSaveRecoveryKey);
}

// Takes the configuration as an argument and locks nothing, so code that already holds the mutex
// can call it. The default text has 20 characters; with "2.1" and 0x1A it makes 24 bytes, leaving
// 4 zero bytes in the 28-byte header.
void HeaderMake(const SystemSaveConfig& config, size_t size, uint8_t* buffer) {
  if (!buffer || size == 0) return;
  std::memset(buffer, 0, size);
  std::string text = config.headerText + std::to_string(config.versionMajor) + "." +
                     std::to_string(config.versionMinor) + "\x1A";
  // With size 28, a text of 28 bytes or more is cut to 26, 0x1A goes to index 26 and index 27
  // stays zero. A 27-byte text still fits uncut. A 1-byte buffer just keeps its zero.
  if (text.size() >= size) {
    if (size < 2) return;
    text.resize(size - 2);
    text += '\x1A';
  }
  std::copy(text.begin(), text.end(), buffer);
}

// Three answers that callers must keep apart: nullopt means no file is configured and counts as
// success, an empty path is a refused name and counts as failure, anything else is the file to
// use. Reads configuration and folder, so the mutex must be held.
std::optional<fs::path> FilePath(const SystemSaveState& s) {
  if (s.config.fileName.empty()) return std::nullopt;
  const fs::path folder = s.folderSet ? s.folder : plat::UserConfigFolder();
  auto host = plat::PathResolve(folder, s.config.fileName);
  if (!host) return fs::path();  // a name that is refused: the write fails
  return host->path;
}

// With the default counts the block has 5064 bytes, so the file has 5096: 28 of header, 4 of
// checksum, then the block.
std::vector<uint8_t> FileBytes(const SystemSaveConfig& config, std::span<const uint8_t> block) {
  std::vector<uint8_t> out(kSystemSaveBlockOffset + block.size(), 0);
  HeaderMake(config, kSystemSaveHeaderSize, out.data());
  plat::StoreU32(out.data() + kSystemSaveHeaderSize, SystemSaveChecksum(block.data(), block.size()));
  if (!block.empty()) std::memcpy(out.data() + kSystemSaveBlockOffset, block.data(), block.size());
  return out;
}

// Writes the file under the state mutex. True on success and when no file is configured.
bool WriteLocked(SystemSaveState& s, std::span<const uint8_t> block) {
  const auto path = FilePath(s);
  if (!path) return true;
  // Counted before the path is judged, so a refused name counts as a try, while a configuration
  // without a file does not.
  ++s.writeCount;
  if (path->empty()) return false;
  const std::vector<uint8_t> bytes = FileBytes(s.config, block);
  return plat::FileWriteAtomic(*path, bytes);
}

// Decides whether a file's bytes are taken. The block changes only as a whole: to the file's block, or
// to zeros.
int LoadBytesLocked(const SystemSaveConfig& config, std::span<const uint8_t> file, std::span<uint8_t> block) {
  bool taken = false;
  // The size is tested first because all reads below depend on it. A longer file passes; its extra
  // bytes are not looked at.
  if (file.size() >= kSystemSaveBlockOffset + block.size()) {
    const uint8_t* data = file.data() + kSystemSaveBlockOffset;
    const bool sumOk =
        plat::LoadU32(file.data() + kSystemSaveHeaderSize) == SystemSaveChecksum(data, block.size());
    // Shift waives the checksum alone; the size and the header must still match.
    if (sumOk || ShiftHeld()) {
      uint8_t want[kSystemSaveHeaderSize];
      HeaderMake(config, sizeof want, want);
      // All 28 bytes are compared, zero padding included, so a file with another text or version
      // number is rejected even when its checksum holds.
      if (std::memcmp(want, file.data(), sizeof want) == 0) {
        if (!block.empty()) std::memcpy(block.data(), data, block.size());
        taken = true;
      }
    }
  }
  if (!taken && !block.empty()) std::memset(block.data(), 0, block.size());
  return taken ? 1 : 0;
}

// A file that cannot be opened leaves `file` empty, which LoadBytesLocked rejects as too short and
// answers with a zeroed block.
int LoadLocked(const SystemSaveState& s, std::span<uint8_t> block) {
  const auto path = FilePath(s);
  if (!path) return 1;
  std::vector<uint8_t> file;
  plat::File f;
  if (!path->empty() && f.Open(*path)) {
    // Only the header, the checksum and the block are read; anything after them is ignored.
    file.resize(kSystemSaveBlockOffset + block.size());
    // Shrinks the buffer to what was really read. Without this a truncated file would pass the
    // size test with zeros standing in for its missing end.
    file.resize(f.Read(file.data(), file.size()));
  }
  return LoadBytesLocked(s.config, file, block);
}

// Call it with the state mutex released, as both callers do, because the box may have to wait for
// the main thread.
void WriteFailBox(plat::Window* window) {
  plat::BoxSpec spec;
  spec.owner = window;
  spec.textSjis = plat::Sjis("セーブデータの書き出しに失敗しました。");
  spec.titleSjis = AppTitle();
  spec.buttons = plat::BoxButtons::Ok;
  spec.icon = plat::BoxIcon::Info;
  ReportBoxShow(spec);
}

// One operation on the current block: holds the state mutex, locks the block on request, writes the
// file on request, and shows the boxes that arose only after both locks are released (a box may wait
// for the main thread, which may itself be waiting for this mutex).
class Access {
 public:
  // The mutex is taken here and held for the whole life of the object, so layout, configuration
  // and block cannot change during an operation.
  Access(plat::Window* window, int place) : window_(window), place_(place), hold_(S().mutex) {}
  ~Access() {
    // The block is unlocked while the mutex is still held, since another thread could otherwise
    // replace S().block first. The function's return value is already computed when the boxes
    // appear.
    if (bytes_) plat::MemUnlock(S().block);
    hold_.unlock();
    for (uint32_t code : reports_) {
      if (code == kErrFileWrite)
        WriteFailBox(window_);
      else
        InternalErrorBox(window_, place_, kCommandLayerPath, ErrorText(code));
    }
  }
  Access(const Access&) = delete;
  Access& operator=(const Access&) = delete;

  // The reference points into the shared state and may be used only while this access lives.
  const SystemSaveLayout& Layout() const { return S().layout; }
  const SystemSaveConfig& Config() const { return S().config; }

  /// The locked block, or nullptr after reporting that it cannot be locked.
  uint8_t* Block() {
    // Repeated calls share one lock, which the destructor undoes once.
    if (bytes_) return bytes_;
    SystemSaveState& s = S();
    uint8_t* p = s.block ? plat::MemLock(s.block) : nullptr;
    // Every area is reached through layout offsets, so a block smaller than the layout says is
    // treated like one that cannot be locked.
    if (p && plat::MemSize(s.block) < s.layout.blockSize) {
      plat::MemUnlock(s.block);
      p = nullptr;
    }
    if (!p) {
      reports_.push_back(kErrMemory);
      return nullptr;
    }
    bytes_ = p;
    return bytes_;
  }

  /// Writes the file from the locked block; a failure is reported once this access ends.
  bool Write() {
    // Needs an earlier successful Block() call, because it writes from `bytes_`. Without a
    // configured file it answers true.
    SystemSaveState& s = S();
    if (WriteLocked(s, {bytes_, s.layout.blockSize})) return true;
    reports_.push_back(kErrFileWrite);
    return false;
  }

 private:
  plat::Window* window_;
  int place_;
  std::unique_lock<std::mutex> hold_;
  // Non-null exactly while this access holds the block's lock; the destructor decides by it
  // whether to unlock.
  uint8_t* bytes_ = nullptr;
  std::vector<uint32_t> reports_;  // kErrFileWrite: the write box; else an engine code
};

// Bit 0 is the lowest bit of byte 0; bit 10 is byte 1, mask 0x04. There is no range check here, so
// callers test the index first.
bool BitGet(const uint8_t* area, uint32_t bit) {
  return (area[bit / 8] >> (bit % 8)) & 1;
}
void BitPut(uint8_t* area, uint32_t bit, bool on) {
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  if (on)
    area[bit / 8] |= mask;
  else
    area[bit / 8] &= static_cast<uint8_t>(~mask);
}

// Changes one bit of an area; writes only when it changed. Answers the previous state.
int BitChange(plat::Window* window, int place, bool seen, int32_t bit, int on) {
  Access a(window, place);
  const SystemSaveLayout& l = a.Layout();
  const uint32_t count = seen ? l.seenBits : l.flagBits;
  // Tested before Block(), so with no block set up (count 0) the call answers 0 without an error
  // box.
  if (bit < 0 || static_cast<uint32_t>(bit) >= count) return 0;
  uint8_t* b = a.Block();
  if (!b) return 0;
  uint8_t* area = b + (seen ? l.seenOffset : l.flagOffset);
  const bool was = BitGet(area, static_cast<uint32_t>(bit));
  // Any nonzero `on` means set. Setting a bit that is already set costs no file write. If the
  // write fails, the changed bit stays in the block and the box appears when `a` ends.
  if (was != (on != 0)) {
    BitPut(area, static_cast<uint32_t>(bit), on != 0);
    a.Write();
  }
  return was ? 1 : 0;
}

// Follows the same range and lock steps as BitChange but leaves block and file alone.
int BitRead(plat::Window* window, int place, bool seen, int32_t bit) {
  Access a(window, place);
  const SystemSaveLayout& l = a.Layout();
  const uint32_t count = seen ? l.seenBits : l.flagBits;
  if (bit < 0 || static_cast<uint32_t>(bit) >= count) return 0;
  const uint8_t* b = a.Block();
  if (!b) return 0;
  return BitGet(b + (seen ? l.seenOffset : l.flagOffset), static_cast<uint32_t>(bit)) ? 1 : 0;
}

// `SaveSlotHeader` fields.
struct SlotHeader {
  // Signed because a cleared slot carries -1.
  int16_t tag = 0;
  // 0 marks an unused slot; SaveSlotWrite therefore stores at least 1.
  uint16_t year = 0;
  uint8_t month = 0, day = 0, weekday = 0, hour = 0, minute = 0, second = 0;
  uint16_t milliseconds = 0;
  // Covers the slot's data, not the header itself.
  uint32_t checksum = 0;
};

// Fields are read one by one at fixed offsets, so the layout in the file does not depend on how
// the compiler pads SlotHeader. The 16 bytes are tag at 0, year at 2, six single bytes from 4 to
// 9, milliseconds at 10 and checksum at 12.
SlotHeader SlotHeaderRead(const uint8_t* p) {
  SlotHeader h;
  h.tag = static_cast<int16_t>(plat::LoadU16(p));
  h.year = plat::LoadU16(p + 2);
  h.month = p[4], h.day = p[5], h.weekday = p[6], h.hour = p[7], h.minute = p[8], h.second = p[9];
  h.milliseconds = plat::LoadU16(p + 10);
  h.checksum = plat::LoadU32(p + 12);
  return h;
}

// Must stay the exact mirror of SlotHeaderRead; moving an offset makes existing files unreadable.
void SlotHeaderStore(uint8_t* p, const SlotHeader& h) {
  plat::StoreU16(p, static_cast<uint16_t>(h.tag));
  plat::StoreU16(p + 2, h.year);
  p[4] = h.month, p[5] = h.day, p[6] = h.weekday, p[7] = h.hour, p[8] = h.minute, p[9] = h.second;
  plat::StoreU16(p + 10, h.milliseconds);
  plat::StoreU32(p + 12, h.checksum);
}

// Without slots slotCount is 0 and each index is refused. Callers must pass this test before
// SlotAt, which does no checking.
bool SlotInRange(const SystemSaveLayout& l, int32_t slot) {
  return slot >= 0 && static_cast<uint32_t>(slot) < l.slotCount;
}

// With the default counts slots start at 1536 and each takes 16 + 152 = 168 bytes, so slot 2
// begins at 1872 and its data at 1888.
uint8_t* SlotAt(uint8_t* block, const SystemSaveLayout& l, int32_t slot) {
  return block + l.slotOffset + static_cast<size_t>(slot) * (kSaveSlotHeaderSize + l.slotDataSize);
}

// A used slot with the game's tag whose checksum holds.
bool SlotValid(const uint8_t* at, const SystemSaveLayout& l, int16_t tag) {
  // The year test is needed because an all-zero slot has a matching checksum: the sum of zeros is
  // 0.
  const SlotHeader h = SlotHeaderRead(at);
  return h.year != 0 && h.tag == tag &&
         h.checksum == SystemSaveChecksum(at + kSaveSlotHeaderSize, l.slotDataSize);
}

// Changes the block only; the caller has to write the file.
void SlotClearAt(uint8_t* at, const SystemSaveLayout& l) {
  std::memset(at, 0, kSaveSlotHeaderSize + l.slotDataSize);
  SlotHeader h;
  h.tag = -1;
  h.checksum = 0;  // the sum of zeroed data
  SlotHeaderStore(at, h);
}

// Clamps instead of wrapping: 300 becomes 255, not 44, and -1 becomes 0.
uint8_t Byte(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

// ---- Layout and configuration ----

bool SystemSaveLayoutMake(const SystemSaveCounts& c, SystemSaveLayout* layout) {
  if (!layout) return false;
  *layout = {};
  // Must come before the casts to unsigned types below, which would turn a negative count into a
  // huge one. On this and every later failure the caller's layout stays zeroed, as the result is
  // built in `l` and copied at the end.
  if (c.seenBits < 0 || c.flagBits < 0 || c.intCount < 0 || c.byteSize < 0 || c.slotCount < 0 ||
      c.slotDataSize < 0)
    return false;
  // 2048 bits take 256 bytes; 33 bits take 5 bytes, rounded up to 8. The rounding keeps the
  // integers after the bit areas on 4-byte offsets.
  auto bitBytes = [](int32_t bits) {
    const size_t bytes = (static_cast<size_t>(bits) + 7) / 8;
    return (bytes + 3) / 4 * 4;
  };
  // The default counts give seen bits at 0, flags at 256, integers at 512, and the empty byte area
  // and the slots both at 1536. The 21 slots take 3528 bytes, so the block ends at 5064.
  SystemSaveLayout l;
  l.seenBits = static_cast<uint32_t>(c.seenBits);
  l.seenSize = bitBytes(c.seenBits);
  l.flagBits = static_cast<uint32_t>(c.flagBits);
  l.flagOffset = l.seenSize;
  l.flagSize = bitBytes(c.flagBits);
  l.intCount = static_cast<uint32_t>(c.intCount);
  size_t intSize = 0, slotsSize = 0, end = 0;
  if (!plat::SizeAdd(l.flagOffset, l.flagSize, l.intOffset)) return false;
  if (!plat::SizeMul(l.intCount, 4, intSize) || !plat::SizeAdd(l.intOffset, intSize, l.byteOffset))
    return false;
  l.byteSize = static_cast<size_t>(c.byteSize);
  if (!plat::SizeAdd(l.byteOffset, l.byteSize, l.slotOffset)) return false;
  // If either value is 0, both stay 0 in the layout, so SlotInRange refuses every slot and no
  // space is reserved.
  if (c.slotCount > 0 && c.slotDataSize > 0) {
    l.slotCount = static_cast<uint32_t>(c.slotCount);
    l.slotDataSize = static_cast<size_t>(c.slotDataSize);
    if (!plat::SizeMul(l.slotCount, kSaveSlotHeaderSize + l.slotDataSize, slotsSize)) return false;
  }
  if (!plat::SizeAdd(l.slotOffset, slotsSize, end)) return false;
  l.blockSize = end;
  *layout = l;
  return true;
}

// The current block is not reloaded. The next write already uses the new name, header and tag.
void SystemSaveConfigSet(const SystemSaveConfig& config) {
  std::lock_guard hold(S().mutex);
  S().config = config;
}

// Takes effect at the next load or write; the block in memory is kept. `folderSet` keeps even an
// empty folder apart from one that was not given.
void SystemSaveFolderSet(const std::filesystem::path& folder) {
  std::lock_guard hold(S().mutex);
  S().folder = folder;
  S().folderSet = true;
}

int SystemSaveSetup(plat::Window* window, const SystemSaveCounts& counts) {
  // Failures are noted here and shown after the scope below has released the mutex.
  uint32_t failure = 0;
  int place = 0;
  {
    SystemSaveState& s = S();
    std::lock_guard hold(s.mutex);
    // The old block goes first, so a failed set-up leaves no block at all instead of one that does
    // not fit the requested counts.
    if (s.block) plat::MemFree(s.block);
    s.block = 0;
    s.layout = {};
    SystemSaveLayout l;
    plat::MemId id = 0;
    uint8_t* bytes = nullptr;
    if (!SystemSaveLayoutMake(counts, &l)) {
      failure = kErrParameter, place = kPlaceSetupCounts;
    } else if ((id = plat::MemAlloc(l.blockSize)) == 0) {
      failure = kErrNoMemory, place = kPlaceSetupAlloc;
    } else if ((bytes = plat::MemLock(id)) == nullptr) {
      plat::MemFree(id);
      failure = kErrMemory, place = kPlaceSetupLock;
    } else {
      // The result is ignored on purpose: a rejected file has left the block zeroed, which is a
      // valid empty save. Id and layout are published together after the load, so no operation
      // sees one without the other.
      LoadLocked(s, {bytes, l.blockSize});
      plat::MemUnlock(id);
      s.block = id;
      s.layout = l;
    }
  }
  if (failure == 0) return 1;
  InternalErrorBox(window, place, kCommandLayerPath, ErrorText(failure));
  return 0;
}

// Nothing is written here, because the operations write as they change the block.
void SystemSaveFree() {
  SystemSaveState& s = S();
  std::lock_guard hold(s.mutex);
  if (s.block) plat::MemFree(s.block);
  s.block = 0;
  s.layout = {};
}

void SystemSaveReset() {
  // Called before the mutex is taken: SystemSaveFree locks the same mutex, which is not recursive,
  // so the other order would deadlock.
  SystemSaveFree();
  SystemSaveState& s = S();
  std::lock_guard hold(s.mutex);
  s.config = {};
  s.folder.clear();
  s.folderSet = false;
  s.writeCount = 0;
}

// Answers a copy, which a later set-up or free makes out of date.
SystemSaveLayout SystemSaveLayoutGet() {
  std::lock_guard hold(S().mutex);
  return S().layout;
}

// The id is valid until the next set-up, free or reset.
plat::MemId SystemSaveBlockId() {
  std::lock_guard hold(S().mutex);
  return S().block;
}

int SystemSaveWriteCountGet() {
  std::lock_guard hold(S().mutex);
  return S().writeCount;
}

// ---- Header, checksum, file ----

void SystemSaveHeaderMake(size_t size, uint8_t* buffer) {
  // Copies the configuration under the mutex and formats without it.
  SystemSaveConfig config;
  {
    std::lock_guard hold(S().mutex);
    config = S().config;
  }
  HeaderMake(config, size, buffer);
}

// Words are added modulo 2^32: 0xFFFFFFFF and 2 give 1. The loop bound keeps a word from reaching
// past `size`. Zeroed data sums to 0, which SlotClearAt relies on.
uint32_t SystemSaveChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= size; i += 4) sum += plat::LoadU32(data + i);
  return sum;
}

int SystemSaveLoad(plat::Window* window, std::span<uint8_t> block) {
  (void)window;  // loading reports nothing: an unusable file simply starts an empty save
  // Fills the caller's block, not the current one; its size also decides how many bytes are
  // expected in the file.
  std::lock_guard hold(S().mutex);
  return LoadLocked(S(), block);
}

// The mutex is needed just for copying the configuration; LoadBytesLocked itself works on its
// arguments alone.
int SystemSaveLoadBytes(std::span<const uint8_t> file, std::span<uint8_t> block) {
  SystemSaveConfig config;
  {
    std::lock_guard hold(S().mutex);
    config = S().config;
  }
  return LoadBytesLocked(config, file, block);
}

int SystemSaveWrite(plat::Window* window, std::span<const uint8_t> block) {
  bool ok;
  {
    // This scope ends before the box below, so the mutex is free while the box is up.
    std::lock_guard hold(S().mutex);
    ok = WriteLocked(S(), block);
  }
  if (ok) return 1;
  WriteFailBox(window);
  return 0;
}

// Touches neither the disk nor the write count.
std::vector<uint8_t> SystemSaveFileBytes(std::span<const uint8_t> block) {
  SystemSaveConfig config;
  {
    std::lock_guard hold(S().mutex);
    config = S().config;
  }
  return FileBytes(config, block);
}

// ---- Seen and flag bits ----

int SeenBitSet(plat::Window* window, int32_t bit) {
  // The previous state tells the caller whether the bit was set for the first time.
  return BitChange(window, kPlaceSeen, true, bit, 1);
}

int SeenBitChange(plat::Window* window, int32_t bit, int on) {
  return BitChange(window, kPlaceSeen, true, bit, on);
}

int SeenBitGet(plat::Window* window, int32_t bit) {
  return BitRead(window, kPlaceSeen, true, bit);
}

int FlagBitChange(plat::Window* window, int32_t bit, int on) {
  return BitChange(window, kPlaceFlag, false, bit, on);
}

int FlagBitGet(plat::Window* window, int32_t bit) {
  return BitRead(window, kPlaceFlag, false, bit);
}

int FlagBitsCopyIn(plat::Window* window, int32_t first, int32_t count, const uint8_t* bytes) {
  Access a(window, kPlaceFlagCopyIn);
  const SystemSaveLayout& l = a.Layout();
  if (first < 0 || static_cast<uint32_t>(first) >= l.flagBits) return 0;
  // A null `bytes` is accepted when there is nothing to copy.
  if (count > 0 && !bytes) return 0;
  uint8_t* b = a.Block();
  if (!b) return 0;
  // A run that passes the area's end stops there.
  const uint32_t n =
      std::min(static_cast<uint32_t>(std::max(count, 0)), l.flagBits - static_cast<uint32_t>(first));
  uint8_t* area = b + l.flagOffset;
  // The source is read from its bit 0 whatever `first` is. With 2048 flag bits, first 2040 and
  // count 20, n is 8 and source bits 0 to 7 go to bits 2040 to 2047.
  for (uint32_t j = 0; j < n; ++j) BitPut(area, static_cast<uint32_t>(first) + j, BitGet(bytes, j));
  // Written even when no bit changed, unlike BitChange.
  a.Write();
  return static_cast<int>(n);
}

int FlagBitsCopyOut(plat::Window* window, uint8_t* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  // Done before any check on the block, so the early returns below leave a zeroed buffer.
  std::memset(buffer, 0, static_cast<size_t>(length));
  Access a(window, kPlaceFlagCopyOut);
  const SystemSaveLayout& l = a.Layout();
  if (l.flagSize == 0) return 0;
  const uint8_t* b = a.Block();
  if (!b) return 0;
  // Whole bytes are copied, including the area's rounding: an area of 33 bits yields up to 8
  // bytes.
  const size_t n = std::min(static_cast<size_t>(length), l.flagSize);
  std::memcpy(buffer, b + l.flagOffset, n);
  return static_cast<int>(n);
}

// ---- Integers ----

int32_t SaveIntSet(plat::Window* window, int32_t index, int32_t value) {
  Access a(window, kPlaceInt);
  const SystemSaveLayout& l = a.Layout();
  // The 0 given here can also be a stored value, so callers cannot tell a bad index from it.
  if (index < 0 || static_cast<uint32_t>(index) >= l.intCount) return 0;
  uint8_t* b = a.Block();
  if (!b) return 0;
  uint8_t* p = b + l.intOffset + static_cast<size_t>(index) * 4;
  const auto old = static_cast<int32_t>(plat::LoadU32(p));
  // An unchanged value skips the file write.
  if (old != value) {
    plat::StoreU32(p, static_cast<uint32_t>(value));
    a.Write();
  }
  return old;
}

int32_t SaveIntGet(plat::Window* window, int32_t index) {
  Access a(window, kPlaceInt);
  const SystemSaveLayout& l = a.Layout();
  if (index < 0 || static_cast<uint32_t>(index) >= l.intCount) return 0;
  const uint8_t* b = a.Block();
  if (!b) return 0;
  return static_cast<int32_t>(plat::LoadU32(b + l.intOffset + static_cast<size_t>(index) * 4));
}

// ---- Byte area ----

namespace {

// Checks an offset and cuts the length to the area's end. False (length 0) for an offset outside it or
// a missing buffer.
bool BytesRange(const SystemSaveLayout& l, int32_t offset, int32_t* length, const void* buffer, size_t* n) {
  // Without a place for the length nothing can be reported back, so the request is refused.
  if (!length) return false;
  // With the default byteSize of 0 every offset ends here.
  if (offset < 0 || static_cast<size_t>(offset) >= l.byteSize) {
    *length = 0;
    return false;
  }
  // A negative length counts as 0. With byteSize 100, offset 90 and length 20, `n` becomes 10 and
  // is handed back through `length`.
  const size_t want = static_cast<size_t>(std::max(*length, 0));
  *n = std::min(want, l.byteSize - static_cast<size_t>(offset));
  // A missing buffer matters only when bytes would move; a request of length 0 succeeds without
  // one.
  if (*n > 0 && !buffer) {
    *length = 0;
    return false;
  }
  *length = static_cast<int32_t>(*n);
  return true;
}

}  // namespace

int SaveBytesWrite(plat::Window* window, int32_t offset, int32_t* length, const uint8_t* bytes) {
  Access a(window, kPlaceBytesWrite);
  const SystemSaveLayout& l = a.Layout();
  size_t n = 0;
  if (!BytesRange(l, offset, length, bytes, &n)) return 0;
  uint8_t* b = a.Block();
  if (!b) {
    *length = 0;
    return 0;
  }
  if (n > 0) std::memcpy(b + l.byteOffset + static_cast<size_t>(offset), bytes, n);
  // Runs for a length of 0 too. The answer is 1 whatever the write gives; a failure shows in its
  // box and the new bytes stay in the block.
  a.Write();
  return 1;
}

int SaveBytesRead(plat::Window* window, int32_t offset, int32_t* length, uint8_t* buffer) {
  Access a(window, kPlaceBytesRead);
  const SystemSaveLayout& l = a.Layout();
  size_t n = 0;
  if (!BytesRange(l, offset, length, buffer, &n)) return 0;
  const uint8_t* b = a.Block();
  if (!b) {
    *length = 0;
    return 0;
  }
  if (n > 0) std::memcpy(buffer, b + l.byteOffset + static_cast<size_t>(offset), n);
  return 1;
}

// ---- Slots ----

int SaveSlotWrite(plat::Window* window, int32_t slot, const uint8_t* data, int32_t length) {
  Access a(window, kPlaceSlotWrite);
  const SystemSaveLayout& l = a.Layout();
  if (!SlotInRange(l, slot) || length < 0 || static_cast<size_t>(length) > l.slotDataSize) return 0;
  if (length > 0 && !data) return 0;
  uint8_t* b = a.Block();
  if (!b) return 0;
  uint8_t* at = SlotAt(b, l, slot);
  uint8_t* slotData = at + kSaveSlotHeaderSize;
  // Cleared over the full data size so that no rest of a longer earlier save remains behind the
  // new data; the checksum below covers the padding as well.
  std::memset(slotData, 0, l.slotDataSize);
  if (length > 0) std::memcpy(slotData, data, static_cast<size_t>(length));
  const plat::LocalTime now = plat::Clock::Now();
  SlotHeader h;
  h.tag = a.Config().slotTag;
  // Clamped to 1 at the lowest, because year 0 would mark the slot as unused.
  h.year = static_cast<uint16_t>(std::clamp(now.year, 1, 65535));
  h.month = Byte(now.month), h.day = Byte(now.day), h.weekday = Byte(now.weekday);
  h.hour = Byte(now.hour), h.minute = Byte(now.minute), h.second = Byte(now.second);
  h.milliseconds = static_cast<uint16_t>(std::clamp(now.millisecond, 0, 65535));
  // Computed after data and padding are in place, over the full slot data size, just as SlotValid
  // does it.
  h.checksum = SystemSaveChecksum(slotData, l.slotDataSize);
  SlotHeaderStore(at, h);
  if (a.Write()) return 1;
  // The slot's file and this header no longer agree: the slot is given up.
  SlotClearAt(at, l);
  // Tries to bring the file in line with the cleared slot. The answer is 0 however this second
  // write goes.
  a.Write();
  return 0;
}

int SaveSlotClear(plat::Window* window, int32_t slot) {
  Access a(window, kPlaceSlotClear);
  const SystemSaveLayout& l = a.Layout();
  if (!SlotInRange(l, slot)) return 0;
  uint8_t* b = a.Block();
  if (!b) return 0;
  SlotClearAt(SlotAt(b, l, slot), l);
  // If the write fails, the slot stays cleared in memory and 0 is given.
  return a.Write() ? 1 : 0;
}

int SaveSlotRead(plat::Window* window, int32_t slot, uint8_t* buffer, int32_t length) {
  // Done before any check, so the buffer holds no old content when 0 is given.
  if (buffer && length > 0) std::memset(buffer, 0, static_cast<size_t>(length));
  Access a(window, kPlaceSlotRead);
  const SystemSaveLayout& l = a.Layout();
  if (!SlotInRange(l, slot) || !buffer || length < 0) return 0;
  uint8_t* b = a.Block();
  if (!b) return 0;
  const uint8_t* at = SlotAt(b, l, slot);
  // Shift waives the whole SlotValid test here: used mark, tag and checksum.
  if (!SlotValid(at, l, a.Config().slotTag) && !ShiftHeld()) return 0;
  // A buffer longer than the slot data keeps zeros in its rest.
  std::memcpy(buffer, at + kSaveSlotHeaderSize, std::min(static_cast<size_t>(length), l.slotDataSize));
  return 1;
}

int SaveSlotInfoGet(plat::Window* window, int32_t slot, int* year, int* month, int* day, int* weekday,
                    int* hour, int* minute, int* second, int* milliseconds, int32_t offset, int32_t length,
                    uint8_t* buffer) {
  // Outputs are cleared before the checks, so a refused slot gives zeros and not old values.
  for (int* out : {year, month, day, weekday, hour, minute, second, milliseconds})
    if (out) *out = 0;
  if (buffer && length > 0) std::memset(buffer, 0, static_cast<size_t>(length));
  Access a(window, kPlaceSlotInfo);
  const SystemSaveLayout& l = a.Layout();
  if (!SlotInRange(l, slot)) return 0;
  uint8_t* b = a.Block();
  if (!b) return 0;
  const uint8_t* at = SlotAt(b, l, slot);
  if (!SlotValid(at, l, a.Config().slotTag)) return 0;
  const SlotHeader h = SlotHeaderRead(at);
  if (year) *year = h.year;
  if (month) *month = h.month;
  if (day) *day = h.day;
  if (weekday) *weekday = h.weekday;
  if (hour) *hour = h.hour;
  if (minute) *minute = h.minute;
  if (second) *second = h.second;
  if (milliseconds) *milliseconds = h.milliseconds;
  // A part that does not fit is left out entirely, not cut: offset 148 with length 8 passes the
  // 152 data bytes, so the buffer stays zeroed. The dates are filled and the answer is still 1.
  if (buffer && length > 0 && offset >= 0 &&
      plat::RangeFits(static_cast<uint64_t>(offset), static_cast<uint64_t>(length), l.slotDataSize))
    std::memcpy(buffer, at + kSaveSlotHeaderSize + offset, static_cast<size_t>(length));
  return 1;
}

}  // namespace zek
