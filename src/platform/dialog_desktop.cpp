// The dialog service on the desktop: each running dialog drawn as a Dear ImGui modal window over the
// stage, its controls placed from the template and their changes turned into the procedure's notices.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/dialog_internal.h"
#include "platform/text.h"

namespace plat::detail {

namespace {

// Running dialogs are redrawn each frame, and clicks and changes are queued rather than handled
// while drawing. DesktopDialogRun holds one dialog's modal loop: each turn it runs the queue
// through DesktopDialogActionsRun, then fires the timer if it is due, and stops once the dialog
// has ended or the ImGui window is gone. DesktopDialogsDraw goes through the open dialogs, and
// DialogDraw and ControlDraw turn widget results into queued calls. State that must outlast a
// frame sits in g_extra, keyed by dialog and control id, until the loop ends.
SDL_Renderer* g_ren = nullptr;
// What the player did in the last frame: run after the frame (a procedure may open a box, which runs a
// loop of its own that draws frames).
std::vector<std::pair<const Dialog*, std::function<void(Dialog&)>>> g_actions;

// The lambdas run after the drawing function has returned, so they must capture ids and values by
// copy. The dialog's address is stored only to be looked up among the open dialogs before the
// call.
void Act(Dialog& d, std::function<void(Dialog&)> fn) {
  g_actions.push_back({&d, std::move(fn)});
}

struct CtlExtra {
  // A multi-line field also uses this, for the text it last scrolled to.
  std::string utf8;            // edit fields: the text being typed
  bool active = false;         // the edit field has the focus
  bool focused = false;        // the first focus has been given
  SDL_Texture* tex = nullptr;  // owner-drawn: the painted picture
  int texW = 0, texH = 0;
};
// An entry is made the first time its control is drawn. It has to go when the dialog's loop ends,
// or a later dialog at the same address would inherit the old text and texture.
std::map<std::pair<const Dialog*, int>, CtlExtra> g_extra;

std::string U(const std::string& sjis) {
  return SjisToUtf8(sjis);
}

void ExtraFree(const Dialog* d) {
  for (auto it = g_extra.begin(); it != g_extra.end();) {
    if (it->first.first == d) {
      if (it->second.tex) SDL_DestroyTexture(it->second.tex);
      it = g_extra.erase(it);
    } else {
      ++it;
    }
  }
}

void SampleDraw(Dialog& d, Dialog::Control& c, CtlExtra& x) {
  // Other frames reuse the texture, so the picture is painted and uploaded only on a redraw mark
  // or while no texture exists.
  if (c.redraw || !x.tex) {
    const DialogCanvas& cv = d.Paint(c.spec.id);
    // A texture's size is fixed when it is created, so a canvas of another size needs a new one.
    if (x.tex && (x.texW != cv.width || x.texH != cv.height)) {
      SDL_DestroyTexture(x.tex);
      x.tex = nullptr;
    }
    if (!x.tex && g_ren)
      x.tex = SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STATIC, cv.width, cv.height);
    x.texW = cv.width;
    x.texH = cv.height;
    // The stride goes in as the pitch, so rows padded beyond three bytes a pixel still line up.
    if (x.tex) SDL_UpdateTexture(x.tex, nullptr, cv.pixels.data(), static_cast<int>(cv.stride));
  }
  if (x.tex)
    ImGui::Image(reinterpret_cast<ImTextureID>(x.tex),
                 ImVec2(static_cast<float>(c.spec.width), static_cast<float>(c.spec.height)));
}

// This measures the item submitted last, in ImGui's screen coordinates cut to whole pixels, so it
// must be called straight after the widget it is meant for.
Dialog::Rect ItemRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x),
          static_cast<int>(b.y - a.y)};
}

// Draws one control and queues what the player did with it. Every Push and Begin here needs its
// Pop or End, so a case has to leave by break, not by return.
void ControlDraw(Dialog& d, Dialog::Control& c, ImVec2 origin) {
  const CtlSpec& s = c.spec;
  const int id = s.id;
  CtlExtra& x = g_extra[{&d, id}];
  ImGui::SetCursorPos(ImVec2(origin.x + static_cast<float>(s.x), origin.y + static_cast<float>(s.y)));
  // The id keeps apart widgets with the same label, such as two buttons with one caption or two
  // sliders both named "##t".
  ImGui::PushID(id);
  if (!c.enabled) ImGui::BeginDisabled();
  const ImVec2 size(static_cast<float>(s.width), static_cast<float>(s.height));
  ImGui::PushItemWidth(size.x);
  switch (s.kind) {
    case CtlKind::Text: {
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + size.x);
      ImGui::TextUnformatted(U(c.textSjis).c_str());
      ImGui::PopTextWrapPos();
      break;
    }
    case CtlKind::Button:
    case CtlKind::DefButton: {
      const bool def = s.kind == CtlKind::DefButton || d.FocusGet() == id;
      if (def) ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2.0f);
      if (ImGui::Button(U(c.textSjis).c_str(), size)) Act(d, [id](Dialog& k) { k.Click(id); });
      if (def) ImGui::PopStyleVar();
      break;
    }
    case CtlKind::Check: {
      // The widget toggles a copy; c.checked changes only through what the queued Click does.
      bool on = c.checked;
      if (ImGui::Checkbox(U(c.textSjis).c_str(), &on)) Act(d, [id](Dialog& k) { k.Click(id); });
      break;
    }
    case CtlKind::Trackbar: {
      int v = c.pos;
      if (ImGui::SliderInt("##t", &v, c.rangeMin, c.rangeMax) && v != c.pos)
        Act(d, [id, v](Dialog& k) { k.Scroll(id, kScrollThumbTrack, v); });
      // The position is read when the action runs. A track notice queued earlier in the same frame
      // has run by then, so the end notice sees its result.
      if (ImGui::IsItemDeactivatedAfterEdit())
        Act(d, [id](Dialog& k) { k.Scroll(id, kScrollEnd, k.PosGet(id)); });
      break;
    }
    case CtlKind::UpDown: {
      int v = c.pos;
      // InputInt knows no range, so the number goes through PosSet first and the notice carries
      // what PosGet then returns, not the raw input.
      if (ImGui::InputInt("##u", &v)) {
        Act(d, [id, v](Dialog& k) {
          k.PosSet(id, v);
          k.Scroll(id, kScrollThumbPosition, k.PosGet(id));
        });
      }
      break;
    }
    case CtlKind::Combo: {
      const std::string preview = U(c.textSjis);
      if (ImGui::BeginCombo("##c", preview.c_str(), ImGuiComboFlags_HeightLargest)) {
        for (size_t i = 0; i < c.items.size(); ++i) {
          const bool selected = static_cast<int>(i) == c.sel;
          if (ImGui::Selectable(U(c.items[i].textSjis).c_str(), selected))
            Act(d, [id, i](Dialog& k) { k.Choose(id, static_cast<int>(i)); });
          // The list must have room for every item before slot i is written. The rectangles are
          // refreshed only while the list is open.
          c.itemRects.resize(c.items.size());
          c.itemRects[i] = ItemRect();
          if (ImGui::IsItemHovered()) c.hoveredItem = static_cast<int>(i);
          if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
      }
      break;
    }
    case CtlKind::Edit: {
      // While the field is idle, the control's text is the source. During typing the typed text is
      // kept, so a text set by the procedure does not replace it.
      if (!x.active) x.utf8 = U(c.textSjis);
      char buf[512];
      snprintf(buf, sizeof buf, "%s", x.utf8.c_str());
      // The keyboard focus is given once per control; asking again each frame would pull it back
      // whenever the player moved elsewhere.
      if (d.FocusGet() == id && !x.focused) {
        ImGui::SetKeyboardFocusHere();
        x.focused = true;
      }
      if (ImGui::InputText("##e", buf, sizeof buf)) {
        // Take the text only when it fits the field's limit in Shift-JIS bytes.
        const std::optional<std::string> sjis = Utf8ToSjis(buf);
        // A limit of 0 means none. With a limit of 8, four two-byte characters fit; a fifth makes
        // 10 bytes, and both stored texts stay as they were, as they do when the text has no
        // Shift-JIS form.
        if (sjis && (!c.limit || sjis->size() <= c.limit)) {
          x.utf8 = buf;
          c.textSjis = *sjis;
          // The text is stored before the notice is queued, so the procedure already finds the new
          // text. The control id goes in the low 16 bits and the notice code above them.
          Act(d, [id](Dialog& k) {
            k.Notify(kDlgCommand, static_cast<uint32_t>(id) | (kDlgEditChange << 16), 0);
          });
        }
      }
      const bool now = ImGui::IsItemActive();
      if (now && d.FocusGet() != id) d.Focus(id);
      // x.active still holds the last frame's state here, so the notice goes out once, on the
      // frame the field loses the focus.
      if (x.active && !now) {
        x.active = false;
        Act(d,
            [id](Dialog& k) { k.Notify(kDlgCommand, static_cast<uint32_t>(id) | (kDlgKillFocus << 16), 0); });
      }
      x.active = now;
      break;
    }
    case CtlKind::MultiEdit: {
      ImGui::BeginChild("##m", size, true, ImGuiWindowFlags_HorizontalScrollbar);
      const std::string t = U(c.textSjis);
      ImGui::TextUnformatted(t.c_str());
      // A changed length counts as new text and scrolls its end into view. Otherwise the player's
      // own scroll position is left alone.
      if (x.utf8.size() != t.size()) {
        ImGui::SetScrollHereY(1.0f);
        x.utf8 = t;
      }
      ImGui::EndChild();
      break;
    }
    case CtlKind::Sample:
      SampleDraw(d, c, x);
      break;
    case CtlKind::Frame: {
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      // The top edge lies 8 pixels down so that the caption can sit across it; the filled
      // rectangle below breaks the line behind the letters.
      dl->AddRect(ImVec2(p.x, p.y + 8), ImVec2(p.x + size.x, p.y + size.y), IM_COL32(150, 150, 150, 255));
      if (!c.textSjis.empty()) {
        const std::string t = U(c.textSjis);
        const ImVec2 ts = ImGui::CalcTextSize(t.c_str());
        dl->AddRectFilled(ImVec2(p.x + 6, p.y), ImVec2(p.x + 10 + ts.x, p.y + ts.y),
                          ImGui::GetColorU32(ImGuiCol_WindowBg));
        dl->AddText(ImVec2(p.x + 8, p.y), ImGui::GetColorU32(ImGuiCol_Text), t.c_str());
      }
      break;
    }
    case CtlKind::ScrollBar: {
      if (ImGui::ArrowButton("##up", ImGuiDir_Up)) Act(d, [id](Dialog& k) { k.Scroll(id, kScrollLineUp); });
      ImGui::SetCursorPos(ImVec2(origin.x + static_cast<float>(s.x), ImGui::GetCursorPosY()));
      // The slider gets the height left over by the two arrow rows, but at least 20 pixels: with a
      // height of 100 and rows of 23 it is 54.
      const float h = std::max(20.0f, size.y - 2 * ImGui::GetFrameHeightWithSpacing());
      // ImGui's vertical slider has its minimum at the bottom, so the value is mirrored here and
      // mirrored back in the notice. In a range of 0 to 100, position 30 is shown as 70, and
      // dragging to 90 reports 10.
      int v = c.rangeMax - (c.pos - c.rangeMin);  // the top is the range's start
      if (ImGui::VSliderInt("##v", ImVec2(ImGui::GetFrameHeight(), h), &v, c.rangeMin, c.rangeMax, ""))
        Act(d, [id, t = c.rangeMax - (v - c.rangeMin)](Dialog& k) { k.Scroll(id, kScrollThumbTrack, t); });
      ImGui::SetCursorPos(ImVec2(origin.x + static_cast<float>(s.x), ImGui::GetCursorPosY()));
      if (ImGui::ArrowButton("##dn", ImGuiDir_Down))
        Act(d, [id](Dialog& k) { k.Scroll(id, kScrollLineDown); });
      break;
    }
  }
  ImGui::PopItemWidth();
  // A frame submits no item, and the last item of a scroll bar is just its lower arrow, so neither
  // could be measured this way.
  if (s.kind != CtlKind::Frame && s.kind != CtlKind::ScrollBar) c.rect = ItemRect();
  if (!c.enabled) ImGui::EndDisabled();
  ImGui::PopID();
}

void DialogDraw(Dialog& d, bool innermost) {
  const ImGuiIO& io = ImGui::GetIO();
  int w, h;
  d.ClientSizeGet(w, h);
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowContentSize(ImVec2(static_cast<float>(w), static_cast<float>(h)));
  // Keep the focus on the innermost dialog, but not away from its own open list.
  if (innermost && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    ImGui::SetNextWindowFocus();
  // ImGui takes the window's identity only from the part after "###", so a changed title keeps the
  // same window.
  const std::string name = U(d.TitleGet()) + "###dialog" + std::to_string(d.Template().id);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
  ImGui::Begin(name.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollbar);
  ImGui::PopStyleVar();
  // Outer dialogs stay visible but take no input until the inner one is gone.
  if (!innermost) ImGui::BeginDisabled();
  const ImVec2 origin = ImGui::GetCursorPos();
  for (Dialog::Control& c : d.Controls()) {
    if (!c.visible) continue;
    ControlDraw(d, c, origin);
    // Paint and Focus are called during the drawing rather than queued, so the end is checked for
    // after each control.
    if (d.Ended()) break;
  }
  // An empty item at the far corner stretches the content to the template's full size, even where
  // no control reaches it.
  ImGui::SetCursorPos(ImVec2(origin.x + static_cast<float>(w), origin.y + static_cast<float>(h)));
  ImGui::Dummy(ImVec2(0, 0));
  // Enter presses the default button, Esc is Cancel (as a dialog manager does).
  if (innermost && !d.Ended() && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter))) {
      // Without a default button Enter stands for OK; with several, the last one in the list is
      // taken.
      int def = kDlgOk;
      for (const Dialog::Control& c : d.Controls())
        if (c.spec.kind == CtlKind::DefButton) def = c.spec.id;
      Act(d, [def](Dialog& k) { k.Click(def); });
    } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
      Act(d, [](Dialog& k) { k.Click(kDlgCancel); });
    }
  }
  if (!innermost) ImGui::EndDisabled();
  ImGui::End();
}

}  // namespace

void DesktopDialogActionsRun() {
  std::vector<std::pair<const Dialog*, std::function<void(Dialog&)>>> now;
  // The queue is emptied before the first call. An action may start another modal loop, which
  // calls this function again and must not meet the same entries.
  now.swap(g_actions);
  const std::vector<Dialog*>& open = DialogsOpen();
  for (auto& [target, fn] : now) {
    // Only for a dialog still running (an action may have ended or closed it).
    auto it = std::find(open.begin(), open.end(), target);
    if (it != open.end() && !(*it)->Ended()) fn(**it);
  }
  if (!now.empty()) DesktopImguiRedraw();
}

void DesktopDialogsDraw(bool disabled) {
  const std::vector<Dialog*>& open = DialogsOpen();
  for (size_t i = 0; i < open.size(); ++i) {
    Dialog* d = open[i];
    // An ended dialog can still be listed while its loop unwinds, so it is skipped. Of three open
    // dialogs only the one at index 2 takes input, and none does while `disabled` is set.
    if (!d->Ended()) DialogDraw(*d, !disabled && i + 1 == open.size());
  }
}

void DesktopDialogRun(Dialog& d) {
  g_ren = DesktopImguiFor(d.Parent());
  // Without a renderer the function returns at once and the dialog has not been ended.
  if (!g_ren) return;
  // The title, control and list texts are gathered so that their characters are in the font before
  // the first frame.
  std::string texts = d.TitleGet();
  bool edits = false;
  for (const Dialog::Control& c : d.Controls()) {
    texts += c.textSjis;
    for (const Dialog::Item& it : c.items) texts += it.textSjis;
    edits = edits || c.spec.kind == CtlKind::Edit;
  }
  DesktopGlyphsEnsure(U(texts));
  if (edits) SDL_StartTextInput();
  uint32_t timerStart = Clock::Tick();
  DesktopImguiRedraw();
  RunModalLoop(
      [&] {
        DesktopDialogActionsRun();
        if (d.TimerGet() && Clock::Tick() - timerStart >= d.TimerGet()) {
          // The start is reset before the call, so time spent in the handler counts towards the
          // next interval. Late firings are not made up: with an interval of 100, one at 130 puts
          // the next at 230.
          timerStart = Clock::Tick();
          d.TimerFire();
        }
        return d.Ended() || DesktopImguiGone();
      },
      5);
  if (edits) SDL_StopTextInput();
  ExtraFree(&d);
  // Left-over actions must go too: a new dialog at the same address would pass the check for open
  // dialogs and receive them.
  std::erase_if(g_actions, [&](const auto& a) { return a.first == &d; });
  DesktopImguiRedraw();
}

}  // namespace plat::detail
