/*
 * Keeps one creator table and one registry for each of three hosting tasks. The accessors hand out
 * the registries, each built around a pointer to its table. The two setters write a creator
 * function into a table row in place and leave the row's numbers and name alone. No lock guards
 * the tables, so the setters have to finish before a task reads its rows.
 */
#include "platform/objects/com_hosts.h"

#include <array>
#include <cstring>

#include "platform/objects/message_parser.h"

namespace {

// Stands in for a missing creator, so a named row always holds a callable function; null appears
// only in the closing row.
int creates_nothing(std::uint8_t, std::uint8_t, std::uint8_t) { return 0; }

// All phase 0, run in this order; id / resource where the creator registers one.
std::array<ComMgrCreator, 36> g_ui_creators = {{
    {0, 4, 14, MessageParser_Initialize, "MessageParser"},
    {0, 194, 0, creates_nothing, "IndicatorApp"},
    {0, 0, 0, creates_nothing, "SoftIndAppl"},
    {0, 0, 0, creates_nothing, "SoftNotifAppl"},
    {0, 195, 0, creates_nothing, "NoteApp"},
    {0, 23, 24, creates_nothing, "MenuServer"},
    {0, 0, 0, creates_nothing, "SMSServer"},
    {0, 107, 63, creates_nothing, "WAP_CONNServer"},
    {0, 78, 43, creates_nothing, "ScktWSServer"},
    {0, 86, 87, creates_nothing, "SessionServer"},
    {0, 26, 6, creates_nothing, "SS_Server"},
    {0, 110, 112, creates_nothing, "WARServer"},
    {0, 104, 38, creates_nothing, "WDPServer"},
    {0, 105, 39, creates_nothing, "WTLSServer"},
    {0, 106, 40, creates_nothing, "WTPServer"},
    {0, 108, 41, creates_nothing, "WSPServer"},
    {0, 85, 97, creates_nothing, "LoaderServer"},
    {0, 79, 0, creates_nothing, "BrowserSett"},
    {0, 74, 0, creates_nothing, "OptionsList"},
    {0, 82, 0, creates_nothing, "Dialog"},
    {0, 73, 0, creates_nothing, "SelectList"},
    {0, 95, 0, creates_nothing, "bcallbackApplication"},
    {0, 75, 0, creates_nothing, "PushApp"},
    {0, 81, 0, creates_nothing, "Certificates"},
    {0, 70, 0, creates_nothing, "BrowserApp"},
    {0, 83, 0, creates_nothing, "WML_WaitNoteApp"},
    {0, 77, 45, creates_nothing, "CacheServer"},
    {0, 76, 0, creates_nothing, "StartUrlApp"},
    {0, 80, 0, creates_nothing, "BookmarksApp"},
    {0, 98, 0, creates_nothing, "URLFromSMS"},
    {0, 228, 0, creates_nothing, "PictureViewer"},
    {0, 200, 77, creates_nothing, "INBOXServer"},
    {0, 199, 0, creates_nothing, "inboxApplication"},
    {0, 201, 0, creates_nothing, "InboxSettings"},
    {0, 202, 78, creates_nothing, "CUI"},
    {0, 0, 0, nullptr, nullptr},
}};

// Just the closing row, and constant because no setter writes to it.
constexpr ComMgrCreator kJavaCreators[] = {{0, 0, 0, nullptr, nullptr}};

std::array<ComMgrCreator, 2> g_wmls_creators = {{
    {0, 103, 46, creates_nothing, "ScriptServer"},
    {0, 0, 0, nullptr, nullptr},
}};

}  // namespace

// The registry is built on the first call and every caller shares it. Only a pointer to the rows
// is passed, without a count, so the all-null last row must stay last.
ComMgrRegistry& com_ui_registry() {
  static ComMgrRegistry r{60, 100, g_ui_creators.data()};
  return r;
}
ComMgrRegistry& com_java_registry() {
  static ComMgrRegistry r{2, 204, kJavaCreators};
  return r;
}
ComMgrRegistry& com_wmls_registry() {
  static ComMgrRegistry r{1, 109, g_wmls_creators.data()};
  return r;
}

bool com_ui_creator_set(const char* name, ComMgrCreatorFn create) {
  // The closing row has a null name, which must not reach strcmp.
  for (ComMgrCreator& c : g_ui_creators)
    if (c.name && std::strcmp(c.name, name) == 0) {
      // Null does not bring back a row's initial creator: passing it for "MessageParser" replaces
      // MessageParser_Initialize with creates_nothing.
      c.create = create ? create : creates_nothing;
      return true;
    }
  return false;
}

void wmls_script_server_creator_set(ComMgrCreatorFn create) {
  // Uses a fixed index, so ScriptServer must remain the first row.
  g_wmls_creators[0].create = create ? create : creates_nothing;
}
