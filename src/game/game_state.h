// The game module's own globals: the start mode, its three mutexes, its four fonts and glyph strips, the
// cell-snapshot buffer and the pending font and attribute changes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/memblock.h"
#include "platform/sync.h"

namespace zek {
struct FontRec;
}

namespace kest {

/// Cells and size of the cell-snapshot buffer.
inline constexpr int32_t kCellSnapshotCells = 5940;
inline constexpr size_t kCellSnapshotSize = 5940 * 12;
/// Cell width of a glyph strip picture.
inline constexpr int32_t kGlyphStripCell = 18;
/// Row 0 of the font size table: the message font's size.
inline constexpr int32_t kMessageFontSize = 18;

struct GameState {
  std::atomic<int32_t> startMode{0};
  /// Created by GameWindowSetup, closed by GameExit.
  std::unique_ptr<plat::Mutex> fontMutex, saveMutex, attrMutex;
  /// The pending font face (under the font mutex) and text attribute (under the attribute mutex).
  bool facePending = false;
  std::string pendingFace;
  int32_t pendingAttr = -1;
  /// Made by GameScreenInit.
  zek::FontRec* systemFont = nullptr;
  zek::FontRec* messageFont = nullptr;
  zek::FontRec* smallFont = nullptr;
  zek::FontRec* nameFont = nullptr;
  uint32_t glyphStrip = 0, glyphStrip2 = 0;  ///< bitmap slots "FONTEX" and "FONTEX2" (0 none)
  int32_t glyphCount = 0, glyphCount2 = 0;
  plat::MemId cellBuffer = 0;
  int32_t fontSizeMode = 2;
  uint32_t selectText = 0xFFFFFF, selectBack = 0;
  int32_t saveLoadMenuMode = 1;
  int32_t slotInfoVersion = 1;
  /// `SysPermit`: bit 0x40 allows save-point snapshots.
  std::atomic<uint32_t> sysPermit{0};
  int32_t motionChoiceCount = 0;
};
GameState& G();

}  // namespace kest
