// The dialog service's common part: templates, the control model, the run with its scripts, and the
// headless back end (scripts, then Cancel).
#include "platform/dialog.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "platform/dialog_internal.h"
#include "platform/text.h"

namespace plat {

namespace {

// Runs modal dialogs over an in-memory control model and keeps the templates, queued scripts and
// open hook they draw on in one shared registry. DialogRun builds a Dialog on its stack, lists it
// as open, sends kDlgInit, then hands it to the hook, one script and, on the desktop, the drawing
// loop until something ends it. Player actions such as Click, Scroll or Choose change the model
// first and then call the procedure through Notify, so the procedure reads the new state. The
// mutex covers templates, scripts and hook; the open list is touched without it and so belongs to
// the main thread.
struct Registry {
  std::mutex m;
  std::map<int, DialogTemplate> templates;
  std::deque<DialogScript> scripts;
  std::function<void(Dialog&)> openHook;
  std::vector<Dialog*> open;  // running dialogs, innermost last (main thread)
};
// Made on first use and never deleted, so it can still be used while static objects are destroyed
// at exit.
Registry& R() {
  static auto* r = new Registry;
  return *r;
}

}  // namespace

void DialogTemplateAdd(const DialogTemplate& tmpl) {
  std::lock_guard lock(R().m);
  R().templates[tmpl.id] = tmpl;
}

// The pointer outlives the lock: map nodes stay put when other ids are added, but adding the same
// id again overwrites the template it points to.
const DialogTemplate* DialogTemplateFind(int id) {
  std::lock_guard lock(R().m);
  auto it = R().templates.find(id);
  return it == R().templates.end() ? nullptr : &it->second;
}

void DialogScriptPush(DialogScript script) {
  std::lock_guard lock(R().m);
  R().scripts.push_back(std::move(script));
}

void DialogScriptsClear() {
  std::lock_guard lock(R().m);
  R().scripts.clear();
}

void DialogOpenHookSet(std::function<void(Dialog&)> hook) {
  std::lock_guard lock(R().m);
  R().openHook = std::move(hook);
}

// The cast gives null for a null window as well as for a window that is not a dialog.
Dialog* DialogOf(Window* window) {
  return dynamic_cast<Dialog*>(window);
}

Dialog* DialogCurrent() {
  return R().open.empty() ? nullptr : R().open.back();
}

namespace detail {
// Hands out the live list, not a copy: it changes whenever a dialog starts or finishes.
const std::vector<Dialog*>& DialogsOpen() {
  return R().open;
}
}  // namespace detail

// ---- the control model ----

Dialog::Dialog(const DialogTemplate& tmpl, Window* parent, DialogProcFn proc)
    : tmpl_(tmpl),
      parent_(parent),
      proc_(proc),
      title_(tmpl.titleSjis),
      width_(tmpl.width),
      height_(tmpl.height) {
  // Works from the dialog's own copy of the template, so replacing the registered one does not
  // disturb a running dialog.
  for (const CtlSpec& s : tmpl_.controls) {
    Control c;
    c.spec = s;
    c.textSjis = s.textSjis;
    c.rangeMin = s.rangeMin;
    c.rangeMax = s.rangeMax;
    // Combos and edit fields start empty whatever the template says; kDlgInit is where they get
    // their text.
    if (s.kind == CtlKind::Combo || s.kind == CtlKind::Edit) c.textSjis.clear();
    controls_.push_back(std::move(c));
  }
}

Dialog::~Dialog() = default;

Dialog::Control* Dialog::Find(int id) {
  for (Control& c : controls_)
    if (c.spec.id == id) return &c;
  return nullptr;
}

void Dialog::TextSet(int id, std::string_view sjis) {
  if (Control* c = Find(id)) {
    std::string t(sjis);
    // A limit of 0 means none. SjisCutLength picks the cut, so the stored text may differ in
    // length from the limit.
    if (c->limit && t.size() > c->limit) t.resize(SjisCutLength(t, c->limit));
    c->textSjis = std::move(t);
  }
}

std::string Dialog::TextGet(int id) {
  Control* c = Find(id);
  return c ? c->textSjis : std::string();
}

// Clamps only when the range is not empty: with 0 to 10, 15 becomes 10; with 0 to 0, 15 is kept.
void Dialog::PosSet(int id, int pos) {
  if (Control* c = Find(id))
    c->pos = c->rangeMax > c->rangeMin ? std::clamp(pos, c->rangeMin, c->rangeMax) : pos;
}

int Dialog::PosGet(int id) {
  Control* c = Find(id);
  return c ? c->pos : 0;
}

void Dialog::RangeSet(int id, int lo, int hi) {
  if (Control* c = Find(id)) {
    c->rangeMin = lo;
    c->rangeMax = hi;
    if (hi > lo) c->pos = std::clamp(c->pos, lo, hi);
  }
}

void Dialog::CheckSet(int id, bool on) {
  if (Control* c = Find(id)) c->checked = on;
}

bool Dialog::CheckGet(int id) {
  Control* c = Find(id);
  return c && c->checked;
}

// Takes effect at the next TextSet; text already in the field is not shortened.
void Dialog::LimitSet(int id, size_t bytes) {
  if (Control* c = Find(id)) c->limit = bytes;
}

void Dialog::Show(int id, bool on) {
  if (Control* c = Find(id)) c->visible = on;
}

void Dialog::Enable(int id, bool on) {
  if (Control* c = Find(id)) c->enabled = on;
}

void Dialog::Focus(int id) {
  focus_ = id;
}

// Moves the control's own spec; the copy that Template() returns keeps the original place.
void Dialog::ControlMove(int id, int x, int y) {
  if (Control* c = Find(id)) {
    c->spec.x = x;
    c->spec.y = y;
  }
}

void Dialog::ComboReset(int id) {
  if (Control* c = Find(id)) {
    c->items.clear();
    c->sel = -1;
    c->textSjis.clear();
  }
}

int Dialog::ComboAdd(int id, std::string_view sjis, intptr_t data) {
  Control* c = Find(id);
  if (!c) return -1;
  c->items.push_back({std::string(sjis), data});
  return static_cast<int>(c->items.size()) - 1;
}

int Dialog::ComboCount(int id) {
  Control* c = Find(id);
  return c ? static_cast<int>(c->items.size()) : 0;
}

// An index outside the list clears both selection and text. No notice is sent, so the procedure
// can call this while handling one; Choose is the variant that notifies.
void Dialog::ComboSelSet(int id, int index) {
  Control* c = Find(id);
  if (!c) return;
  c->sel = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
  c->textSjis = c->sel >= 0 ? c->items[static_cast<size_t>(c->sel)].textSjis : std::string();
}

int Dialog::ComboSelGet(int id) {
  Control* c = Find(id);
  return c ? c->sel : -1;
}

std::string Dialog::ComboItemText(int id, int index) {
  Control* c = Find(id);
  if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[static_cast<size_t>(index)].textSjis;
}

// A missing item answers -1, which looks the same as an item stored with data -1.
intptr_t Dialog::ComboItemData(int id, int index) {
  Control* c = Find(id);
  if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return -1;
  return c->items[static_cast<size_t>(index)].data;
}

int Dialog::ComboFind(int id, std::string_view sjis) {
  Control* c = Find(id);
  if (!c) return -1;
  for (size_t i = 0; i < c->items.size(); ++i)
    if (c->items[i].textSjis == sjis) return static_cast<int>(i);
  return -1;
}

void Dialog::Redraw(int id) {
  if (Control* c = Find(id)) c->redraw = true;
}

void Dialog::TimerSet(uint32_t ms) {
  timerMs_ = ms;
}

// The first result wins. DialogRun relies on this when it calls End(0) last.
void Dialog::End(intptr_t result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
}

void Dialog::ClientSizeSet(int width, int height) {
  width_ = width;
  height_ = height;
}

void Dialog::ClientSizeGet(int& width, int& height) const {
  width = width_;
  height = height_;
}

// Nothing is queued: the procedure has run by the time this returns. False means the dialog is
// over, perhaps ended by this very message.
bool Dialog::Post(Msg msg, uintptr_t wParam, intptr_t lParam) {
  Send(msg, wParam, lParam);
  return !ended_;
}

intptr_t Dialog::Send(Msg msg, uintptr_t wParam, intptr_t lParam) {
  return Notify(static_cast<uint32_t>(msg), wParam, lParam);
}

intptr_t Dialog::Notify(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // Once ended, the procedure hears nothing more; if the change notice in Type ends the dialog,
  // its kill-focus notice is dropped.
  if (ended_ || !proc_) return 0;
  return proc_(this, msg, wParam, lParam);
}

void Dialog::Click(int id) {
  Control* c = Find(id);
  // An id with no control still sends its notice, so Cancel works in a dialog without such a
  // button; a disabled or hidden control swallows the press.
  if (c && (!c->enabled || !c->visible)) return;
  if (c && c->spec.kind == CtlKind::Check) c->checked = !c->checked;
  Notify(kDlgCommand, static_cast<uint32_t>(id) | (kDlgClicked << 16), 0);
}

void Dialog::Scroll(int id, uint32_t code, int pos) {
  Control* c = Find(id);
  if (!c || !c->enabled) return;
  const bool bar = c->spec.kind == CtlKind::ScrollBar;
  if (!bar) {  // a trackbar moves itself; a scroll bar is moved by its owner
    // A page is a fifth of the range, at least 1: 0 to 100 steps by 20, 0 to 3 by 1.
    const int page = std::max(1, (c->rangeMax - c->rangeMin) / 5);
    switch (code) {
      case kScrollLineUp:
        PosSet(id, c->pos - 1);
        break;
      case kScrollLineDown:
        PosSet(id, c->pos + 1);
        break;
      case kScrollPageUp:
        PosSet(id, c->pos - page);
        break;
      case kScrollPageDown:
        PosSet(id, c->pos + page);
        break;
      case kScrollTop:
        PosSet(id, c->rangeMin);
        break;
      case kScrollBottom:
        PosSet(id, c->rangeMax);
        break;
      case kScrollThumbPosition:
      case kScrollThumbTrack:
        PosSet(id, pos);
        break;
      default:
        break;
    }
    // Reports the clamped position, not the one asked for. Codes without a case, such as
    // kScrollEnd, report it unchanged.
    pos = c->pos;
  }
  // The position travels as 16 bits: code 4 at position 5 gives 0x50004, and position -1 arrives
  // as 0xFFFF.
  Notify(bar ? kDlgVScroll : kDlgHScroll, code | (static_cast<uint32_t>(pos & 0xFFFF) << 16), id);
}

void Dialog::Choose(int id, int index) {
  Control* c = Find(id);
  if (!c || !c->enabled) return;
  ComboSelSet(id, index);
  Notify(kDlgCommand, static_cast<uint32_t>(id) | (kDlgSelChange << 16), 0);
}

void Dialog::Type(int id, std::string_view sjis, bool leave) {
  Control* c = Find(id);
  if (!c || !c->enabled) return;
  TextSet(id, sjis);
  Notify(kDlgCommand, static_cast<uint32_t>(id) | (kDlgEditChange << 16), 0);
  if (leave) Notify(kDlgCommand, static_cast<uint32_t>(id) | (kDlgKillFocus << 16), 0);
}

const DialogCanvas& Dialog::Paint(int id) {
  Control* c = Find(id);
  auto it =
      std::find_if(canvases_.begin(), canvases_.end(), [&](const DialogCanvas& k) { return k.id == id; });
  if (it == canvases_.end()) {
    // The returned reference and the pointer given to the procedure point into this vector, so
    // painting a new id can invalidate earlier ones.
    canvases_.push_back(DialogCanvas{});
    it = canvases_.end() - 1;
    it->id = id;
  }
  if (c) {
    it->width = std::max(1, c->spec.width);
    it->height = std::max(1, c->spec.height);
    // Rows are packed without padding: a width of 10 gives a stride of 30 bytes.
    it->stride = static_cast<size_t>(it->width) * 3;
    it->pixels.assign(it->stride * static_cast<size_t>(it->height), 0xF0);
    // Cleared before the notice, so a Redraw made by the procedure while painting is kept for the
    // next round.
    c->redraw = false;
    Notify(kDlgDrawItem, static_cast<uintptr_t>(id), reinterpret_cast<intptr_t>(&*it));
  }
  return *it;
}

// ---- the run ----

intptr_t DialogRun(int32_t resourceId, Window* parent, int32_t flag, DialogProcFn proc) {
  const DialogTemplate* found = DialogTemplateFind(resourceId);
  if (!found || !proc) return -1;
  Dialog dialog(*found, parent, proc);
  // Listed before kDlgInit, so DialogCurrent already answers this dialog there. A dialog started
  // from within goes on top and is removed before control returns here.
  R().open.push_back(&dialog);
  dialog.Focus(kDlgOk);
  dialog.Notify(kDlgInit, 0, flag);
  DialogScript script;
  std::function<void(Dialog&)> hook;
  {
    // Hook and script are taken out under the lock but called after it is released, because they
    // may push scripts or run another dialog, which lock again. The script is popped before it
    // runs, so a nested dialog gets the next one.
    std::lock_guard lock(R().m);
    hook = R().openHook;
    if (!R().scripts.empty()) {
      script = std::move(R().scripts.front());
      R().scripts.pop_front();
    }
  }
  if (hook && !dialog.Ended()) hook(dialog);
  if (script && !dialog.Ended()) script(dialog);
  if (!dialog.Ended() && BackendGet() == Backend::Desktop) detail::DesktopDialogRun(dialog);
  // Gives the procedure a chance to end with its own result; if it does not, End(0) below settles
  // it.
  if (!dialog.Ended()) dialog.Click(kDlgCancel);
  dialog.End(0);
  std::erase(R().open, &dialog);
  return dialog.Result();
}

}  // namespace plat
