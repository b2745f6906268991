#include "mmi/apps/java/java_menus.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "host/services/esim_trace.h"
#include "java/ota/ota_install.h"
#include "java/suite/suite_folder.h"
#include "java/suite/suite_text.h"
#include "mmi/apps/java/inline_text.h"
#include "mmi/apps/java/java_appl.h"
#include "mmi/apps/java/suite_install.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/fs/pmm_file.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_task.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ui_key_events.h"

namespace {

// Texts.
constexpr std::uint16_t kTextGames = 165, kTextApplications = 241, kTextListApplications = 188;
constexpr std::uint16_t kTextSelect = 192, kTextDownload = 200, kTextMemory = 194;
constexpr std::uint16_t kTextDeleted = 177, kTextAllowedSet = 178, kTextAskSet = 179, kTextRefusedSet = 180;
constexpr std::uint16_t kTextNotAvailable = 182, kTextFreeHeader = 189, kTextAccessHeader = 190;
constexpr std::uint16_t kTextDelete = 193, kTextAllowed = 195, kTextAsk = 196, kTextRefused = 197;
constexpr std::uint16_t kTextAccess = 198, kTextStart = 199, kTextUpdate = 201, kTextDetails = 202, kTextWebPage = 203;
constexpr std::uint16_t kTextSuiteDetails = 209, kTextDeleteOne = 210, kTextDeleteMany = 211, kTextDeleteMarked = 212;
constexpr std::uint16_t kTextUpdateFailed = 213, kTextEmpty = 770, kTextMidlets = 1997, kTextVersionSize = 1998;
constexpr std::uint16_t kTextMemoryOverview = 2001;

// Note kinds.
constexpr std::uintptr_t kNoteError = 0, kNoteConfirm = 3, kNoteDetails = 11, kNoteDeleted = 70;

// Events.
constexpr std::uint16_t kEventNote = 550, kEventSuiteItem = 82, kEventEmptyItem = 115, kEventStartItem = 880;
constexpr std::uint16_t kEventOptions = 2450, kEventKeyUp = 201, kEventKeyPress = 6556, kEventKeyGuard = 7003;
constexpr std::uint16_t kEventPrepare = 1506, kEventBack = 1515;
constexpr std::uint16_t kEventStart = 1562, kEventAccess = 1563, kEventUpdate = 1564, kEventDelete = 1565,
                        kEventWebPage = 1566, kEventDetails = 1567, kEventDeleteNow = 1560, kEventDeleteAsk = 1576;
constexpr std::uint16_t kEventAccessFirst = 1573;
constexpr std::uint16_t kEventFreeConfirmed = 1998, kEventQueryClosed = 1408;
constexpr std::uintptr_t kKeyGuardArgument = 126, kEndKey = 15;
constexpr std::uintptr_t kEmptyItemValue = 16;

// Softkey sets.
constexpr std::uint32_t kSoftkeysQuery = 74, kSoftkeysFreeQuery = 76, kSoftkeysSuiteItem = 82;
constexpr std::uint32_t kSoftkeysViewer = 17;

// Browser launcher kinds.
constexpr int kBrowserDownloadPage = 6, kBrowserAddress = 10;


void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

void note(std::uintptr_t kind, const std::uint8_t* ref) { raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(ref)); }

// Notes stay queued until the chain runs them: each kind of formatted note keeps its own text.
InlineText g_note_text;
void note_formatted(std::uintptr_t kind, const std::uint8_t* formatted) {
  g_note_text.set(reinterpret_cast<const Ucs2Char*>(formatted + 2));
  note(kind, g_note_text.ref());
}

std::u16string u16_of(const Ucs2Char* s) {
  std::u16string out;
  for (; s != nullptr && *s != 0; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}
std::u16string formatted(std::uint16_t id, std::initializer_list<TextFormatArg> args) {
  text_format(text_ref(id), args);
  return u16_of(text_format_result());
}
std::u16string text_of(std::uint16_t id) { return u16_of(static_cast<const Ucs2Char*>(text_resolve(text_ref(id), text_language(), true))); }
const Ucs2Char* ucs2(const std::u16string& s) { return reinterpret_cast<const Ucs2Char*>(s.c_str()); }

std::uint16_t kb_up(long bytes) { return static_cast<std::uint16_t>(bytes <= 0 ? 0 : (bytes + 1023) / 1024); }

void start_appl(std::uint16_t n, std::uintptr_t argument, bool with_argument) {
  if (with_argument)
    raise(APPL_START, 2, n, argument);
  else
    raise(APPL_START, 1, n);
}

void (*g_browser_sink)(int kind, char* address) = nullptr;

void browser_start(int kind, char* address) {
  if (g_browser_sink != nullptr) {
    g_browser_sink(kind, address);
    return;
  }
  // Until the browser launcher takes these starts they are only recorded.
  router_call("browser_launch", static_cast<std::uintptr_t>(kind), reinterpret_cast<std::uintptr_t>(address));
  if (address != nullptr) os_mem_free(address);
}

// A run started from the menus ends with a leave request, which resumes its starter as an
// exit would: the starter takes it as the way back to its list.
bool g_run_started = false;
bool run_ended() {
  const bool ended = g_run_started && UiEventArgs.arg[0] == APPL_RESUME_EXIT;
  if (ended) g_run_started = false;
  return ended;
}

// The Java application run on a suite of the current root.
void suite_run(const std::u16string& name) {
  std::u16string path;
  if (suite_path_in_root(name, &path, ".jar") < 0) return;
  auto* block = static_cast<char*>(os_mem_alloc(path.size() + 1));
  if (block == nullptr) return;
  for (std::size_t i = 0; i < path.size(); ++i) block[i] = static_cast<char>(path[i] & 0xFF);
  block[path.size()] = 0;
  start_appl(JAVA_APPL, reinterpret_cast<std::uintptr_t>(block), true);
  g_run_started = true;
}

bool resume_exits() { return UiEventArgs.arg[0] == APPL_RESUME_EXIT; }

// The folders directly in a root, in the order the file store lists them.
std::vector<std::u16string> folders_in(const std::u16string& root) {
  std::vector<std::u16string> out;
  PmmDir dir;
  if (pmm_opendir(u16_path(root), PMM_DIR_FOLDERS, &dir) != 0) return out;
  do {
    if (dir.attributes & PMM_ATTR_FOLDER) out.push_back(u16_of(dir.name));
  } while (pmm_readdir(&dir) == 0);
  pmm_closedir(&dir);
  return out;
}

bool folder_exists(const std::u16string& path) {
  PmmStat st{};
  return pmm_stat(u16_path(path), &st) == 0 && (st.attributes & PMM_ATTR_FOLDER) != 0;
}

MenuRecord* menu_record() {
  const MenuLevel& l = Menu.levels[std::min<std::size_t>(appl_history.depth, MENU_LEVELS - 1)];
  return l.current_slot < MENU_SLOTS ? &Menu.slots[l.current_slot] : nullptr;
}

// The query descriptor the delete confirmations share.
QueryDescriptor g_query = [] {
  QueryDescriptor d{};
  d.max_length = 0;
  d.window = WIN_CONFIRMATION_QUERY;
  d.accept_event = 840;
  d.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  d.flags8 = QUERY_F8_VIEW_PROMPT;
  d.softkeys_empty = kSoftkeysQuery;
  d.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  return d;
}();
InlineText g_query_text;
std::array<std::uint8_t, 1> g_query_buffer{};

EditorDescriptor g_viewer = [] {
  EditorDescriptor d{};
  d.max_length = EDITOR_VIEW_PAGES;
  d.window = WIN_MESSAGE_READ;
  d.softkeys_empty = kSoftkeysViewer;
  return d;
}();
// The text a viewer shows; it lives while the viewer is open.
std::vector<Ucs2Char> g_viewer_text;
bool g_viewing = false;

void viewer_open(const std::u16string& text) {
  g_viewer_text.assign(text.begin(), text.end());
  g_viewer_text.push_back(0);
  editor_open(g_viewer_text.data(), &g_viewer);
  g_viewing = true;
}
void viewer_reopen() {
  if (g_viewing) editor_open(g_viewer_text.data(), &g_viewer);
}
void viewer_close() {
  if (g_viewing && editor_is_open()) editor_close(0);
  // A closed view leaves its window showing the text.
  if (g_viewing) win_show(g_viewer.window, nullptr);
  g_viewing = false;
  g_viewer_text.clear();
}

// --- Application 140: the Java main menu.

int g_prepare_count = 0;

std::uint16_t java_menu_handler(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      const int category = UiEventArgs.count >= 2 && arg[1] == 1 ? 1 : 0;
      suite_root_select(category);
      menu_dyn_delete(MENU_JAVA_MAIN);
      menu_dyn_create(MENU_JAVA_MAIN, MENU_A_LIST_VIEW, 0, 0, text_ref(category == 1 ? kTextGames : kTextApplications));
      menu_dyn_item_add(MENU_JAVA_MAIN, 0,
          menu_dyn_entry(text_ref(kTextSelect), 1, MENU_EVENT_NONE, 0, MENU_ITEM_REPORT));
      menu_dyn_item_add(MENU_JAVA_MAIN, 0,
          menu_dyn_entry(text_ref(kTextDownload), 3, MENU_EVENT_NONE, 0, MENU_ITEM_REPORT));
      menu_dyn_item_add(MENU_JAVA_MAIN, 0,
          menu_dyn_entry(text_ref(kTextMemory), 4, MENU_EVENT_NONE, 0, MENU_ITEM_REPORT));
      menu_dyn_open(MENU_JAVA_MAIN, 0);
      return APPL_HANDLED;
    }
    case MENU_EVENT_SELECTED:
      if (arg[0] == 1) start_appl(SUITE_LIST_APPL, 0, false);
      else if (arg[0] == 3) browser_start(kBrowserDownloadPage, nullptr);
      else if (arg[0] == 4) start_appl(SUITE_MEMORY_APPL, 0, false);
      if (arg[0] == 3) menu_activate();
      return UI_EVENT_NONE;
    case APPL_RESUME:
      if (resume_exits()) {
        menu_dyn_delete(MENU_JAVA_MAIN);
        return APPL_LEAVE_OK;
      }
      menu_activate();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      menu_dyn_delete(MENU_JAVA_MAIN);
      return APPL_LEAVE_OK;
    case kEventPrepare:
      if (g_prepare_count++ == 0) {
        OsIntLevelScope level;
        pmm_file_system_start();
      }
      return code;
    default:
      return code;
  }
}

// --- Application 141: the suites of the current root.

std::vector<std::u16string> g_suites;
std::vector<InlineText> g_suite_texts;
std::uint8_t g_selected = 0;  // the highlighted item of the list, 0 none

void suite_list_free() {
  menu_dyn_delete(MENU_SUITES);
  g_suites.clear();
  g_suite_texts.clear();
}

void suite_list_empty_item_add() {
  menu_dyn_item_add(MENU_SUITES, 0, menu_dyn_entry(text_ref(kTextEmpty), kEmptyItemValue, kEventEmptyItem));
}

// Values are the items' positions from 0, so that a removal renumbers them in place.
void suite_list_renumber() {
  for (std::uint8_t n = 1; n <= g_suites.size(); ++n)
    if (DynMenuItem* i = menu_dyn_item_get(MENU_SUITES, n)) i->value = n - 1u;
}

bool suite_list_build() {
  suite_list_free();
  const std::u16string root = suite_root_get();
  if (!folder_exists(root)) return false;
  g_suites = folders_in(root);
  if (g_suites.size() > MENU_DYN_ITEMS - 1) g_suites.resize(MENU_DYN_ITEMS - 1);
  g_suite_texts.resize(g_suites.size());
  menu_dyn_create(MENU_SUITES, MENU_A_LIST_VIEW, MENU_B_REPORT_HIGHLIGHT, 0,
                  text_ref(suite_category_get() == 1 ? kTextGames : kTextListApplications));
  for (std::size_t i = 0; i < g_suites.size(); ++i) {
    g_suite_texts[i].set(g_suites[i]);
    menu_dyn_item_add(MENU_SUITES, 0, menu_dyn_entry(g_suite_texts[i].ref(), i, kEventSuiteItem, kSoftkeysSuiteItem));
  }
  if (g_suites.empty()) suite_list_empty_item_add();
  return true;
}

const std::u16string* selected_suite() {
  if (g_selected == 0 || g_selected > g_suites.size()) return nullptr;
  const DynMenuItem* i = menu_dyn_item_get(MENU_SUITES, g_selected);
  return i != nullptr && i->event == kEventSuiteItem ? &g_suites[g_selected - 1] : nullptr;
}

// The list after a deletion: the item goes, the rest are renumbered, an emptied list gets
// its empty item.
void suite_list_remove(std::uint8_t n) {
  if (n == 0 || n > g_suites.size()) return;
  menu_dyn_item_remove(MENU_SUITES, n);
  g_suites.erase(g_suites.begin() + (n - 1));
  // The texts stay where they are (the items point at them) until the list is freed.
  suite_list_renumber();
  if (g_suites.empty()) suite_list_empty_item_add();
  if (g_selected > g_suites.size()) g_selected = static_cast<std::uint8_t>(g_suites.size());
}

std::uint16_t suite_list_handler(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      g_selected = 0;
      if (!suite_list_build()) {
        note(kNoteError, text_ref(kTextNotAvailable));
        return APPL_CLOSE_BACKSTEP;
      }
      menu_dyn_open(MENU_SUITES, 0);
      return APPL_HANDLED;
    case MENU_EVENT_HIGHLIGHT:
      g_selected = static_cast<std::uint8_t>(arg[0] + 1);
      return code;
    case MENU_EVENT_HIGHLIGHT_NONE:
      g_selected = 0;
      return code;
    case kEventStartItem:
      if (const std::u16string* name = selected_suite()) {
        suite_run(*name);
        return UI_EVENT_NONE;
      }
      return code;
    case kEventOptions:
      if (selected_suite() != nullptr) start_appl(SUITE_OPTIONS_APPL, g_selected, true);
      return UI_EVENT_NONE;
    case kEventKeyUp:
      raise(kEventKeyGuard, 1, kKeyGuardArgument);
      return code;
    case kEventKeyPress:
      raise(UI_KEY_DOWN, 1, kEndKey);
      return UI_EVENT_NONE;
    case APPL_RESUME: {
      if (!run_ended() && resume_exits()) {
        suite_list_free();
        return APPL_LEAVE_OK;
      }
      const DynMenuHeader* h = menu_dyn_header(MENU_SUITES);
      if (h == nullptr || h->count == 0) {
        note(kNoteError, text_ref(kTextNotAvailable));
        suite_list_free();
        return APPL_CLOSE_BACKSTEP;
      }
      // Reopened rather than redrawn: a deletion may have moved the highlight past the end.
      menu_dyn_open(MENU_SUITES, g_selected > 0 ? g_selected - 1u : 0);
      return APPL_HANDLED;
    }
    case APPL_LEAVE_REQ:
      suite_list_free();
      return APPL_LEAVE_OK;
    case kEventPrepare: {
      OsIntLevelScope level;
      PmmStat st{};
      if (pmm_stat(u16_path(SUITE_PREINSTALLED_PATH), &st) != 0) {
        if (PmmFile* f = pmm_fopen(u16_path(SUITE_PREINSTALLED_PATH), "wb")) {
          const char one = '1';
          pmm_fwrite(&one, 1, 1, f);
          pmm_fclose(f);
        }
      }
      return code;
    }
    default:
      return code;
  }
}

// --- Application 143: the options of one suite.

std::u16string g_options_name;
std::uint8_t g_options_item = 0;
InlineText g_options_title;
bool g_query_open = false;
std::u16string g_pending_note;
InlineText g_pending_note_text;

void options_menu_back() { menu_activate(); }

std::u16string details_text(const std::u16string& name) {
  DescriptorText* jad = suite_descriptor_open(name);
  if (jad == nullptr) return {};
  std::u16string jar_path;
  suite_path_in_root(name, &jar_path, ".jar");
  DescriptorText* jar = descriptor_from_jar_file(jar_path);
  if (jar == nullptr) {
    descriptor_free(jad);
    return {};
  }
  auto value = [](const char16_t* v) { return v != nullptr ? std::u16string(v) : std::u16string(); };
  std::u16string t = value(descriptor_name(jad)) + u"\n" + value(descriptor_vendor(jad)) + u"\f";
  const std::u16string version = value(descriptor_version(jad));
  const long size = descriptor_jar_size(jad);
  t += formatted(kTextVersionSize, {ucs2(version), static_cast<std::uint32_t>(size / 1024)}) + u"\f";
  if (const char16_t* description = descriptor_description(jad)) t += std::u16string(description) + u"\f";
  t += text_of(kTextMidlets) + u"\n";
  for (int n = 1; n <= 255; ++n) {
    const char16_t* midlet = descriptor_attr_n_first(jar, "MIDlet-", n);
    if (midlet == nullptr) break;
    t += u"* " + std::u16string(midlet) + u"\n";
  }
  descriptor_free(jar);
  descriptor_free(jad);
  return t;
}

void options_free() {
  menu_dyn_delete(MENU_SUITE_OPTIONS);
  if (g_query_open) query_close();
  g_query_open = false;
  viewer_close();
}

void options_open() {
  DescriptorText* d = suite_descriptor_open(g_options_name);
  const bool web_page = descriptor_info_url(d) != nullptr;
  descriptor_free(d);
  menu_dyn_delete(MENU_SUITE_OPTIONS);
  g_options_title.set(g_options_name);
  menu_dyn_create(MENU_SUITE_OPTIONS, MENU_A_LIST_VIEW, 0, 0, g_options_title.ref());
  const std::pair<std::uint16_t, std::uint16_t> entries[] = {
      {kTextStart, kEventStart},   {kTextAccess, kEventAccess},   {kTextUpdate, kEventUpdate},
      {kTextDelete, kEventDelete}, {kTextWebPage, kEventWebPage}, {kTextDetails, kEventDetails}};
  for (auto [text, event] : entries) {
    if (event == kEventWebPage && !web_page) continue;
    menu_dyn_item_add(MENU_SUITE_OPTIONS, 0, menu_dyn_entry(text_ref(text), g_options_item, event));
  }
  menu_dyn_open(MENU_SUITE_OPTIONS, 0);
}

void delete_query_plain() {
  suite_query_open(formatted(kTextDeleteOne, {ucs2(g_options_name)}), kEventDeleteNow);
  g_query_open = true;
}

std::uint16_t suite_delete() {
  g_query_open = false;
  const int r = suite_folder_remove(g_options_name, suite_root_get());
  if (r == 0) {
    note_formatted(kNoteDeleted, text_format(text_ref(kTextDeleted), {ucs2(g_options_name)}));
    suite_list_remove(g_options_item);
  } else {
    // Part of it may be gone: the list shows the store as it now is.
    note(kNoteError, text_ref(kTextNotAvailable));
    const DynMenuHeader* h = menu_dyn_header(MENU_SUITES);
    if (h != nullptr) {
      suite_list_build();
      g_selected = std::min<std::uint8_t>(g_selected, static_cast<std::uint8_t>(g_suites.size()));
    }
  }
  return kEventBack;
}

void web_page_open() {
  DescriptorText* d = suite_descriptor_open(g_options_name);
  const char16_t* url = descriptor_info_url(d);
  if (url == nullptr) {
    descriptor_free(d);
    note(kNoteError, text_ref(kTextNotAvailable));
    options_menu_back();
    return;
  }
  const std::string address = u16_to_utf8(url);
  descriptor_free(d);
  const std::size_t size = std::max(SUITE_INFO_URL_BLOCK, address.size() + 1);
  auto* block = static_cast<char*>(os_mem_alloc(size));
  if (block == nullptr) {
    options_menu_back();
    return;
  }
  std::memset(block, 0, size);
  std::memcpy(block, address.data(), address.size());
  browser_start(kBrowserAddress, block);
  options_menu_back();
}

std::uint16_t suite_options_handler(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      g_options_item = static_cast<std::uint8_t>(UiEventArgs.count >= 2 ? arg[1] : g_selected);
      if (g_options_item == 0 || g_options_item > g_suites.size()) {
        note(kNoteError, text_ref(kTextNotAvailable));
        return APPL_CLOSE_BACKSTEP;
      }
      g_options_name = g_suites[g_options_item - 1];
      options_open();
      return APPL_HANDLED;
    }
    case kEventStart:
      suite_run(g_options_name);
      return UI_EVENT_NONE;
    case kEventAccess:
      start_appl(SUITE_NETACCESS_APPL, g_options_item, true);
      return UI_EVENT_NONE;
    case kEventUpdate:
      if (suite_update_start(g_options_name) != 0) note(kNoteError, text_ref(kTextUpdateFailed));
      options_menu_back();
      return UI_EVENT_NONE;
    case kEventDelete: {
      menu_deactivate();
      DescriptorText* d = suite_descriptor_open(g_options_name);
      const char16_t* confirm = descriptor_delete_confirm(d);
      if (confirm != nullptr) {
        suite_query_open(confirm, kEventDeleteAsk);
        g_query_open = true;
      } else {
        delete_query_plain();
      }
      descriptor_free(d);
      return UI_EVENT_NONE;
    }
    case kEventDeleteAsk:
      delete_query_plain();
      return UI_EVENT_NONE;
    case kEventDeleteNow:
      return suite_delete();
    case kEventWebPage:
      web_page_open();
      return UI_EVENT_NONE;
    case kEventDetails: {
      const std::u16string text = details_text(g_options_name);
      if (text.empty()) {
        note(kNoteError, text_ref(kTextNotAvailable));
        options_menu_back();
      } else {
        menu_deactivate();
        viewer_open(text);
      }
      return UI_EVENT_NONE;
    }
    case EDITOR_EVENT_VIEW_END:
    case EDITOR_EVENT_VIEW_START:
      viewer_reopen();
      return UI_EVENT_NONE;
    case EDITOR_EVENT_COMPLETE:
    case EDITOR_EVENT_CLOSED:
      if (!g_viewing) return code;
      viewer_close();
      options_menu_back();
      return UI_EVENT_NONE;
    case kEventBack:
      if (g_query_open) {
        query_close();
        g_query_open = false;
        options_menu_back();
        return UI_EVENT_NONE;
      }
      if (g_viewing) {
        viewer_close();
        options_menu_back();
        return UI_EVENT_NONE;
      }
      return code;
    case kEventKeyUp:
      raise(kEventKeyGuard, 1, kKeyGuardArgument);
      return code;
    case kEventKeyPress:
      raise(UI_KEY_DOWN, 1, kEndKey);
      return UI_EVENT_NONE;
    case APPL_RESUME:
      if (run_ended()) {
        options_free();
        return APPL_CLOSE_BACKSTEP;
      }
      if (resume_exits()) {
        options_free();
        return APPL_LEAVE_OK;
      }
      if (!g_pending_note.empty()) {
        g_pending_note_text.set(g_pending_note);
        g_pending_note.clear();
        note(kNoteError, g_pending_note_text.ref());
      }
      options_menu_back();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      options_free();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// --- Application 144: network access of one suite.

std::u16string g_access_name;

std::uint16_t suite_access_handler(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      const auto n = static_cast<std::uint8_t>(UiEventArgs.count >= 2 ? arg[1] : g_selected);
      if (n == 0 || n > g_suites.size()) {
        note(kNoteError, text_ref(kTextNotAvailable));
        return APPL_CLOSE_BACKSTEP;
      }
      g_access_name = g_suites[n - 1];
      const int current = suite_netaccess_get(g_access_name);
      menu_dyn_delete(MENU_NETACCESS);
      menu_dyn_create(MENU_NETACCESS, MENU_A_LIST_VIEW, MENU_B_START_FROM_SETTING | MENU_B_START_GIVEN, 0,
                      text_ref(kTextAccessHeader));
      const std::uint16_t texts[] = {kTextAsk, kTextAllowed, kTextRefused};
      for (std::uint16_t i = 0; i < 3; ++i)
        menu_dyn_item_add(MENU_NETACCESS, 0,
            menu_dyn_entry(text_ref(texts[i]), n, static_cast<std::uint16_t>(kEventAccessFirst + i)));
      // A stored value outside 1-3 opens on the first item; the file keeps what it holds.
      menu_dyn_open(MENU_NETACCESS, static_cast<std::uint16_t>(current >= 1 && current <= 3 ? current : 1));
      return APPL_HANDLED;
    }
    case kEventAccessFirst:
    case kEventAccessFirst + 1:
    case kEventAccessFirst + 2: {
      const int value = code - kEventAccessFirst + 1;
      if (suite_netaccess_set(g_access_name, value) == 0) {
        const std::uint16_t texts[] = {kTextAskSet, kTextAllowedSet, kTextRefusedSet};
        note(kNoteConfirm, text_ref(texts[value - 1]));
      } else {
        note(kNoteError, text_ref(kTextNotAvailable));
      }
      return kEventBack;
    }
    case MENU_EVENT_SELECTED:
      return UI_EVENT_NONE;
    case APPL_RESUME:
      if (resume_exits()) {
        menu_dyn_delete(MENU_NETACCESS);
        return APPL_LEAVE_OK;
      }
      menu_activate();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      menu_dyn_delete(MENU_NETACCESS);
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// --- Application 142: the memory overview.

std::u16string memory_text() {
  const std::uint32_t free_kb = pmm_path_free_space(u16_path(std::u16string(u"/PMM"))) / 1024;
  const long apps = folder_size(SUITE_ROOT_APPS), games = folder_size(SUITE_ROOT_GAMES);
  return formatted(kTextMemoryOverview, {static_cast<std::uint32_t>(std::min<std::uint32_t>(free_kb, 0xFFFF)), 180,
                                         static_cast<std::uint32_t>(kb_up(apps)), static_cast<std::uint32_t>(kb_up(games))});
}

std::uint16_t suite_memory_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      viewer_open(memory_text());
      return APPL_HANDLED;
    case EDITOR_EVENT_VIEW_END:
    case EDITOR_EVENT_VIEW_START:
      viewer_reopen();
      return UI_EVENT_NONE;
    case EDITOR_EVENT_COMPLETE:
    case kEventBack:
      viewer_close();
      return kEventBack;
    case APPL_RESUME:
      if (resume_exits()) {
        viewer_close();
        return APPL_LEAVE_OK;
      }
      viewer_reopen();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      viewer_close();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// --- Applications 145 and 146: freeing memory for a new suite.

struct FreeEntry {
  std::u16string name;
  int category;
  long size;
  InlineText text;
};
std::array<FreeEntry, SUITE_FREE_MAX> g_free;
std::size_t g_free_count = 0;
// One mark byte per entry (bit 0 marked), read by the menu engine.
std::array<std::uint8_t, SUITE_FREE_MAX> g_free_marks{};
std::uint32_t g_free_needed = 0;
InlineText g_free_header;
bool g_free_confirmed = false;
bool g_free_deleted = false;
std::u16string g_free_details;
InlineText g_free_details_text;

std::uint16_t kb_needed(long bytes) {
  if (bytes <= 0) return 0;
  return static_cast<std::uint16_t>(std::max<long>(1, (bytes + 512) / 1024));
}

long free_marked_bytes() {
  long total = 0;
  for (std::size_t i = 0; i < g_free_count; ++i)
    if (g_free_marks[i] & 1) total += g_free[i].size;
  return total;
}

void free_header_set() {
  const long still = static_cast<long>(g_free_needed) - free_marked_bytes();
  g_free_header.set(formatted(kTextFreeHeader, {static_cast<std::uint32_t>(kb_needed(still))}));
  if (DynMenuItem* title = menu_dyn_item_get(MENU_SUITE_FREE, 0)) title->data = g_free_header.ref();
  if (MenuRecord* r = menu_record(); r != nullptr && r->dynamic && menu_current_get() == r->menu) menu_header_set(r);
}

std::u16string free_details(const FreeEntry& e) {
  const std::u16string version = suite_version_installed(e.name, e.category);
  std::u16string path = suite_file_path(e.name, 0, e.category);
  DescriptorText* d = path.empty() ? nullptr : descriptor_from_file(path);
  const char16_t* vendor = descriptor_vendor(d);
  const std::u16string v = vendor != nullptr ? vendor : u"";
  descriptor_free(d);
  return formatted(kTextSuiteDetails, {ucs2(e.name), ucs2(version), static_cast<std::uint32_t>(kb_up(e.size)), ucs2(v)});
}

std::uint16_t suite_free_handler(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      g_free_needed = static_cast<std::uint32_t>(UiEventArgs.count >= 2 ? arg[1] : 0);
      EsimTrace("Required memory is %u", g_free_needed);
      g_free_count = 0;
      g_free_marks.fill(0);
      g_free_confirmed = g_free_deleted = false;
      for (int category : {0, 1}) {
        const std::u16string root = suite_root_of(category);
        for (const std::u16string& name : folders_in(root)) {
          if (g_free_count == SUITE_FREE_MAX) break;
          FreeEntry& e = g_free[g_free_count++];
          e.name = name;
          e.category = category;
          e.size = std::max<long>(0, folder_size(root + u"/" + name));
          e.text.set(name);
        }
      }
      if (g_free_count == 0) {
        note(kNoteError, text_ref(kTextNotAvailable));
        raise(kEventBack);
        return APPL_HANDLED;
      }
      menu_dyn_delete(MENU_SUITE_FREE);
      g_free_header.set(formatted(kTextFreeHeader, {static_cast<std::uint32_t>(kb_needed(g_free_needed))}));
      menu_dyn_create(MENU_SUITE_FREE, MENU_A_MULTI | MENU_A_LIST_VIEW | MENU_A_COMMIT_SILENTLY,
                      MENU_B_MARK_BYTES, 0, g_free_header.ref());
      for (std::size_t i = 0; i < g_free_count; ++i) {
        // The first entry's value points at the marks.
        const std::uintptr_t value = i == 0 ? reinterpret_cast<std::uintptr_t>(g_free_marks.data()) : i;
        menu_dyn_item_add(MENU_SUITE_FREE, 0,
            menu_dyn_entry(g_free[i].text.ref(), value, MENU_EVENT_NONE, 0, MENU_ITEM_REPORT));
      }
      menu_dyn_open(MENU_SUITE_FREE, 0);
      return APPL_HANDLED;
    }
    case MENU_EVENT_SELECTED: {
      const MenuRecord* r = menu_record();
      const std::size_t n = r != nullptr ? r->highlight : 0;
      free_header_set();
      if (n == 0 || n > g_free_count || !(g_free_marks[n - 1] & 1)) return UI_EVENT_NONE;
      g_free_details = free_details(g_free[n - 1]);
      if (free_marked_bytes() < static_cast<long>(g_free_needed)) {
        g_free_details_text.set(g_free_details);
        note(kNoteDetails, g_free_details_text.ref());
      } else {
        start_appl(SUITE_FREE_CONFIRM_APPL, reinterpret_cast<std::uintptr_t>(g_free_details.c_str()), true);
      }
      return UI_EVENT_NONE;
    }
    case APPL_RESUME: {
      if (resume_exits()) {
        menu_dyn_delete(MENU_SUITE_FREE);
        return APPL_LEAVE_OK;
      }
      if (g_free_confirmed) {
        g_free_confirmed = false;
        for (std::size_t i = 0; i < g_free_count; ++i) {
          if (!(g_free_marks[i] & 1)) continue;
          EsimTrace("Delete MIDlet suite: %s", u16_to_utf8(g_free[i].name).c_str());
          suite_folder_remove(g_free[i].name, suite_root_of(g_free[i].category));
          g_free_deleted = true;
        }
        raise(kEventBack);
        return APPL_HANDLED;
      }
      // Cleared before the list opens: it saves the marks it starts with.
      g_free_marks.fill(0);
      menu_dyn_open(MENU_SUITE_FREE, 0);
      free_header_set();
      return APPL_HANDLED;
    }
    case APPL_LEAVE_REQ:
      menu_dyn_delete(MENU_SUITE_FREE);
      if (!g_free_deleted) router_call("ota_install_abandon");
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::array<char16_t, SUITE_DETAILS_CHARS + 1> g_confirm_details{};
InlineText g_confirm_note;

std::uint16_t suite_free_confirm_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      g_confirm_details.fill(0);
      const auto* text = UiEventArgs.count >= 2 ? reinterpret_cast<const char16_t*>(UiEventArgs.arg[1]) : nullptr;
      for (std::size_t i = 0; text != nullptr && text[i] != 0 && i < SUITE_DETAILS_CHARS; ++i) g_confirm_details[i] = text[i];
      std::size_t marked = 0;
      for (std::size_t i = 0; i < g_free_count; ++i) marked += g_free_marks[i] & 1;
      const std::u16string question =
          marked == 1 ? text_of(kTextDeleteMarked)
                      : formatted(kTextDeleteMany, {static_cast<std::uint32_t>(marked)});
      suite_query_open(question, kEventFreeConfirmed, kSoftkeysFreeQuery);
      g_confirm_note.set(std::u16string(g_confirm_details.data()));
      note(kNoteDetails, g_confirm_note.ref());
      g_free_confirmed = false;
      return APPL_HANDLED;
    }
    case kEventFreeConfirmed:
      g_free_confirmed = true;
      raise(kEventBack);
      return UI_EVENT_NONE;
    case kEventQueryClosed:
      raise(kEventBack);
      return code;
    case APPL_LEAVE_REQ:
      query_close();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

}  // namespace

void java_menus_install() {
  appl_handler_set(JAVA_MENU_APPL, java_menu_handler);
  appl_handler_set(SUITE_LIST_APPL, suite_list_handler);
  appl_handler_set(SUITE_MEMORY_APPL, suite_memory_handler);
  appl_handler_set(SUITE_OPTIONS_APPL, suite_options_handler);
  appl_handler_set(SUITE_NETACCESS_APPL, suite_access_handler);
  appl_handler_set(SUITE_FREE_APPL, suite_free_handler);
  appl_handler_set(SUITE_FREE_CONFIRM_APPL, suite_free_confirm_handler);
  g_prepare_count = 0;
  g_run_started = false;
}

int suite_netaccess_set(const std::u16string& suite_name, int value) {
  std::u16string path;
  const long folder = suite_path_in_root(suite_name, &path, "");
  if (folder < 0) return -1;
  path = path.substr(0, static_cast<std::size_t>(folder)) + u"/netaccess";
  OsIntLevelScope level;
  pmm_chdir(u16_path(std::u16string(suite_root_get())));
  int result = -1;
  if (PmmFile* f = pmm_fopen(u16_path(path), "wb")) {
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    const bool written = pmm_fwrite(b, 1, 4, f) == 4;
    result = pmm_fclose(f) == 0 && written ? 0 : -1;
  }
  pmm_chdir(u16_path(std::u16string(u"/")));
  return result;
}

int suite_update_start(const std::u16string& suite_name) {
  const std::u16string path = suite_file_path(suite_name, 2, suite_category_get());
  std::vector<std::uint8_t> bytes;
  PmmStat st{};
  if (path.empty() || pmm_stat(u16_path(path), &st) != 0) return -1;
  PmmFile* f = pmm_fopen(u16_path(path), "rb");
  if (f == nullptr) return -1;
  bytes.assign(std::min<std::uint32_t>(st.size, 510), 0);
  const std::uint32_t got = bytes.empty() ? 0 : pmm_fread(bytes.data(), 1, static_cast<std::uint32_t>(bytes.size()), f);
  pmm_fclose(f);
  std::u16string address;
  for (std::uint32_t i = 0; i + 1 < got; i += 2) address.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
  const std::string url = u16_to_utf8(address);
  EsimTrace("Update URL is: %s", url.c_str());
  ota_update_url_set(address);
  auto* block = static_cast<char*>(os_mem_alloc(url.size() + 1));
  if (block == nullptr) return -1;
  std::memcpy(block, url.c_str(), url.size() + 1);
  browser_start(kBrowserAddress, block);
  return 0;
}

void suite_options_note_set(const std::u16string& text) { g_pending_note = text; }

void suite_query_open(const std::u16string& text, std::uint16_t completion) {
  suite_query_open(text, completion, kSoftkeysQuery);
}

void suite_query_open(const std::u16string& text, std::uint16_t completion, std::uint32_t softkeys) {
  g_query.softkeys_empty = softkeys;
  g_query_text.set(text);
  g_query.prompt = g_query_text.ref();
  g_query_buffer.fill(0);
  query_open_ex(g_query_buffer.data(), &g_query, completion);
}

DescriptorText* suite_descriptor_open(const std::u16string& folder_name) {
  std::u16string path;
  if (suite_path_in_root(folder_name, &path, ".jad") < 0) return nullptr;
  if (DescriptorText* d = descriptor_from_file(path)) return d;
  path.back() = u'r';
  return descriptor_from_jar_file(path);
}

void suite_browser_start_sink_set(void (*sink)(int kind, char* address)) { g_browser_sink = sink; }

SuiteFreeView suite_free_view() { return {g_free_count, g_free_needed, g_free_confirmed}; }
bool suite_free_marked(std::size_t i) { return i < g_free_count && (g_free_marks[i] & 1) != 0; }
std::u16string suite_text_shown() { return g_viewing ? std::u16string(g_viewer_text.begin(), g_viewer_text.end() - 1) : u""; }
