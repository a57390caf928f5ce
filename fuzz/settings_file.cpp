// Fuzz target: the settings file's reader (then written back and read again, which must give the same
// values), and the other outside text read at start-up: the registry's ini text and the command line.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/engine_state.h"
#include "fuzz_seeds.h"
#include "platform/bytes.h"
#include "platform/registry.h"
#include "shell/settings_file.h"
#include "shell/startup_config.h"

namespace {

// The writer works on `out` itself, so the values follow the header. Game bytes are i * 7 cut to 8
// bits: byte 37 is 259 - 256 = 3.
std::vector<uint8_t> Valid(int32_t version, const std::vector<int32_t>& values, size_t gameBytes) {
  std::vector<uint8_t> out(zek::kSettingsHeaderSize);
  zek::SettingsHeaderMake(out.size(), out.data());
  plat::ByteWriter w(out);
  w.I32(version);
  for (int32_t v : values) w.I32(v);
  for (size_t i = 0; i < gameBytes; ++i) w.U8(static_cast<uint8_t>(i * 7));
  return out;
}

// Compares field by field, so a new setting is covered by the round trip only once it is added
// here. The game block is compared separately.
bool Same(const zek::EngineSettings& a, const zek::EngineSettings& b) {
  return a.windowLeft == b.windowLeft && a.windowTop == b.windowTop && a.textSpeed == b.textSpeed &&
         a.ctrlSkip == b.ctrlSkip && a.autoBaseTime == b.autoBaseTime && a.autoCharTime == b.autoCharTime &&
         a.volumes == b.volumes && a.bgmMode == b.bgmMode && a.voiceOff == b.voiceOff && a.seOff == b.seOff &&
         a.cursorControl == b.cursorControl && a.wheelMode == b.wheelMode &&
         a.screenSaverMode == b.screenSaverMode;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  const std::vector<int32_t> defaults = {0, 0, 0, 0, 500, 50, 15, 15, 15, 15, 15, 0, 0, 0, 0, 0, 1};
  // 17 values like the defaults, so the game bytes start at the same offset.
  const std::vector<int32_t> hostile = {INT32_MIN, INT32_MAX, 9, -1, 9000, 501, -1, 16, 0,
                                        15,        7,         3, -1, 5,    -3,  7,  0};
  seeds.push_back(Valid(2, defaults, zek::kGameSettingsSize));
  seeds.push_back(Valid(2, hostile, zek::kGameSettingsSize));
  seeds.push_back(Valid(3, defaults, 20));
  const std::string ini = "[Software\\KESTRAVANE\\KEST_TRY]\r\nInstallDir=\"/opt/kest\"\r\n; note\n";
  seeds.emplace_back(ini.begin(), ini.end());
  // The 0x5C before the closing quote has the value of a backslash but is the second half of a
  // Shift_JIS character.
  const std::string line = "\"/d/\x95\x5C\" /h1234 /T /Xrest bare";
  seeds.emplace_back(line.begin(), line.end());
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zek::SettingsStateReset();
  if (zek::SettingsBytesApply(data, size) == 1) {
    // Copies, because the second SettingsBytesApply overwrites the state they came from. The
    // input's own bytes are not compared: only what was read from them has to survive being
    // written.
    const zek::EngineSettings first = zek::SettingsGet();
    const std::vector<uint8_t> block = zek::SettingsGameBlockGet();
    const std::vector<uint8_t> written = zek::SettingsBytesMake();
    if (zek::SettingsBytesApply(written.data(), written.size()) != 1 || !Same(first, zek::SettingsGet()) ||
        zek::SettingsGameBlockGet() != block)
      std::abort();
  }

  // The same bytes go to all three readers, whether or not they passed as settings. The view has
  // no terminator, so its length is the only bound.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string value;
  plat::RegistryIniFind(text, "Software\\KESTRAVANE\\KEST_TRY", "InstallDir", &value);

  // Cleared before the command line is read, so that no option from an earlier input remains.
  zek::EngineStateReset();
  zek::StartupConfigReset();
  zek::CommandLineRead(text);
  // Has to follow CommandLineRead, since it works on the folder held in the start-up
  // configuration.
  zek::PathSlashAdd(zek::StartupConfigGet().commandLineFolder, 512);
  zek::EngineStateReset();
  return 0;
}
