// The game's configuration values and their hand-over to the engine.
#include "game/game_config.h"

#include "platform/text.h"
#include "scenario/cmd_names.h"
#include "scenario/read_log.h"
#include "scenario/scenario_host.h"
#include "scenario/system_save.h"
#include "shell/startup_config.h"

namespace kest {

namespace {

using plat::Sjis;

// Builds one constant table of names, texts and numbers and copies the parts the engine needs into
// the engine's own settings. Make fills in the texts, while numbers it does not mention, such as
// volumes and save versions, keep the defaults of GameConfig. GameConfigGet holds the result in a
// function static that its callers share. GameConfigApply fetches the table through it, so no
// earlier call is needed.
GameConfig Make() {
  GameConfig c;
  c.instanceMutexName = "__FENO_ZEK_SEMAPHORE_SOFT__KESTRAVANE_TRY__";
  c.windowClassName = "__FENO_ZEK_WNDCRASS_SOFT__KESTRAVANE_TRY__";
  c.versionText = "System 1.050";
  c.registryProduct = "KEST_TRY";
  c.dataFolder = "DATA";
  c.registryKey = "Software\\KESTRAVANE\\KEST_TRY";
  c.registryValue = "InstallDir";
  c.settingsFile = "KSXASAV.ENV";
  c.settingsHeader = "KESTRAVANE Try Setting.";
  c.systemSaveFile = "KSXASAV.SAV";
  c.saveHeader = "KESTRAVANE Try Save ";
  c.readLogFile = "KSXASAV.LOG";
  c.readLogHeader = "KESTRAVANE Try Log.Ver 1.0";
  c.ownerMember = "OWNER.ID";
  c.appTitle = Sjis("ケストラヴェイン 体験版");
  const char* const packs[] = {"KSXA00.FZP", "KSXA01.FZP", "KSXA02.FZP",
                               "KSXA03.FZP", "KSXA04.FZP", "KSXAUP.FZP"};
  // The loop runs over the size of c.archives, so `packs` needs a name for each of its six slots.
  for (size_t i = 0; i < c.archives.size(); ++i) c.archives[i] = GameArchive{1, packs[i]};
  c.developerLibrary = "SESAMEKS.KEY";
  // Same order as `kinds` in GameConfigApply, which pairs them by index, so the two lists must
  // change together. The third and fourth, sprite and bitmap, share a format. Number 12 becomes
  // BG0012 with the first.
  c.nameFormats = {"BG%04d", "ST%04d", "SP%04d", "SP%04d", "BGM%04d", "VO%05d", "SE%04d"};
  c.registScenario = "\\ZD\\REGIST";
  c.startLabels = {"\\ZD\\BOOT", "\\ZD\\TITLE", "\\ZD\\LOAD"};
  c.fourthStartLabel = "\\ZD\\STARTINI";
  c.nameFontFace = Sjis("ＭＳ 明朝");
  c.defaultFontFace = Sjis("ＭＳ ゴシック");
  return c;
}

}  // namespace

const GameConfig& GameConfigGet() {
  static const GameConfig config = Make();
  return config;
}

void GameConfigApply() {
  const GameConfig& c = GameConfigGet();
  zek::StartupNames& n = zek::StartupNamesGet();
  n.registryProduct = c.registryProduct;
  n.dataFolder = c.dataFolder;
  n.registryKey = c.registryKey;
  n.registryValue = c.registryValue;
  n.settingsFile = c.settingsFile;
  n.settingsHeader = c.settingsHeader;
  n.settingsVersion = c.settingsVersion;
  n.ownerMember = c.ownerMember;
  n.appTitle = c.appTitle;
  n.developerLibrary = c.developerLibrary;
  for (size_t i = 0; i < c.archives.size(); ++i) {
    // Cleared first, so a second call leaves one name in the slot instead of adding a duplicate.
    // An unused or unnamed entry ends up as an empty list.
    n.archives[i].clear();
    if (c.archives[i].used && !c.archives[i].name.empty()) n.archives[i].push_back(c.archives[i].name);
  }
  n.defaultVolumes = c.defaultVolumes;

  zek::ReadLogHeaderTextSet(c.readLogHeader);
  zek::SystemSaveConfig save;
  save.fileName = c.systemSaveFile;
  save.headerText = c.saveHeader;
  save.versionMajor = c.saveVersionMajor;
  save.versionMinor = c.saveVersionMinor;
  save.slotTag = static_cast<int16_t>(c.slotDataVersion);
  zek::SystemSaveConfigSet(save);

  const zek::NameKind kinds[] = {zek::NameKind::BG,     zek::NameKind::Body, zek::NameKind::Sprt,
                                 zek::NameKind::Bitmap, zek::NameKind::Bgm,  zek::NameKind::Voice,
                                 zek::NameKind::SE};
  for (size_t i = 0; i < c.nameFormats.size(); ++i) zek::NameFormatSet(kinds[i], c.nameFormats[i]);
  zek::ScenarioRunEndFadeSet(c.runEndFadeTime);
}

}  // namespace kest
