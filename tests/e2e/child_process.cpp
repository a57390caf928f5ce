// The end-to-end tests' child process: posix_spawn with two close-on-exec pipes, poll() bounded by the
// deadline, SIGKILL when it passes.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Spawns a program, collects its stdout and stderr in memory through pipes, and records how it
// ended. Every wait goes through one bounded read step, Pump, which WaitForLine, Finish and Hold
// repeat until their own condition is met. A descriptor of -1 marks a closed output and a pid of
// -1 marks no child to reap; the loops and the destructor rely on both. The free functions prepare
// the child's environment and examine the text it wrote.
extern char** environ;

namespace e2e {

Deadline DeadlineIn(int seconds) {
  return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

Child::Child(std::filesystem::path program, std::vector<std::string> args, std::vector<std::string> env)
    : program_(std::move(program)), args_(std::move(args)), env_(std::move(env)) {}

// A child still running is killed and reaped here, so a test that returns early leaves neither a
// process nor a zombie.
Child::~Child() {
  if (pid_ > 0) KillAndReap();
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

bool Child::Start(std::string* why) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    *why = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    *why = std::string("pipe: ") + std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies on 1 and 2 lose the close-on-exec flag, so they survive the exec while the original
  // pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  const std::string path = program_.string();
  // The argument and environment arrays only point into path, args_ and env_, which must stay
  // unchanged until the spawn returns.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (auto& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write ends; while it held them, the reads would never see end of file
  // and Finish would run to its deadline.
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    *why = "cannot start " + path + ": " + std::strerror(rc);
    close(out[0]);
    close(err[0]);
    return false;
  }
  pid_ = pid;
  outFd_ = out[0];
  errFd_ = err[0];
  return true;
}

// One step: waits for output, then reads at most 4096 bytes from each ready pipe. True means "go
// on", even when nothing came or both pipes are closed; false means the deadline passed or poll
// failed.
bool Child::Pump(Deadline deadline) {
  pollfd fds[2];
  int n = 0;
  if (outFd_ >= 0) fds[n++] = pollfd{outFd_, POLLIN, 0};
  if (errFd_ >= 0) fds[n++] = pollfd{errFd_, POLLIN, 0};
  if (n == 0) return true;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  // One wait lasts at most a second; a timeout returns true, and the caller's next step checks the
  // deadline again.
  const int ready =
      poll(fds, static_cast<nfds_t>(n), static_cast<int>(std::min<int64_t>(left.count(), 1000)));
  if (ready < 0 && errno != EINTR) return false;
  for (int i = 0; i < n && ready > 0; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    const ssize_t got = read(fds[i].fd, buf, sizeof buf);
    if (got > 0) {
      (fds[i].fd == outFd_ ? out_ : err_).append(buf, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // End of file or a real read error retires the descriptor, so later steps poll only the
      // other one.
      int& fd = fds[i].fd == outFd_ ? outFd_ : errFd_;
      close(fd);
      fd = -1;
    }
  }
  return true;
}

bool Child::WaitForLine(std::string_view line, Deadline deadline) {
  for (;;) {
    // Only text before the last newline is compared: with "ready\nloa" buffered, "ready" can match
    // but "loa" cannot yet.
    const size_t complete = out_.rfind('\n');
    if (complete != std::string::npos) {
      for (const std::string& l : LinesOf(std::string_view(out_).substr(0, complete)))
        if (l == line) return true;
    }
    if (outFd_ < 0) return false;
    if (!Pump(deadline)) {
      KillAndReap();
      return false;
    }
  }
}

bool Child::Finish(Deadline deadline) {
  while (outFd_ >= 0 || errFd_ >= 0) {
    if (!Pump(deadline)) {
      KillAndReap();
      return false;
    }
  }
  // Both outputs are closed: the child has ended (it starts no other process that could hold them).
  if (pid_ > 0) Reap();
  return true;
}

bool Child::Hold(std::chrono::milliseconds pause) {
  if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0) return false;
  // A stopped child writes nothing: the poll only bounds the pause (an ended one closed its outputs).
  const Deadline until = std::chrono::steady_clock::now() + pause;
  while ((outFd_ >= 0 || errFd_ >= 0) && Pump(until)) {
  }
  return kill(pid_, SIGCONT) == 0;
}

void Child::Reap() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Forgetting the pid keeps the destructor from signalling a number the system may have given to
  // another process.
  pid_ = -1;
  if (WIFEXITED(status)) {
    exitCode_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exitCode_ = -1;
    signal_ = WTERMSIG(status);
  }
}

void Child::KillAndReap() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Reap();
}

std::vector<std::string> EnvironmentFor(const std::vector<std::string>& extra) {
  static const char* const kDropped[] = {"XDG_RUNTIME_DIR", "HOME",    "XDG_CONFIG_HOME", "KEST_CONFIG_DIR",
                                         "TMPDIR",          "DISPLAY", "WAYLAND_DISPLAY", "KEST_HEADLESS"};
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (std::find(std::begin(kDropped), std::end(kDropped), name) == std::end(kDropped)) env.push_back(entry);
  }
  // Inherited values of the dropped names are gone by now, so a HOME in extra does not compete
  // with the caller's.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Decodes each sequence to its code point: E3 81 82 starts with 3, becomes 0xC1, then 0x3042. Lead
// bytes C0 and C1 are refused because they could only begin overlong forms.
bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    int more;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + more >= bytes.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto t = static_cast<uint8_t>(bytes[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Refuses what the lead byte alone lets through: overlong forms such as E0 80 80, surrogates,
    // and values above 0x10FFFF.
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

}  // namespace e2e
