// The settings file "KSXASAV.ENV" in the settings folder: a 32-byte header text, the engine's eighteen
// 32-bit values (little-endian) and the game's block, read and written field by field. A damaged or
// short file is never half-applied: its values are taken whole or the defaults are set.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zek {

/// Sizes of the stored format.
inline constexpr size_t kSettingsHeaderSize = 32;
inline constexpr size_t kSettingsValueCount = 18;
inline constexpr size_t kSettingsGameOffset = kSettingsHeaderSize + 4 * kSettingsValueCount;  ///< 104
/// The game's block size until the game registers its own.
inline constexpr size_t kGameSettingsSize = 184;
/// The largest game block a game may register.
inline constexpr size_t kSettingsGameBlockMax = 65536;

/// The saved settings, live while the program runs: start-up loads them, the window, menus and dialogs
/// read and change them, shutdown saves them. Main thread.
struct EngineSettings {
  int32_t windowLeft = 0;  ///< window position (screen coordinates), valid with EngineFlags bit 14
  int32_t windowTop = 0;
  int32_t textSpeed = 0;                               ///< 0-2 (menu 1296-1298)
  int32_t ctrlSkip = 0;                                ///< 0 or 1
  int32_t autoBaseTime = 500;                          ///< auto mode base time, ms, 0-5000
  int32_t autoCharTime = 50;                           ///< auto mode time per character, ms, 0-500
  std::array<int32_t, 5> volumes{15, 15, 15, 15, 15};  ///< 0-15: master, BGM, voice, SE, movie
  int32_t bgmMode = 0;                                 ///< 0 on, 1 quiet while talking, 2 off
  int32_t voiceOff = 0;                                ///< 0 or 1
  int32_t seOff = 0;                                   ///< 0 or 1
  int32_t cursorControl = 0;                           ///< 0 or 1
  int32_t wheelMode = 0;                               ///< stored as read; applied later through WheelModeSet
  int32_t screenSaverMode = 1;                         ///< 1-3 (menu 1309-1311)
};
/// The live settings.
EngineSettings& SettingsGet();
/// Sets the defaults (the volumes from the start-up names); the window position and the wheel mode
/// stay as they are.
void SettingsDefaultsSet();

/// Fills `size` bytes with the header: the settings header text zero-padded, or, when the text has
/// `size` bytes or more, its first size - 2 bytes followed by 0x1A and 0.
void SettingsHeaderMake(size_t size, uint8_t* buffer);

/// Applies the bytes of a settings file. With the right header, the game's block is taken when it is
/// whole (else zeroed); the values are taken, clamped, only when all 18 are there and the version is
/// right, which also sets EngineFlags bit 14; otherwise the defaults are set and bit 14 cleared. 1 when
/// the values were taken.
int SettingsBytesApply(const uint8_t* data, size_t size);
/// The bytes SettingsSave writes: header, the 18 values in table order, the game's block.
std::vector<uint8_t> SettingsBytesMake();

/// Reads the settings file of the settings folder and applies it (SettingsBytesApply); without a
/// readable file the defaults are set. 1 when a valid file was applied.
int SettingsLoad();
/// Rewrites the settings file whole, crash-safe. 1, or 0 (no box).
int SettingsSave();

/// The game registers its block: `size` bytes (at most kSettingsGameBlockMax) copied from `data`, or
/// zeros when `data` is null. 1, or 0 (block unchanged).
int SettingsGameBlockSet(const uint8_t* data, size_t size);
/// The game's block as last registered or read.
const std::vector<uint8_t>& SettingsGameBlockGet();

/// Puts the settings and the game's block (184 zero bytes) back as at start (tests).
void SettingsStateReset();

}  // namespace zek
