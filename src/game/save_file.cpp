// Save slots: file layout, the checks every slot file passes before anything of it is used, crash-safe
// writing, loading and the start-up sweep.
#include "game/save_file.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "game/game_module.h"
#include "game/game_state.h"
#include "map/chara_slots.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/cmd_handler.h"
#include "scenario/engine_snapshot.h"
#include "scenario/scn_machine.h"
#include "scenario/system_save.h"
#include "shell/startup_config.h"

namespace kest {

namespace {

// Turns the live save state into slot files and back, and accepts a file only after its fixed
// block and the sections behind it have been checked. A slot consists of the file and a summary in
// the system save; GameSaveWrite puts the file in place first and undoes it if the summary fails.
// GameSaveRead checks both parts, and SlotLoad copies them into the shared SaveLive only once the
// stored call stack has proved reloadable. Reading and writing hold saveMutex, which is released
// before a failure box appears. The start-up sweep uses the same checks to offer bad slots for
// deletion.
constexpr const char* kSourcePath = "kest\\save";
// Length of the summed part of the block: 14040 little words of four bytes. Writer and parser
// share it, so changing it makes existing files fail the checksum test.
constexpr size_t kSummedBytes = 56160;

// Process-wide settings for where slot files go and who writes them. While folderSet is false,
// SaveFilePath picks the folder itself.
struct Files {
  std::filesystem::path folder;
  bool folderSet = false;
  SaveFileWriter writer;
};
Files& F() {
  static Files f;
  return f;
}

uint32_t U32At(const uint8_t* b, size_t off) {
  return plat::LoadU32(b + off);
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  plat::StoreU32(b, v);
  out.insert(out.end(), b, b + 4);
}

// Cells are stored as a count followed by their raw memory, so the layout of BacklogCell is part
// of the file format.
void AppendCells(std::vector<uint8_t>& out, const std::vector<BacklogCell>& cells) {
  AppendU32(out, static_cast<uint32_t>(cells.size()));
  const auto* p = reinterpret_cast<const uint8_t*>(cells.data());
  out.insert(out.end(), p, p + cells.size() * sizeof(BacklogCell));
}

// Reads a count and that many records of `size` bytes, bounded by `max` and by the bytes left.
bool CountRead(plat::ByteReader& r, uint32_t max, size_t size, uint32_t* count) {
  const uint32_t n = r.U32();
  // Dividing the bytes left by the record size avoids the overflow that n * size could have. With
  // 100 bytes left and 12-byte records, at most 8 are accepted. On failure the count is left
  // untouched.
  if (!r.Ok() || n > max || n > r.Remaining() / size) return false;
  *count = n;
  return true;
}

bool CellsRead(plat::ByteReader& r, std::vector<BacklogCell>* cells) {
  uint32_t n = 0;
  // The count is checked before the resize, so a damaged number cannot cause a huge allocation.
  if (!CountRead(r, kSaveCellsMax, sizeof(BacklogCell), &n)) return false;
  cells->resize(n);
  return r.Bytes(cells->data(), n * sizeof(BacklogCell));
}

bool VoicesRead(plat::ByteReader& r, int32_t* count, VoiceEntry* voices) {
  uint32_t n = 0;
  if (!CountRead(r, kBacklogVoices, kSbVoiceSize, &n)) return false;
  *count = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!r.Bytes(&voices[i], kSbVoiceSize)) return false;
    // The name comes raw from the file, so its last byte is forced to zero to keep later string
    // reads inside the field.
    voices[i].name[kVoiceNameSize - 1] = '\0';
  }
  return true;
}

std::string SlotText(int32_t slot, int step) {
  char buf[256];
  std::snprintf(buf, sizeof buf, plat::Sjis("ID %d のセーブデータの操作に失敗しました。\n\n[%d]").c_str(),
                slot, step);
  return buf;
}

// The number in the box tells which step failed. Saving uses 1 and 2, loading uses the parser's 1
// to 13 and then 20 to 22, so 1 and 2 mean different things for the two.
void FailBox(plat::Window* window, int32_t slot, int step) {
  plat::BoxShow({.owner = window,
                 .textSjis = SlotText(slot, step),
                 .titleSjis = zek::AppTitle(),
                 .buttons = plat::BoxButtons::Ok,
                 .icon = plat::BoxIcon::Info});
}

// Scenario names in the stored call stack: every frame up to the stored top must name a file that the
// data search may open.
bool StackNamesOk(const uint8_t* image) {
  const int32_t top = static_cast<int32_t>(U32At(image, 4));
  const int32_t depth = static_cast<int32_t>(U32At(image, 8));
  // Both the stored size and the size computed from depth must match the fixed image. This keeps
  // the frame offsets below inside it.
  if (U32At(image, 0) != kSbStackSize || zek::ScnStackImageSize(depth) != kSbStackSize) return false;
  if (top < 0 || top >= depth) return false;
  for (int32_t i = 0; i <= top; ++i) {
    // Frames are 308 bytes after a 12-byte head, with the name in the last 256 bytes. The name of
    // frame 2 starts at 12 + 616 + 52 = 680. Top is an index, so its own frame is checked too; an
    // empty name is accepted.
    const auto* name = reinterpret_cast<const char*>(image + 12 + static_cast<size_t>(i) * 308 + 52);
    if (name[0] != '\0' && !SaveScenarioNameOk(name, 256)) return false;
  }
  return true;
}

}  // namespace

SaveLive& SaveLiveGet() {
  static SaveLive live;
  return live;
}

void SaveLiveReset() {
  SaveLiveGet() = SaveLive{};
}

void SaveHeaderMake(uint8_t out[32]) {
  std::memset(out, 0, 32);
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%s%d.%d", "KESTRAVANE Try Save ", 2, 1);
  std::memcpy(out, text, static_cast<size_t>(n));
  // The text is 23 bytes long, so this byte lands at offset 23 and the rest of the 32 stays zero.
  out[n] = 0x1A;
}

uint32_t SaveBlockChecksum(const uint8_t* block) {
  uint32_t sum = 0;
  // The sum wraps modulo 2^32. The block must hold at least the summed length, which the parser
  // ensures by testing the file size first.
  for (size_t i = 0; i < kSummedBytes; i += 4) sum += plat::LoadU32(block + i);
  return sum;
}

uint32_t SlotInfoSum(const uint8_t* info) {
  uint32_t sum = 0;
  // Sums the 37 words before offset 148, where the sum itself is stored, so the stored value does
  // not take part.
  for (size_t i = 0; i < 148; i += 4) sum += plat::LoadU32(info + i);
  return sum;
}

bool SaveScenarioNameOk(const char* name, size_t size) {
  // The terminator must lie within the field; otherwise building the string view would read past
  // it.
  const void* nul = std::memchr(name, '\0', size);
  if (!nul) return false;
  const std::string_view s(name, static_cast<size_t>(static_cast<const char*>(nul) - name));
  // Two dots in a row are refused anywhere in the name, even inside a file name such as a..b. A
  // single leading backslash is allowed, a double one is not.
  if (s.empty() || s.find("..") != std::string_view::npos) return false;
  // Names are relative to the data folders ("\\ZD\\LOAD"): no root, network share or drive.
  if (s[0] == '/' || s.starts_with("\\\\")) return false;
  if (s.size() >= 2 && s[1] == ':') return false;
  return true;
}

std::vector<uint8_t> SaveFileBytes(SaveBlock block, int32_t slot, const std::vector<BacklogCell>& cells,
                                   const BacklogState& ring) {
  // The block is a by-value copy, so the header, slot and offsets written here do not change the
  // caller's live block.
  block.resize(kSaveBlockSize, 0);
  uint8_t* b = block.data();
  SaveHeaderMake(b);
  plat::StoreU32(b + kSbSlot, static_cast<uint32_t>(slot));
  std::memset(b + 56159, 0, 4);
  std::vector<uint8_t> tail;
  // Offset 0 stands for no cell section, which the parser relies on. A real section starts
  // directly at the end of the block.
  uint32_t cellOffset = 0;
  if ((U32At(b, kSbFlags) & kSbCells) && !cells.empty()) {
    cellOffset = static_cast<uint32_t>(kSaveBlockSize);
    AppendCells(tail, cells);
  }
  const uint32_t backlogOffset = static_cast<uint32_t>(kSaveBlockSize + tail.size());
  // The number of pages is known only after the loop, so a zero is reserved here and filled in
  // later. Its place is kept as an offset because tail may reallocate as it grows.
  const size_t countAt = tail.size();
  AppendU32(tail, 0);
  uint32_t pages = 0;
  // Starts at the ring's next slot and goes once round, so pages are stored in ring order and not
  // in array order. An index outside the ring falls back to 0.
  const int32_t start = ring.next >= 0 && ring.next < kBacklogPages ? ring.next : 0;
  for (int i = 0; i < kBacklogPages; ++i) {
    const BacklogPage& p = ring.pages[static_cast<size_t>((start + i) % kBacklogPages)];
    if (!(p.flags & 1) || p.cells.empty()) continue;
    AppendCells(tail, p.cells);
    // The stored voice count is held between 0 and kBacklogVoices, because VoicesRead refuses
    // more.
    const int32_t v = p.voiceCount < 0 ? 0 : std::min(p.voiceCount, kBacklogVoices);
    AppendU32(tail, static_cast<uint32_t>(v));
    for (int32_t k = 0; k < v; ++k) {
      const auto* e = reinterpret_cast<const uint8_t*>(&p.voices[k]);
      tail.insert(tail.end(), e, e + kSbVoiceSize);
    }
    AppendCells(tail, p.extra);
    ++pages;
  }
  plat::StoreU32(tail.data() + countAt, pages);
  plat::StoreU32(b + kSbCellOffset, cellOffset);
  plat::StoreU32(b + kSbBacklogOffset, backlogOffset);
  // Must come after the other fields of the block are stored, since the sum may cover them. The
  // tail is not summed; the parser checks it by its offsets, counts and total length.
  plat::StoreU32(b + kSbChecksum, SaveBlockChecksum(b));
  // The insertion may move the block's memory, so b must not be used after it.
  block.insert(block.end(), tail.begin(), tail.end());
  return block;
}

int SaveFileParse(std::span<const uint8_t> file, int32_t slot, GameSaveFile* out) {
  // The fixed offsets read below lie in the block, so a shorter file has to be refused first. Each
  // check returns its own number, and 0 means accepted.
  if (file.size() < kSaveBlockSize) return 1;
  const uint8_t* b = file.data();
  uint8_t header[32];
  SaveHeaderMake(header);
  // strncmp stops at the first zero, so the text, the 0x1A and the zero after them are compared,
  // but not the padding behind.
  if (std::strncmp(reinterpret_cast<const char*>(b), reinterpret_cast<const char*>(header), 32) != 0)
    return 2;
  // A file copied or renamed from another slot still carries its old number and is refused here.
  if (U32At(b, kSbSlot) != static_cast<uint32_t>(slot)) return 3;
  if (U32At(b, kSbChecksum) != SaveBlockChecksum(b)) return 4;
  if (!StackNamesOk(b + kSbStack)) return 5;
  if (U32At(b, kSbVoiceCount) > static_cast<uint32_t>(kBacklogVoices)) return 6;
  if (U32At(b, kSbEffectKind) > 6) return 7;
  if (!zek::MapStateCheck(b + kSbMapEvents, b + kSbMapSlots)) return 8;

  GameSaveFile f;
  f.block.assign(b, b + kSaveBlockSize);
  plat::ByteReader r(file);
  // The sections follow the block in the order the writer puts them, with nothing between or after.
  const uint32_t cellOffset = U32At(b, kSbCellOffset);
  const uint32_t backlogOffset = U32At(b, kSbBacklogOffset);
  // The flag may be set with offset 0, which means no cells. A nonzero offset without the flag is
  // refused.
  if (U32At(b, kSbFlags) & kSbCells && cellOffset != 0) {
    if (cellOffset != kSaveBlockSize || !r.Seek(cellOffset) || !CellsRead(r, &f.cells)) return 9;
    f.hasCells = true;
  } else if (cellOffset != 0) {
    return 9;
  }
  // The backlog must begin exactly where the cells ended, or at the end of the block if there are
  // none.
  if (backlogOffset != (f.hasCells ? r.Offset() : kSaveBlockSize) || !r.Seek(backlogOffset)) return 10;
  uint32_t pages = 0;
  // Twelve bytes is the smallest possible page: its three counts with no records behind them.
  if (!CountRead(r, kBacklogPages, 12, &pages)) return 11;
  for (uint32_t i = 0; i < pages; ++i) {
    BacklogPage p;
    if (!CellsRead(r, &p.cells) || !VoicesRead(r, &p.voiceCount, p.voices) || !CellsRead(r, &p.extra))
      return 12;
    p.flags = 1;
    f.pages.push_back(std::move(p));
  }
  if (r.Remaining() != 0) return 13;
  // The output is filled only after the whole file has passed, so a failed parse leaves it as it
  // was.
  if (out) *out = std::move(f);
  return 0;
}

// An empty path removes the override and brings back the default folder.
void SaveFolderSet(const std::filesystem::path& folder) {
  F().folder = folder;
  F().folderSet = !folder.empty();
}

std::filesystem::path SaveFilePath(int32_t slot) {
  char name[32];
  // Slot 5 gives 05; the two digits are a minimum, so 100 would use three.
  std::snprintf(name, sizeof name, "KSXASV%02d.SAV", slot);
  if (F().folderSet) return F().folder / name;
  const std::filesystem::path& settings = zek::StartupConfigGet().settingsFolder;
  return (settings.empty() ? plat::UserConfigFolder() : settings) / name;
}

// An empty writer brings back the atomic write.
void SaveFileWriterSet(SaveFileWriter writer) {
  F().writer = std::move(writer);
}

int SaveSlotExists(plat::Window* window, int32_t slot) {
  if (slot < 0 || slot >= kSaveSlotCount) return 0;
  // Asks the system save's summary and not the disk, so a slot whose file is gone can still count
  // as existing. GameSaveRead then reports that as step 20.
  return zek::SaveSlotInfoGet(window, slot, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0, 0, nullptr);
}

int SaveAnyExist(plat::Window* window) {
  for (int32_t i = 0; i < kSaveSlotCount; ++i)
    if (SaveSlotExists(window, i)) return 1;
  return 0;
}

int GameSaveWrite(plat::Window* window, int32_t slot) {
  if (slot < 0 || slot >= kSaveSlotCount) return 0;
  GameState& g = G();
  // Held from the snapshot to the summary, so that other holders of the mutex do not come between
  // the two parts of the slot.
  if (g.saveMutex) g.saveMutex->Wait(plat::kInfinite);
  SaveLive& live = SaveLiveGet();
  // The map as it stands now, not as it stood at the save point.
  const int32_t word = zek::MapStateSave(window, live.block.data() + kSbMapEvents, zek::kMapEventsBytes,
                                         live.block.data() + kSbMapSlots, zek::kCharaSlotsBytes);
  plat::StoreU32(live.block.data() + kSbMapWord, static_cast<uint32_t>(word));
  // GameSaveRead compares this sum, so it has to be renewed before the summary is written.
  plat::StoreU32(live.info.data() + 148, SlotInfoSum(live.info.data()));
  const std::vector<uint8_t> bytes = SaveFileBytes(live.block, slot, live.cells, Backlog());
  // The new file replaces the old one whole; the slot summary follows only once the file is in place,
  // so that a failure keeps the old slot as it was.
  int step = 0;
  const std::filesystem::path path = SaveFilePath(slot);
  // Before the first save point there is nothing to resume: no file is written.
  const bool point = plat::LoadU32(live.block.data() + kSbStack) == kSbStackSize;
  auto write = [](const std::filesystem::path& to, const std::vector<uint8_t>& data) {
    if (F().writer) return F().writer(to, data);
    // The folder is made at start-up; one removed since then is made again rather than losing the save.
    std::error_code ec;
    std::filesystem::create_directories(to.parent_path(), ec);
    return plat::FileWriteAtomic(to, data);
  };
  std::vector<uint8_t> old;
  // The old file is kept in memory before it is replaced, because step 2 needs its bytes to put it
  // back.
  const bool hadOld = plat::FileReadAll(path, old);
  // Without a save point the write is skipped by short-circuit, and the failure is reported as
  // step 1.
  if (!point || !write(path, bytes)) {
    step = 1;
  } else if (!zek::SaveSlotWrite(window, slot, live.info.data(), static_cast<int32_t>(kSlotInfoSize))) {
    // The system save on disk still holds the old summary: put the old file back beside it.
    step = 2;
    std::error_code ec;
    if (hadOld)
      write(path, old);
    else
      std::filesystem::remove(path, ec);
  }
  // Released before the box, which would otherwise keep the mutex until the player answers.
  if (g.saveMutex) g.saveMutex->Release();
  if (step) {
    FailBox(window, slot, step);
    return 0;
  }
  plat::TranscriptLine("save " + std::to_string(slot));
  return 1;
}

int GameSaveRead(plat::Window* window, int quiet, int32_t slot, SlotInfo* info, GameSaveFile* file) {
  // An empty slot returns 0 without a box, even when quiet is not set.
  if (!SaveSlotExists(window, slot)) return 0;
  GameState& g = G();
  if (g.saveMutex) g.saveMutex->Wait(plat::kInfinite);
  int step = 0;
  std::vector<uint8_t> bytes;
  SlotInfo i{};
  GameSaveFile f;
  if (!plat::FileReadAll(SaveFilePath(slot), bytes))
    step = 20;
  else if (const int bad = SaveFileParse(bytes, slot, &f))
    step = bad;
  else if (!zek::SaveSlotRead(window, slot, i.data(), static_cast<int32_t>(kSlotInfoSize)))
    step = 21;
  else if (plat::LoadU32(i.data()) != 1 || plat::LoadU32(i.data() + 148) != SlotInfoSum(i.data()))
    step = 22;
  if (g.saveMutex) g.saveMutex->Release();
  if (step) {
    if (!quiet) FailBox(window, slot, step);
    return 0;
  }
  // The outputs are written only on success, and either may be null when the caller just wants the
  // check.
  if (info) *info = i;
  if (file) *file = std::move(f);
  return 1;
}

// Whether the stored call stack reloads (every file found, unchanged): error 0, else the scenario error.
static int StackReloadError(plat::Window* window, const uint8_t* block, char* name) {
  // Without a ready scenario engine the stack cannot be tried, and this counts as no error.
  if (!zek::ScnReady()) return 0;
  zek::ScnCallStack stack;
  if (!zek::ScnStackReload(window, block + kSbStack, kSbStackSize, stack, name)) {
    const int e = zek::ScnErrorGet();
    // A failed reload that left no error code becomes -1, so it is not mistaken for success.
    return e ? e : -1;
  }
  // The reload was only a trial; the stack is freed and the loading code gets just the stored
  // block.
  zek::ScnStackFree(stack);
  return 0;
}

namespace {
int32_t g_startLoad = -1;
}  // namespace

void SaveStartLoadSet(int32_t slot) {
  g_startLoad = slot;
}

static int SlotLoad(plat::Window* window, int32_t slot, bool endRun);

int GameSaveLoad(plat::Window* window, int32_t slot) {
  return SlotLoad(window, slot, true);
}

static int SlotLoad(plat::Window* window, int32_t slot, bool endRun) {
  SlotInfo info{};
  GameSaveFile file;
  if (!GameSaveRead(window, 0, slot, &info, &file)) return 0;
  // Everything is checked before the running game is ended: a slot whose scenario files cannot be
  // reloaded loads nothing.
  char name[256] = {};
  if (StackReloadError(window, file.block.data(), name)) {
    zek::InternalErrorBox(window, __LINE__, kSourcePath,
                          std::string(zek::ScnErrorText(zek::ScnErrorGet())) + "\n\n[" + name + "]");
    return 0;
  }
  SaveLive& live = SaveLiveGet();
  live.info = info;
  // The block is copied before file is moved into live.loaded, since the move would leave it
  // empty.
  live.block = file.block;
  live.loadedSlot = slot;
  live.loaded = std::move(file);
  StartModeSet(kStartLoad);
  plat::TranscriptLine("load " + std::to_string(slot));
  // Ending the run comes last, once the loaded state and start mode are in place. If it fails, a
  // box is shown but the load still counts as done.
  if (endRun && zek::ScnReady() && !zek::ScnEndGet()) {
    int32_t result = 0;
    if (!zek::ScnHostCall(window, zek::kScnEnd, 0, nullptr, &result))
      zek::InternalErrorBox(window, __LINE__, kSourcePath, zek::ScnErrorText(zek::ScnErrorGet()));
  }
  return 1;
}

static int SlotsSweep(plat::Window* window);

int SaveInvalidSweep(plat::Window* window) {
  const int r = SlotsSweep(window);
  if (g_startLoad >= 0) {
    // The first scenario run then starts at the load scene.
    const int32_t slot = std::exchange(g_startLoad, -1);
    if (!SlotLoad(window, slot, false)) plat::TranscriptLine("load " + std::to_string(slot) + " failed");
  }
  return r;
}

static int SlotsSweep(plat::Window* window) {
  std::vector<int32_t> bad;
  std::string unreadable;
  for (int32_t slot = 0; slot < kSaveSlotCount; ++slot) {
    if (!SaveSlotExists(window, slot)) continue;
    GameSaveFile f;
    // Quiet, because broken slots are gathered into one question instead of a box for each.
    if (!GameSaveRead(window, 1, slot, nullptr, &f)) {
      // An unreadable slot may be readable again later: it goes only with the player's Yes.
      bad.push_back(slot);
      unreadable += (unreadable.empty() ? "" : ", ") + std::to_string(slot);
      continue;
    }
    // Only a changed scenario file marks a readable slot for deletion; slots with other reload
    // errors are kept without a message.
    if (StackReloadError(window, f.block.data(), nullptr) == zek::kScnErrFileChanged) bad.push_back(slot);
  }
  if (bad.empty()) return 1;
  std::string text =
      plat::Sjis("セーブデータの中に\nシナリオが更新されて無効になっているものが含まれています。\n");
  if (!unreadable.empty()) text += plat::Sjis("読み込めないセーブデータ: ID ") + unreadable + "\n";
  text += plat::Sjis("これらのセーブデータを消去しますか？\n\n");
  const plat::BoxAnswer a = plat::BoxShow({.owner = window,
                                           .textSjis = text,
                                           .titleSjis = zek::AppTitle(),
                                           .buttons = plat::BoxButtons::YesNo,
                                           .icon = plat::BoxIcon::Warning,
                                           .defaultButton = 1});
  // Any answer but Yes keeps the slots, and the sweep returns 1 either way.
  if (a != plat::BoxAnswer::Yes) return 1;
  for (int32_t slot : bad) zek::SaveSlotClear(window, slot);
  return 1;
}

namespace {

bool SlotOperand(plat::Window* window, int32_t count, zek::ScnOperand* operands, int32_t* slot) {
  if (!zek::CmdCountCheck(window, count, 1, 1, __LINE__)) return false;
  if (!zek::CmdIntGet(window, operands[0], slot)) return false;
  // Slots run from 0 to kSaveSlotCount - 1. A number outside that range shows a warning and makes
  // the caller stop.
  if (*slot < 0 || *slot >= kSaveSlotCount) {
    zek::CommandWarningBox(window, __LINE__, zek::RangeText());
    return false;
  }
  return true;
}

}  // namespace

int CmdSaveSlot(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands, int32_t* result) {
  int32_t slot = 0;
  if (result) *result = 0;
  // Bad operands return 1 with the result left at 0, so the script sees the same value as for a
  // failed save.
  if (!SlotOperand(window, count, operands, &slot)) return 1;
  if (result) *result = GameSaveWrite(window, slot);
  return 1;
}

int CmdLoadSlot(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands, int32_t* result) {
  int32_t slot = 0;
  if (result) *result = 0;
  if (!SlotOperand(window, count, operands, &slot)) return 1;
  // When this succeeds, the running scenario may already have been told to end before the result
  // is stored.
  const int r = GameSaveLoad(window, slot);
  if (result) *result = r;
  return 1;
}

int CmdSaveExist(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands, int32_t* result) {
  if (result) *result = 0;
  // Without an operand the command asks whether any slot is in use; with one it asks about that
  // slot.
  if (count == 0) {
    if (result) *result = SaveAnyExist(window);
    return 1;
  }
  int32_t slot = 0;
  if (!SlotOperand(window, count, operands, &slot)) return 1;
  if (result) *result = SaveSlotExists(window, slot);
  return 1;
}

}  // namespace kest
