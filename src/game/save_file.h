// Save slots: the slot file "KSXASV%02d.SAV" (the save block, the message-cell section and the backlog
// section), its slot summary in the system save, writing, reading and loading a slot, and the start-up
// sweep of slots that no longer load.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "game/backlog.h"

namespace plat {
class Window;
}
namespace zek {
struct ScnOperand;
}

namespace kest {

inline constexpr int kSaveSlotCount = 21;
inline constexpr int kQuickSaveSlot = 20;
inline constexpr size_t kSlotInfoSize = 152;
inline constexpr size_t kSaveBlockSize = 56167;

// Offsets in the save block.
inline constexpr size_t kSbHeader = 0, kSbSlot = 32, kSbCommon = 36, kSbStack = 8228, kSbEngine = 11012,
                        kSbFlags = 45511, kSbTextArea = 45515, kSbColours = 45531, kSbBack = 45563,
                        kSbVoiceCount = 45567, kSbVoices = 45571, kSbCellOffset = 45731,
                        kSbBacklogOffset = 45735, kSbRegisters = 45739, kSbVoicePending = 46251,
                        kSbNameMode = 46255, kSbVoiceName = 46259, kSbSpeaker = 46323, kSbEffectKind = 46451,
                        kSbEffectParams = 46455, kSbPlayer = 46519, kSbPanel = 46591, kSbPlate = 46619,
                        kSbMapWord = 46683, kSbMapEvents = 46687, kSbMapSlots = 47327, kSbChecksum = 56163;
inline constexpr size_t kSbCommonSize = 8192, kSbStackSize = 2784, kSbVoiceNameSize = 64, kSbPlayerSize = 72,
                        kSbVoiceSize = 80;
// Flags word bits.
inline constexpr uint32_t kSbShown = 0x01, kSbWindowState = 0x02, kSbCells = 0x04, kSbSkip = 0x10,
                          kSbRecording = 0x20, kSbShownBeforeMap = 0x40, kSbPlateShown = 0x100,
                          kSbPanelShown = 0x200;
/// Longest cell section the reader accepts (the cell buffer's largest sensible size), and the longest
/// page: a page holds at most what one message window lays out.
inline constexpr uint32_t kSaveCellsMax = 1u << 20;

/// `SlotInfo`: the slot summary kept as the slot's data in the system save.
using SlotInfo = std::array<uint8_t, kSlotInfoSize>;
/// `SaveBlock`.
using SaveBlock = std::vector<uint8_t>;

/// A slot file's contents after every check.
struct GameSaveFile {
  SaveBlock block;
  bool hasCells = false;
  std::vector<BacklogCell> cells;
  std::vector<BacklogPage> pages;  ///< oldest first
};

/// The live save point (made by SaveSnapshot, replaced by a load) and what the last load read.
struct SaveLive {
  SaveBlock block = SaveBlock(kSaveBlockSize, 0);
  SlotInfo info{};
  std::vector<BacklogCell> cells;  ///< the cell snapshot
  int32_t hold = 0;                ///< snapshot hold flag
  int32_t hiddenByRestore = 0;     ///< message-hidden-by-restore flag
  int32_t loadedSlot = -1;         ///< the slot the pending restore comes from
  GameSaveFile loaded;             ///< that slot's checked contents
};
SaveLive& SaveLiveGet();
/// Clears the live save point (game start).
void SaveLiveReset();

/// The header text "KESTRAVANE Try Save 2.1" + 0x1A, zero-padded to 32 bytes.
void SaveHeaderMake(uint8_t out[32]);
/// Sum of the 14040 words at offsets 0-56159 of a block.
uint32_t SaveBlockChecksum(const uint8_t* block);
/// Sum of the 37 words of a slot summary.
uint32_t SlotInfoSum(const uint8_t* info);
/// The slot file's bytes: `block` with header, slot number, section offsets and checksum set, the cell
/// section when there are cells, and every recorded page of the ring from its next-write index on.
std::vector<uint8_t> SaveFileBytes(SaveBlock block, int32_t slot, const std::vector<BacklogCell>& cells,
                                   const BacklogState& ring);
/// Checks a slot file's bytes for `slot` and fills `out`: 0 when every check holds, else the number of
/// the first failing check (header, slot number, checksum, a stored name, a count, a section that does
/// not fit, bytes left over, the map record).
int SaveFileParse(std::span<const uint8_t> file, int32_t slot, GameSaveFile* out);
/// Whether a scenario name stored in a save may be opened: NUL within 256 bytes, no "..", no drive and
/// not absolute (a single leading backslash is the data folders' root and is allowed).
bool SaveScenarioNameOk(const char* name, size_t size);

/// Where slot files live: the settings folder (the user's configuration folder without one); tests set another.
void SaveFolderSet(const std::filesystem::path& folder);
std::filesystem::path SaveFilePath(int32_t slot);
/// The whole-file writer (default: the crash-safe plat::FileWriteAtomic); tests replace it.
using SaveFileWriter = std::function<bool(const std::filesystem::path&, const std::vector<uint8_t>&)>;
void SaveFileWriterSet(SaveFileWriter writer);

int GameSaveWrite(plat::Window* window, int32_t slot);
int GameSaveRead(plat::Window* window, int quiet, int32_t slot, SlotInfo* info, GameSaveFile* file);
int GameSaveLoad(plat::Window* window, int32_t slot);
int SaveAnyExist(plat::Window* window);
int SaveSlotExists(plat::Window* window, int32_t slot);
/// The start-up check of every slot; then the load asked for by SaveStartLoadSet, if any.
int SaveInvalidSweep(plat::Window* window);
/// Starts the game by loading `slot` (-1: no load).
void SaveStartLoadSet(int32_t slot);

/// Commands 96-98.
int CmdSaveSlot(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                int32_t* result);
int CmdLoadSlot(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                int32_t* result);
int CmdSaveExist(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                 int32_t* result);

}  // namespace kest
