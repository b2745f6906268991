/*
 * Builds and runs the options menu shown during a call. Entering the screen raises event 2742,
 * which reduces the calls to a set of flags, turns the flags into a mask of options and orders
 * those into menu 5. A chosen option comes back as event 2740 and mostly becomes a call operation;
 * the private option opens menu 6 with the conference members instead, whose choice arrives as
 * 2741. Word 63 tells which menu is up, and certain events close the menus and build them again.
 */
#include "mmi/apps/calls/in_call_options.h"

#include "mmi/apps/calls/call_events.h"
#include "mmi/apps/calls/call_list.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"


namespace {

constexpr std::uint16_t EV_OPTION_CHOSEN = 2740, EV_MEMBER_CHOSEN = 2741, EV_MENU_BUILD = 2742;
constexpr std::uint8_t MENU_OPTIONS = 5, MENU_MEMBERS = 6;
constexpr std::uint16_t TEXT_OPTIONS_TITLE = 553, TEXT_MEMBERS_TITLE = 878, TEXT_NO_CALL = 1098,
                        TEXT_NOT_SPEECH = 1184;
constexpr std::uint32_t kItemSoftkeys = 94;  // the option lists' softkeys
constexpr std::uint16_t APPL_NEW_CALL = 84, APPL_BROWSER = 139;
constexpr int WORD_STATE = 63;  // 0 shown, 1 to be rebuilt, 2 members open, 3 code asked, 4 code accepted

bool bit(std::uint16_t flags, int n) { return (flags >> n) & 1; }

// The order matters beyond looks: ICO_END_ACTIVE has to come before ICO_END_ALL, because the
// latter's text depends on whether the former was added.
struct OptionRow {
  std::uint32_t option;
  std::uint16_t text;
};
// The order the options are added in.
constexpr std::array<OptionRow, IN_CALL_OPTIONS> kOrder = {{
    {ICO_ANSWER, 471},     {ICO_REJECT, 1219},    {ICO_HOLD, 932},       {ICO_RETRIEVE, 1631},
    {ICO_BROWSER, 1717},   {ICO_NEW_CALL, 1079},  {ICO_SWAP, 1588},      {ICO_END_ACTIVE, 741},
    {ICO_CONFERENCE, 947}, {ICO_PRIVATE, 1190},   {ICO_END_ALL, 741},    {ICO_SEND_DTMF, 1296},
    {ICO_PHONEBOOK, 1169}, {ICO_MENU, 1049},      {ICO_MUTE, 1073},      {ICO_UNMUTE, 1635},
    {ICO_LOCK_KEYS, 964},
}};

// Rows are matched on the whole flags value from in_call_situation, not on single bits. 7 is 1 + 2
// + 4, an active and a held call, and puts swap and end-active forward; 35 is 1 + 2 + 32, an
// active conference.
struct DefaultsRow {
  std::uint16_t flags;
  InCallDefaults defaults;
};
constexpr std::array<DefaultsRow, 29> kDefaults = {{
    {1, {ICO_HOLD, ICO_NEW_CALL}},         {3, {ICO_HOLD, ICO_NEW_CALL}},        {35, {ICO_HOLD, ICO_NEW_CALL}},
    {163, {ICO_HOLD, ICO_NEW_CALL}},       {5, {ICO_RETRIEVE, ICO_NEW_CALL}},    {69, {ICO_RETRIEVE, ICO_NEW_CALL}},
    {197, {ICO_RETRIEVE, ICO_NEW_CALL}},   {7, {ICO_SWAP, ICO_END_ACTIVE}},      {15, {ICO_SWAP, ICO_END_ACTIVE}},
    {39, {ICO_SWAP, ICO_END_ACTIVE}},      {47, {ICO_SWAP, ICO_END_ACTIVE}},     {71, {ICO_SWAP, ICO_END_ACTIVE}},
    {79, {ICO_SWAP, ICO_END_ACTIVE}},      {167, {ICO_SWAP, ICO_END_ACTIVE}},    {175, {ICO_SWAP, ICO_END_ACTIVE}},
    {199, {ICO_SWAP, ICO_END_ACTIVE}},     {207, {ICO_SWAP, ICO_END_ACTIVE}},    {11, {ICO_ANSWER, ICO_REJECT}},
    {43, {ICO_ANSWER, ICO_REJECT}},        {171, {ICO_ANSWER, ICO_REJECT}},      {13, {ICO_ANSWER, ICO_RETRIEVE}},
    {77, {ICO_ANSWER, ICO_RETRIEVE}},      {205, {ICO_ANSWER, ICO_RETRIEVE}},    {23, {ICO_END_ACTIVE, ICO_END_ALL}},
    {87, {ICO_END_ACTIVE, ICO_END_ALL}},   {215, {ICO_END_ACTIVE, ICO_END_ALL}}, {31, {ICO_END_ACTIVE, ICO_REJECT}},
    {95, {ICO_END_ACTIVE, ICO_REJECT}},    {223, {ICO_END_ACTIVE, ICO_REJECT}},
}};

std::uint8_t count_state(std::uint8_t state) {
  std::uint8_t n = 0;
  // The used test keeps a freed slot from counting through a state left in it.
  for (const UiCallSlot& s : Calls.slot) n += s.used && s.state == state ? 1 : 0;
  return n;
}

// count is the number of event arguments including the code itself, so an operation with a slot
// needs 2 and one with both a and b needs 3; with the default of 1, a and b are not counted.
void raise_op(std::uint8_t code, unsigned count = 1, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  call_raise(CALL_EVENT_OPERATION, count, code, a, b);
}

// Menu 6's items carry their texts: a member's name, or "Call n".
std::array<std::array<std::uint8_t, 2 + 2 * (CALL_NAME_CHARS + 4)>, 5> g_member_texts{};
bool g_members_open = false;
bool g_options_open = false;

// Writes the bytes 4 and 255, then each character with its high byte first, so 'A' becomes 0, 65.
// At most CALL_NAME_CHARS + 3 characters are copied, which leaves the last two bytes zero as an
// end mark even for the longest text.
void text_ref_inline(std::array<std::uint8_t, 2 + 2 * (CALL_NAME_CHARS + 4)>& out, const Ucs2Char* text) {
  out.fill(0);
  out[0] = 4;
  out[1] = 255;
  std::size_t i = 0;
  for (; i < CALL_NAME_CHARS + 3 && text[i] != 0; ++i) {
    out[2 + 2 * i] = static_cast<std::uint8_t>(text[i] >> 8);
    out[3 + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
  }
}

void members_close() {
  if (!g_members_open) return;
  g_members_open = false;
  menu_dyn_delete(MENU_MEMBERS);
}

// The members menu goes first because it was opened over the options. The open flags make a
// repeated call do nothing, which lets several event paths call this without checking.
void options_close() {
  members_close();
  if (!g_options_open) return;
  g_options_open = false;
  menu_hide();
  menu_dyn_delete(MENU_OPTIONS);
}

// Sets just the bits in_call_options_build tests: bit 2 of byte4, and bits 1 and 2 of byte6.
// Without a readable profile the options that depend on it are therefore offered, not hidden.
InCallProfile g_profile_fallback() {
  InCallProfile p;
  p.byte0 = 1;
  p.byte4 = 0x4;
  p.byte6 = 0x6;
  return p;
}

void options_menu_open() {
  // Deleting first means a repeated build event starts from an empty menu rather than adding the
  // items twice.
  menu_dyn_delete(MENU_OPTIONS);
  if (!menu_dyn_create(MENU_OPTIONS, MENU_A_LIST_VIEW, 0, 0, text_ref(TEXT_OPTIONS_TITLE))) return;
  // The line profile is not read here: the options that need it are offered as with an
  // unreadable profile.
  const InCallMenu menu = in_call_options_build(in_call_situation(), nullptr, 0);
  for (std::size_t i = 0; i < menu.count; ++i)
    menu_dyn_item_add(MENU_OPTIONS, 0,
                      {text_ref(menu.text[i]), nullptr, nullptr, menu.option[i], MENU_NO_ICON, EV_OPTION_CHOSEN,
                       kItemSoftkeys, 0, 0, 0});
  g_options_open = true;
  menu_dyn_open(MENU_OPTIONS, 1);
  // Leaving state 1 only now keeps call changes that arrive before the first build from asking for
  // a second one.
  ui_word(WORD_STATE) = 0;
}

void members_menu_open() {
  menu_dyn_delete(MENU_MEMBERS);
  if (!menu_dyn_create(MENU_MEMBERS, MENU_A_LIST_VIEW, 0, 0, text_ref(TEXT_MEMBERS_TITLE))) return;
  const ConferenceMembers m = conference_members_offered();
  for (std::size_t i = 0; i < m.count; ++i) {
    std::array<Ucs2Char, CALL_NAME_CHARS + 4> label{};
    call_label_get(m.slot[i], label.data(), label.size());
    text_ref_inline(g_member_texts[i], label.data());
    // The item carries the member's position in Calls.members, not its slot; the handler of event
    // 2741 looks the slot up again from that position.
    menu_dyn_item_add(MENU_MEMBERS, 0,
                      {g_member_texts[i].data(), nullptr, nullptr, m.position[i], MENU_NO_ICON, EV_MEMBER_CHOSEN,
                       kItemSoftkeys, 0, 0, 0});
  }
  g_members_open = true;
  ui_word(WORD_STATE) = 2;
  menu_dyn_open(MENU_MEMBERS, 1);
}

}  // namespace

// Bit 0 is set in every result. Bit 1 is an active or alerting call, bit 2 a held one, bit 3 an
// incoming one and bit 4 marks the alerting case; bits 5 and 6 mark an active and a held
// conference. Bit 7 means six or more active and held calls together, and is set only along with a
// conference. An alerting call next to a held one gives 1 + 2 + 16 + 4 = 23.
std::uint16_t in_call_situation() {
  std::uint16_t f = 1;
  const std::uint8_t active = count_state(CALL_ACTIVE), held = count_state(CALL_HELD);
  const bool many = active + held >= 6;
  if (ui_word(66) != 0) {
    if (active != 0) {
      f |= 0x2;
      if (Calls.current == CALL_CONFERENCE) f |= 0x20;
      if (many) f |= 0x80;
    } else if (count_state(CALL_ALERTING) == 1) {
      f |= 0x2 | 0x10;
    }
  }
  if (Calls.held != 0) {
    f |= 0x1 | 0x4;
    if (Calls.held == CALL_CONFERENCE) {
      // Bit 6 cannot be set before this point, so the exclusive or sets it.
      f ^= 0x40;
      if (many) f |= 0x80;
    }
  }
  if (Calls.incoming != 0) f |= 0x1 | 0x8;
  return f;
}

// Starts from all the options and clears those that do not fit. The value 1, no call at all, is
// exempt from most rules, so options such as hold stay listed; in_call_options_screen answers
// those with a note when they are chosen.
std::uint32_t in_call_options_mask(std::uint16_t f) {
  std::uint32_t m = IN_CALL_OPTIONS_ALL;
  const bool idle = f == 1;
  const bool b1 = bit(f, 1), b4 = bit(f, 4), held = bit(f, 2), incoming = bit(f, 3);
  const bool alerting = b1 && b4;
  const bool active = b1 && !b4;
  const bool w67 = ui_word(67) != 0, w68 = ui_word(68) == 1;
  auto clear = [&](std::uint32_t option, bool when) {
    if (when) m &= ~option;
  };
  // Word 106 at 0 removes mute and at 1 removes unmute, so with either value no more than one of
  // the pair is left.
  clear(ICO_MUTE, alerting || ui_word(106) == 0 || w68);
  clear(ICO_UNMUTE, alerting || ui_word(106) == 1 || w68);
  clear(ICO_HOLD, !((active && !held && !w67) || idle));
  clear(ICO_RETRIEVE, b1 || !held);
  clear(ICO_NEW_CALL, !idle && ((active && held) || w67 || alerting));
  // 0x1E covers bits 1 to 4. A lone active call, 3, gives 0x2 and loses this option, since
  // ICO_END_ALL is never cleared and ends that call; with a held call as well, 7 gives 0x6 and the
  // option stays.
  clear(ICO_END_ACTIVE, !idle && (!b1 || (f & 0x1E) == 0x2));
  clear(ICO_SWAP, !idle && (!(active && held) || w67 || alerting));
  // Needs an active and a held call, no alerting one and bit 7 clear: 7 & 0x96 is 0x6 and passes,
  // while 135 & 0x96 is 0x86 and does not.
  clear(ICO_CONFERENCE, !idle && ((f & 0x96) != 0x6 || w67));
  // Needs an active conference with nothing held or alerting: 35 & 0x36 is 0x22 and passes, while
  // 39 adds the held bit, gives 0x26 and fails.
  clear(ICO_PRIVATE, !idle && ((f & 0x36) != 0x22 || w67));
  clear(ICO_ANSWER, !idle && (!incoming || (active && held) || w67));
  clear(ICO_REJECT, !idle && !incoming);
  clear(ICO_SEND_DTMF, (!b1 && !idle) || w68);
  clear(ICO_MENU | ICO_PHONEBOOK, alerting);
  clear(ICO_LOCK_KEYS, ui_word(135) == 0 || idle);
  return m;
}

InCallDefaults in_call_options_defaults(std::uint16_t flags) {
  for (const DefaultsRow& r : kDefaults)
    if (r.flags == flags) return r.defaults;
  return {};
}

// Walks kOrder and adds each option that both the mask and the profile allow, placing the
// situation's two defaults near the front. For 3 with no profile and word 67 at 0, hold goes to
// position 0, new call to position 1, and the rest follow in table order.
InCallMenu in_call_options_build(std::uint16_t flags, const InCallProfile* profile, std::uint8_t browser_value) {
  const InCallProfile p = profile != nullptr ? *profile : g_profile_fallback();
  const std::uint32_t mask = in_call_options_mask(flags);
  const InCallDefaults d = in_call_options_defaults(flags);
  const bool b6_1 = bit(p.byte6, 1), b6_2 = bit(p.byte6, 2), b4_2 = bit(p.byte4, 2);
  InCallMenu menu;
  bool end_active_added = false;
  auto insert = [&](std::size_t at, std::uint32_t option, std::uint16_t text) {
    // The second default may come up while the list is still empty; its position 1 then becomes 0,
    // and a later insert at 0 pushes it down.
    if (at > menu.count) at = menu.count;
    for (std::size_t k = menu.count; k > at; --k) {
      menu.option[k] = menu.option[k - 1];
      menu.text[k] = menu.text[k - 1];
    }
    menu.option[at] = option;
    menu.text[at] = text;
    ++menu.count;
  };
  for (const OptionRow& row : kOrder) {
    const std::uint32_t o = row.option;
    if (!(mask & o)) continue;
    bool allowed = true;
    switch (o) {
      case ICO_ANSWER: allowed = b6_1 && b6_2; break;
      case ICO_REJECT: allowed = b6_1; break;
      case ICO_HOLD: case ICO_RETRIEVE: case ICO_NEW_CALL: case ICO_SWAP: allowed = b6_2; break;
      // The browser also needs new call to have survived the mask. options_menu_open passes 0 as
      // browser_value, so its menu does not list the browser.
      case ICO_BROWSER: allowed = (mask & ICO_NEW_CALL) && b6_2 && browser_value == 3; break;
      case ICO_CONFERENCE: case ICO_PRIVATE: allowed = b4_2; break;
      default: break;
    }
    if (!allowed) continue;
    std::uint16_t text = row.text;
    if (o == ICO_END_ACTIVE) end_active_added = true;
    // 741 is used for end-active as well, so when both are listed this one takes 752 to tell them
    // apart.
    if (o == ICO_END_ALL) text = end_active_added ? 752 : 741;
    // This is the last row of kOrder, so its insert at 0 puts it ahead of both defaults.
    if (o == ICO_LOCK_KEYS)
      insert(0, o, text);
    else if (o == d.first)
      insert(0, o, text);
    else if (o == d.second)
      insert(1, o, text);
    else
      insert(menu.count, o, text);
  }
  return menu;
}

// The result decides whether the menu stays. APPL_LEAVE_OK makes the caller close it, and
// UI_EVENT_NONE, returned for the browser, new call and private options, leaves it open.
std::uint16_t in_call_option_do(std::uint32_t option) {
  switch (option) {
    case ICO_ANSWER:
    case ICO_SWAP: {
      // Answer and swap raise the same operation. An incoming call with a nonzero call_mode gets
      // only a note unless word 118 is 1, and the menu still closes.
      const UiCallSlot* in = call_slot(Calls.incoming);
      if (in != nullptr && in->used && in->call_mode != 0 && ui_word(118) != 1)
        call_note(TEXT_NOT_SPEECH);
      else
        raise_op(CALL_OP_SWAP);
      break;
    }
    case ICO_REJECT: raise_op(43, 3, Calls.incoming, 1); break;
    case ICO_HOLD: raise_op(CALL_OP_HOLD); break;
    case ICO_RETRIEVE: raise_op(CALL_OP_RETRIEVE); break;
    case ICO_BROWSER:
      call_raise(APPL_START, 1, APPL_BROWSER);
      return UI_EVENT_NONE;
    case ICO_NEW_CALL:
      call_raise(APPL_START, 1, APPL_NEW_CALL);
      return UI_EVENT_NONE;
    case ICO_END_ACTIVE: raise_op(CALL_OP_RELEASE_AND_ACCEPT); break;
    case ICO_CONFERENCE: raise_op(CALL_OP_CONFERENCE); break;
    case ICO_PRIVATE:
      members_menu_open();
      return UI_EVENT_NONE;
    case ICO_END_ALL: raise_op(CALL_OP_RELEASE_ALL_BUT_INCOMING); break;
    case ICO_SEND_DTMF: raise_op(48); break;
    case ICO_PHONEBOOK: call_raise(713); break;
    case ICO_MENU: call_raise(900); break;
    case ICO_MUTE: raise_op(31); break;
    case ICO_UNMUTE: raise_op(32); break;
    case ICO_LOCK_KEYS: call_raise(1740); break;
    default: break;
  }
  return APPL_LEAVE_OK;
}

ConferenceMembers conference_members_offered() {
  ConferenceMembers out;
  const std::uint8_t n = call_conference_members_list();
  // Runs from the last member to the first, testing i before lowering it so that index 0 is
  // reached without wrapping. With three members of which the middle one is not active, the
  // positions offered are 2 and 0.
  for (std::size_t i = n; i-- > 0 && out.count < out.position.size();) {
    const std::uint8_t slot = Calls.members[i];
    const UiCallSlot* s = call_slot(slot);
    if (s == nullptr || !s->used || s->state != CALL_ACTIVE) continue;
    out.position[out.count] = static_cast<std::uint8_t>(i);
    out.slot[out.count] = slot;
    ++out.count;
  }
  return out;
}

std::uint16_t in_call_options_screen(std::uint16_t code) {
  const std::uintptr_t a1 = UiEventArgs.arg[0];
  switch (code) {
    case APPL_ENTER:
      // The security code prompt is not built: the menu opens at once.
      ui_word(WORD_STATE) = 1;
      call_raise(EV_MENU_BUILD);
      return APPL_HANDLED;  // anything else closes a starting application again
    case EV_MENU_BUILD:
      options_menu_open();
      return UI_EVENT_NONE;
    case EV_OPTION_CHOSEN: {
      const auto option = static_cast<std::uint32_t>(a1);
      // With word 66 at 0 and no incoming call, only these four options are carried out; any other
      // choice closes the menu and shows the no-call note.
      if (ui_word(66) != 0 || Calls.incoming != 0 || option == ICO_SEND_DTMF || option == ICO_NEW_CALL ||
          option == ICO_MENU || option == ICO_PHONEBOOK) {
        const std::uint16_t result = in_call_option_do(option);
        if (result == APPL_LEAVE_OK) options_close();
        return result;
      }
      options_close();
      call_note(TEXT_NO_CALL);
      return APPL_LEAVE_OK;
    }
    case EV_MEMBER_CHOSEN: {
      // A choice that arrives after the members menu has closed or been replaced is ignored, since
      // its position may no longer fit.
      if (ui_word(WORD_STATE) != 2) return UI_EVENT_NONE;
      const std::size_t position = a1;
      // A position outside the list counts as slot 0, which raises no split; the menus close
      // either way.
      const std::uint8_t slot = position < Calls.members.size() ? Calls.members[position] : 0;
      options_close();
      if (slot != 0) raise_op(CALL_OP_SPLIT, 2, slot);
      return APPL_LEAVE_OK;
    }
    case 1515:
      members_close();
      // Only the members menu was closed, so the word goes back to 0 for the options menu beneath
      // it.
      if (ui_word(WORD_STATE) == 2) ui_word(WORD_STATE) = 0;
      return UI_EVENT_NONE;
    case 2622:
    case 2624:
    case 2744:
    case APPL_LEAVE_REQ:
      options_close();
      return APPL_LEAVE_OK;
    case 1820: case 1821: case 1824: case 1825: case 1826: case 1827: case 5300: case 5301:
      // In state 1 a build is already on its way and will read the new situation, so nothing is
      // raised. In any other state both menus close first, which also drops an open member list.
      if (ui_word(WORD_STATE) != 1) {
        options_close();
        call_raise(EV_MENU_BUILD);
      }
      return code;
    default:
      return code;
  }
}
