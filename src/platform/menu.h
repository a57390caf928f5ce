// Menus: a menu bar model of items (command id, Shift-JIS text with "&" before the access key, check
// and grey states, submenus), attached to a window. Choosing an item delivers Msg::EnterMenuLoop,
// Msg::ExitMenuLoop and Msg::Command with the item's id, as the window system's menus do.
// Headless back end: the model, driven by MenuChoose. Desktop back end: the bar is drawn with Dear ImGui
// at the top of the window (menu_imgui.cpp); mouse, Alt and the access keys work it.
// Every function may be called from any thread (one lock guards all menus); a change redraws the bar.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class Window;
struct Menu;

/// Item states.
enum MenuFlag : uint32_t {
  MenuGrey = 1,       ///< shown grey, cannot be chosen
  MenuChecked = 2,    ///< check mark
  MenuSeparator = 4,  ///< a separator line (its id may still be searched for)
};

/// Height in pixels of the bar drawn over the window's top.
inline constexpr int kMenuBarHeight = 22;

/// A copy of one item, for reading a menu.
struct MenuEntry {
  uint32_t id = 0;       ///< command id; 0 for submenus
  std::string textSjis;  ///< text as given, with its "&"
  uint32_t flags = 0;
  Menu* sub = nullptr;  ///< the submenu of a popup item
};

/// Makes an empty menu (a bar or a submenu). Destroying a menu destroys its submenus; a menu attached
/// to a window is detached first.
Menu* MenuCreate();
void MenuDestroy(Menu* menu);

/// Appends a command item.
void MenuAppend(Menu* menu, uint32_t id, std::string_view textSjis, uint32_t flags = 0);
/// Appends a separator (with an id that searches may find, 0 for none).
void MenuAppendSeparator(Menu* menu, uint32_t id = 0);
/// Appends a popup item and answers its new, empty submenu.
Menu* MenuAppendPopup(Menu* menu, std::string_view textSjis, uint32_t flags = 0);

/// The items of `menu`, in order.
std::vector<MenuEntry> MenuItems(const Menu* menu);
/// The submenu of `menu` or below (or `menu` itself) that holds an item with an id in [lo, hi].
Menu* MenuHolderFind(Menu* menu, uint32_t lo, uint32_t hi);
/// Deletes the items of `menu` itself whose id lies in [lo, hi]; answers how many.
int MenuDeleteRange(Menu* menu, uint32_t lo, uint32_t hi);

/// The state of the command item `id` in `menu` or its submenus; false when there is none.
bool MenuStateGet(const Menu* menu, uint32_t id, uint32_t* flags);
/// Sets or clears the check mark / grey state of item `id` (searched through the submenus). False
/// when there is no such item.
bool MenuCheck(Menu* menu, uint32_t id, bool checked);
bool MenuEnable(Menu* menu, uint32_t id, bool enabled);
/// Greys or enables the popup item (searched from `root`) that opens `sub`. False when none does.
bool MenuPopupEnable(Menu* root, const Menu* sub, bool enabled);

/// Attaches `menu` as the window's bar (null detaches it). The window owns nothing: the menu stays the
/// caller's.
void MenuBarSet(Window* window, Menu* menu);
Menu* MenuBarGet(Window* window);
/// Shows or hides an attached bar (full screen hides it until the pointer reaches the top).
void MenuBarShow(Window* window, bool shown);
bool MenuBarShown(Window* window);

/// Chooses item `id` of the window's bar as the player would: when it exists, is a command and is not
/// grey, posts Msg::EnterMenuLoop, Msg::ExitMenuLoop and Msg::Command (wParam the id) to the window and
/// answers true.
bool MenuChoose(Window* window, uint32_t id);

/// The text without its "&" and the access key (upper case; 0 when there is none) of an item text.
std::string MenuTextPlain(std::string_view textSjis, char* accessKey = nullptr);

namespace detail {
/// Counts every change of any menu or bar: the desktop back end redraws when it moves.
uint64_t MenuSerial();
}  // namespace detail

}  // namespace plat
