// The sample game's budgets, measured on the real program: resident memory beyond the font files over
// whole headless playthroughs and over a windowed run (when a display is there), the time from launch
// to the first frames, the stage frames' compose and present times in a window, and the wall time of
// the three scripted headless playthroughs. Prints one "NAME [RUN] VALUE" line per figure, then the
// figures against their aims. Each run has its own folders (program, runtime, home, temporary).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRunSeconds = 180;  // a run that has not ended by then is killed and reported

struct RunResult {
  bool ended = false;
  int exitCode = -1;
  double wallMs = 0;
  double peakBeyondFontsMb = 0;           // the largest resident set seen, font files' pages left out
  double peakAnonMb = 0, peakLibsMb = 0;  // at that moment: the program's own memory, shared libraries
  double peakTotalMb = 0;                 // the kernel's high-water mark of the whole resident set
  std::map<std::string, double> marks;    // "timing NAME MS": ms from launch to the line's arrival
  std::map<std::string, double> values;   // "timing NAME VALUE" as printed
  std::string out, err;
};

bool IsFontPath(const std::string& line) {
  for (const char* ext : {".ttf", ".otf", ".ttc", ".TTF", ".OTF", ".TTC"})
    if (line.size() > std::strlen(ext) && line.ends_with(ext)) return true;
  return false;
}

// The resident set of `pid` from its smaps, in kB.
struct Resident {
  long totalKb = 0;
  long fontKb = 0;  // pages of font files
  long anonKb = 0;  // anonymous pages: the heap, stacks and every private copy
  long libsKb = 0;  // pages of shared libraries (".so" mappings)
};

bool ResidentRead(pid_t pid, Resident* out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  if (!in) return false;
  long total = 0, font = 0, anon = 0, libs = 0;
  bool inFont = false, inLib = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const char c = line[0];
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {  // a mapping's header line
      inFont = IsFontPath(line);
      inLib = line.find(".so") != std::string::npos && line.find('/') != std::string::npos;
    } else if (line.rfind("Rss:", 0) == 0) {
      const long kb = std::strtol(line.c_str() + 4, nullptr, 10);
      total += kb;
      if (inFont) font += kb;
      if (inLib) libs += kb;
    } else if (line.rfind("Anonymous:", 0) == 0) {
      anon += std::strtol(line.c_str() + 10, nullptr, 10);
    }
  }
  *out = Resident{total, font, anon, libs};
  return total > 0;
}

// Splits complete lines off `buffer`; each "timing NAME VALUE" line is noted with its arrival time.
void TimingLinesTake(std::string& buffer, double sinceLaunchMs, RunResult& r) {
  size_t at;
  while ((at = buffer.find('\n')) != std::string::npos) {
    const std::string line = buffer.substr(0, at);
    buffer.erase(0, at + 1);
    char name[64] = {};
    double value = 0;
    if (std::sscanf(line.c_str(), "timing %63s %lf", name, &value) == 2) {
      r.values[name] = value;
      if (std::string_view(name).ends_with("_ms") && !r.marks.count(name)) r.marks[name] = sinceLaunchMs;
    }
  }
}

// Runs `program` with `args` and `env` (the whole environment), reading both outputs as they come and
// sampling the resident set every few milliseconds.
RunResult Run(const fs::path& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env) {
  RunResult r;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return r;
  std::vector<std::string> argStore{program.string()};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = env;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  const Clock::time_point launch = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return r;
  }
  auto sinceLaunch = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - launch).count(); };
  std::string errLines;
  bool outOpen = true, errOpen = true;
  Resident peak;
  while (outOpen || errOpen) {
    if (sinceLaunch() > kRunSeconds * 1000.0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
    poll(fds, 2, 5);
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
        continue;
      }
      if (i == 0) {
        r.out.append(buf, static_cast<size_t>(n));
      } else {
        r.err.append(buf, static_cast<size_t>(n));
        errLines.append(buf, static_cast<size_t>(n));
        TimingLinesTake(errLines, sinceLaunch(), r);
      }
    }
    Resident now;
    if (ResidentRead(pid, &now) && now.totalKb - now.fontKb > peak.totalKb - peak.fontKb) peak = now;
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  rusage usage{};
  const pid_t reaped = wait4(pid, &status, 0, &usage);
  r.wallMs = sinceLaunch();
  r.ended = reaped == pid && WIFEXITED(status);
  r.exitCode = r.ended ? WEXITSTATUS(status) : -1;
  r.peakBeyondFontsMb = static_cast<double>(peak.totalKb - peak.fontKb) / 1024.0;
  r.peakAnonMb = static_cast<double>(peak.anonKb) / 1024.0;
  r.peakLibsMb = static_cast<double>(peak.libsKb) / 1024.0;
  r.peakTotalMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

// A fresh set of folders for one run: the program beside an empty "DATA" folder (its settings and
// saves go there), and a runtime folder, home and temporary folder of its own.
struct RunFolders {
  fs::path root;
  explicit RunFolders(const fs::path& base, const std::string& name) : root(base / name) {
    fs::remove_all(root);
    for (const char* sub : {"bin/DATA", "runtime", "home", "tmp"}) fs::create_directories(root / sub);
    fs::permissions(root / "runtime", fs::perms::owner_all);
    fs::copy_file(KEST_PROGRAM, root / "bin" / "kest");
    fs::permissions(root / "bin" / "kest", fs::perms::owner_all);
  }
  std::vector<std::string> Env(bool window) const {
    std::vector<std::string> env{"XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                                 "HOME=" + (root / "home").string(), "TMPDIR=" + (root / "tmp").string(),
                                 std::string("KEST_HEADLESS=") + (window ? "0" : "1")};
    for (const char* keep : {"PATH", "LANG", "LC_ALL", "DISPLAY", "XAUTHORITY", "SDL_RENDER_DRIVER",
                             "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    // Under Xvfb a window draws with SDL's software renderer, as the desktop tests do there: the GL one
    // would be Mesa's software rasteriser, whose driver alone is some 60 MB.
    if (window && !std::getenv("SDL_RENDER_DRIVER")) env.push_back("SDL_RENDER_DRIVER=software");
    return env;
  }
};

void Report(const char* name, const char* run, double value) {
  if (run)
    std::printf("%s %s %.1f\n", name, run, value);
  else
    std::printf("%s %.1f\n", name, value);
}

bool Check(const RunResult& r, const char* run) {
  if (r.ended && r.exitCode == 0) return true;
  std::fprintf(stderr, "sample_budget: the %s run did not end well (exit %d)\nstderr:\n%s\n", run, r.exitCode,
               r.err.c_str());
  return false;
}

}  // namespace

int main() {
  const fs::path base = fs::temp_directory_path() / ("kest-budget-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  const fs::path game = base / "game";
  fs::copy(KEST_SAMPLE_FOLDER, game, fs::copy_options::recursive);
  if (!fs::exists(game / "DATA" / "KSXA00.FZP")) {
    std::fprintf(stderr, "sample_budget: the sample's data is not built (%s)\n", KEST_SAMPLE_FOLDER);
    return 1;
  }
  bool ok = true;

  // The three scripted headless playthroughs, each from a fresh installation.
  struct Play {
    const char* name;
    const char* choose;
  };
  const Play plays[] = {{"first-answers", nullptr}, {"branch-1", "1,1,1"}, {"branch-2", "1,2,2,2"}};
  double headlessWallMs = 0, headlessRssMb = 0, headlessTotalMb = 0, headlessAnonMb = 0, headlessLibsMb = 0;
  RunResult firstPlay;
  for (const Play& p : plays) {
    RunFolders folders(base, p.name);
    std::vector<std::string> args{"--headless", "--transcript", "--timings"};
    if (p.choose) args.insert(args.end(), {"--choose", p.choose});
    args.push_back(game.string());
    RunResult r = Run(folders.root / "bin" / "kest", args, folders.Env(false));
    ok = Check(r, p.name) && ok;
    Report("headless_wall_ms", p.name, r.wallMs);
    headlessWallMs += r.wallMs;
    if (r.peakBeyondFontsMb > headlessRssMb) {
      headlessRssMb = r.peakBeyondFontsMb;
      headlessAnonMb = r.peakAnonMb;
      headlessLibsMb = r.peakLibsMb;
    }
    headlessTotalMb = std::max(headlessTotalMb, r.peakTotalMb);
    if (!p.choose) firstPlay = std::move(r);
  }
  Report("headless_three_wall_s", nullptr, headlessWallMs / 1000.0);
  Report("peak_rss_mb", "headless", headlessRssMb);
  Report("peak_rss_with_fonts_mb", "headless", headlessTotalMb);
  Report("peak_anon_mb", "headless", headlessAnonMb);
  Report("peak_libs_mb", "headless", headlessLibsMb);
  if (firstPlay.marks.count("first_frame_ms"))
    Report("first_frame_ms", "headless", firstPlay.marks["first_frame_ms"]);
  const double startup = firstPlay.marks.count("title_frame_ms") ? firstPlay.marks["title_frame_ms"] : -1;
  Report("startup_ms", nullptr, startup);

  // A windowed playthrough that answers its own waits, when there is a display (xvfb-run ./bench.sh).
  double frameP99 = -1, frameMax = -1, windowRssMb = -1;
  if (std::getenv("DISPLAY")) {
    RunFolders folders(base, "window");
    RunResult r =
        Run(folders.root / "bin" / "kest", {"--autoplay", "--timings", game.string()}, folders.Env(true));
    ok = Check(r, "window") && ok;
    windowRssMb = r.peakBeyondFontsMb;
    Report("peak_rss_mb", "window", windowRssMb);
    Report("peak_rss_with_fonts_mb", "window", r.peakTotalMb);
    Report("peak_anon_mb", "window", r.peakAnonMb);
    Report("peak_libs_mb", "window", r.peakLibsMb);
    if (r.marks.count("first_frame_ms")) Report("first_frame_ms", "window", r.marks["first_frame_ms"]);
    if (r.marks.count("title_frame_ms")) Report("title_frame_ms", "window", r.marks["title_frame_ms"]);
    if (r.values.count("frames")) Report("frames", "window", r.values["frames"]);
    frameP99 = r.values.count("frame_ms_p99") ? r.values["frame_ms_p99"] : -1;
    frameMax = r.values.count("frame_ms_max") ? r.values["frame_ms_max"] : -1;
    std::printf("frame_ms_p99 %.3f\nframe_ms_max %.3f\n", frameP99, frameMax);
    if (r.values.count("frame_cpu_ms_max"))
      std::printf("frame_cpu_ms_max %.3f\n", r.values["frame_cpu_ms_max"]);
    std::printf("window_wall_ms %.1f\n", r.wallMs);
  } else {
    std::printf("# no display: the windowed figures need one (xvfb-run ./bench.sh)\n");
    std::printf("frame_ms_p99 headless %.3f\nframe_ms_max headless %.3f\n", firstPlay.values["frame_ms_p99"],
                firstPlay.values["frame_ms_max"]);
  }

  // The figures against their aims.
  auto aim = [](const char* what, double value, double limit) {
    if (value < 0)
      std::printf("budget %s not measured\n", what);
    else
      std::printf("budget %s %.1f of %.0f %s\n", what, value, limit, value < limit ? "ok" : "OVER");
  };
  aim("peak_rss_mb(headless)", headlessRssMb, 64);
  aim("peak_rss_mb(window)", windowRssMb, 64);
  aim("startup_ms", startup, 300);
  aim("frame_ms_max", frameMax, 5);
  aim("headless_three_wall_s", headlessWallMs / 1000.0, 30);

  std::error_code ec;
  fs::remove_all(base, ec);
  return ok ? 0 : 1;
}
