// The engine-state snapshot: a fixed 34,499-byte record of what the player sees and hears (bodies and
// background sprites with their bitmaps, looping sounds, BGM, background names, body state, anchors,
// sound channels, transition settings) that save games keep, its codec with the checks of every entry,
// and saving and restoring the engine's state through it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat {
class Window;
}

namespace zek {

/// Size of the record.
inline constexpr size_t kEngineSnapshotSize = 34499;
inline constexpr int kSnapSpriteCount = 256;
inline constexpr int kSnapBitmapCount = 128;
inline constexpr int kSnapSoundCount = 32;
/// Longest picture side and the depths a blank picture may be restored with.
inline constexpr int32_t kSnapPictureSideMax = 8192;

/// Sprite entry (64 bytes).
struct SnapSprite {
  uint32_t handle = 0;
  int32_t kind = 0, group = 0;
  uint32_t bitmap = 0;
  int32_t whole = 0, mask = 0;
  uint32_t layer = 0;  // root band (1-31) << 16 | rank in the band from 1
  uint32_t flags = 0;  // the display object's flags
  int32_t shown = 0, anchor = 0, x = 0, y = 0;
  int32_t width = 0, height = 0, u = 0, v = 0;  // -1 each with `whole`
};
/// Bitmap entry (96 bytes).
struct SnapBitmap {
  uint32_t handle = 0;
  int32_t kind = 0, hasMask = 0, refs = 0;
  uint32_t attributes = 0;
  int32_t bits = 0, width = 0, height = 0;
  char name[64] = {};  // empty: made in memory
};
/// Sound entry (80 bytes).
struct SnapSound {
  uint32_t handle = 0;
  int32_t kind = 0, volume = 0;
  uint32_t flags = 0;  // bit 0 the slot's playing bit, bit 1 looping, bit 2 loaded without starting
  char name[64] = {};
};

/// The record's fields in memory, in the record's order.
struct EngineSnapshot {
  SnapSprite sprites[kSnapSpriteCount];
  SnapBitmap bitmaps[kSnapBitmapCount];
  SnapSound sounds[kSnapSoundCount];
  uint32_t registryFlag = 0;
  int32_t anchors[6] = {};   // p7x, p8x, p7y, p8y, x2, x4
  int32_t pendingSound = 0;  // the pending message sound's kind (0 none)
  char pendingName[512] = {};
  char bgmName[64] = {};
  int32_t bgmVolume = 0;
  int32_t defaultBgAnchor = 0;
  char defaultBgName[64] = {};
  int32_t currentBgAnchor = 0;
  char currentBgName[64] = {};
  // 31980-31983: unused, written as zero.
  uint32_t bodyCurrent = 0;  // the current body's sprite
  int32_t bodyAnchor = 0;
  char bodyName[64] = {};
  int32_t bodyValues[3] = {};  // time word (500), group mode, drawing order (one byte each)
  struct {
    uint32_t sprite = 0;
    int32_t key = 0;
    char name[64] = {};
  } bodies[3];                    // 216 bytes
  int32_t channelValues[3] = {};  // unused, written as zero
  int32_t channelValue = 0;       // unused, written as zero
  uint32_t channels[8] = {};
  int32_t userInts[16] = {};
  char userNames[16][64] = {};
  int32_t returnPos = -1;
  uint32_t loopSE = 0;
  uint32_t objectsShown = 0;  // bit 0 the colour fill object, bit 1 the tone object
  uint32_t fillBlend = 0;
  uint32_t fillColour = 0;
  uint8_t tone[1024] = {};
  uint8_t softEdge = 0, shrinkOpacity = 0, growOpacity = 0;
  int32_t shrinkRect[4] = {};
  int32_t growRect[4] = {};
};

/// Writes the record (exactly kEngineSnapshotSize bytes) to `out`.
void EngineSnapshotEncode(const EngineSnapshot& snap, uint8_t* out);
/// Reads a record; false (nothing read) when `bytes` is not exactly kEngineSnapshotSize long.
bool EngineSnapshotDecode(std::span<const uint8_t> bytes, EngineSnapshot* snap);
/// Checks every entry and field against its range (slot index and handle, kinds, bands 1-31, blank
/// picture sizes and depths, volumes, names that end within their field, anchor codes); a failing entry
/// is cleared (handle 0) or a failing field reset to its empty value, and a text saying which goes into
/// the answer.
std::vector<std::string> EngineSnapshotCheck(EngineSnapshot* snap);

/// Fills `snapshot` (kEngineSnapshotSize bytes) from the engine's state. 1.
int EngineStateSave(plat::Window* window, uint8_t* snapshot);
/// Restores the engine's state from a record of `size` bytes. A record of another size changes nothing
/// and gives 0; otherwise every entry that fails its checks or its restore is reported with the internal
/// error box and skipped, and the restore goes on: 1.
int EngineStateLoad(plat::Window* window, const uint8_t* snapshot, size_t size);

}  // namespace zek
