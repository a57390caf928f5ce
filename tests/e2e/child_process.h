// A child process for the end-to-end tests: the real program started with its own arguments and
// environment, its standard output and error read as they come, and every wait bounded by a deadline
// after which the child is killed and the wait fails.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using Deadline = std::chrono::steady_clock::time_point;

/// A deadline `seconds` of real time from now: the guard that turns a hang into a failed test.
Deadline DeadlineIn(int seconds);

class Child {
 public:
  /// `env` holds "NAME=VALUE" entries: the whole environment of the child.
  Child(std::filesystem::path program, std::vector<std::string> args, std::vector<std::string> env);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  /// Kills a child that still runs and reaps it.
  ~Child();

  /// Starts it. False with `why`.
  bool Start(std::string* why);
  /// Reads until standard output holds `line` as a whole line. False when the child closed its output
  /// first or the deadline passed (then it is killed).
  bool WaitForLine(std::string_view line, Deadline deadline);
  /// Reads both outputs to their end and reaps the child. False when the deadline passed first (then it
  /// is killed and reaped).
  bool Finish(Deadline deadline);
  /// Stops the child (SIGSTOP) for `pause` of real time, reading its output meanwhile, then lets it go
  /// on: what a machine too busy to run it for that long does to it. False when it had ended.
  bool Hold(std::chrono::milliseconds pause);

  bool Running() const { return pid_ > 0; }
  /// The exit code after Finish; -1 when it ended by a signal.
  int ExitCode() const { return exitCode_; }
  int Signal() const { return signal_; }
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  // Reads what is there, waiting at most until `deadline`; false at the deadline.
  bool Pump(Deadline deadline);
  void KillAndReap();
  void Reap();

  std::filesystem::path program_;
  std::vector<std::string> args_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  int exitCode_ = -1;
  int signal_ = 0;
  std::string out_;
  std::string err_;
};

/// The current environment without the variables the tests set or that would reach outside the test's
/// folders (the runtime folder, home, configuration and temporary folders, displays), plus `extra`.
std::vector<std::string> EnvironmentFor(const std::vector<std::string>& extra);

/// The lines of a text (the last one without its line break too).
std::vector<std::string> LinesOf(std::string_view text);

/// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view bytes);

}  // namespace e2e
