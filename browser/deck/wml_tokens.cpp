/*
 * Translates the one-byte tokens of binary WML, and the element and attribute names of textual
 * WML, into the deck's own element and attribute codes. Token lookups index tables that are filled
 * at compile time, while name lookups search short lists from front to back. Code 0 means that
 * nothing is known for the token or name. The tables are constant and the functions keep no state,
 * so they can be called in any order.
 */
#include "browser/deck/wml_tokens.h"

#include <array>
#include <string_view>

#include "browser/deck/wml_deck.h"

namespace wml {
namespace {

constexpr std::size_t TAG_TABLE_SIZE = 0x40;

// Entries that are not assigned keep the 0 from the initialisation, as at 0x3A. The table is built
// as a constant expression, so an index outside it stops the build. Tokens 0x1C and 0x22 both give
// WML_EL_A, and callers cannot tell them apart by the code.
constexpr std::array<std::uint8_t, TAG_TABLE_SIZE> make_tags() {
  std::array<std::uint8_t, TAG_TABLE_SIZE> t{};
  t[0x1C] = WML_EL_A, t[0x1D] = WML_EL_TD, t[0x1E] = WML_EL_TR, t[0x1F] = WML_EL_TABLE, t[0x20] = WML_EL_P;
  t[0x21] = WML_EL_POSTFIELD, t[0x22] = WML_EL_A, t[0x23] = WML_EL_ACCESS, t[0x24] = WML_EL_B;
  t[0x25] = WML_EL_BIG, t[0x26] = WML_EL_BR, t[0x27] = WML_EL_CARD, t[0x28] = WML_EL_DO, t[0x29] = WML_EL_EM;
  t[0x2A] = WML_EL_FIELDSET, t[0x2B] = WML_EL_GO, t[0x2C] = WML_EL_HEAD, t[0x2D] = WML_EL_I;
  t[0x2E] = WML_EL_IMG, t[0x2F] = WML_EL_INPUT, t[0x30] = WML_EL_META, t[0x31] = WML_EL_NOOP;
  t[0x32] = WML_EL_PREV, t[0x33] = WML_EL_ONEVENT, t[0x34] = WML_EL_OPTGROUP, t[0x35] = WML_EL_OPTION;
  t[0x36] = WML_EL_REFRESH, t[0x37] = WML_EL_SELECT, t[0x38] = WML_EL_SMALL, t[0x39] = WML_EL_STRONG;
  t[0x3B] = WML_EL_TEMPLATE, t[0x3C] = WML_EL_TIMER, t[0x3D] = WML_EL_U, t[0x3E] = WML_EL_SETVAR;
  t[0x3F] = WML_EL_WML;
  return t;
}
constexpr auto kTags = make_tags();

struct Named {
  std::u16string_view name;
  std::uint8_t code;
};

// Names are written in lower case and compared exactly. "a" and "anchor" share a code, just as
// their two tokens do in make_tags. The array size is spelled out and has to be changed when an
// entry is added.
constexpr std::array<Named, 36> kElementNames = {{
    {u"do", WML_EL_DO}, {u"input", WML_EL_INPUT}, {u"select", WML_EL_SELECT}, {u"card", WML_EL_CARD},
    {u"go", WML_EL_GO}, {u"prev", WML_EL_PREV}, {u"refresh", WML_EL_REFRESH}, {u"noop", WML_EL_NOOP},
    {u"setvar", WML_EL_SETVAR}, {u"onevent", WML_EL_ONEVENT}, {u"wml", WML_EL_WML}, {u"head", WML_EL_HEAD},
    {u"template", WML_EL_TEMPLATE}, {u"option", WML_EL_OPTION}, {u"optgroup", WML_EL_OPTGROUP},
    {u"a", WML_EL_A}, {u"anchor", WML_EL_A}, {u"fieldset", WML_EL_FIELDSET}, {u"img", WML_EL_IMG},
    {u"timer", WML_EL_TIMER}, {u"access", WML_EL_ACCESS}, {u"meta", WML_EL_META}, {u"em", WML_EL_EM},
    {u"strong", WML_EL_STRONG}, {u"i", WML_EL_I}, {u"b", WML_EL_B}, {u"u", WML_EL_U}, {u"big", WML_EL_BIG},
    {u"small", WML_EL_SMALL}, {u"br", WML_EL_BR}, {u"p", WML_EL_P}, {u"table", WML_EL_TABLE},
    {u"tr", WML_EL_TR}, {u"td", WML_EL_TD}, {u"postfield", WML_EL_POSTFIELD}, {u"", 0},
}};

// The codes count up from 1 in table order, which leaves 0 free for a name that is not found. They
// are plain numbers here while make_attrs uses the WML_AT_ names, so compare both when either
// changes.
constexpr std::array<Named, 43> kAttrNames = {{
    {u"accept-charset", 1}, {u"align", 2}, {u"alt", 3}, {u"class", 4}, {u"columns", 5}, {u"content", 6},
    {u"domain", 7}, {u"emptyok", 8}, {u"format", 9}, {u"forua", 10}, {u"height", 11}, {u"href", 12},
    {u"hspace", 13}, {u"http-equiv", 14}, {u"id", 15}, {u"ivalue", 16}, {u"iname", 17}, {u"label", 18},
    {u"localsrc", 19}, {u"maxlength", 20}, {u"method", 21}, {u"mode", 22}, {u"multiple", 23}, {u"name", 24},
    {u"newcontext", 25}, {u"onenterbackward", 26}, {u"onenterforward", 27}, {u"onpick", 28}, {u"ontimer", 29},
    {u"optional", 30}, {u"ordered", 31}, {u"path", 32}, {u"scheme", 33}, {u"sendreferer", 34}, {u"size", 35},
    {u"src", 36}, {u"tabindex", 37}, {u"title", 38}, {u"type", 39}, {u"value", 40}, {u"vspace", 41},
    {u"width", 42}, {u"xml:lang", 43},
}};

// The table has to reach the highest token that make_attrs assigns, 0x5D; a smaller
// ATTR_START_LAST would stop the build.
constexpr std::size_t ATTR_TABLE_SIZE = ATTR_START_LAST + 1;

constexpr std::array<AttrStart, ATTR_TABLE_SIZE> make_attrs() {
  std::array<AttrStart, ATTR_TABLE_SIZE> t{};
  t[0x05] = {WML_AT_ACCEPT_CHARSET, nullptr};
  t[0x06] = {WML_AT_ALIGN, "bottom"}, t[0x07] = {WML_AT_ALIGN, "center"}, t[0x08] = {WML_AT_ALIGN, "left"};
  t[0x09] = {WML_AT_ALIGN, "middle"}, t[0x0A] = {WML_AT_ALIGN, "right"}, t[0x0B] = {WML_AT_ALIGN, "top"};
  t[0x0C] = {WML_AT_ALT, nullptr}, t[0x0D] = {WML_AT_CONTENT, nullptr}, t[0x0F] = {WML_AT_DOMAIN, nullptr};
  t[0x10] = {WML_AT_EMPTYOK, "false"}, t[0x11] = {WML_AT_EMPTYOK, "true"};
  t[0x12] = {WML_AT_FORMAT, nullptr}, t[0x13] = {WML_AT_HEIGHT, nullptr}, t[0x14] = {WML_AT_HSPACE, nullptr};
  t[0x15] = {WML_AT_IVALUE, nullptr}, t[0x16] = {WML_AT_INAME, nullptr};
  t[0x18] = {WML_AT_LABEL, nullptr}, t[0x19] = {WML_AT_LOCALSRC, nullptr}, t[0x1A] = {WML_AT_MAXLENGTH, nullptr};
  t[0x1B] = {WML_AT_METHOD, "get"}, t[0x1C] = {WML_AT_METHOD, "post"};
  t[0x1D] = {WML_AT_MODE, "nowrap"}, t[0x1E] = {WML_AT_MODE, "wrap"};
  t[0x1F] = {WML_AT_MULTIPLE, "false"}, t[0x20] = {WML_AT_MULTIPLE, "true"};
  t[0x21] = {WML_AT_NAME, nullptr};
  t[0x22] = {WML_AT_NEWCONTEXT, "false"}, t[0x23] = {WML_AT_NEWCONTEXT, "true"};
  t[0x24] = {WML_AT_ONPICK, nullptr}, t[0x25] = {WML_AT_ONENTERBACKWARD, nullptr};
  t[0x26] = {WML_AT_ONENTERFORWARD, nullptr}, t[0x27] = {WML_AT_ONTIMER, nullptr};
  t[0x28] = {WML_AT_OPTIONAL, "false"}, t[0x29] = {WML_AT_OPTIONAL, "true"};
  t[0x2A] = {WML_AT_PATH, nullptr}, t[0x2E] = {WML_AT_SCHEME, nullptr};
  t[0x2F] = {WML_AT_SENDREFERER, "false"}, t[0x30] = {WML_AT_SENDREFERER, "true"};
  t[0x31] = {WML_AT_SIZE, nullptr}, t[0x32] = {WML_AT_SRC, nullptr};
  // Here the lower token means true, the reverse of the other true and false pairs in this table.
  t[0x33] = {WML_AT_ORDERED, "true"}, t[0x34] = {WML_AT_ORDERED, "false"};
  t[0x35] = {WML_AT_TABINDEX, nullptr}, t[0x36] = {WML_AT_TITLE, nullptr}, t[0x37] = {WML_AT_TYPE, nullptr};
  t[0x38] = {WML_AT_TYPE, "accept"}, t[0x39] = {WML_AT_TYPE, "delete"}, t[0x3A] = {WML_AT_TYPE, "help"};
  t[0x3B] = {WML_AT_TYPE, "password"}, t[0x3C] = {WML_AT_TYPE, "onpick"};
  t[0x3D] = {WML_AT_TYPE, "onenterbackward"}, t[0x3E] = {WML_AT_TYPE, "onenterforward"};
  t[0x3F] = {WML_AT_TYPE, "ontimer"};
  // Tokens 0x40 to 0x44 stay unassigned because WBXML reserves these values for its global tokens,
  // which mean the same in every code page.
  t[0x45] = {WML_AT_TYPE, "options"}, t[0x46] = {WML_AT_TYPE, "prev"}, t[0x47] = {WML_AT_TYPE, "reset"};
  t[0x48] = {WML_AT_TYPE, "text"}, t[0x49] = {WML_AT_TYPE, "vnd."};
  t[0x4A] = {WML_AT_HREF, nullptr}, t[0x4B] = {WML_AT_HREF, "http://"}, t[0x4C] = {WML_AT_HREF, "https://"};
  t[0x4D] = {WML_AT_VALUE, nullptr}, t[0x4E] = {WML_AT_VSPACE, nullptr}, t[0x4F] = {WML_AT_WIDTH, nullptr};
  t[0x50] = {WML_AT_XML_LANG, nullptr};
  t[0x52] = {WML_AT_ALIGN, nullptr}, t[0x53] = {WML_AT_COLUMNS, nullptr}, t[0x54] = {WML_AT_CLASS, nullptr};
  t[0x55] = {WML_AT_ID, nullptr};
  t[0x56] = {WML_AT_FORUA, "false"}, t[0x57] = {WML_AT_FORUA, "true"};
  t[0x58] = {WML_AT_SRC, "http://"}, t[0x59] = {WML_AT_SRC, "https://"};
  t[0x5A] = {WML_AT_HTTP_EQUIV, nullptr}, t[0x5B] = {WML_AT_HTTP_EQUIV, "Content-Type"};
  // The text is only the start of the value; the name of the character set has to follow it.
  t[0x5C] = {WML_AT_CONTENT, "application/vnd.wap.wmlc;charset="};
  t[0x5D] = {WML_AT_HTTP_EQUIV, "Expires"};
  return t;
}
constexpr auto kAttrs = make_attrs();

// A text's position is its token minus ATTR_VALUE_FIRST, so ".com/" belongs to the first token and
// "accept" to the fifth. Removing or inserting an entry would shift every later one. A list that
// is too short would still compile and leave null pointers at its end.
constexpr std::array<const char*, ATTR_VALUE_LAST - ATTR_VALUE_FIRST + 1> kValues = {
    ".com/",  ".edu/",  ".net/",    ".org/",   "accept",          "bottom",         "clear",
    "delete", "help",   "http://",  "http://www.", "https://",    "https://www.",   "",
    "middle", "nowrap", "onpick",   "onenterbackward", "onenterforward", "ontimer", "options",
    "password", "reset", "",        "text",    "top",             "unknown",        "wrap",
    "www.",
};

template <std::size_t N>
int lookup(const std::array<Named, N>& table, const char16_t* name, std::uint32_t length) {
  // The length is given in 16-bit units and the name needs no closing zero, so a caller can pass a
  // piece of a larger text.
  const std::u16string_view n(name, length);
  // The first match wins. Entries with an empty name are passed over, so an empty name gives 0.
  for (const auto& e : table)
    if (!e.name.empty() && e.name == n) return e.code;
  return 0;
}

}  // namespace

// In a WBXML tag token the two highest bits tell whether attributes and content follow; the
// element is in the rest. TAG_MASK has to leave an index below TAG_TABLE_SIZE, since the access
// itself has no range check.
int element_of_tag(std::uint8_t token) { return kTags[token & TAG_MASK]; }
int element_of_name(const char16_t* name, std::uint32_t length) { return lookup(kElementNames, name, length); }
// A token above the table gives the same result as a gap inside it, code 0 with a null text, so
// callers have one case to test for.
AttrStart attr_of_start(std::uint8_t token) { return token <= ATTR_START_LAST ? kAttrs[token] : AttrStart{0, nullptr}; }
int attr_of_name(const char16_t* name, std::uint32_t length) { return lookup(kAttrNames, name, length); }
const char* attr_value_text(std::uint8_t token) {
  // Both limits are tested before the subtraction is used, as a token below ATTR_VALUE_FIRST would
  // give a negative position.
  return token >= ATTR_VALUE_FIRST && token <= ATTR_VALUE_LAST ? kValues[token - ATTR_VALUE_FIRST] : "";
}

}  // namespace wml
