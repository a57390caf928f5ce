// The game's configuration: the names, texts and numbers the engine reads from the game module (Shift-JIS
// where they are text), and the step that hands them to the engine at start-up.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace kest {

/// One entry of the archive list: whether the pack is used, and its name.
struct GameArchive {
  int32_t used = 1;
  std::string name;
};

/// `GameConfig`, in the order of its table. An empty text stands for a value given as none.
struct GameConfig {
  std::string instanceMutexName;  ///< "__FENO_ZEK_SEMAPHORE_SOFT__KESTRAVANE_TRY__"
  std::string windowClassName;    ///< "__FENO_ZEK_WNDCRASS_SOFT__KESTRAVANE_TRY__"
  std::string versionText;        ///< "System 1.050"
  std::string registryProduct;    ///< "KEST_TRY"
  std::string dataFolder;         ///< "DATA"
  std::string registryKey;        ///< "Software\KESTRAVANE\KEST_TRY"
  std::string registryValue;      ///< "InstallDir"
  std::string settingsFile;       ///< "KSXASAV.ENV"
  std::string settingsHeader;     ///< "KESTRAVANE Try Setting."
  std::string secondVersionText;  ///< none here
  std::string systemSaveFile;     ///< "KSXASAV.SAV"
  std::string saveHeader;         ///< "KESTRAVANE Try Save "
  std::string readLogFile;        ///< "KSXASAV.LOG"
  std::string readLogHeader;      ///< "KESTRAVANE Try Log.Ver 1.0"
  std::string ownerMember;        ///< "OWNER.ID"
  std::string appTitle;           ///< "ケストラヴェイン 体験版"
  int32_t settingsVersion = 2;
  int32_t saveVersionMajor = 2;
  int32_t saveVersionMinor = 1;
  int32_t slotDataVersion = 1;
  std::array<GameArchive, 6> archives;                        ///< "KSXA00.FZP" ... "KSXA04.FZP", "KSXAUP.FZP"
  std::string developerLibrary;                               ///< "SESAMEKS.KEY"
  std::array<int32_t, 5> defaultVolumes{15, 15, 15, 15, 15};  ///< master, BGM, voice, SE, movie
  int32_t runEndFadeTime = 500;                               ///< ms of the closing screen effect
  /// Background, body, sprite, bitmap, BGM, voice, SE.
  std::array<std::string, 7> nameFormats;
  std::string registScenario;              ///< "\ZD\REGIST"
  std::array<std::string, 3> startLabels;  ///< "\ZD\BOOT", "\ZD\TITLE", "\ZD\LOAD"
  std::string fourthStartLabel;            ///< "\ZD\STARTINI" (nothing reads it)
  std::string nameFontFace;                ///< "ＭＳ 明朝"
  std::string defaultFontFace;             ///< "ＭＳ ゴシック"
};

/// The game's configuration (built once, on first use).
const GameConfig& GameConfigGet();

/// Hands the configuration to the engine: the start-up names, the read-log and system save texts and
/// versions, the name formats and the run-end fade time. Main thread, before start-up reads them.
void GameConfigApply();

}  // namespace kest
