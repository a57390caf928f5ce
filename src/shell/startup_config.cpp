// Start-up configuration: command line, system information, registry install folder, the folders, and
// the discovery of the pack sets with the owner test.
#include "shell/startup_config.h"

#include <algorithm>
#include <system_error>

#include "base/archive.h"
#include "base/engine_state.h"
#include "base/errors.h"
#include "base/file_load.h"
#include "base/file_lock.h"
#include "base/utility.h"
#include "platform/library.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace zek {

namespace fs = plat::fs;
using plat::Sjis;

namespace {

// Reporting places carried in the boxes' first number.
constexpr int kPlaceOwnerRead = 1201;
constexpr int kPlaceSetMemory = 1202;
// The registry value is read into a buffer of this many bytes (terminator included).
constexpr size_t kInstallDirMax = 512;

// The open sets. Never destroyed at exit: their packs hold movable blocks of another module, and
// shutdown closes them first (ArcSetsClose).
std::array<std::unique_ptr<ArcSet>, kArcSetKinds>& Sets() {
  static auto* sets = new std::array<std::unique_ptr<ArcSet>, kArcSetKinds>();
  return *sets;
}
MonitorsListFn g_monitorsList = nullptr;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A host folder from a Shift-JIS folder text: converted first, so that a trail byte 0x5C stays part of
// its character, then backslashes become separators. A relative folder is taken from the current one.
fs::path HostFolder(std::string_view sjis) {
  std::string utf8 = plat::SjisToUtf8(sjis);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  fs::path p(utf8);
  std::error_code ec;
  if (p.is_relative()) {
    // If the current folder cannot be determined, the relative path is kept as it is.
    fs::path abs = fs::absolute(p, ec);
    if (!ec) p = abs;
  }
  p = p.lexically_normal();
  // Normalising keeps a trailing separator, which shows as an empty file name, so "/data/" is cut
  // to "/data" here. The root is left alone.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

// `parent` + the Shift-JIS component `name`, matched without regard to case when it exists.
fs::path ChildFolder(const fs::path& parent, const std::string& name) {
  // An empty name drops that folder level, and an empty parent stays empty, so a folder that was
  // not found does not turn into a relative path.
  if (name.empty() || parent.empty()) return parent;
  if (auto r = plat::PathResolve(parent, name)) return r->path;
  return parent / plat::SjisToUtf8(name);
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Two folders are the same when the file system says so or their normal forms match ignoring case.
bool SameFolder(const fs::path& a, const fs::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  // The file system can only compare folders that exist. For others the call sets `ec` and the
  // text comparison below decides, so two spellings of a folder not yet created can still match.
  if (fs::equivalent(a, b, ec)) return true;
  auto norm = [](const fs::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return AsciiLower(std::move(s));
  };
  return norm(a) == norm(b);
}

// Tries folder + name (Shift-JIS) as an owned pack.
int TryFolder(plat::Window* window, const fs::path& folder, std::string_view name, ArcPack* pack) {
  // An empty folder means that this search place was not set up, so it is passed over.
  if (folder.empty()) return 0;
  auto r = plat::PathResolve(folder, name);
  if (!r || !r->exists) return 0;
  return ArcOpenOwned(window, r->path.string(), pack);
}

// The missing-pack prompt of a kind: the label and the fixed pieces.
std::string PromptMake(ArcSetKind kind) {
  static const char* const kLabels[] = {"シナリオ", "グラフィック", "ＢＧＭ", "音声", "ＳＥ"};
  const std::string& label = Sjis(kLabels[kind]);
  std::string text = label + Sjis("ファイルが開けません。\n") + Sjis("ＣＤをセットしてください。\n");
  // This split must agree with the `ignorable` argument in ArcSetsOpen: scenario and graphic get a
  // Retry/Cancel box, while the later kinds also offer Ignore, which this text describes.
  if (kind <= kArcSetGraphic) {
    text += Sjis("キャンセル") + Sjis("を選ぶとアプリケーションを終了します。");
  } else {
    text += Sjis("中止") + Sjis("を選ぶとアプリケーションを終了します。") + Sjis("\n無視を選ぶと") + label +
            Sjis("無しで実行します。");
  }
  return text;
}

}  // namespace

StartupNames::StartupNames()
    : registryProduct("KEST_TRY"),
      dataFolder("DATA"),
      registryKey("Software\\KESTRAVANE\\KEST_TRY"),
      registryValue("InstallDir"),
      settingsFile("KSXASAV.ENV"),
      settingsHeader("KESTRAVANE Try Setting."),
      ownerMember("OWNER.ID"),
      appTitle(AppTitle()),
      developerLibrary("SESAMEKS.KEY"),
      archives{
          {{"KSXA00.FZP"}, {"KSXA01.FZP"}, {"KSXA02.FZP"}, {"KSXA03.FZP"}, {"KSXA04.FZP"}, {"KSXAUP.FZP"}}} {}

StartupNames& StartupNamesGet() {
  static StartupNames names;
  return names;
}

StartupConfig& StartupConfigGet() {
  static StartupConfig config;
  return config;
}

// The names from StartupNamesGet are not reset, so changes a game made to them survive.
void StartupConfigReset() {
  ArcSetsClose();
  StartupConfigGet() = StartupConfig();
  DataFoldersGet() = DataFolders();
}

// The result is recorded even when it is empty. CommandLineRead and DataFoldersMake both depend on
// this record, so this call comes before them.
int ModuleFolderGet(fs::path* folder) {
  const fs::path p = plat::ProgramFolder();
  StartupConfigGet().programFolder = p;
  if (folder) *folder = p;
  return p.empty() ? 0 : 1;
}

void CommandLineRead(std::string_view s) {
  StartupConfig& cfg = StartupConfigGet();
  // Bits are collected here and merged into the engine flags once after parsing. The merge only
  // adds bits, so those left by an earlier call stay set.
  uint32_t set = 0;
  const size_t n = s.size();
  size_t i = 0;
  // Reads a bare word from i: up to the next blank, double-byte characters kept whole.
  auto bareWord = [&] {
    std::string word;
    while (i < n && !IsBlank(s[i])) {
      if (plat::SjisIsLead(s[i]) && i + 1 < n) word += s[i++];
      word += s[i++];
    }
    return word;
  };
  auto skipWord = [&] {
    while (i < n && !IsBlank(s[i])) ++i;
  };
  for (;;) {
    while (i < n && IsBlank(s[i])) ++i;
    if (i >= n) break;
    if (s[i] == '"') {
      ++i;
      std::string word;
      while (i < n && s[i] != '"') {
        if (plat::SjisIsLead(s[i]) && i + 1 < n) word += s[i++];
        word += s[i++];
      }
      // Without a closing quote the rest of the line is the folder. An empty pair of quotes still
      // sets the folder bit, which DataFoldersMake later clears because the word is too short.
      if (i < n) ++i;  // the closing quote
      cfg.commandLineFolder = std::move(word);
      set |= kEngineFolderFromCommandLine;
      continue;
    }
    if (s[i] == '/' && i + 1 < n && IsAsciiLetter(s[i + 1])) {
      // Clearing bit 0x20 turns a lower-case ASCII letter into upper case, so /h and /H are the
      // same option.
      const char option = static_cast<char>(s[i + 1] & ~0x20);
      i += 2;
      if (option == 'H') {
        uint64_t value = 0;
        size_t digits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
          // Accumulation stops once the value passes 32 bits, so the 64-bit total cannot wrap
          // round to a valid number. The remaining digits are still consumed: 99999999999 stops
          // growing at 9999999999 and is rejected below.
          if (value <= UINT32_MAX) value = value * 10 + static_cast<uint64_t>(s[i] - '0');
          ++digits, ++i;
        }
        // A number that does not fit names no handle.
        if (digits > 0 && value <= UINT32_MAX) {
          cfg.waitHandle = static_cast<uint32_t>(value);
          set |= kEngineWaitHandleAtStart;
        }
        // Anything after the digits is dropped, so "/H12abc" gives 12.
        skipWord();
      } else if (option == 'T') {
        set |= kEngineOptionT;
        skipWord();
      } else {
        std::string word = bareWord();
        // "/Xfoo" yields the folder "foo", while "/X" alone yields nothing and keeps a folder
        // given earlier.
        if (!word.empty()) {
          cfg.commandLineFolder = std::move(word);
          set |= kEngineFolderFromCommandLine;
        }
      }
      continue;
    }
    cfg.commandLineFolder = bareWord();
    set |= kEngineFolderFromCommandLine;
  }
  // The merge comes before the developer library step because that step passes the flags word on.
  // Debug mode is tested only afterwards, since the library may have just switched it on.
  Engine().flags.fetch_or(set);

  DeveloperLibraryRun();
  if (Engine().flags.load() & kEngineDebugMode) {
    DebugTraceRingCreate();
    DebugTrace("This area is debug log message.\r\n");
  }
}

std::string CommandLineFromArgs(int argc, const char* const* argv) {
  std::string line;
  for (int a = 1; a < argc && argv; ++a) {
    if (!argv[a]) continue;
    const std::string_view arg(argv[a]);
    // An argument that cannot be converted is passed on with its original bytes.
    const std::string sjis = plat::Utf8ToSjis(arg).value_or(std::string(arg));
    // The second slash tells a path from an option: "/H123" goes through bare, while "/home/user"
    // is quoted and so read as a folder. An argument containing a blank is quoted too, which keeps
    // it one word.
    const bool option = arg.size() >= 2 && arg[0] == '/' && IsAsciiLetter(arg[1]) &&
                        arg.find('/', 1) == std::string_view::npos &&
                        std::none_of(arg.begin(), arg.end(), IsBlank);
    if (!line.empty()) line += ' ';
    line += option ? sjis : "\"" + sjis + "\"";
  }
  return line;
}

int DeveloperLibraryRun() {
  const StartupConfig& cfg = StartupConfigGet();
  const StartupNames& names = StartupNamesGet();
  if (cfg.programFolder.empty() || names.developerLibrary.empty()) return 0;
  auto r = plat::PathResolve(cfg.programFolder, names.developerLibrary);
  if (!r || !r->exists) return 0;
  std::error_code ec;
  const fs::path path = fs::absolute(r->path, ec);
  if (ec) return 0;
  std::unique_ptr<plat::Library> lib = plat::Library::Open(path);
  if (!lib) return 0;
  auto entry = reinterpret_cast<OpenTheSesameFn>(lib->Symbol("OpenTheSesame"));
  if (!entry) return 0;
  DeveloperBlock block;
  block.appTitle = names.appTitle.c_str();
  // The library works on a local copy that replaces the whole flags word afterwards, so it can
  // clear bits as well as set them.
  uint32_t flags = Engine().flags.load();
  entry(&flags, &block);
  Engine().flags.store(flags);
  return 1;
}

void MonitorsListHookSet(MonitorsListFn fn) {
  g_monitorsList = fn;
}

int SystemInfoRead() {
  SystemInfo& info = StartupConfigGet().system;
  // The portable layer offers every facility of a current system: an NT system of version 10.0 with
  // the multi-monitor functions and the wheel message of its own.
  info.isNt = true;
  info.version = 1000;
  info.build = 0;
  RandomSeed();
  info.multiMonitor = info.version >= 410;
  // With version 1000 (10 x 100 + 0) the NT test is 1000 < 400, so this is false, while the
  // multi-monitor test 1000 >= 410 is true.
  info.wheelMessage = info.isNt ? info.version < 400 : info.version < 410;
  // The hook has to be installed before this call for the monitors to be listed here.
  if (g_monitorsList) g_monitorsList();
  return 1;
}

void RegistryFolderRead() {
  StartupConfig& cfg = StartupConfigGet();
  const StartupNames& names = StartupNamesGet();
  // Old results and the flag are cleared first, so every early return below leaves no registry
  // folder in force.
  cfg.installFolder.clear();
  cfg.registryDataFolder.clear();
  Engine().flags.fetch_and(~static_cast<uint32_t>(kEngineRegistryFolderValid));
  if (names.registryKey.empty() || names.registryValue.empty()) return;
  std::string value;
  if (!plat::RegistryStringRead(names.registryKey, names.registryValue, &value, kInstallDirMax)) return;
  // When there is no NUL, find returns the largest size_t, so the minimum keeps the full length.
  value.resize(std::min(value.size(), value.find('\0')));  // a stored terminator ends the text
  if (value.size() <= 1) return;
  cfg.installFolder = value;
  cfg.registryDataFolder =
      ChildFolder(ChildFolder(HostFolder(value), names.registryProduct), names.dataFolder);
  Engine().flags.fetch_or(kEngineRegistryFolderValid);
}

// Combines what ModuleFolderGet, CommandLineRead and RegistryFolderRead stored, so it runs after
// them. Decisions are made on a local copy of the flags, and the outcome is published near the
// end.
void DataFoldersMake() {
  StartupConfig& cfg = StartupConfigGet();
  const StartupNames& names = StartupNamesGet();
  cfg.baseDataFolder = ChildFolder(cfg.programFolder, names.dataFolder);
  uint32_t flags = Engine().flags.load();
  if ((flags & kEngineRegistryFolderValid) && SameFolder(cfg.registryDataFolder, cfg.baseDataFolder))
    flags &= ~static_cast<uint32_t>(kEngineRegistryFolderValid);  // search that folder once
  // A command-line folder is only searched for data; the settings go to the registry folder or the
  // base folder.
  cfg.settingsFolder = (flags & kEngineRegistryFolderValid) ? cfg.registryDataFolder : cfg.baseDataFolder;
  // The settings, the read-log, the system save and the slots are written there: a first start makes
  // the folder, so that nothing the player does is lost for want of it.
  std::error_code ec;
  // A failure to create the folder is ignored here, and start-up goes on.
  if (!cfg.settingsFolder.empty()) fs::create_directories(cfg.settingsFolder, ec);

  cfg.tempFolder = plat::TempFolder();
  if (!fs::is_directory(cfg.tempFolder, ec)) cfg.tempFolder = cfg.settingsFolder;

  cfg.commandLineDataFolder.clear();
  if (flags & kEngineFolderFromCommandLine) {
    if (cfg.commandLineFolder.size() <= 1)
      flags &= ~static_cast<uint32_t>(kEngineFolderFromCommandLine);
    else
      cfg.commandLineDataFolder = ChildFolder(HostFolder(cfg.commandLineFolder), names.dataFolder);
  }

  static const char* const kLoose[] = {"SCENARIO", "GRAPHIC", "BGM", "VOICE", "SE"};
  for (size_t k = 0; k < cfg.looseFolders.size(); ++k)
    cfg.looseFolders[k] = (flags & kEngineDebugMode) && !cfg.baseDataFolder.empty()
                              ? ChildFolder(cfg.baseDataFolder, kLoose[k]).string()
                              : std::string();

  // Only the two bits this step decides change; other bits may have been set meanwhile.
  const uint32_t decided = kEngineRegistryFolderValid | kEngineFolderFromCommandLine;
  // The mask has ones for all other bits, so the AND leaves them alone. If the copy lost bit 15,
  // the mask has a zero there and the shared bit is cleared. An AND cannot set a bit that was
  // cleared elsewhere.
  Engine().flags.fetch_and(~decided | (flags & decided));

  DataFolders& d = DataFoldersGet();
  d.commandLine = (flags & kEngineFolderFromCommandLine) ? cfg.commandLineDataFolder : fs::path();
  d.registry = (flags & kEngineRegistryFolderValid) ? cfg.registryDataFolder : fs::path();
  d.base = cfg.baseDataFolder;
}

int PathSlashAdd(std::string& path, size_t size) {
  if (path.empty()) return 0;
  bool endsInSlash = false;
  // The scan starts at the front because the last byte alone is ambiguous: in the pair 0x95 0x5C
  // the 0x5C is a trail byte, so a backslash is still added after it.
  for (size_t i = 0; i < path.size(); ++i) {
    if (plat::SjisIsLead(path[i]) && i + 1 < path.size()) {
      endsInSlash = false;
      ++i;
      continue;
    }
    endsInSlash = path[i] == '\\' || path[i] == ':';
  }
  // The 2 stands for the backslash and the terminator: a 10-byte path fits a buffer of 12 but not
  // one of 11.
  if (endsInSlash || path.size() + 2 > size) return 0;
  path += '\\';
  return 1;
}

int ArcOpenOwned(plat::Window* window, const std::string& path, ArcPack* pack) {
  if (!pack || path.empty() || !FileExists(path)) return 0;
  if (!ArcOpen(path, pack)) return 0;
  const StartupNames& names = StartupNamesGet();
  const std::string& title = names.appTitle;
  // With no owner member or no title configured, the test is skipped and the pack stays open as
  // accepted.
  if (names.ownerMember.empty() || title.empty()) return 1;
  // Each pass repeats the lookup and the read, so a retry after a read error starts afresh.
  // Leaving the loop closes the pack, while a match returns with it open for the caller.
  for (;;) {
    uint32_t offset = 0, size = 0;
    // A missing member, or one shorter than the title, counts as a pack of another title and is
    // passed over without a box.
    if (!ArcLookup(0, nullptr, 0, "\\", 0, names.ownerMember, pack, &offset, &size, nullptr, nullptr) ||
        size < title.size())
      break;
    std::string head(title.size(), '\0');
    uint32_t code = kErrNone;
    {
      // The lock covers only the file access and is released before any error box, so it is not
      // held while the box waits for an answer.
      const uint32_t lock = WaveFileLock();
      plat::File f;
      if (!f.Open(pack->path))
        code = kErrFileOpen;
      else if (!f.Seek(offset))
        code = kErrFileOperation;
      else if (!f.ReadExact(head.data(), head.size()))
        code = kErrFileRead;
      WaveFileUnlock(lock);
    }
    if (code == kErrNone) {
      if (head == title) return 1;
      break;  // a pack of another title
    }
    if (!ErrorBoxFile(window, ErrorText(code), names.ownerMember, path, kPlaceOwnerRead,
                      static_cast<int>(code), 0))
      break;
  }
  ArcClose(pack);
  return 0;
}

// The first file system with an acceptable pack wins, and the search stops there.
int ArcCdFind(plat::Window* window, std::string_view name, ArcPack* pack) {
  // The default CD drive has no counterpart here (CdDriveDefault gives -1): every mounted CD file
  // system's data folder is tried in turn.
  for (const fs::path& data : plat::CdDataFolders())
    if (TryFolder(window, data, name, pack)) return 1;
  return 0;
}

int ArcSetFind(plat::Window* window, int ignorable, int count, const std::string* names,
               std::unique_ptr<ArcSet>* out, int discSearch, const std::string* prompt) {
  // The old set is dropped before anything is tried, so after a failure or an ignored prompt `out`
  // holds null.
  if (out) out->reset();
  std::vector<std::string> wanted;
  for (int k = 0; names && k < count; ++k)
    if (!names[k].empty()) wanted.push_back(names[k]);
  // Having no names to open counts as success with no set. Names without a place to put the set
  // count as failure.
  if (wanted.empty() || !out) return wanted.empty() ? 1 : 0;

  auto set = std::make_unique<ArcSet>(static_cast<int>(wanted.size()));
  const StartupConfig& cfg = StartupConfigGet();
  for (size_t k = 0; k < wanted.size(); ++k) {
    // Repeats for this one pack until it opens or the search is given up; packs opened before it
    // stay open during a retry.
    for (;;) {
      const uint32_t flags = Engine().flags.load();
      ArcPack* pack = &set->packs[k];
      bool memoryFailed = false;
      auto attempt = [&](const fs::path& folder) {
        // Cleared before each folder try, so that an error left from an earlier call is not
        // mistaken for running out of memory.
        ArcError = kErrNone;
        if (TryFolder(window, folder, wanted[k], pack)) return true;
        memoryFailed = memoryFailed || ArcError == kErrNoMemory;
        return false;
      };
      // The short-circuit order is the search priority: a pack in the command-line folder hides
      // one of the same name in the later places.
      const bool open = ((flags & kEngineFolderFromCommandLine) && attempt(cfg.commandLineDataFolder)) ||
                        ((flags & kEngineRegistryFolderValid) && attempt(cfg.registryDataFolder)) ||
                        attempt(cfg.baseDataFolder) || (discSearch && ArcCdFind(window, wanted[k], pack));
      if (open) {
        // After pack k opens the count is k + 1, so a set abandoned at its third pack has a count
        // of 2 when it is closed.
        set->count = static_cast<int32_t>(k + 1);
        break;
      }
      // Running out of memory in a folder try ends the search with its own box, even when a prompt
      // was given, because asking for a disc would not help.
      if (memoryFailed) {
        plat::BoxSpec spec;
        spec.owner = window;
        spec.titleSjis = StartupNamesGet().appTitle;
        spec.textSjis = "\n" + ErrorText(kErrNoMemory) + "\n\n[shell\\startup_config," +
                        std::to_string(kPlaceSetMemory) + "]";
        spec.buttons = plat::BoxButtons::Ok;
        spec.icon = plat::BoxIcon::Error;
        ReportBoxShow(spec);
        ArcSetClose(set.get());
        return 0;
      }
      if (!prompt) {
        ArcSetClose(set.get());
        return 0;
      }
      plat::BoxSpec spec;
      spec.owner = window;
      spec.titleSjis = StartupNamesGet().appTitle;
      spec.textSjis = *prompt + "\n\nFILE : " + wanted[k] + "\n";
      spec.buttons = ignorable ? plat::BoxButtons::AbortRetryIgnore : plat::BoxButtons::RetryCancel;
      spec.icon = ignorable ? plat::BoxIcon::Warning : plat::BoxIcon::Error;
      // Both cases make Retry the default: index 1 of Abort, Retry, Ignore and index 0 of Retry,
      // Cancel.
      spec.defaultButton = ignorable ? 1 : 0;
      const plat::BoxAnswer answer = ReportBoxShow(spec);
      if (answer == plat::BoxAnswer::Retry) continue;
      ArcSetClose(set.get());
      // Ignoring one missing pack gives up the whole set, including the packs of it that had
      // already opened.
      return answer == plat::BoxAnswer::Ignore && ignorable ? 1 : 0;
    }
  }
  // The set is handed to `out` only once all its packs are open, so callers do not see a partial
  // one.
  ArcSetBaseDir(set.get(), "\\");
  *out = std::move(set);
  return 1;
}

int ArcSetsOpen(plat::Window* window) {
  ArcSetsClose();
  const StartupNames& names = StartupNamesGet();
  for (int k = kArcSetScenario; k <= kArcSetSe; ++k) {
    const auto kind = static_cast<ArcSetKind>(k);
    const std::string prompt = PromptMake(kind);
    const auto& list = names.archives[k];
    // From BGM onwards the player may go on without the set. ArcSetGet then returns null for that
    // kind, so its users must expect that.
    if (!ArcSetFind(window, kind >= kArcSetBgm, static_cast<int>(list.size()), list.data(), &Sets()[k], 1,
                    &prompt)) {
      ArcSetsClose();
      return 0;
    }
  }
  const auto& update = names.archives[kArcSetUpdate];
  // The update set is optional: there is no prompt and no disc search, and the result is not
  // checked. When the pack is absent, no global set is installed.
  ArcSetFind(window, 0, static_cast<int>(update.size()), update.data(), &Sets()[kArcSetUpdate], 0, nullptr);
  if (Sets()[kArcSetUpdate]) ArcSetGlobal(Sets()[kArcSetUpdate].get());
  return 1;
}

void ArcSetsClose() {
  // The global set is a plain pointer to the update set, so it must be released before that set is
  // destroyed below. The comparison leaves a global set installed by other code in place.
  if (Sets()[kArcSetUpdate] && ArcGlobalGet() == Sets()[kArcSetUpdate].get()) ArcGlobalRelease();
  for (auto& set : Sets()) {
    ArcSetClose(set.get());
    set.reset();
  }
}

ArcSet* ArcSetGet(ArcSetKind kind) {
  // A kind outside the six gives null too. The sets stay owned here, so a returned pointer is good
  // only until ArcSetsClose, which ArcSetsOpen and StartupConfigReset also call.
  return kind >= 0 && kind < kArcSetKinds ? Sets()[static_cast<size_t>(kind)].get() : nullptr;
}

}  // namespace zek
