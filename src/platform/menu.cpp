// The menu model shared by both back ends: items and submenus, states, the bars attached to windows, and
// choosing an item.
#include "platform/menu.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/menu_internal.h"
#include "platform/window.h"

namespace plat {

// Keeps trees of menu items and a map from each window to the bar it shows, all under one lock. A
// node owns its submenu, while the map only borrows the menu it points to. Changes move a serial
// on, which tells the desktop back end to redraw. Choosing an item looks it up in the window's bar
// and posts messages to that window.
struct MenuNode {
  uint32_t id = 0;
  std::string text;
  uint32_t flags = 0;
  std::unique_ptr<Menu> sub;
};

struct Menu {
  std::vector<MenuNode> items;
};

namespace {

// The menu pointer turns null when the menu is destroyed while attached; the entry itself stays.
struct Bar {
  Menu* menu = nullptr;
  bool shown = true;
};

// Recursive because searches call themselves with the lock held, and a MenuVisit callback may call
// back into this code. Never deleted, so it still works while static objects are being destroyed.
std::recursive_mutex& Lock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}
std::map<Window*, Bar>& Bars() {
  static auto* bars = new std::map<Window*, Bar>;
  return *bars;
}
std::atomic<uint64_t> g_serial{1};

void Changed() {
  g_serial.fetch_add(1);
}

// Goes depth first in item order, so the first of several equal ids wins. Separators and popups
// never match: popups all carry id 0, which would otherwise answer a search for 0.
MenuNode* FindId(Menu* menu, uint32_t id) {
  if (!menu) return nullptr;
  for (MenuNode& n : menu->items) {
    if (!(n.flags & MenuSeparator) && !n.sub && n.id == id) return &n;
    if (n.sub)
      if (MenuNode* found = FindId(n.sub.get(), id)) return found;
  }
  return nullptr;
}

bool Holds(const Menu* root, const Menu* menu) {
  if (!root) return false;
  if (root == menu) return true;
  for (const MenuNode& n : root->items)
    if (n.sub && Holds(n.sub.get(), menu)) return true;
  return false;
}

}  // namespace

Menu* MenuCreate() {
  return new Menu;
}

void MenuDestroy(Menu* menu) {
  if (!menu) return;
  std::lock_guard lk(Lock());
  // A bar may show a submenu of the dying tree, so the whole tree is searched and not just its
  // root. Detaching and deleting share one lock, so no other thread can draw the menu in between.
  // `menu` must come from MenuCreate, since a submenu is deleted by the node that owns it.
  for (auto& [w, bar] : Bars())
    if (Holds(menu, bar.menu)) bar.menu = nullptr;
  delete menu;
  Changed();
}

void MenuAppend(Menu* menu, uint32_t id, std::string_view textSjis, uint32_t flags) {
  if (!menu) return;
  std::lock_guard lk(Lock());
  // Other flag bits are dropped, so a separator can only come from MenuAppendSeparator.
  menu->items.push_back({id, std::string(textSjis), flags & (MenuGrey | MenuChecked), nullptr});
  Changed();
}

void MenuAppendSeparator(Menu* menu, uint32_t id) {
  if (!menu) return;
  std::lock_guard lk(Lock());
  menu->items.push_back({id, std::string(), MenuSeparator, nullptr});
  Changed();
}

Menu* MenuAppendPopup(Menu* menu, std::string_view textSjis, uint32_t flags) {
  if (!menu) return nullptr;
  std::lock_guard lk(Lock());
  menu->items.push_back({0, std::string(textSjis), flags & MenuGrey, std::make_unique<Menu>()});
  Changed();
  // The submenu has its own allocation, so this pointer stays good when `items` grows and its
  // nodes move.
  return menu->items.back().sub.get();
}

std::vector<MenuEntry> MenuItems(const Menu* menu) {
  std::vector<MenuEntry> out;
  if (!menu) return out;
  std::lock_guard lk(Lock());
  for (const MenuNode& n : menu->items) out.push_back({n.id, n.text, n.flags, n.sub.get()});
  return out;
}

Menu* MenuHolderFind(Menu* menu, uint32_t lo, uint32_t hi) {
  if (!menu) return nullptr;
  std::lock_guard lk(Lock());
  // The menu's own items are tried before any submenu, and separators count. A separator with id
  // 100 thus marks its menu for a search from 100 to 100.
  for (const MenuNode& n : menu->items)
    if (!n.sub && n.id >= lo && n.id <= hi) return menu;
  for (MenuNode& n : menu->items)
    if (n.sub)
      if (Menu* found = MenuHolderFind(n.sub.get(), lo, hi)) return found;
  return nullptr;
}

int MenuDeleteRange(Menu* menu, uint32_t lo, uint32_t hi) {
  if (!menu) return 0;
  std::lock_guard lk(Lock());
  const size_t before = menu->items.size();
  // Popups stay whatever the range, as their id 0 would otherwise fall into one that starts at 0.
  // Separators in the range do go.
  std::erase_if(menu->items, [&](const MenuNode& n) { return !n.sub && n.id >= lo && n.id <= hi; });
  Changed();
  return static_cast<int>(before - menu->items.size());
}

bool MenuStateGet(const Menu* menu, uint32_t id, uint32_t* flags) {
  std::lock_guard lk(Lock());
  const MenuNode* n = FindId(const_cast<Menu*>(menu), id);
  if (n && flags) *flags = n->flags;
  return n != nullptr;
}

bool MenuCheck(Menu* menu, uint32_t id, bool checked) {
  std::lock_guard lk(Lock());
  MenuNode* n = FindId(menu, id);
  if (!n) return false;
  n->flags = checked ? n->flags | MenuChecked : n->flags & ~MenuChecked;
  Changed();
  return true;
}

bool MenuEnable(Menu* menu, uint32_t id, bool enabled) {
  std::lock_guard lk(Lock());
  MenuNode* n = FindId(menu, id);
  if (!n) return false;
  n->flags = enabled ? n->flags & ~MenuGrey : n->flags | MenuGrey;
  Changed();
  return true;
}

// Matches by the submenu's address, since popups have no id of their own to search for.
bool MenuPopupEnable(Menu* root, const Menu* sub, bool enabled) {
  if (!root || !sub) return false;
  std::lock_guard lk(Lock());
  for (MenuNode& n : root->items) {
    if (!n.sub) continue;
    if (n.sub.get() == sub) {
      n.flags = enabled ? n.flags & ~MenuGrey : n.flags | MenuGrey;
      Changed();
      return true;
    }
    if (MenuPopupEnable(n.sub.get(), sub, enabled)) return true;
  }
  return false;
}

void MenuBarSet(Window* window, Menu* menu) {
  if (!window) return;
  std::lock_guard lk(Lock());
  // Attaching a menu also shows the bar, even if it was hidden before.
  if (menu)
    Bars()[window] = Bar{menu, true};
  else
    Bars().erase(window);
  Changed();
}

Menu* MenuBarGet(Window* window) {
  std::lock_guard lk(Lock());
  const auto it = Bars().find(window);
  return it == Bars().end() ? nullptr : it->second.menu;
}

void MenuBarShow(Window* window, bool shown) {
  std::lock_guard lk(Lock());
  const auto it = Bars().find(window);
  // Setting the state it already has leaves the serial alone and so causes no redraw.
  if (it == Bars().end() || it->second.shown == shown) return;
  it->second.shown = shown;
  Changed();
}

bool MenuBarShown(Window* window) {
  std::lock_guard lk(Lock());
  const auto it = Bars().find(window);
  return it != Bars().end() && it->second.menu && it->second.shown;
}

// The item is checked under the lock, but the messages are posted after its release. A hidden
// bar's items can still be chosen.
bool MenuChoose(Window* window, uint32_t id) {
  if (!window) return false;
  {
    std::lock_guard lk(Lock());
    const auto it = Bars().find(window);
    if (it == Bars().end()) return false;
    const MenuNode* n = FindId(it->second.menu, id);
    if (!n || (n->flags & MenuGrey)) return false;
  }
  window->Post(Msg::EnterMenuLoop);
  window->Post(Msg::ExitMenuLoop);
  window->Post(Msg::Command, id, 0);
  return true;
}

std::string MenuTextPlain(std::string_view text, char* accessKey) {
  std::string out;
  if (accessKey) *accessKey = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    // Double-byte characters are copied whole, because a second byte may itself look like a first
    // byte. In 0x83 0x81 '&', reading 0x81 on its own would pair it with the '&' and lose the
    // access key.
    if (lead && i + 1 < text.size()) {
      out += text.substr(i, 2);
      ++i;
      continue;
    }
    // "&Open" gives "Open" with key 'O', and "A && B" gives "A & B" with no key. Only the first
    // marked letter counts, and an '&' at the very end is kept as text.
    if (b == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && accessKey && !*accessKey) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        *accessKey = c;
      }
    }
    out += text[i];
  }
  return out;
}

namespace detail {

uint64_t MenuSerial() {
  return g_serial.load();
}

void MenuBarForget(Window* window) {
  std::lock_guard lk(Lock());
  if (Bars().erase(window)) Changed();
}

bool MenuBarVisible(Window* window) {
  return MenuBarShown(window);
}

// `fn` runs with the lock held, so other threads cannot change or destroy the menu during the
// visit.
void MenuVisit(Window* window, const std::function<void(Menu*)>& fn) {
  std::lock_guard lk(Lock());
  const auto it = Bars().find(window);
  if (it == Bars().end() || !it->second.menu) return;
  fn(it->second.menu);
}

// Takes no lock itself, so call it inside MenuVisit. The text pointer in the view leads into the
// node and must not be kept.
void MenuNodesVisit(const Menu* menu, const std::function<void(const MenuNodeView&)>& fn) {
  if (!menu) return;
  for (const MenuNode& n : menu->items) fn(MenuNodeView{n.id, &n.text, n.flags, n.sub.get()});
}

}  // namespace detail

}  // namespace plat
