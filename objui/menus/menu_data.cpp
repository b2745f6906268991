// The handset's menu tree: the browser's menu, whose entries reach MenuIF (object 197), and the
// start-up values of its descriptors.
#include <array>

#include "objui/menus/menu_items.h"

namespace {

using namespace menu_build;

constexpr std::uint8_t kMenuIf = 197;
constexpr std::uint16_t kBrowserMenu = 0x2D0;
// The browser's settings menu, which the card's Options list opens (MENUIF_SET_MODE kind 0).
constexpr std::uint16_t kSettingsMenu = 0x4D0;

// An entry of a browser menu: its id and text; picking it tells MenuIF.
struct Entry {
  std::uint16_t id;
  std::uint16_t text;
};
constexpr std::array<Entry, 6> kEntries = {{
    {0x2D3, 1837},  // Home
    {0x2D8, 1827},  // Bookmarks
    {0x4E6, 1835},  // Go to address
    {0x490, 1832},  // Clear the cache
    {0x2D9, 1958},  // Settings: the home page of the settings
    {0x2DB, 840},   // Connection settings: the settings application
}};
constexpr std::size_t N = kEntries.size();
// The entries of the browser's menu, then those of its settings menu.
constexpr std::size_t kBrowserEntries = 5;

// Per entry: the text, the select and the back action with their data, the item.
struct Built {
  MenuItemDescriptor d;
  MenuActionData text_data, select_data, back_data;
  StaticAction text, select, back;
  Object* actions[4];
  MenuItem item;
};
std::array<Built, N> g_entries;

MenuItemDescriptor g_menu_d, g_settings_d;
extern SubMenu g_menu, g_settings;
std::array<Object*, kBrowserEntries + 2> g_menu_items;
std::array<Object*, N - kBrowserEntries + 2> g_settings_items;
SubMenu g_menu = {{{&SubMenu_Class}, &g_menu_d, kBrowserMenu, nullptr, 0}, g_menu_items.data(), 0};
SubMenu g_settings = {{{&SubMenu_Class}, &g_settings_d, kSettingsMenu, nullptr, 0}, g_settings_items.data(), 0};
Object* g_roots[] = {&g_menu.item.head, &g_settings.item.head, nullptr};

void build() {
  g_menu_items[0] = &g_menu.item.head;
  g_settings_items[0] = &g_settings.item.head;
  for (std::size_t i = 0; i < N; ++i) {
    Built& b = g_entries[i];
    b.d = MenuItemDescriptor{};
    b.d.style = 1;
    b.text_data = label_data(text(kEntries[i].text));
    b.select_data = label_data(text(kSelectText), MENU_SERVER_RESOURCE, kMenuIf);
    b.back_data = label_data(text(kBackText));
    b.text = action(&StaticAction_Class, kKeyText, 1, 0, 0, &b.text_data);
    b.select = action(&DynamicAction_Class, kKeySelect, 2, 1, MENU_ACT_TARGET | MENU_ACT_PUSH_HISTORY, &b.select_data);
    b.back = action(&StaticAction_Class, kKeyBack, 2, 2, MENU_NAV_BACK, &b.back_data);
    b.actions[0] = &b.text.base.head;
    b.actions[1] = &b.select.base.head;
    b.actions[2] = &b.back.base.head;
    b.actions[3] = nullptr;
    b.item = MenuItem{{&MenuItem_Class}, &b.d, kEntries[i].id, b.actions, 0};
    if (i < kBrowserEntries) g_menu_items[i + 1] = &b.item.head;
    else g_settings_items[i - kBrowserEntries + 1] = &b.item.head;
  }
  g_menu_items[kBrowserEntries + 1] = nullptr;
  g_settings_items[N - kBrowserEntries + 1] = nullptr;
}

// The descriptors' start-up values: the style, the title and the default item.
void start_up() {
  g_menu_d = MenuItemDescriptor{};
  g_menu_d.style = 1;
  g_menu_d.title = text(1348);  // Services
  g_menu_d.default_item = kEntries[0].id;
  g_settings_d = MenuItemDescriptor{};
  g_settings_d.style = 1;
  g_settings_d.title = text(1958);  // Settings
  g_settings_d.default_item = kEntries[kBrowserEntries].id;
  build();
}

const MenuTree kTree = {g_roots, nullptr, nullptr, &SubMenu_Class, &SemiDynSubMenu_Class, &DynamicAction_Class,
                        &StaticAction_Class, start_up};

}  // namespace

void menus_start() {
  static MenuTree tree = kTree;
  tree.styles = menu_styles();
  menu_server_set_tree(&tree);
}
