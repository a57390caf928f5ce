// The menu bar drawn with Dear ImGui at the top of a desktop window: popups, check marks, grey items,
// access keys, and the menu-loop messages and commands posted to the window.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>

#include "platform/menu_internal.h"
#include "platform/text.h"
#include "platform/window.h"

namespace plat::detail {

namespace {

// Draws the bar anew each frame from the menu model and turns what the player does into window
// messages. A key press is only stored; the next draw hands it to the innermost menu that was open
// in the frame before. The draw notes the open depth and the chosen item while it walks the model,
// then posts messages after the walk. All of this shares one state without a lock, so the calls
// must not overlap between threads.
struct Rect {
  int x, y, w, h;
};

struct ImguiMenuState {
  // Rectangles stay after their menu closes, until MenuImguiReset. Popups are keyed by raw text,
  // so of two with the same text the last drawn counts.
  std::map<uint32_t, Rect> itemRects;
  std::map<std::string, Rect> popupRects;
  bool loopOpen = false;         // EnterMenuLoop posted, ExitMenuLoop not yet
  Window* loopWindow = nullptr;  // where it was posted
  int depthPrev = 0;             // menus open in the last frame (0: only the bar)
  int depthNow = 0;
  char pendingKey = 0;  // an access key for the innermost open level
  uint32_t chosen = 0;
  // Kept apart from `chosen` because an item with id 0 can be picked too.
  bool anyChosen = false;
};
ImguiMenuState& S() {
  static auto* s = new ImguiMenuState;
  return *s;
}

Rect LastItemRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return Rect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x),
              static_cast<int>(b.y - a.y)};
}

void Items(const Menu* menu, int level, bool inBar) {
  ImguiMenuState& s = S();
  // With one popup open in the last frame depthPrev is 1, so the key goes to that popup's items
  // and the bar at level 0 ignores it.
  char key = s.pendingKey && level == s.depthPrev ? s.pendingKey : 0;
  if (key == 27) {
    // The bar itself is no popup, so level 0 has nothing to close.
    if (level > 0) ImGui::CloseCurrentPopup();
    s.pendingKey = 0;
    key = 0;
  }
  int index = 0;
  MenuNodesVisit(menu, [&](const MenuNodeView& n) {
    ++index;
    if (n.flags & MenuSeparator) {
      if (!inBar) ImGui::Separator();
      return;
    }
    char access = 0;
    const std::string plain = SjisToUtf8(MenuTextPlain(*n.text, &access));
    // ImGui shows only the part before "##" but builds the item's identity from the whole label.
    // The third entry of a first-level popup becomes "Open##m1.3", so equal texts do not clash.
    const std::string label = plain + "##m" + std::to_string(level) + "." + std::to_string(index);
    const bool enabled = !(n.flags & MenuGrey);
    const bool hit = key && access == key && enabled;
    if (n.sub) {
      if (hit) {
        // Must come before BeginMenu with the same label, which then finds the popup open in this
        // very frame.
        ImGui::OpenPopup(label.c_str());
        s.pendingKey = 0;
      }
      const bool open = ImGui::BeginMenu(label.c_str(), enabled);
      // Read before the submenu's items are drawn, as each of them becomes the last item in turn.
      s.popupRects[*n.text] = LastItemRect();
      if (open) {
        s.depthNow = std::max(s.depthNow, level + 1);
        Items(n.sub, level + 1, false);
        ImGui::EndMenu();
      }
      return;
    }
    bool pick = ImGui::MenuItem(label.c_str(), nullptr, (n.flags & MenuChecked) != 0, enabled);
    s.itemRects[n.id] = LastItemRect();
    if (hit) {
      pick = true;
      s.pendingKey = 0;
    }
    // The first pick of a frame wins.
    if (pick && !s.anyChosen) {
      s.chosen = n.id;
      s.anyChosen = true;
    }
  });
}

}  // namespace

bool MenuBarImguiDraw(Window* window) {
  ImguiMenuState& s = S();
  s.depthNow = 0;
  s.anyChosen = false;
  bool drawn = false;
  MenuVisit(window, [&](Menu* bar) {
    // Leaves `drawn` false, so hiding the bar while a menu is open also ends the menu loop below.
    if (!MenuBarVisible(window)) return;
    // Padding above and below fills the bar to kMenuBarHeight: a 16-pixel font gets (22 - 16) / 2
    // = 3 on each side.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(6.0f, (kMenuBarHeight - ImGui::GetFontSize()) / 2));
    if (ImGui::BeginMainMenuBar()) {
      drawn = true;
      Items(bar, 0, true);
      // A pick by key is no click to ImGui, so the open popups are closed here.
      if (s.anyChosen) ImGui::ClosePopupToLevel(0, true);
      ImGui::EndMainMenuBar();
    }
    ImGui::PopStyleVar();
  });
  if (s.pendingKey && s.depthPrev == 0 && s.depthNow == 0) s.pendingKey = 0;  // no such key
  const bool open = drawn && s.depthNow > 0 && !s.anyChosen;
  // A pick may come in the frame that opened the menu, so EnterMenuLoop is posted first if it is
  // still owed. Id 0 ends the loop without a command.
  if (s.anyChosen) {
    if (!s.loopOpen) window->Post(Msg::EnterMenuLoop);
    window->Post(Msg::ExitMenuLoop);
    if (s.chosen) window->Post(Msg::Command, s.chosen, 0);
    s.loopOpen = false;
  } else if (open != s.loopOpen) {
    window->Post(open ? Msg::EnterMenuLoop : Msg::ExitMenuLoop);
    s.loopOpen = open;
    s.loopWindow = window;
  }
  // This depth decides which level gets the next key.
  s.depthPrev = open ? s.depthNow : 0;
  return open;
}

bool MenuOpenGet() {
  return S().loopOpen;
}

bool MenuKeyPress(Window* window, char key, bool alt) {
  ImguiMenuState& s = S();
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 32);
  // An open menu takes every key, even one that matches no item.
  if (s.depthPrev > 0) {  // a menu is open: the key is its
    s.pendingKey = key;
    return true;
  }
  if (!alt || key == 27) return false;
  bool found = false;
  MenuVisit(window, [&](Menu* bar) {
    MenuNodesVisit(bar, [&](const MenuNodeView& n) {
      char access = 0;
      MenuTextPlain(*n.text, &access);
      if (access == key && !(n.flags & (MenuGrey | MenuSeparator))) found = true;
    });
  });
  if (!found) return false;
  // A hidden bar is not drawn and could not use up the stored key.
  MenuBarShow(window, true);
  s.pendingKey = key;
  return true;
}

bool MenuItemRectGet(uint32_t id, int& x, int& y, int& width, int& height) {
  const auto it = S().itemRects.find(id);
  if (it == S().itemRects.end()) return false;
  x = it->second.x, y = it->second.y, width = it->second.w, height = it->second.h;
  return true;
}

bool MenuPopupRectGet(const std::string& textSjis, int& x, int& y, int& width, int& height) {
  const auto it = S().popupRects.find(textSjis);
  if (it == S().popupRects.end()) return false;
  x = it->second.x, y = it->second.y, width = it->second.w, height = it->second.h;
  return true;
}

void MenuLoopEnd() {
  ImguiMenuState& s = S();
  // Asks the window itself, so the object must still exist when this runs.
  if (s.loopOpen && s.loopWindow && !s.loopWindow->Destroyed()) s.loopWindow->Post(Msg::ExitMenuLoop);
  s.loopOpen = false;
  s.loopWindow = nullptr;
  s.depthPrev = 0;
  s.pendingKey = 0;
}

void MenuImguiReset() {
  // Comes first because it posts the ExitMenuLoop still owed, which needs the state cleared below.
  MenuLoopEnd();
  ImguiMenuState& s = S();
  s.itemRects.clear();
  s.popupRects.clear();
  s.loopOpen = false;
  s.depthPrev = s.depthNow = 0;
  s.pendingKey = 0;
}

}  // namespace plat::detail
