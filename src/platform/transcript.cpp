// The run transcript: lines on standard output under one lock, or kept for a test.
#include "platform/transcript.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/text.h"

namespace plat {
namespace {
std::mutex g_m;
std::atomic<bool> g_on{false};
bool g_capture = false;
std::vector<std::string> g_lines;
}  // namespace

void TranscriptEnable(bool on) { g_on = on; }
bool TranscriptEnabled() { return g_on; }

void TranscriptLine(std::string_view utf8) {
  std::lock_guard lk(g_m);
  if (g_capture) {
    g_lines.emplace_back(utf8);
    return;
  }
  if (!g_on) return;
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void TranscriptLineSjis(std::string_view prefix, std::string_view sjis) {
  if (!g_on) {
    std::lock_guard lk(g_m);
    if (!g_capture) return;
  }
  std::string line(prefix);
  line += SjisToUtf8(sjis);
  TranscriptLine(line);
}

void TranscriptCaptureSet(bool on) {
  std::lock_guard lk(g_m);
  g_capture = on;
  if (!on) g_lines.clear();
}

std::vector<std::string> TranscriptTake() {
  std::lock_guard lk(g_m);
  std::vector<std::string> out;
  out.swap(g_lines);
  return out;
}

}  // namespace plat
