/*
 * Turns the current card of a WML deck into panel records plus a flat list of items, and keeps
 * form controls, their variables and the displayed selection in step. card_enter walks the card,
 * adds the template's do elements, publishes the list in ua->items and then has
 * select_init_display mark the chosen options. card_init_controls works on variables alone,
 * settling defaults that the display step prefers over the markup. option_pick goes the other way,
 * from a picked item back to variables, then runs the option's onpick action. Deck positions, item
 * indices and panel keys are separate number spaces, linked by UaItemRef.
 */
#include "browser/ua/card_entry.h"

#include <string>
#include <vector>

#include "browser/app/browser_messages.h"
#include "browser/deck/string_pool.h"
#include "browser/deck/wchar.h"
#include "browser/ua/ua_text.h"
#include "platform/kernel/os_mem.h"

using ua_text::Text;

namespace {

// State of one pass over a card. The refs are allocated from POOL_CARD, so the vector does not own
// them and they outlive it.
struct Walk {
  UserAgent* ua;
  std::vector<UaItemRef*> items;  // the item list, in document order
};

// Copies the attribute into a Text and releases the deck's string. The pointer is tested before
// conversion, so a caller passing present can tell a missing attribute from an empty one.
Text attr(UserAgent* ua, std::uint16_t pos, int code, bool* present = nullptr) {
  Ucs2Char* s = deck_attr(ua->deck, code, pos, &ua->vars, POOL_NONE);
  if (present) *present = s != nullptr;
  Text t = ua_text::of(s);
  os_mem_free(s);
  return t;
}

// An empty name reads as an empty value, so a control without a name or iname simply looks unset
// to its callers.
Text var(UserAgent* ua, const Text& name) {
  if (name.empty()) return Text();
  Ucs2Char* n = ua_text::out(name, POOL_NONE);
  Text v = ua_text::of(wml_var_value(&ua->vars, n));
  os_mem_free(n);
  return v;
}

void set_var(UserAgent* ua, const Text& name, const Text& value) {
  if (name.empty()) return;
  Ucs2Char* n = ua_text::out(name, POOL_NONE);
  Ucs2Char* v = ua_text::out(value, POOL_NONE);
  ua_var_set(ua, n, v);
  os_mem_free(n);
  os_mem_free(v);
}

void remove_var(UserAgent* ua, const Text& name) {
  if (name.empty()) return;
  Ucs2Char* n = ua_text::out(name, POOL_NONE);
  ua_var_remove(ua, n);
  os_mem_free(n);
}

// Empty parts are kept: "1;;3" gives "1", "" and "3". Empty text gives one empty part, so the
// result has at least one element.
std::vector<Text> split(const Text& t) {
  std::vector<Text> parts;
  std::size_t start = 0;
  for (;;) {
    const auto semi = t.find(u';', start);
    parts.push_back(t.substr(start, semi == Text::npos ? Text::npos : semi - start));
    if (semi == Text::npos) return parts;
    start = semi + 1;
  }
}

Text join(const std::vector<Text>& parts) {
  Text out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? u";" : u"") + parts[i];
  return out;
}

// Accepts plain digits only, so signs, spaces and the ";" of a list are refused before conversion.
// The output may be used only when the result is true.
bool parse_index(const Text& t, std::int32_t* out) {
  if (t.empty()) return false;
  for (char16_t c : t)
    if (c < u'0' || c > u'9') return false;
  Ucs2Char* s = ua_text::out(t, POOL_NONE);
  const bool ok = wchar_parse_int(s, out);
  os_mem_free(s);
  return ok;
}

// The panel's answer to the add request is the new record's key, kept in 16 bits to fit UaItemRef.
std::uint16_t add_record(UserAgent* ua, int code) {
  return static_cast<std::uint16_t>(ua_render(ua, PANELENC_ADD_ELEMENT, static_cast<ObjWord>(code)));
}

// Links a deck position to its panel key. The ref lives until card_enter next empties POOL_CARD.
void append(Walk* w, std::uint16_t pos, std::uint16_t key) {
  auto* ref = static_cast<UaItemRef*>(pool_alloc(sizeof(UaItemRef), POOL_CARD));
  if (!ref) return;
  ref->pos = pos;
  ref->key = key;
  w->items.push_back(ref);
}

void walk(Walk* w, std::uint16_t container, std::uint32_t depth);

// Only the first child decides: a do that is empty or starts with noop gets neither record nor
// item.
void do_rule(Walk* w, std::uint16_t pos) {
  UserAgent* ua = w->ua;
  std::uint16_t first;
  if (!deck_first_child(ua->deck, pos, &first) || deck_element_code(ua->deck, first) == WML_EL_NOOP) return;
  const std::uint16_t key = add_record(ua, WML_EL_DO);
  append(w, pos, key);
  // prev_do holds the key while there is exactly one such do. If the first has key 7 it becomes 7,
  // the second turns it into UA_PREV_DO_MANY, and further ones leave it there.
  if (deck_element_code(ua->deck, first) == WML_EL_PREV)
    ua->prev_do = ua->prev_do == UA_PREV_DO_NONE ? key : UA_PREV_DO_MANY;
}

bool ring_has_previous(UserAgent* ua) {
  Ucs2Char* p = url_ring_previous(ua, POOL_NONE);
  const bool has = p != nullptr;
  os_mem_free(p);
  return has;
}

// An anchor with href is shown at once. Without one, its children are searched for a task: noop
// drops the anchor with all its content, prev does so when there is no previous page, and go or
// refresh ends the search. Finding no task at all still shows it.
void anchor_rule(Walk* w, std::uint16_t pos, std::uint32_t depth) {
  UserAgent* ua = w->ua;
  bool has_href = false;
  attr(ua, pos, WML_AT_HREF, &has_href);
  if (!has_href) {
    std::uint16_t child;
    if (!deck_first_child(ua->deck, pos, &child)) return;
    do {
      const int c = deck_element_code(ua->deck, child);
      if (c == WML_EL_NOOP) return;
      if (c == WML_EL_PREV) {
        if (!ring_has_previous(ua)) return;
        break;
      }
      if (c == WML_EL_GO || c == WML_EL_REFRESH) break;
    } while (deck_next_sibling(ua->deck, &child));
  }
  append(w, pos, add_record(ua, WML_EL_A));
  walk(w, pos, depth + 1);
  add_record(ua, PANELENC_END_RECORD);
}

// Adds records depth first, so items end up in document order. Unknown elements get no record but
// their children are still visited, while codes that reach the default are skipped with their
// whole subtree. The depth limit bounds the recursion.
void walk(Walk* w, std::uint16_t container, std::uint32_t depth) {
  UserAgent* ua = w->ua;
  std::uint16_t child;
  if (depth > DECK_MAX_DEPTH || !deck_first_child(ua->deck, container, &child)) return;
  do {
    const int code = deck_element_code(ua->deck, child);
    switch (code) {
      case WML_EL_UNKNOWN:
        walk(w, child, depth + 1);
        break;
      case WML_EL_TEXT:
      case WML_EL_INPUT:
      case WML_EL_IMG:
      case WML_EL_BR:
        append(w, child, add_record(ua, code));
        break;
      case WML_EL_DO:
        do_rule(w, child);
        break;
      case WML_EL_SELECT:
      case WML_EL_OPTION:
      case WML_EL_OPTGROUP:
      case WML_EL_FIELDSET:
      case WML_EL_EM:
      case WML_EL_STRONG:
      case WML_EL_I:
      case WML_EL_B:
      case WML_EL_U:
      case WML_EL_BIG:
      case WML_EL_SMALL:
      case WML_EL_P:
      case WML_EL_TABLE:
      case WML_EL_TR:
      case WML_EL_TD:
        append(w, child, add_record(ua, code));
        // Children must be added between the opening record and PANELENC_END_RECORD, which is what
        // nests them in the panel. The end marker gets no item, so the list itself stays flat.
        walk(w, child, depth + 1);
        add_record(ua, PANELENC_END_RECORD);
        break;
      case WML_EL_A:
        anchor_rule(w, child, depth);
        break;
      default:
        break;
    }
  } while (deck_next_sibling(ua->deck, &child));
}

// Adds the template's do elements unless the card has one of the same name. A do without a name
// attribute is compared by its type.
void template_dos(Walk* w, std::uint16_t card) {
  UserAgent* ua = w->ua;
  std::uint16_t tmpl, child;
  if (!deck_find_template(ua->deck, &tmpl) || !deck_first_child(ua->deck, tmpl, &child)) return;
  do {
    // In a do-while, continue jumps to the condition, so the step to the next sibling still
    // happens.
    if (deck_element_code(ua->deck, child) != WML_EL_DO) continue;
    bool named = false;
    Text name = attr(ua, child, WML_AT_NAME, &named);
    if (!named) name = attr(ua, child, WML_AT_TYPE, &named);
    if (named) {
      Ucs2Char* n = ua_text::out(name, POOL_NONE);
      const bool shadowed = deck_find_do(ua->deck, card, &ua->vars, WML_AT_NAME, n);
      os_mem_free(n);
      if (shadowed) continue;
    }
    do_rule(w, child);
  } while (deck_next_sibling(ua->deck, &child));
}

// The options of a select in document order, optgroups entered.
void collect_options(UserAgent* ua, std::uint16_t pos, std::vector<std::uint16_t>* out, std::uint32_t depth) {
  // The order here defines option numbers: option n, counted from 1, is element n - 1.
  std::uint16_t child;
  if (depth > DECK_MAX_DEPTH || !deck_first_child(ua->deck, pos, &child)) return;
  do {
    const int c = deck_element_code(ua->deck, child);
    if (c == WML_EL_OPTION) out->push_back(child);
    else if (c == WML_EL_OPTGROUP) collect_options(ua, child, out, depth + 1);
  } while (deck_next_sibling(ua->deck, &child));
}

// A non-empty variable wins over the value attribute. Whichever value results is then checked, and
// a non-zero answer from ua_input_check removes the variable again.
void init_input(UserAgent* ua, std::uint16_t pos) {
  const Text name = attr(ua, pos, WML_AT_NAME);
  Text value = var(ua, name);
  if (value.empty()) {
    bool has_value = false;
    value = attr(ua, pos, WML_AT_VALUE, &has_value);
    if (has_value) set_var(ua, name, value);
  }
  Ucs2Char* v = ua_text::out(value, POOL_NONE);
  if (ua_input_check(ua, pos, v, false)) remove_var(ua, name);
  os_mem_free(v);
}

// Settles the name and iname variables together so that they describe the same options. An index,
// from the variable or ivalue, outranks a value; without either, a single select takes its first
// option and a multiple one is left alone.
void init_select(UserAgent* ua, std::uint16_t pos) {
  const Text iname = attr(ua, pos, WML_AT_INAME);
  const Text name = attr(ua, pos, WML_AT_NAME);
  const bool multiple = attr(ua, pos, WML_AT_MULTIPLE) == u"true";
  std::vector<std::uint16_t> options;
  collect_options(ua, pos, &options, 0);
  Text index = var(ua, iname);
  if (index.empty()) {
    bool has = false;
    index = attr(ua, pos, WML_AT_IVALUE, &has);
    if (has) set_var(ua, iname, index);
  }
  Text value = var(ua, name);
  if (value.empty()) {
    bool has = false;
    value = attr(ua, pos, WML_AT_VALUE, &has);
    if (has) set_var(ua, name, value);
  }
  std::vector<Text> indices, values;
  if (!index.empty()) {
    std::vector<std::int32_t> kept;
    // For a single select the text is one part, so "1;2" fails to parse and falls back to option 1
    // below.
    for (const Text& part : multiple ? split(index) : std::vector<Text>{index}) {
      std::int32_t n;
      // With four options and "3;9;3;1" in a multiple select, 9 is out of range and the second 3
      // is a repeat, leaving 3 and 1 in that order.
      if (!parse_index(part, &n) || n < 1 || n > static_cast<std::int32_t>(options.size())) continue;
      bool repeat = false;
      for (std::int32_t k : kept) repeat = repeat || k == n;
      if (!repeat) kept.push_back(n);
    }
    if (kept.empty() && !multiple && !options.empty()) kept.push_back(1);
    for (std::int32_t k : kept) {
      indices.push_back(ua_text::decimal(static_cast<std::uint32_t>(k)));
      values.push_back(attr(ua, options[static_cast<std::size_t>(k - 1)], WML_AT_VALUE));
    }
    // "0" records that nothing is chosen. Being non-empty, it brings a later run back to this
    // branch instead of to the value defaults.
    set_var(ua, iname, indices.empty() ? Text(u"0") : join(indices));
    set_var(ua, name, join(values));
  } else if (!value.empty()) {
    // Each part maps to the first option with that value, and unmatched parts vanish. For options
    // a, b, c, the list "c;x;a" becomes values "c;a" and indices "3;1".
    for (const Text& part : multiple ? split(value) : std::vector<Text>{value}) {
      for (std::size_t i = 0; i < options.size(); ++i) {
        if (attr(ua, options[i], WML_AT_VALUE) != part) continue;
        const Text idx = ua_text::decimal(static_cast<std::uint32_t>(i + 1));
        bool repeat = false;
        for (const Text& k : indices) repeat = repeat || k == idx;
        if (!repeat) {
          indices.push_back(idx);
          values.push_back(part);
        }
        break;
      }
    }
    if (indices.empty() && !multiple && !options.empty()) {
      indices.push_back(u"1");
      values.push_back(attr(ua, options[0], WML_AT_VALUE));
    }
    set_var(ua, name, join(values));
    set_var(ua, iname, join(indices));
  } else if (!multiple && !options.empty()) {
    set_var(ua, name, attr(ua, options[0], WML_AT_VALUE));
    set_var(ua, iname, u"1");
  }
}

// Enters fewer containers than walk does: controls nested in elements other than these three keep
// their variables as they are.
void init_walk(UserAgent* ua, std::uint16_t container, std::uint32_t depth) {
  std::uint16_t child;
  if (depth > DECK_MAX_DEPTH || !deck_first_child(ua->deck, container, &child)) return;
  do {
    switch (deck_element_code(ua->deck, child)) {
      case WML_EL_INPUT:
        init_input(ua, child);
        break;
      case WML_EL_SELECT:
        init_select(ua, child);
        break;
      case WML_EL_UNKNOWN:
      case WML_EL_FIELDSET:
      case WML_EL_P:
        init_walk(ua, child, depth + 1);
        break;
      default:
        break;
    }
  } while (deck_next_sibling(ua->deck, &child));
}

// The option items of the select at item index s.
std::vector<int> option_items(UserAgent* ua, int s) {
  // The flat list has no end marker for a select, so the scan stops at the first item of a kind
  // not accepted here. The range test depends on the numeric order of the codes from WML_EL_EM to
  // WML_EL_BR. Results are indices into ua->items, not deck positions.
  std::vector<int> out;
  for (int i = s + 1; ua->items[i]; ++i) {
    const int c = deck_element_code(ua->deck, ua->items[i]->pos);
    if (c == WML_EL_OPTION) out.push_back(i);
    else if (!(c == WML_EL_TEXT || c == WML_EL_OPTGROUP || c == WML_EL_A || c == WML_EL_IMG || (c >= WML_EL_EM && c <= WML_EL_BR)))
      break;
  }
  return out;
}

void select_option(UserAgent* ua, int item, int on) {
  ua_render(ua, PANELENC_SELECT_OPTION, ua->items[item]->key, static_cast<ObjWord>(on));
}

}  // namespace

void card_enter(UserAgent* ua, int flag) {
  ua->event_navs = 0;
  ua->event_budget = 0;
  ua_snapshot_drop(ua);
  // The previous card's refs and table both come from this pool, so ua->items dangles from here
  // until it is cleared.
  pool_free_all(POOL_CARD);
  ua->items = nullptr;
  ua->prev_do = UA_PREV_DO_NONE;
  ua_render(ua, PANELENC_BEGIN_CARD);
  Walk w{ua, {}};
  std::uint16_t card;
  if (ua->deck && deck_current_card(ua->deck, &card)) {
    walk(&w, card, 0);
    // Runs after the card's own walk, so template items come last in the list.
    template_dos(&w, card);
  }
  // One extra slot holds the null that ends every scan of the list. If the allocation fails,
  // ua->items stays null and select_init_display returns early.
  auto** table = static_cast<UaItemRef**>(pool_alloc(static_cast<std::int32_t>((w.items.size() + 1) * sizeof(UaItemRef*)), POOL_CARD));
  if (table) {
    for (std::size_t i = 0; i < w.items.size(); ++i) table[i] = w.items[i];
    table[w.items.size()] = nullptr;
  }
  ua->items = table;
  // Needs ua->items in place and the option records already added, and comes before the card is
  // closed.
  select_init_display(ua);
  ua_render(ua, PANELENC_END_CARD, static_cast<ObjWord>(flag));
}

void card_init_controls(UserAgent* ua) {
  std::uint16_t card;
  if (ua->deck && deck_current_card(ua->deck, &card)) init_walk(ua, card, 0);
}

// Shows the state without writing variables. The first source present wins: index variable, value
// variable, ivalue, value attribute, then the first option of a single select.
void select_init_display(UserAgent* ua) {
  if (!ua->items) return;
  for (int s = 0; ua->items[s]; ++s) {
    const std::uint16_t pos = ua->items[s]->pos;
    if (deck_element_code(ua->deck, pos) != WML_EL_SELECT) continue;
    const bool multiple = attr(ua, pos, WML_AT_MULTIPLE) == u"true";
    const std::vector<int> opts = option_items(ua, s);
    // Clears all options, then selects by number. Out-of-range numbers are ignored, so "2;9" with
    // three options selects only the second; a single select given "5" falls back to its first.
    auto by_index = [&](const Text& t) {
      for (int o : opts) select_option(ua, o, 0);
      int last = 0;
      for (const Text& part : multiple ? split(t) : std::vector<Text>{t}) {
        Ucs2Char* p = ua_text::out(part, POOL_NONE);
        last = ucs2_atoi(p);
        os_mem_free(p);
        if (last >= 1 && last <= static_cast<int>(opts.size())) select_option(ua, opts[static_cast<std::size_t>(last - 1)], 1);
      }
      if (!multiple && (last < 1 || last > static_cast<int>(opts.size())) && !opts.empty()) select_option(ua, opts[0], 1);
    };
    // Unlike init_select, this does not stop at the first match, and it selects nothing when no
    // value fits.
    auto by_value = [&](const Text& t) {
      for (int o : opts) select_option(ua, o, 0);
      for (const Text& part : multiple ? split(t) : std::vector<Text>{t})
        for (int o : opts)
          if (attr(ua, ua->items[o]->pos, WML_AT_VALUE) == part) select_option(ua, o, 1);
    };
    const Text index = var(ua, attr(ua, pos, WML_AT_INAME));
    const Text value = var(ua, attr(ua, pos, WML_AT_NAME));
    bool has_ivalue = false, has_value = false;
    const Text ivalue = attr(ua, pos, WML_AT_IVALUE, &has_ivalue);
    const Text vattr = attr(ua, pos, WML_AT_VALUE, &has_value);
    if (!index.empty()) by_index(index);
    else if (!value.empty()) by_value(value);
    else if (has_ivalue) by_index(ivalue);
    else if (has_value) by_value(vattr);
    else {
      for (int o : opts) select_option(ua, o, 0);
      if (!multiple && !opts.empty()) select_option(ua, opts[0], 1);
    }
  }
}

// index is an item index. Variables are updated before the onpick action, so a navigation or task
// started here sees the new choice.
void option_pick(UserAgent* ua, int index) {
  int s = index - 1;
  while (s >= 0 && deck_element_code(ua->deck, ua->items[s]->pos) != WML_EL_SELECT) --s;
  const std::uint16_t opt = ua->items[index]->pos;
  if (s >= 0) {
    const std::uint16_t sel = ua->items[s]->pos;
    const std::vector<int> opts = option_items(ua, s);
    // Position counted from 1 among the select's options, the same numbering init_select stores in
    // iname.
    int number = 0;
    for (std::size_t i = 0; i < opts.size(); ++i)
      if (opts[i] == index) number = static_cast<int>(i + 1);
    const Text name = attr(ua, sel, WML_AT_NAME);
    const Text iname = attr(ua, sel, WML_AT_INAME);
    if (attr(ua, sel, WML_AT_MULTIPLE) != u"true") {
      for (int o : opts) select_option(ua, o, 0);
      select_option(ua, index, 1);
      set_var(ua, name, attr(ua, opt, WML_AT_VALUE));
      set_var(ua, iname, ua_text::decimal(static_cast<std::uint32_t>(number)));
    } else {
      // For a multiple select the panel holds the truth: it is asked about each option, and the
      // picked one is not toggled here. With the first and third selected, values a and c, the
      // variables become "a;c" and "1;3".
      std::vector<Text> values, indices;
      for (std::size_t i = 0; i < opts.size(); ++i) {
        if (!ua_render(ua, PANELENC_IS_SELECTED, ua->items[opts[i]]->key)) continue;
        values.push_back(attr(ua, ua->items[opts[i]]->pos, WML_AT_VALUE));
        indices.push_back(ua_text::decimal(static_cast<std::uint32_t>(i + 1)));
      }
      // With nothing selected, both variables are removed, not set to empty text.
      if (values.empty()) {
        remove_var(ua, name);
        remove_var(ua, iname);
      } else {
        set_var(ua, name, join(values));
        set_var(ua, iname, join(indices));
      }
    }
  }
  bool has_onpick = false;
  const Text onpick = attr(ua, opt, WML_AT_ONPICK, &has_onpick);
  // The onpick attribute takes precedence: onevent children are not consulted, even when the URL
  // fails to resolve.
  if (has_onpick) {
    ua->kind = UA_KIND_GO;
    Ucs2Char* t = ua_text::out(onpick, POOL_NONE);
    Ucs2Char* url = ua_resolve_url(ua, t);
    os_mem_free(t);
    if (url) ua_navigate(ua, url, nullptr);
    return;
  }
  std::uint16_t child;
  // Only the first onevent of type onpick is run, and the deck is not read again afterwards.
  if (deck_first_child(ua->deck, opt, &child)) do {
      if (deck_element_code(ua->deck, child) == WML_EL_ONEVENT && attr(ua, child, WML_AT_TYPE) == u"onpick") {
        ua_execute_task(ua, child);
        return;
      }
    } while (deck_next_sibling(ua->deck, &child));
}
