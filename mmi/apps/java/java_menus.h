// The handset's Java menus (applications 140-146): the Java main menu, the list of installed
// suites, a suite's options, its network access, the memory overview, and freeing memory for
// a new suite with its confirmation. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "java/suite/suite_descriptor.h"

inline constexpr std::uint16_t JAVA_MENU_APPL = 140;
inline constexpr std::uint16_t SUITE_LIST_APPL = 141;
inline constexpr std::uint16_t SUITE_MEMORY_APPL = 142;
inline constexpr std::uint16_t SUITE_OPTIONS_APPL = 143;
inline constexpr std::uint16_t SUITE_NETACCESS_APPL = 144;
inline constexpr std::uint16_t SUITE_FREE_APPL = 145;
inline constexpr std::uint16_t SUITE_FREE_CONFIRM_APPL = 146;
inline constexpr std::uint16_t BROWSER_LAUNCH_APPL = 139;

// Run-time lists.
inline constexpr std::uint8_t MENU_JAVA_MAIN = 65, MENU_NETACCESS = 66, MENU_SUITE_OPTIONS = 67, MENU_SUITES = 68,
                              MENU_SUITE_FREE = 69;

// Suites application 145 lists, and the characters of the details text 146 keeps.
inline constexpr std::size_t SUITE_FREE_MAX = 20;
inline constexpr std::size_t SUITE_DETAILS_CHARS = 80;
// The web-page choice's block for application 139; a longer address gets a block of its own
// size.
inline constexpr std::size_t SUITE_INFO_URL_BLOCK = 101;

inline constexpr const char16_t* SUITE_PREINSTALLED_PATH = u"/PMM/Java/preinstalled";

// Puts the handlers of applications 140-146 into the table. Start-up.
void java_menus_install();

// 0, or -1 when the file cannot be written. Changes to the current root and back to "/".
int suite_netaccess_set(const std::u16string& suite_name, int value);
// Reads the suite's "bookmark" and starts application 139 with kind 10 and the address; -1
// when the file cannot be opened.
int suite_update_start(const std::u16string& suite_name);
// A note application 143 shows when it is resumed (kind 0); the text is copied.
void suite_options_note_set(const std::u16string& text);
// The delete confirmations: the query editor on text with the manager's query descriptor
// (softkey set 74, or the given one, which stays in the shared descriptor).
void suite_query_open(const std::u16string& text, std::uint16_t completion);
void suite_query_open(const std::u16string& text, std::uint16_t completion, std::uint32_t softkeys);
// The suite's ".jad" under the current root, else its ".jar" manifest; null without either.
DescriptorText* suite_descriptor_open(const std::u16string& folder_name);

// Where application 139's starts go until the browser launcher is built: kind and address
// (a phone-heap block the receiver frees; null for the download page). Unset, the block is
// freed here.
void suite_browser_start_sink_set(void (*sink)(int kind, char* address));

// Tests: the marks application 145 keeps and the text application 142 shows.
struct SuiteFreeView {
  std::size_t count;
  std::uint32_t needed;
  bool confirmed;
};
SuiteFreeView suite_free_view();
bool suite_free_marked(std::size_t i);
std::u16string suite_text_shown();
