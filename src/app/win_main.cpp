// WinMain's steps as the program's main: start-up in order, the message loop, teardown in order.
#include "app/win_main.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "base/utility.h"
#include "game/battle_commands.h"
#include "game/game_module.h"
#include "game/save_file.h"
#include "game/save_point.h"
#include "graphics/bitmap.h"
#include "graphics/pixel_kernels.h"
#include "map/map_select.h"
#include "platform/instance.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/timing.h"
#include "platform/transcript.h"
#include "platform/window.h"
#include "scenario/data_commands.h"
#include "scenario/engine_commands.h"
#include "scenario/message_commands.h"
#include "scenario/scenario_host.h"
#include "scenario/system_commands.h"
#include "shell/main_window.h"
#include "shell/message_output.h"
#include "shell/scene_thread.h"
#include "shell/screen_modes.h"
#include "shell/screen_setup.h"
#include "shell/settings_file.h"
#include "shell/shell_hooks.h"
#include "shell/startup_config.h"
#include "shell/text_choice.h"

namespace kest {

namespace {

// The single-instance name of this title; the lock file and socket are named after it.
constexpr char kInstanceName[] = "__FENO_ZEK_SEMAPHORE_SOFT__KESTRAVANE_TRY__";

void Usage(FILE* to) {
  std::fputs(
      "usage: kest [FOLDER] [/H N] [/T] [--headless] [--transcript] [--close-after MS]\n"
      "  FOLDER            the folder that holds the game's DATA folder\n"
      "  /H N              wait for handle N before starting\n"
      "  /T                the T option of the game\n"
      "  --headless        run without a window system\n"
      "  --transcript      print one line per event on standard output\n"
      "  --close-after MS  close the window after MS milliseconds\n"
      "  --choose K1,K2,.. a headless run's answers to its choices, in order (1 the first item)\n"
      "  --cells X,Y;X,Y.. a headless run's answers to its cell selections, in order\n"
      "  --save-at K:N     save into slot N (0-20) at the K-th wait for the player\n"
      "  --load N          start by loading slot N (0-20)\n"
      "  --timings         print start-up and frame timings on standard error\n"
      "  --autoplay        play without a player in a window too (answers as headless, ends at the title)\n",
      to);
}

bool IsTitleFile(const char* file) {
  static const char kTitle[] = "\\ZD\\TITLE";
  if (!file) return false;
  size_t i = 0;
  for (; kTitle[i] && file[i]; ++i) {
    char c = file[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != kTitle[i]) return false;
  }
  return !kTitle[i] && !file[i];
}

// "1,2,1" into {1, 2, 1}: numbers from 1, separated by commas.
bool ChoicesParse(const char* text, std::vector<int>* out) {
  out->clear();
  const char* p = text;
  for (;;) {
    char* end = nullptr;
    errno = 0;
    const long k = std::strtol(p, &end, 10);
    if (end == p || errno || k < 1 || k > 0x7FFFFFFF) return false;
    out->push_back(static_cast<int>(k));
    if (*end == 0) return true;
    if (*end != ',') return false;
    p = end + 1;
  }
}

// "3,4;5,6" into {{3, 4}, {5, 6}}: grid cells 0-16.
bool CellsParse(const char* text, std::vector<std::pair<int, int>>* out) {
  out->clear();
  const char* p = text;
  for (;;) {
    char* end = nullptr;
    const long x = std::strtol(p, &end, 10);
    if (end == p || *end != ',' || x < 0 || x > 16) return false;
    p = end + 1;
    const long y = std::strtol(p, &end, 10);
    if (end == p || y < 0 || y > 16) return false;
    out->emplace_back(static_cast<int>(x), static_cast<int>(y));
    if (*end == 0) return true;
    if (*end != ';') return false;
    p = end + 1;
  }
}

int g_titleRuns = 0;
bool g_unattended = false;  // headless, or --autoplay

// Without a player: the player would close the window when the game comes back to its title a second
// time.
int TitleAgainGate(plat::Window* window, const char* file) {
  if (!IsTitleFile(file)) return 1;
  if (g_titleRuns == 0) plat::TimingPresentMark("title_frame_ms");
  if (!g_unattended) {
    g_titleRuns = 1;
    return 1;
  }
  if (++g_titleRuns < 2) return 1;
  plat::TranscriptLine("title again");
  zek::Engine().exitCode = 0;
  zek::Engine().quit = true;
  if (window) window->Post(plat::Msg::Close);
  return 0;
}

}  // namespace

int AppOptionsParse(int argc, char** argv, AppOptions* o) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--headless") {
      o->headless = true;
    } else if (a == "--transcript") {
      o->transcript = true;
    } else if (a == "--timings") {
      o->timings = true;
    } else if (a == "--autoplay") {
      o->autoplay = true;
    } else if (a == "--close-after") {
      const char* text = i + 1 < argc ? argv[++i] : "";
      char* end = nullptr;
      errno = 0;
      const unsigned long ms = std::strtoul(text, &end, 10);
      if (errno || end == text || *end || text[0] == '-' || ms > 0x7FFFFFFFul) {
        std::fprintf(stderr, "kest: --close-after wants milliseconds, not \"%s\"\n", text);
        Usage(stderr);
        return 2;
      }
      o->closeAfterGiven = true;
      o->closeAfterMs = static_cast<uint32_t>(ms);
    } else if (a == "--choose") {
      if (!ChoicesParse(i + 1 < argc ? argv[++i] : "", &o->choose)) {
        std::fprintf(stderr, "kest: --choose wants item numbers from 1, as 1,2,1\n");
        Usage(stderr);
        return 2;
      }
    } else if (a == "--cells") {
      if (!CellsParse(i + 1 < argc ? argv[++i] : "", &o->cells)) {
        std::fprintf(stderr, "kest: --cells wants cells X,Y from 0 to 16, separated by ';', as 3,4;5,6\n");
        Usage(stderr);
        return 2;
      }
    } else if (a == "--save-at") {
      int k = 0, n = 0;
      char tail = 0;
      if (i + 1 >= argc || std::sscanf(argv[++i], "%d:%d%c", &k, &n, &tail) != 2 || k < 1 || n < 0 ||
          n > 20) {
        std::fprintf(stderr, "kest: --save-at wants K:N, a wait from 1 and a slot 0-20, as 3:0\n");
        Usage(stderr);
        return 2;
      }
      o->saveAtWait = k, o->saveAtSlot = n;
    } else if (a == "--load") {
      int n = 0;
      char tail = 0;
      if (i + 1 >= argc || std::sscanf(argv[++i], "%d%c", &n, &tail) != 1 || n < 0 || n > 20) {
        std::fprintf(stderr, "kest: --load wants a slot 0-20\n");
        Usage(stderr);
        return 2;
      }
      o->loadSlot = n;
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 1;
    } else if (a.size() >= 2 && a[0] == '-' && (a[1] == '-' || a.size() == 2)) {
      std::fprintf(stderr, "kest: unknown option \"%s\"\n", a.c_str());
      Usage(stderr);
      return 2;
    } else if ((a == "/H" || a == "/h") && i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
      words.push_back(a + argv[++i]);  // "/H N" is read as "/HN"
    } else {
      words.push_back(a);
    }
  }
  std::vector<const char*> v{argv[0]};
  for (const std::string& w : words) v.push_back(w.c_str());
  o->commandLine = zek::CommandLineFromArgs(static_cast<int>(v.size()), v.data());
  return 0;
}

int WinMain(const AppOptions& options) {
  using namespace zek;
  // 1. The program folder; another running copy is raised and this one ends.
  ModuleFolderGet(nullptr);
  if (InstanceActivate(kInstanceName)) return 0;

  // 2. The game's hooks, then the engine state as start-up leaves it.
  GameModuleInstall();
  BattleCommandsInstall();
  EngineStateReset();
  InputReset();
  StageSizeSet(640, 480, 24);
  g_titleRuns = 0;
  g_unattended = plat::BackendGet() == plat::Backend::Headless || options.autoplay;
  ScenarioRunGateSet(TitleAgainGate);
  if (g_unattended) {
    // No player: click waits are clicked away at once and choices take the given answers.
    if (options.autoplay) HeadlessAnsweringForce(1);
    ClickWaitAnsweredSet(true);
    HeadlessChoicesSet(options.choose);
    HeadlessCellsSet(options.cells);
    kest::SaveAtSet(options.saveAtWait, options.saveAtSlot);
    kest::SaveStartLoadSet(options.loadSlot);
    // The same answers must play the same game: the random numbers do not follow the clock.
    RandomRepeatableSet(true);
  }

  // 3. The command line and the developer library.
  CommandLineRead(options.commandLine);
  if (Engine().flags.load() & kEngineWaitHandleAtStart)
    plat::LogLine("kest: /H names a handle of another system; there is nothing to wait for");

  // 4. The single-instance lock.
  std::string why;
  std::unique_ptr<plat::InstanceLock> instance = plat::InstanceLockTake(kInstanceName, &why);
  if (!instance) {
    const std::string line = "kest: another copy runs (" + why + ")";
    plat::LogLine(line.c_str());
    return 0;
  }

  // 5. Tables, system, folders.
  BitmapCubeInit();
  LumaTablesInit();
  BlendTablesInit();
  DodgeTableInit();
  if (!SystemInfoRead()) return 0;
  RegistryFolderRead();
  DataFoldersMake();

  // 6. The scenario host (and the game's set-up) and the pack sets.
  EngineCommandsInstall();
  if (!ScenarioHostInit() || !ArcSetsOpen(nullptr)) {
    ArcSetsClose();
    return 0;
  }
  DataSourcesInstall();

  // 7. The game's window set-up: the stage size and the first scene.
  const int32_t first = GameWindowSetup(nullptr);
  if (first == -1) {
    ArcSetsClose();
    return 0;
  }

  // 8. The settings file. The game's set-up made the menu bar (MainMenuSet) that the window shows.
  SettingsLoad();

  // 9. The window.
  int32_t width = 640, height = 480;
  StageSizeGet(&width, &height, nullptr);
  plat::Window* window = MainWindowCreate(width, height);
  if (!window) {
    ArcSetsClose();
    return 0;
  }
  instance->WindowSet(window);
  MessageDefaultFontSet(ScreenFontGet());

  // 10. The first scene, and the loop.
  window->Post(plat::EngineMsg(kSceneStartMsg), static_cast<uintptr_t>(static_cast<uint32_t>(first)), 0);
  if (options.closeAfterGiven) plat::HeadlessInputPush(plat::Msg::Close, 0, 0, options.closeAfterMs);
  const int code = plat::RunMainLoop();

  // 11. Teardown in order.
  instance->WindowSet(nullptr);
  ScenarioHostExit(nullptr);
  SystemCommandsReset();  // the cursors the scenario loaded
  DataCommandsReset();    // blocks the scenario never freed
  SettingsSave();
  ScreenSaverRestore();
  DisplayModeRestore();
  if (Engine().flags.load() & kEngineDebugMode) DebugTraceRingFree();
  instance.reset();
  return code;
}

}  // namespace kest
