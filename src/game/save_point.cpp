// The save-point snapshot and the restore after a load.
#include "game/save_point.h"

#include <algorithm>
#include <cstring>

#include "game/backlog.h"
#include "game/bg_effect.h"
#include "game/game_dialogs.h"
#include "game/game_message_commands.h"
#include "game/game_module.h"
#include "game/game_state.h"
#include "game/message_layout.h"
#include "game/save_file.h"
#include "map/chara_slots.h"
#include "platform/bytes.h"
#include "platform/memblock.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"
#include "scenario/engine_snapshot.h"
#include "scenario/read_log.h"
#include "scenario/scn_machine.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"

namespace kest {

namespace {

// Captures the running game into the in-memory SaveLive record and puts a loaded record back into
// the game. SaveSnapshot gathers scenario, message, backlog, effect and map state into a block, a
// slot summary and a cell list. SaveRestore reads the same offsets in the other direction, but
// takes the cells and backlog pages from the checked file contents. A field's offset or size
// therefore has to change on both sides together. The start mode and the hold flag decide whether
// a snapshot is taken at all, and loadedSlot tells whether a restore is pending.
constexpr const char* kSourcePath = "kest\\savepoint";

void Put(uint8_t* b, size_t off, uint32_t v) {
  plat::StoreU32(b + off, v);
}
uint32_t Get(const uint8_t* b, size_t off) {
  return plat::LoadU32(b + off);
}
// Copies a stored text of `size` bytes into `out` (of `outSize` bytes), always NUL-terminated.
void TextGet(const uint8_t* b, size_t off, size_t size, char* out, size_t outSize) {
  const size_t n = std::min(size, outSize) - 1;
  std::memcpy(out, b + off, n);
  out[n] = '\0';
  out[strnlen(out, n)] = '\0';
}
// Clears the whole field first, so no bytes of an older text remain after a shorter one, and cuts
// the text to size - 1. The 72-byte player field thus holds at most 71 bytes of name.
void TextPut(uint8_t* b, size_t off, size_t size, const char* text) {
  std::memset(b + off, 0, size);
  std::memcpy(b + off, text, std::min(std::strlen(text), size - 1));
}

// Wraps an integer as an operand, for host calls made from here rather than from a script.
zek::ScnOperand Number(int32_t v) {
  zek::ScnOperand o;
  o.code = 0x07;
  o.value = v;
  return o;
}

// For these codes SnapshotFill records a visible message window as kSbShownBeforeMap instead of
// kSbShown. SaveRestore then leaves the window hidden and raises hiddenByRestore.
bool MapSelectionCode(int32_t code) {
  return code == 0x111F || code == 0x1220 || code == 0x1230;
}

// Steps 4-14 of the snapshot, under the scenario lock. False when a step failed.
bool SnapshotFill(plat::Window* window, int32_t code, SaveBlock& b, SlotInfo& info,
                  std::vector<BacklogCell>& cells) {
  uint8_t* p = b.data();
  uint32_t flags = 0;
  const uint32_t main = MessageMainWindowGet();
  if (main && zek::MessageWindowIsShown(main)) flags |= MapSelectionCode(code) ? kSbShownBeforeMap : kSbShown;
  if (zek::SkipModeGet()) flags |= kSbSkip;
  BacklogState& ring = Backlog();
  if (ring.recording) flags |= kSbRecording;
  cells.clear();
  if (main) {
    zek::DispRect area;
    zek::MessageTextAreaGet(window, main, 0, &area);
    // The hold lasts to the end of this if block, so the record stays held while its colours and
    // cell buffer are read.
    if (const zek::MessageWindowHold hold(window, main); zek::MessageWindowRec* rec = hold.Get()) {
      const int32_t r[4] = {area.left, area.top, area.right, area.bottom};
      for (int i = 0; i < 4; ++i) Put(p, kSbTextArea + 4 * i, static_cast<uint32_t>(r[i]));
      for (int i = 0; i < 4; ++i) Put(p, kSbColours + 4 * i, rec->shade[i]);
      Put(p, kSbColours + 16, rec->textColour);
      Put(p, kSbColours + 20, rec->background);
      Put(p, kSbBack, rec->background);
      flags |= kSbWindowState;
      if (rec->bufferCount > 0 && rec->buffer) {
        if (const uint8_t* src = plat::MemLock(rec->buffer)) {
          // Bounded by the capacity as well as the count, so the copy cannot read past the
          // allocated buffer.
          const uint32_t n = std::min<uint32_t>(rec->bufferCount, rec->bufferCapacity);
          cells.resize(n);
          std::memcpy(cells.data(), src, n * sizeof(BacklogCell));
          plat::MemUnlock(rec->buffer);
          flags |= kSbCells;
        }
      }
    }
  }
  // Stored early; the panel and plate steps further down add their bits by reading this word back,
  // so it must be written before them.
  Put(p, kSbFlags, flags);

  GameMessageState& m = GameMessage();
  for (int i = 0; i < kStrRegisters; ++i)
    std::memcpy(p + kSbRegisters + i * kStrRegisterSize, m.registers[static_cast<size_t>(i)].data(),
                kStrRegisterSize);
  Put(p, kSbVoicePending, m.voicePending ? 1 : 0);
  Put(p, kSbNameMode, static_cast<uint32_t>(m.nameMode));
  std::memcpy(p + kSbSpeaker, m.speakerName.data(), kSpeakerNameSize);
  // An overlong voice file name fails the whole snapshot instead of being cut, since a shortened
  // name would refer to a different file. The longest accepted name has 63 bytes, leaving room for
  // the NUL.
  const size_t voiceLen = strnlen(m.voiceName.data(), m.voiceName.size());
  if (voiceLen >= kSbVoiceNameSize) {
    zek::InternalErrorBox(window, __LINE__, kSourcePath, plat::Sjis("※格納するファイル名が長すぎます。"));
    return false;
  }
  TextPut(p, kSbVoiceName, kSbVoiceNameSize, m.voiceName.data());

  Put(p, kSbBacklogOffset, 0);
  // The block has 160 bytes between kSbVoices and kSbCellOffset, which is two entries of 80 bytes;
  // the clamp also turns a negative count into 0 before it becomes a copy length.
  const int32_t vc = std::clamp(ring.voiceCount, 0, kBacklogVoices);
  Put(p, kSbVoiceCount, static_cast<uint32_t>(vc));
  std::memcpy(p + kSbVoices, ring.voices, static_cast<size_t>(vc) * kSbVoiceSize);
  for (BacklogPage& page : ring.pages)
    if (!page.cells.empty()) page.flags |= 1;

  if (!zek::EngineStateSave(window, p + kSbEngine)) return false;
  if (!zek::ScnStackSave(p + kSbStack, kSbStackSize, 4)) {
    zek::InternalErrorBox(window, __LINE__, kSourcePath, zek::ScnErrorText(zek::ScnErrorGet()));
    return false;
  }
  // Summary layout used here: word 0 is set to 1, the font size mode is at 4, the system permit at
  // 8 and the title at 20. SaveRestore reads the last three from the same places.
  plat::StoreU32(info.data(), 1);
  plat::StoreU32(info.data() + 4, static_cast<uint32_t>(MessageFontSizeModeGet()));
  plat::StoreU32(info.data() + 8, G().sysPermit.load());

  Put(p, kSbEffectKind, static_cast<uint32_t>(BgEffectKindGet()));
  const BgEffectParamArray params = BgEffectParamsGet();
  for (int i = 0; i < kBgEffectParams; ++i)
    Put(p, kSbEffectParams + 4 * i, static_cast<uint32_t>(params[static_cast<size_t>(i)]));
  TextPut(p, kSbPlayer, kSbPlayerSize, PlayerNameGet().c_str());
  if (m.panelShown) {
    Put(p, kSbFlags, Get(p, kSbFlags) | kSbPanelShown);
    Put(p, kSbPanel, m.panelMask);
    // The mask and six values take 4 + 6 * 4 = 28 bytes, exactly the room from kSbPanel (46591) to
    // kSbPlate (46619). A seventh value would overwrite the plate text.
    for (int i = 0; i < 6; ++i) Put(p, kSbPanel + 4 + 4 * i, static_cast<uint32_t>(m.panelValues[i]));
  }
  std::memcpy(p + kSbPlate, m.plateText.data(), kPlateTextSize);
  if (m.plateShown) Put(p, kSbFlags, Get(p, kSbFlags) | kSbPlateShown);

  // While a file runs, its data block's first bytes are the live copy of the common area (the area
  // itself is written back only when the file is left): save that copy, or a value written since the
  // last change of file would be lost.
  const uint8_t* common = zek::ScnCommonArea();
  if (const uint8_t* live = zek::ScnDataBlock(); live && zek::ScnDataSize() >= kSbCommonSize) common = live;
  // The size check applies to the common area even when the live copy was chosen above; that
  // copy's size was already tested there.
  if (!common || zek::ScnCommonSize() < kSbCommonSize) {
    zek::InternalErrorBox(window, __LINE__, kSourcePath, plat::Sjis("※データエリアを取得できませんでした。"));
    return false;
  }
  std::memcpy(p + kSbCommon, common, kSbCommonSize);
  std::memcpy(info.data() + 20, m.saveTitle.data(), kSaveTitleSize);
  info[20 + kSaveTitleSize - 1] = 0;
  // The returned word belongs with the two map buffers, and MapStateLoad needs all three back.
  const int32_t word = zek::MapStateSave(window, p + kSbMapEvents, zek::kMapEventsBytes, p + kSbMapSlots,
                                         zek::kCharaSlotsBytes);
  Put(p, kSbMapWord, static_cast<uint32_t>(word));
  return true;
}

int32_t g_saveAtWait = 0, g_saveAtSlot = 0, g_points = 0;

}  // namespace

// Arms an automatic write to `slot` at the `wait`-th successful snapshot from now. Each call
// restarts the count, and a `wait` of 0 or less turns it off.
void SaveAtSet(int32_t wait, int32_t slot) {
  g_saveAtWait = wait;
  g_saveAtSlot = slot;
  g_points = 0;
}

// Returns 0 while a load is starting or the hold flag is set, which leaves the previous save point
// in place.
int SaveSnapshot(plat::Window* window, int32_t code) {
  SaveLive& live = SaveLiveGet();
  if (StartModeGet() == kStartLoad || live.hold) return 0;
  // Filled as locals and moved into SaveLive only on success, so a step that fails halfway leaves
  // the older save point whole.
  SaveBlock block(kSaveBlockSize, 0);
  SlotInfo info{};
  std::vector<BacklogCell> cells;
  const uint32_t wait = zek::ScnLock();
  const bool ok = SnapshotFill(window, code, block, info, cells);
  // Released before the result is tested, so the failing path gives the lock back too, and the
  // file write below runs outside it.
  zek::ScnUnlock(wait);
  if (!ok) return 0;
  live.block = std::move(block);
  live.info = info;
  live.cells = std::move(cells);
  // The equality makes this write once: with a wait of 3 the third successful snapshot is written,
  // and the fourth counts to 4 and no longer matches.
  if (g_saveAtWait > 0 && ++g_points == g_saveAtWait) GameSaveWrite(window, g_saveAtSlot);
  return 1;
}

// Non-null only while a restore is pending. The pointer leads into live.block, so it must not be
// kept past the next snapshot, which replaces that vector.
const uint8_t* SaveBlockVariablesGet() {
  const SaveLive& live = SaveLiveGet();
  return live.loadedSlot >= 0 ? live.block.data() + kSbCommon : nullptr;
}

// Reads and clears the flag in one step, so one restore is reported to one caller only.
int SaveHiddenByRestoreTake() {
  SaveLive& live = SaveLiveGet();
  const int was = live.hiddenByRestore;
  live.hiddenByRestore = 0;
  return was;
}

int SaveRestore(plat::Window* window) {
  SaveLive& live = SaveLiveGet();
  // Done before any check, so failed restores also leave the load start mode; while it lasts,
  // SaveSnapshot refuses to run.
  StartModeSet(kStartTitle);
  if (live.loadedSlot < 0) return 0;
  const uint8_t* p = live.block.data();
  const GameSaveFile& file = live.loaded;

  zek::ScnCallStack stack;
  char name[256] = {};
  // The stack is rebuilt in a local first and applied afterwards, so a scenario that cannot be
  // reloaded is reported before the message, map and effect state below is touched. `name` goes
  // into the error box.
  if (!zek::ScnStackReload(window, p + kSbStack, kSbStackSize, stack, name)) {
    zek::InternalErrorBox(window, __LINE__, kSourcePath,
                          std::string(zek::ScnErrorText(zek::ScnErrorGet())) + "\n\n[" + name + "]");
    live.loadedSlot = -1;
    return 0;
  }
  if (!zek::ScnStackRestore(window, stack)) {
    // The local stack is freed here because it was not taken over by the failed restore.
    zek::ScnStackFree(stack);
    zek::InternalErrorBox(window, __LINE__, kSourcePath, zek::ScnErrorText(zek::ScnErrorGet()));
    live.loadedSlot = -1;
    return 0;
  }
  zek::ScnHostCall(window, 0x400, 0, nullptr, nullptr);

  FontSizeModeSet(window, static_cast<int32_t>(plat::LoadU32(live.info.data() + 4)), 0);
  // Has to run before the recording flag, voices and pages are put into the ring below.
  BacklogClear();
  const uint32_t flags = Get(p, kSbFlags);
  const uint32_t main = MessageMainWindowGet();
  if (main) {
    if (flags & kSbShown)
      zek::MessageWindowShow(window, main);
    else
      zek::MessageWindowHide(window, main);
  }
  live.hiddenByRestore = (flags & kSbShown) == 0 && (flags & kSbShownBeforeMap) ? 1 : 0;
  zek::SkipModeSet(window, (flags & kSbSkip) ? 1 : 0);
  BacklogState& ring = Backlog();
  ring.recording = (flags & kSbRecording) != 0;

  GameMessageState& m = GameMessage();
  for (int i = 0; i < kStrRegisters; ++i) {
    auto& reg = m.registers[static_cast<size_t>(i)];
    TextGet(p, kSbRegisters + i * kStrRegisterSize, kStrRegisterSize, reg.data(), reg.size());
  }
  m.voicePending = Get(p, kSbVoicePending) != 0;
  const uint32_t mode = Get(p, kSbNameMode);
  // The comparison is unsigned, so a stored -1 reads as 0xFFFFFFFF and falls back to kNameNone
  // like other values above kNameShown.
  m.nameMode = mode <= kNameShown ? static_cast<int32_t>(mode) : kNameNone;
  TextGet(p, kSbSpeaker, kSpeakerNameSize, m.speakerName.data(), m.speakerName.size());
  TextGet(p, kSbVoiceName, kSbVoiceNameSize, m.voiceName.data(), m.voiceName.size());
  if (m.nameMode == kNameShown) NameLineShow(window, m.speakerName.data());
  // Limited before it becomes a copy length, so a large stored count cannot write past
  // ring.voices.
  ring.voiceCount = static_cast<int32_t>(std::min<uint32_t>(Get(p, kSbVoiceCount), kBacklogVoices));
  std::memcpy(ring.voices, p + kSbVoices, static_cast<size_t>(ring.voiceCount) * kSbVoiceSize);
  for (int i = 0; i < ring.voiceCount; ++i) ring.voices[i].name[kVoiceNameSize - 1] = '\0';

  // The message window's colours and laid-out characters, from the sections checked at load.
  if (main) {
    if (flags & kSbWindowState) {
      const zek::DispRect area{
          static_cast<int32_t>(Get(p, kSbTextArea)), static_cast<int32_t>(Get(p, kSbTextArea + 4)),
          static_cast<int32_t>(Get(p, kSbTextArea + 8)), static_cast<int32_t>(Get(p, kSbTextArea + 12))};
      zek::MessageTextAreaSet(window, main, 0, &area);
    }
    if (const zek::MessageWindowHold hold(window, main); zek::MessageWindowRec* rec = hold.Get()) {
      if (flags & kSbWindowState) {
        zek::MessageWindowColorSet(window, rec, 1, Get(p, kSbColours + 16), Get(p, kSbBack));
      }
      if (file.hasCells) {
        const uint32_t n = static_cast<uint32_t>(file.cells.size());
        // Grows the buffer when the saved text needs more cells than it has. With 500 cells and a
        // capacity of 300 it becomes 500; if the reallocation fails, the capacity stays at 300 and
        // only the first 300 cells are copied.
        if (rec->bufferCapacity < n) {
          if (rec->buffer && plat::MemRealloc(rec->buffer, n * sizeof(BacklogCell))) rec->bufferCapacity = n;
        }
        const uint32_t take = std::min(n, rec->bufferCapacity);
        if (uint8_t* dst = rec->buffer ? plat::MemLock(rec->buffer) : nullptr) {
          std::memcpy(dst, file.cells.data(), take * sizeof(BacklogCell));
          plat::MemUnlock(rec->buffer);
          rec->bufferCount = take;
        }
      }
    }
  }
  // Pages arrive oldest first and are packed from index 0, skipping empty ones. A full ring makes
  // `next` wrap to 0, the oldest page, while a partly filled one points at the first free entry.
  int32_t at = 0;
  for (const BacklogPage& page : file.pages) {
    if (page.cells.empty() || at >= kBacklogPages) continue;
    ring.pages[static_cast<size_t>(at++)] = page;
  }
  ring.next = at % kBacklogPages;

  zek::MapStateLoad(window, Get(p, kSbMapWord), p + kSbMapEvents, zek::kMapEventsBytes, p + kSbMapSlots,
                    zek::kCharaSlotsBytes);
  zek::EngineStateLoad(window, p + kSbEngine, zek::kEngineSnapshotSize);
  SysPermitSet(window, plat::LoadU32(live.info.data() + 8));
  BgEffectParamArray params{};
  for (int i = 0; i < kBgEffectParams; ++i)
    params[static_cast<size_t>(i)] = static_cast<int32_t>(Get(p, kSbEffectParams + 4 * i));
  BgEffectStart(window, static_cast<int32_t>(Get(p, kSbEffectKind)), params.data());

  char player[kSbPlayerSize];
  TextGet(p, kSbPlayer, kSbPlayerSize, player, sizeof player);
  PlayerNameSet(player);
  if (flags & kSbPanelShown) {
    int32_t values[6];
    for (int i = 0; i < 6; ++i) values[i] = static_cast<int32_t>(Get(p, kSbPanel + 4 + 4 * i));
    StatusPanelDisp(window, PlayerNameGet().c_str(), Get(p, kSbPanel), values);
  }
  TextGet(p, kSbPlate, kPlateTextSize, m.plateText.data(), m.plateText.size());
  if (flags & kSbPlateShown) NamePlateDisp(window, m.plateText.data());
  TextGet(live.info.data(), 20, kSaveTitleSize, m.saveTitle.data(), m.saveTitle.size());

  zek::ScnOperand show[2] = {Number(0), Number(1000)};
  zek::ScnHostCall(window, 0x401, 2, show, nullptr);
  // Ends the pending restore: SaveBlockVariablesGet returns null from here on. Clearing `loaded`
  // empties what `file` refers to, so neither the cells nor the pages may be used after this.
  live.loadedSlot = -1;
  live.loaded = GameSaveFile{};
  if (!zek::ScnCommonArea()) {
    zek::InternalErrorBox(window, __LINE__, kSourcePath, plat::Sjis("※データエリアを取得できませんでした。"));
    return 0;
  }
  return 1;
}

// Reports the previous hold value, so a script can put it back later; any nonzero operand is
// stored as 1.
int CmdSnapHoldSet(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands, int32_t* result) {
  if (!zek::CmdCountCheck(window, count, 1, 1, __LINE__)) return 1;
  int32_t on = 0;
  if (!zek::CmdIntGet(window, operands[0], &on)) return 0;
  SaveLive& live = SaveLiveGet();
  if (result) *result = live.hold;
  live.hold = on != 0 ? 1 : 0;
  return 1;
}

int CmdSnapHoldGet(plat::Window*, int32_t, int32_t, zek::ScnOperand*, int32_t* result) {
  if (result) *result = SaveLiveGet().hold;
  return 1;
}

int CmdSnapHoldRelease(plat::Window* window, int32_t, int32_t, zek::ScnOperand*, int32_t* result) {
  SaveLive& live = SaveLiveGet();
  if (!live.hold) return 1;
  // Cleared before the host call, so a snapshot requested during that call is not refused by the
  // hold. Without a hold the function has already returned and left `result` alone.
  live.hold = 0;
  return zek::ScnHostCall(window, 61, 0, nullptr, result);
}

// The outcome goes only to `result`; the command itself returns 1 even when the restore failed.
int CmdLoadRestore(plat::Window* window, int32_t, int32_t, zek::ScnOperand*, int32_t* result) {
  const int r = SaveRestore(window);
  if (result) *result = r;
  return 1;
}

}  // namespace kest
