// Message boxes: the headless script and log, and the choice of back end.
#include "platform/msgbox.h"

#include <deque>
#include <mutex>

#include "platform/text.h"
#include "platform/thread.h"
#include "platform/transcript.h"
#include "platform/window.h"

namespace plat {

BoxAnswer DesktopBoxShow(const BoxSpec& spec);  // desktop back end (window_desktop.cpp)

namespace {
std::mutex g_m;
std::deque<BoxAnswer> g_script;
std::vector<BoxRecord> g_log;
bool g_hold = false;
// The Retry answers given in a row to boxes of the same text (headless).
std::string g_retryText;
int g_retryRun = 0;

const char* AnswerName(BoxAnswer a) {
  switch (a) {
    case BoxAnswer::Ok:
      return "OK";
    case BoxAnswer::Cancel:
      return "Cancel";
    case BoxAnswer::Abort:
      return "Abort";
    case BoxAnswer::Retry:
      return "Retry";
    case BoxAnswer::Ignore:
      return "Ignore";
    case BoxAnswer::Yes:
      return "Yes";
    case BoxAnswer::No:
      return "No";
  }
  return "?";
}

// The body on one line: line breaks written as the two characters \n, blanks and breaks trimmed.
std::string BodyLine(const std::string& sjisText) {
  const std::string utf8 = SjisToUtf8(sjisText);
  size_t b = 0, e = utf8.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (b < e && blank(utf8[b])) ++b;
  while (e > b && blank(utf8[e - 1])) --e;
  std::string out;
  for (size_t i = b; i < e; ++i) {
    if (utf8[i] == '\r') continue;
    if (utf8[i] == '\n')
      out += "\\n";
    else
      out += utf8[i];
  }
  return out;
}

// The headless answer when no script gives one: the default button, except that the exit question is
// answered Yes and a Retry box asked for the same text a third time in a row is given up (Cancel, or
// Ignore when it has no Cancel), so that a run never waits for ever.
BoxAnswer HeadlessDefault(const BoxSpec& spec) {
  if (spec.buttons == BoxButtons::YesNo && BodyLine(spec.textSjis) == "終了しますか？") return BoxAnswer::Yes;
  const BoxAnswer answer = BoxDefaultAnswer(spec.buttons, spec.defaultButton);
  if (answer == BoxAnswer::Retry && g_retryRun >= 2 && g_retryText == spec.textSjis)
    return spec.buttons == BoxButtons::RetryCancel ? BoxAnswer::Cancel : BoxAnswer::Ignore;
  return answer;
}

// Counts the Retry answers in a row for one text (under g_m).
void RetryRunNote(const BoxSpec& spec, BoxAnswer answer) {
  if (answer != BoxAnswer::Retry) {
    g_retryRun = 0;
    g_retryText.clear();
  } else if (g_retryRun > 0 && g_retryText == spec.textSjis) {
    ++g_retryRun;
  } else {
    g_retryRun = 1;
    g_retryText = spec.textSjis;
  }
}

BoxAnswer HeadlessBoxShow(const BoxSpec& spec) {
  BoxAnswer answer = BoxAnswer::Ok;
  // Takes the next scripted answer, or the headless default unless boxes are held.
  auto take = [&] {
    std::lock_guard lk(g_m);
    if (!g_script.empty()) {
      answer = g_script.front();
      g_script.pop_front();
    } else if (!g_hold) {
      answer = HeadlessDefault(spec);
    } else {
      return false;
    }
    RetryRunNote(spec, answer);
    g_log.push_back({spec.titleSjis, spec.textSjis, spec.buttons, spec.icon, answer});
    return true;
  };
  if (!take()) RunModalLoop(take, 1);  // off the main thread this polls
  const std::string line =
      "box: " + SjisToUtf8(spec.titleSjis) + ": " + BodyLine(spec.textSjis) + " -> " + AnswerName(answer);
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
  const BoxAnswer answer = BackendGet() == Backend::Desktop ? DesktopBoxShow(spec) : HeadlessBoxShow(spec);
  TranscriptLine("box " + BodyLine(spec.textSjis) + " -> " + AnswerName(answer));
  return answer;
}

void BoxScriptPush(BoxAnswer answer) {
  std::lock_guard lk(g_m);
  g_script.push_back(answer);
}

void BoxScriptClear() {
  std::lock_guard lk(g_m);
  g_script.clear();
  g_retryRun = 0;
  g_retryText.clear();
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
