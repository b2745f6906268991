// The main menu and its settings submenu, and their availability word.
#include "mmi/framework/menu/menu.h"

namespace {

// A text reference by number: the marker 4, then the text id with its high byte first. Id 1350 is
// 0x0546, so it becomes {4, 0x05, 0x46}. Being a variable template, each id has static storage, so
// the tables below can keep plain pointers to it.
template <std::uint16_t id>
inline constexpr std::uint8_t kText[3] = {4, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)};

// Applications the main menu starts.
constexpr std::uintptr_t APPL_MESSAGES = 28, APPL_PROFILES = 60, APPL_GAMES = 153,
                         APPL_CALCULATOR = 132, APPL_CLOCK = 121, APPL_JAVA = 140, APPL_SERVICES = 138,
                         APPL_SIM_SERVICES = 69, APPL_SECURITY = 64;
// Started by the main menu's third entry, while the third settings entry starts APPL_PROFILES; the
// two numbers are not interchangeable.
constexpr std::uintptr_t APPL_PROFILE_LIST = 134;
constexpr std::uintptr_t APPL_CALL_TIMERS = 20, APPL_CALL_COSTS = 24;
constexpr std::uintptr_t LIST_LANGUAGES = 9;
// Entry n of the main menu takes picture 600 + n - 1, so SIM services, entry 10, shows 609.
constexpr std::uint16_t kMainIcons = 600;

constexpr MenuEntry start(const std::uint8_t* text, std::uintptr_t appl, std::uint16_t icon,
                          std::uint16_t animation = MENU_NO_ANIMATION) {
  return {text, appl, icon, MENU_EVENT_START, 0, 0, animation};
}
// The main menu's entries animate with types 19 on, each ending on the entry's icon.
constexpr std::uint16_t kMainAnimations = 19;

// Element 0 is the title, so the entries count from 1 and the descriptor's count leaves the title
// out. An entry's value is read by its event: a list id for MENU_EVENT_LIST, an application for
// MENU_EVENT_START.
const MenuEntry kSettingsItems[] = {
    {kText<1350>, 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION},
    {kText<1351>, LIST_LANGUAGES, MENU_NO_ICON, MENU_EVENT_LIST, 0, 0, MENU_NO_ANIMATION},
    start(kText<1352>, APPL_CLOCK, MENU_NO_ICON),
    start(kText<1353>, APPL_PROFILES, MENU_NO_ICON),
    start(kText<1354>, APPL_SECURITY, MENU_NO_ICON),
};

// The call register: the call timers' and the call costs' menus. The recent-call lists open
// from idle (SEND, the missed-call note).
const MenuEntry kCallRegisterItems[] = {
    {kText<1980>, 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION},
    start(kText<1083>, APPL_CALL_TIMERS, MENU_NO_ICON),
    start(kText<1090>, APPL_CALL_COSTS, MENU_NO_ICON),
};
const MenuDescriptor kCallRegisterDescriptor = {
    kCallRegisterItems, 2, MENU_A_LIST_VIEW | MENU_A_PUSH | MENU_A_SHORTCUT_CLOSE, MENU_B_IN_PATH, 0, nullptr};

}  // namespace

// Bit n - 1 belongs to entry n, which makes SIM services bit 9 (0x0200).
std::uint16_t MenuMainAvailability = 0xFFFF;
// Writable, unlike the other texts. The main menu's entry points at this buffer, so a new title
// written here needs no change to the table. Until then it refers to text 1349, the bytes {4,
// 0x05, 0x45}.
alignas(2) std::array<std::uint8_t, MENU_SIM_TITLE_BYTES> MenuSimServicesText = {4, 1349 >> 8, 1349 & 0xFF};

const MenuDescriptor MenuSettingsDescriptor = {
    kSettingsItems, 4, MENU_A_LIST_VIEW | MENU_A_PUSH | MENU_A_SHORTCUT_CLOSE, MENU_B_IN_PATH, 0, nullptr};

namespace {

// The order matters: an entry's position gives its icon, its animation, its availability bit and
// the number a user types to reach it. Moving one entry means renumbering the offsets of those
// after it.
const MenuEntry kMainItems[] = {
    {kText<1499>, 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION},
    start(kText<1340>, APPL_MESSAGES, kMainIcons + 0, kMainAnimations + 0),
    {kText<1980>, reinterpret_cast<std::uintptr_t>(&kCallRegisterDescriptor), kMainIcons + 1, MENU_EVENT_SUBMENU, 0, 0,
     kMainAnimations + 1},
    start(kText<1342>, APPL_PROFILE_LIST, kMainIcons + 2, kMainAnimations + 2),
    {kText<1981>, reinterpret_cast<std::uintptr_t>(&MenuSettingsDescriptor), kMainIcons + 3, MENU_EVENT_SUBMENU, 0, 0,
     kMainAnimations + 3},
    start(kText<1982>, APPL_GAMES, kMainIcons + 4, kMainAnimations + 4),
    start(kText<1345>, APPL_CALCULATOR, kMainIcons + 5, kMainAnimations + 5),
    start(kText<1346>, APPL_CLOCK, kMainIcons + 6, kMainAnimations + 6),
    start(kText<1347>, APPL_JAVA, kMainIcons + 7, kMainAnimations + 7),
    start(kText<1348>, APPL_SERVICES, kMainIcons + 8, kMainAnimations + 8),
    start(MenuSimServicesText.data(), APPL_SIM_SERVICES, kMainIcons + 9, kMainAnimations + 9),
};

}  // namespace

// SIM services (entry 10) only while its bit is set.
const MenuDescriptor MenuMainDescriptor = {kMainItems, 10, MENU_A_SHORTCUT_OPEN, MENU_B_IN_PATH, 0,
                                           &MenuMainAvailability};

void menu_availability_all() { MenuMainAvailability = 0xFFFF; }
