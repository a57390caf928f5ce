// The dialog service: modal dialogs laid out from templates (id, kind, text, place, range) and run with
// a dialog procedure that gets init, command, scroll, timer and draw-item notices. The control model is
// the same on both back ends; the desktop draws it as a Dear ImGui modal window over the stage, the
// headless back end runs the scripts that tests queue.
//
// Threads: everything here runs on the main thread (other threads ask the main window to run a dialog).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace plat {

/// Notices a dialog procedure gets (msg).
enum DialogMsg : uint32_t {
  kDlgInit = 1,      ///< the controls exist and are empty; fill them
  kDlgCommand = 2,   ///< wParam: control id | (DialogNotice << 16)
  kDlgHScroll = 3,   ///< trackbars: wParam DialogScroll | (position << 16), lParam the control id
  kDlgVScroll = 4,   ///< scroll bars: the same
  kDlgTimer = 5,     ///< the dialog's timer elapsed
  kDlgDrawItem = 6,  ///< an owner-drawn control: wParam its id, lParam a DialogCanvas* to paint
};
/// The high word of kDlgCommand's wParam.
enum DialogNotice : uint32_t {
  kDlgClicked = 0,    ///< a button or check box was pressed (also Enter = 1 and Esc = 2)
  kDlgSelChange = 1,  ///< a combo box's selection changed
  kDlgKillFocus = 2,  ///< an edit field lost the focus
  kDlgEditChange = 3  ///< an edit field's text changed
};
/// Scroll codes of kDlgHScroll and kDlgVScroll.
enum DialogScroll : uint32_t {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEnd = 8
};
/// Ids of the two standard buttons.
inline constexpr int kDlgOk = 1;
inline constexpr int kDlgCancel = 2;

/// Control kinds of a template.
enum class CtlKind {
  Text,       ///< static text
  Button,     ///< push button
  DefButton,  ///< the default push button (Enter)
  Check,      ///< check box
  Trackbar,   ///< horizontal slider with a range
  UpDown,     ///< number field with arrows and a range
  Combo,      ///< drop-down list
  Edit,       ///< one-line edit field (limit in bytes)
  MultiEdit,  ///< read-only multi-line text view
  Sample,     ///< owner-drawn picture (kDlgDrawItem)
  Frame,      ///< group frame with a caption
  ScrollBar   ///< vertical scroll bar with a range
};

/// One control of a template; places in pixels of the dialog's client area.
struct CtlSpec {
  int id = 0;
  CtlKind kind = CtlKind::Text;
  std::string textSjis;
  int x = 0, y = 0, width = 0, height = 0;
  int rangeMin = 0, rangeMax = 0;
};

/// A dialog template: its resource id, caption, client size and controls.
struct DialogTemplate {
  int id = 0;
  std::string titleSjis;
  int width = 300, height = 200;
  std::vector<CtlSpec> controls;
};

/// What a kDlgDrawItem notice paints: a BGR24 picture of the control's size, rows top-down.
struct DialogCanvas {
  int id = 0;
  int width = 0, height = 0;
  size_t stride = 0;
  std::vector<uint8_t> pixels;
};

class Dialog;
/// The dialog procedure: (dialog, notice, wParam, lParam) -> answer.
using DialogProcFn = intptr_t (*)(Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam);

/// Adds (or replaces) a template under its id. Any thread, before the dialog is run.
void DialogTemplateAdd(const DialogTemplate& tmpl);
/// The template of an id, or null.
const DialogTemplate* DialogTemplateFind(int id);

/// Runs dialog `resourceId` modally over `parent` with `proc`; `flag` is handed to the procedure as the
/// kDlgInit lParam. Answers the result given to Dialog::End, or -1 when there is no such template or no
/// procedure. Main thread.
intptr_t DialogRun(int32_t resourceId, Window* parent, int32_t flag, DialogProcFn proc);

/// A running dialog: its control model. The procedure reaches it through DialogOf.
class Dialog : public Window {
 public:
  struct Item {
    std::string textSjis;
    intptr_t data = 0;
  };
  /// A place on the window, in client pixels.
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  struct Control {
    CtlSpec spec;
    std::string textSjis;
    int pos = 0, rangeMin = 0, rangeMax = 0;
    bool checked = false, visible = true, enabled = true;
    size_t limit = 0;  // edit fields: the most bytes (0 none)
    std::vector<Item> items;
    int sel = -1;
    bool redraw = true;           // owner-drawn: paint again
    Rect rect;                    // where the desktop drew it (tests)
    std::vector<Rect> itemRects;  // a combo's items while its list is open (tests)
    int hoveredItem = -1;         // the item under the pointer in the open list (tests)
  };

  Dialog(const DialogTemplate& tmpl, Window* parent, DialogProcFn proc);
  ~Dialog() override;

  // ---- for the procedure ----
  Control* Find(int id);
  void TextSet(int id, std::string_view sjis);
  std::string TextGet(int id);
  void PosSet(int id, int pos);
  int PosGet(int id);
  void RangeSet(int id, int lo, int hi);
  void CheckSet(int id, bool on);
  bool CheckGet(int id);
  void LimitSet(int id, size_t bytes);
  void Show(int id, bool on);
  void Enable(int id, bool on);
  void Focus(int id);
  int FocusGet() const { return focus_; }
  void ControlMove(int id, int x, int y);
  void ComboReset(int id);
  int ComboAdd(int id, std::string_view sjis, intptr_t data);
  int ComboCount(int id);
  void ComboSelSet(int id, int index);
  int ComboSelGet(int id);
  std::string ComboItemText(int id, int index);
  intptr_t ComboItemData(int id, int index);
  /// The index of an item whose text equals `sjis`, or -1.
  int ComboFind(int id, std::string_view sjis);
  /// Asks for a kDlgDrawItem of the control.
  void Redraw(int id);
  /// Starts (ms > 0) or stops the dialog's timer.
  void TimerSet(uint32_t ms);
  uint32_t TimerGet() const { return timerMs_; }
  /// Centres the dialog over its parent (the desktop places it there; recorded for tests).
  void Centre() { centred_ = true; }
  bool Centred() const { return centred_; }
  void End(intptr_t result);
  bool Ended() const { return ended_; }
  intptr_t Result() const { return result_; }
  Window* Parent() const { return parent_; }
  const DialogTemplate& Template() const { return tmpl_; }
  std::vector<Control>& Controls() { return controls_; }

  // ---- for the back ends and tests: what a player does ----
  intptr_t Notify(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  /// Presses a button or check box (a check box toggles first).
  void Click(int id);
  /// Moves a trackbar (kDlgHScroll) or scroll bar (kDlgVScroll) by `code`; thumb codes set `pos`.
  void Scroll(int id, uint32_t code, int pos = 0);
  /// Chooses an item of a combo box.
  void Choose(int id, int index);
  /// Types into an edit field (replacing its text, cut to its limit), then leaves it (kill focus).
  void Type(int id, std::string_view sjis, bool leave = true);
  /// Asks the procedure to paint an owner-drawn control; the canvas it painted.
  const DialogCanvas& Paint(int id);
  /// The dialog's timer fires.
  void TimerFire() { Notify(kDlgTimer, 0, 0); }

  // Window: a dialog answers Send by its procedure; the rest is the control model's.
  bool Post(Msg msg, uintptr_t wParam, intptr_t lParam) override;
  intptr_t Send(Msg msg, uintptr_t wParam, intptr_t lParam) override;
  void ProcSet(WindowProc proc) override {}
  void TitleSet(std::string_view sjis) override { title_ = std::string(sjis); }
  std::string TitleGet() const override { return title_; }
  void ClientSizeSet(int width, int height) override;
  void ClientSizeGet(int& width, int& height) const override;
  bool FullScreenSet(bool on) override { return false; }
  void Destroy() override { End(0); }
  bool Destroyed() const override { return ended_; }

 private:
  DialogTemplate tmpl_;
  Window* parent_;
  DialogProcFn proc_;
  std::vector<Control> controls_;
  std::vector<DialogCanvas> canvases_;
  std::string title_;
  int width_, height_;
  int focus_ = 0;
  uint32_t timerMs_ = 0;
  bool centred_ = false, ended_ = false;
  intptr_t result_ = 0;
};

/// The dialog behind a procedure's window pointer, or null.
Dialog* DialogOf(Window* window);
/// The innermost dialog now running, or null. Main thread.
Dialog* DialogCurrent();

/// Scripts for dialogs (tests, and headless runs): each dialog run takes the first queued script and
/// calls it after kDlgInit. On the headless back end a dialog that is still open after its script (or
/// without one) gets Cancel (id 2), and is ended with 0 if that does not end it.
using DialogScript = std::function<void(Dialog&)>;
void DialogScriptPush(DialogScript script);
void DialogScriptsClear();
/// Called whenever a dialog has been initialised (tests), or cleared with null.
void DialogOpenHookSet(std::function<void(Dialog&)> hook);

}  // namespace plat
