// The settings file: header, engine values with their clamps, the game's block.
#include "shell/settings_file.h"

#include <algorithm>
#include <cstring>

#include "base/engine_state.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "shell/startup_config.h"

namespace zek {

namespace {

// Keeps the live settings and the game's block in memory and converts both to and from one fixed
// byte layout. A load reads the file into a buffer and passes it to SettingsBytesApply, which
// checks the header, takes or zeroes the block, then checks the version before it replaces the
// live values. A save turns the same two globals back into bytes. The window-position flag follows
// the outcome of each load. The current block size decides how many bytes a load reads, so a game
// with a block of its own registers it before loading.
EngineSettings g_settings;
std::vector<uint8_t> g_gameBlock(kGameSettingsSize, 0);

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return std::min(std::max(v, lo), hi);
}

void WindowPosValidSet(bool on) {
  if (on)
    Engine().flags.fetch_or(kEngineWindowPosValid);
  else
    Engine().flags.fetch_and(~static_cast<uint32_t>(kEngineWindowPosValid));
}

// The settings file's host path, or empty when there is none to use.
plat::fs::path SettingsPath() {
  const auto& name = StartupNamesGet().settingsFile;
  const auto& folder = StartupConfigGet().settingsFolder;
  if (name.empty() || folder.empty()) return {};
  auto r = plat::PathResolve(folder, name);
  return r ? r->path : plat::fs::path();
}

}  // namespace

EngineSettings& SettingsGet() {
  return g_settings;
}

void SettingsDefaultsSet() {
  EngineSettings d;
  d.windowLeft = g_settings.windowLeft;
  d.windowTop = g_settings.windowTop;
  d.wheelMode = g_settings.wheelMode;
  d.volumes = StartupNamesGet().defaultVolumes;
  g_settings = d;
}

void SettingsHeaderMake(size_t size, uint8_t* buffer) {
  if (!buffer || size == 0) return;
  std::memset(buffer, 0, size);
  const std::string& text = StartupNamesGet().settingsHeader;
  // A text of exactly `size` bytes takes the second branch, because it would leave no room for a
  // terminator. For a 32-byte header, 31 characters are copied whole, while 32 become 30
  // characters, 0x1A and 0.
  if (text.size() < size) {
    std::memcpy(buffer, text.data(), text.size());
  } else if (size >= 2) {
    // The last byte stays the terminator that memset wrote.
    std::memcpy(buffer, text.data(), size - 2);  // NOLINT(bugprone-not-null-terminated-result)
    buffer[size - 2] = 0x1A;
  }
}

int SettingsBytesApply(const uint8_t* data, size_t size) {
  uint8_t header[kSettingsHeaderSize];
  SettingsHeaderMake(sizeof header, header);
  // All 32 bytes are compared, padding included, so changing the configured header text makes
  // existing files count as foreign. This exit leaves the game's block as it was.
  if (!data || size < kSettingsHeaderSize || std::memcmp(data, header, kSettingsHeaderSize) != 0) {
    SettingsDefaultsSet();
    WindowPosValidSet(false);
    return 0;
  }
  plat::ByteReader r(data + kSettingsHeaderSize, size - kSettingsHeaderSize);
  int32_t f[kSettingsValueCount];
  for (auto& v : f) v = r.I32();
  const bool valuesWhole = r.Ok();

  // The game's block is read whatever the version; a block that is not whole is zeroed.
  const size_t blockSize = g_gameBlock.size();
  // With the default 184-byte block a file needs 32 + 72 + 184 = 288 bytes. At 287 the values can
  // still be taken, but the block becomes zeros.
  if (valuesWhole && r.Remaining() >= blockSize)
    std::memcpy(g_gameBlock.data(), data + kSettingsGameOffset, blockSize);
  else
    std::fill(g_gameBlock.begin(), g_gameBlock.end(), 0);

  if (!valuesWhole || f[0] != StartupNamesGet().settingsVersion) {
    SettingsDefaultsSet();
    WindowPosValidSet(false);
    return 0;
  }
  EngineSettings s;
  s.windowLeft = f[1];
  s.windowTop = f[2];
  s.textSpeed = Clamp(f[3], 0, 2);
  s.ctrlSkip = f[4] != 0 ? 1 : 0;
  s.autoBaseTime = Clamp(f[5], 0, 5000);
  s.autoCharTime = Clamp(f[6], 0, 500);
  // The unsigned cast turns a negative volume into a huge number, so -1 ends at 15, not at 0.
  for (size_t k = 0; k < s.volumes.size(); ++k)
    s.volumes[k] = static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(f[7 + k]), 15));
  s.bgmMode = Clamp(f[12], 0, 2);
  // Only positive values count as set here: -1 gives 0, whereas the same -1 in ctrlSkip or
  // cursorControl gives 1.
  s.voiceOff = f[13] > 0 ? 1 : 0;
  s.seOff = f[14] > 0 ? 1 : 0;
  s.cursorControl = f[15] != 0 ? 1 : 0;
  s.wheelMode = f[16];
  s.screenSaverMode = Clamp(f[17], 1, 3);
  g_settings = s;
  WindowPosValidSet(true);
  return 1;
}

std::vector<uint8_t> SettingsBytesMake() {
  std::vector<uint8_t> out(kSettingsHeaderSize);
  SettingsHeaderMake(out.size(), out.data());
  plat::ByteWriter w(out);
  const EngineSettings& s = g_settings;
  // The write order must match the indexes f[0] to f[17] in SettingsBytesApply.
  w.I32(StartupNamesGet().settingsVersion);
  w.I32(s.windowLeft), w.I32(s.windowTop);
  w.I32(s.textSpeed), w.I32(s.ctrlSkip), w.I32(s.autoBaseTime), w.I32(s.autoCharTime);
  for (int32_t v : s.volumes) w.I32(v);
  w.I32(s.bgmMode), w.I32(s.voiceOff), w.I32(s.seOff), w.I32(s.cursorControl), w.I32(s.wheelMode);
  w.I32(s.screenSaverMode);
  w.Bytes(g_gameBlock.data(), g_gameBlock.size());
  return out;
}

int SettingsLoad() {
  const plat::fs::path path = SettingsPath();
  plat::File f;
  if (path.empty() || !f.Open(path)) {
    SettingsDefaultsSet();
    WindowPosValidSet(false);
    return 0;
  }
  // Only the bytes the format holds are read, however long the file is.
  std::vector<uint8_t> bytes(kSettingsGameOffset + g_gameBlock.size());
  // Shrinking to the count actually read lets a short file fail the size checks instead of having
  // its zero filling parsed as values.
  bytes.resize(f.Read(bytes.data(), bytes.size()));
  return SettingsBytesApply(bytes.data(), bytes.size());
}

int SettingsSave() {
  const plat::fs::path path = SettingsPath();
  if (path.empty()) return 0;
  return plat::FileWriteAtomic(path, SettingsBytesMake()) ? 1 : 0;
}

int SettingsGameBlockSet(const uint8_t* data, size_t size) {
  if (size > kSettingsGameBlockMax) return 0;
  if (data)
    g_gameBlock.assign(data, data + size);
  else
    g_gameBlock.assign(size, 0);
  return 1;
}

const std::vector<uint8_t>& SettingsGameBlockGet() {
  return g_gameBlock;
}

void SettingsStateReset() {
  g_settings = EngineSettings();
  g_gameBlock.assign(kGameSettingsSize, 0);
}

}  // namespace zek
