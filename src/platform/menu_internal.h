// What the menu model shares with the desktop back end: walking the nodes under the menu lock, and the
// bar's drawing with Dear ImGui. Not for the engine: only src/platform and its tests include it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/menu.h"

namespace plat::detail {

/// One node as the drawing sees it (valid inside the visit only).
struct MenuNodeView {
  uint32_t id;
  const std::string* text;
  uint32_t flags;
  Menu* sub;
};
/// Runs `fn` with the window's bar under the menu lock (not when none is attached).
void MenuVisit(Window* window, const std::function<void(Menu*)>& fn);
/// The nodes of a menu, in order (call inside MenuVisit).
void MenuNodesVisit(const Menu* menu, const std::function<void(const MenuNodeView&)>& fn);
/// True when the window has a bar and it is shown.
bool MenuBarVisible(Window* window);

// menu_imgui.cpp: inside an ImGui frame of the window.
/// Draws the bar and its open menus; posts the menu-loop messages and the chosen command. True while
/// a menu is open (the window then keeps drawing frames).
bool MenuBarImguiDraw(Window* window);
/// True while a menu of the bar is open (input then belongs to the menu).
bool MenuOpenGet();
/// An access key typed: with Alt it opens the bar's menu of that key (showing a hidden bar first);
/// while a menu is open it picks that menu's item of that key. 27 (Esc) closes the innermost menu.
/// True when the key was taken.
bool MenuKeyPress(Window* window, char key, bool alt);
/// Where an item (command id, or popup text as given) was drawn in the last frame, in window
/// pixels (tests).
bool MenuItemRectGet(uint32_t id, int& x, int& y, int& width, int& height);
bool MenuPopupRectGet(const std::string& textSjis, int& x, int& y, int& width, int& height);
/// Ends an open menu loop (its bar went away or was hidden): posts the ExitMenuLoop still owed.
void MenuLoopEnd();
/// Forgets the drawing state (the ImGui context went away).
void MenuImguiReset();

}  // namespace plat::detail
