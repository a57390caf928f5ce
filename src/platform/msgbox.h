// Message boxes callable from any thread. Desktop: a modal box drawn in the window and answered in a
// nested loop on the main thread (callers on other threads wait). Headless: answered from a script
// (the default button when the script is empty), each box logged.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class Window;

enum class BoxButtons { Ok, OkCancel, RetryCancel, YesNo, YesNoCancel, AbortRetryIgnore };
enum class BoxIcon { None, Info, Warning, Error, Question };
/// The answers; the numbers are our own.
enum class BoxAnswer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct BoxSpec {
  Window* owner = nullptr;   // the window the box is modal to (may be null)
  std::string textSjis;      // the body, Shift-JIS, lines separated by '\n'
  std::string titleSjis;     // the caption, Shift-JIS
  BoxButtons buttons = BoxButtons::Ok;
  BoxIcon icon = BoxIcon::None;
  int defaultButton = 0;     // 0 the first button, 1 the second, 2 the third
};

/// Shows a box and answers the button chosen. Any thread.
BoxAnswer BoxShow(const BoxSpec& spec);

/// One box as the headless back end saw it.
struct BoxRecord {
  std::string titleSjis;
  std::string textSjis;
  BoxButtons buttons;
  BoxIcon icon;
  BoxAnswer answer;
};

/// Headless: the next box is answered with `answer` (queued in order). Any thread.
void BoxScriptPush(BoxAnswer answer);
void BoxScriptClear();
/// Headless: while held, a box with no scripted answer waits for one (on the main thread serving
/// messages in a modal loop meanwhile) instead of taking the default button. Any thread.
void BoxScriptHoldSet(bool hold);
/// Headless: the boxes shown so far, oldest first; taking them clears the log.
std::vector<BoxRecord> BoxLogTake();
/// The answer of a box's default button.
BoxAnswer BoxDefaultAnswer(BoxButtons buttons, int defaultButton);

}  // namespace plat
