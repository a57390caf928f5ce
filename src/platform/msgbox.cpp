// Message boxes: the headless script and log, and the choice of back end.
#include "platform/msgbox.h"

#include <deque>
#include <mutex>

#include "platform/text.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace plat {

BoxAnswer DesktopBoxShow(const BoxSpec& spec);  // desktop back end (window_desktop.cpp)

namespace {
std::mutex g_m;
std::deque<BoxAnswer> g_script;
std::vector<BoxRecord> g_log;
bool g_hold = false;

BoxAnswer HeadlessBoxShow(const BoxSpec& spec) {
  BoxAnswer answer = BoxAnswer::Ok;
  // Takes the next scripted answer, or the default one unless boxes are held.
  auto take = [&] {
    std::lock_guard lk(g_m);
    if (!g_script.empty()) {
      answer = g_script.front();
      g_script.pop_front();
    } else if (!g_hold) {
      answer = BoxDefaultAnswer(spec.buttons, spec.defaultButton);
    } else {
      return false;
    }
    g_log.push_back({spec.titleSjis, spec.textSjis, spec.buttons, spec.icon, answer});
    return true;
  };
  if (!take()) RunModalLoop(take, 1);  // off the main thread this polls
  const std::string line = "box: " + SjisToUtf8(spec.titleSjis) + ": " + SjisToUtf8(spec.textSjis);
  LogLine(line.c_str());
  return answer;
}
}  // namespace

BoxAnswer BoxDefaultAnswer(BoxButtons buttons, int defaultButton) {
  static const BoxAnswer kAnswers[][3] = {
      {BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Ok},
      {BoxAnswer::Ok, BoxAnswer::Cancel, BoxAnswer::Cancel},
      {BoxAnswer::Retry, BoxAnswer::Cancel, BoxAnswer::Cancel},
      {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::No},
      {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel},
      {BoxAnswer::Abort, BoxAnswer::Retry, BoxAnswer::Ignore},
  };
  const int b = defaultButton < 0 || defaultButton > 2 ? 0 : defaultButton;
  return kAnswers[static_cast<int>(buttons)][b];
}

BoxAnswer BoxShow(const BoxSpec& spec) {
  if (BackendGet() == Backend::Desktop) return DesktopBoxShow(spec);
  return HeadlessBoxShow(spec);
}

void BoxScriptPush(BoxAnswer answer) {
  std::lock_guard lk(g_m);
  g_script.push_back(answer);
}

void BoxScriptClear() {
  std::lock_guard lk(g_m);
  g_script.clear();
}

void BoxScriptHoldSet(bool hold) {
  std::lock_guard lk(g_m);
  g_hold = hold;
}

std::vector<BoxRecord> BoxLogTake() {
  std::lock_guard lk(g_m);
  std::vector<BoxRecord> out;
  out.swap(g_log);
  return out;
}

}  // namespace plat
