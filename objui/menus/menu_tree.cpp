#include "objui/menus/menu_tree.h"

#include <cstring>

#include "host/services/esim_trace.h"
#include "objui/layouts/zone_tables.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/list_widget.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"

namespace {

// Item events the tree sends itself.
enum : std::uint8_t {
  EV_ROW_START = 4,
  EV_CONTENT_PLACED = 5,
  EV_DISPOSED = 80,
  EV_INVOKED = 97,
  EV_SELECTED = 99,
};

// Element slots of one row in flight. The window handles a row's commands before the
// continuation that builds the next row arrives (one local queue), so one set is enough.
constexpr std::size_t kRowElements = 8;
ScreenRecord g_row_records[kRowElements];
ScreenRecord g_content_records[MENU_MAX_ROW_ACTIONS + 2];
ObjWord g_content_words[MENU_MAX_ROW_ACTIONS + 2][3];

Object* server() { return menu_server_object(); }
const MenuTree* tree() { return menu_server_tree(); }
void command(std::uint16_t code, ObjWord b, ObjWord c) {
  if (Object* s = server()) Object_Send(s, PANELAPP_COMMAND, code, b, c);
}
ObjWord to_server(std::uint32_t message, ObjWord a = 0, ObjWord b = 0, ObjWord c = 0) {
  Object* s = server();
  return s ? Object_Send(s, message, a, b, c) : 0;
}

SemiDynSubMenu* semi_of(Object* o) { return obj_cast<SemiDynSubMenu>(o); }
bool is_action_with_data(const Object* a) { return menu_is(a, &StaticAction_Class); }

void item_event(MenuItem* item, std::uint8_t event, std::uint8_t value) {
  Object_Send(&item->head, MENUITEM_NOTIFY, event, item->id, value);
}

const MenuStyle* style_of(const MenuItem* owner) {
  const MenuTree* t = tree();
  if (!t || !t->styles) return nullptr;
  const std::uint8_t s = owner->d ? owner->d->style : 0;
  return &t->styles[s < MENU_STYLES ? s : 0];
}

// The kind of the window's template record with that id (the list of the element).
std::uint32_t template_kind(const MenuStyle* style, std::uint8_t key) {
  if (!style || !style->window || !style->window->children) return 0;
  for (const ScreenRecord* r = style->window->children;; ++r) {
    if (r->id == key) return r->kind & ~SCREEN_RECORD_LAST;
    if (r->kind & SCREEN_RECORD_LAST) return 0;
  }
}

const MenuElement* element(const MenuAppearance* a, std::uint8_t key) {
  for (const MenuElement* e = a ? a->elements : nullptr; e && e->key; ++e)
    if (e->key == key) return e;
  return nullptr;
}
const MenuActionMapEntry* map_entry(const MenuAppearance* a, const DefaultStaticAction* act) {
  for (const MenuActionMapEntry* m = a ? a->map : nullptr; m && m->kind; ++m)
    if (m->kind == (act->kind & 0x0F) && m->sub_kind == act->sub_kind) return m;
  return nullptr;
}
const MenuAppearance* appearance_of(const MenuStyle* style, const MenuItem* item) {
  if (!style || !style->appearances) return nullptr;
  return &style->appearances[item->d ? item->d->appear : 0];
}

std::uint8_t action_count(const MenuItem* item) {
  std::uint8_t n = 0;
  while (item->actions && item->actions[n]) ++n;
  return n;
}

// The row of an item: its actions' contents placed into the elements their map names.
void build_row(MenuItem* item, const MenuStyle* style, std::uint8_t row) {
  item_event(item, EV_ROW_START, 0);
  if (item->d) item->d->status = 1;
  const MenuAppearance* app = appearance_of(style, item);
  std::size_t slot = 0;
  for (std::uint8_t i = 0; item->actions && item->actions[i] && slot < std::size(g_content_records); ++i) {
    Object* a = item->actions[i];
    if (!is_action_with_data(a)) continue;
    auto* act = obj_cast<StaticAction>(a);
    if (!act->data) continue;
    const MenuActionMapEntry* m = map_entry(app, &act->base);
    const MenuElement* e = m ? element(app, m->element) : nullptr;
    if (!e) continue;
    MenuActionData* d = act->data;
    const PropWord* props = word_ptr<const PropWord>(d->values[0]);
    if (d->content == &LabelWidget_Class.base) {
      d->text_props[0] = 3;
      d->text_props[1] = prop_wide(PROP_TEXT);
      d->text_props[2] = d->values[0];
      props = d->text_props;
    }
    g_content_records[slot] = {act->base.sub_kind, d->content, template_kind(style, m->element), props,
                               word_ptr<const PanelDescription>(d->values[1]), d->values[2]};
    g_content_words[slot][0] = 0;
    g_content_words[slot][1] = obj_word(&g_content_records[slot]);
    g_content_words[slot][2] = act->base.sub_kind;
    item_event(item, EV_CONTENT_PLACED, act->base.key);
    command(e->content_command, row, obj_word(g_content_words[slot]));
    ++slot;
  }
}

// A row's composite in every element of the style's first appearance.
void create_row(const MenuStyle* style, std::uint8_t row) {
  command(MENU_CMD_SCROLL_TOP, 0, 0);
  const MenuAppearance* app = style && style->appearances ? &style->appearances[0] : nullptr;
  std::size_t slot = 0;
  for (const MenuElement* e = app ? app->elements : nullptr; e && e->key && slot < kRowElements; ++e, ++slot) {
    g_row_records[slot] = {row, &CompositeWidget_Class.base, template_kind(style, e->key), nullptr,
                           word_ptr<const PanelDescription>(e->values[0]), e->values[1]};
    command(e->create_command, obj_word(&g_row_records[slot]), row);
  }
}

void continue_rows(Object* submenu, std::uint16_t focus, std::uint8_t row, std::uint8_t index) {
  constexpr std::size_t W = sizeof(ObjWord);
  std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(6 + W));
  if (!p) return;
  p[0] = 0;
  p[1] = MENU_REQ_CONTINUE;
  p[2] = static_cast<std::uint8_t>(focus >> 8);
  p[3] = static_cast<std::uint8_t>(focus & 0xFF);
  const ObjWord w = obj_word(submenu);
  std::memcpy(p + 4, &w, W);
  p[4 + W] = row;
  p[5 + W] = index;
  Object* s = server();
  if (s) Object_Send(s, CL_SEND_REQ, obj_word(s), obj_word(p), 0);
  else ComMgr_FreeMessage(p);
}

void focus_row(std::uint8_t visible, std::uint8_t position, std::uint8_t visible_index) {
  command(MENU_CMD_FOCUS, 0, visible);
  to_server(MENU_SET_POSITION, position, visible_index);
}

std::uint16_t focus_or_default(Object* submenu, std::uint16_t focus) {
  const MenuItem* m = menu_item(submenu);
  return focus != MENU_NO_FOCUS && focus != 0 ? focus : (m->d ? m->d->default_item : 0);
}

void finish(Object* submenu) { command(MENU_CMD_FINISHED, obj_word(submenu), 0); }

// --- notification tables ----------------------------------------------------------------------

void run_table(const MenuNotification* t, std::uint8_t event, std::uint16_t id, std::uint8_t value) {
  for (; t && t->end != 1; ++t) {
    if (t->event != event || (t->item != 0 && t->item != id) || (t->value != 0 && t->value != value)) continue;
    const std::uint8_t bytes[] = {0, MENU_REQ_NOTICE, static_cast<std::uint8_t>(id >> 8),
                                  static_cast<std::uint8_t>(id & 0xFF), value, event};
    menu_indicate(t->receiver_resource, t->receiver_id, bytes, sizeof bytes);
  }
}

// --- MenuItem -----------------------------------------------------------------------------------

ObjWord item_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  item_event(menu_item(self), EV_DISPOSED, 0);
  return Object_SendSuper(&MenuItem_Class, self, id, a, b, c);
}
ObjWord item_notify(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  const MenuItem* m = menu_item(self);
  if (m->d) run_table(m->d->item_table, static_cast<std::uint8_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint8_t>(c));
  return 0;
}

// --- SubMenu --------------------------------------------------------------------------------------

ObjWord sub_show(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* rec = word_ptr<const MenuShowRecord>(a);
  if (!rec) return 0;
  const std::uint16_t focus = focus_or_default(self, rec->focus);
  const MenuStyle* style = style_of(menu_item(self));
  std::uint8_t row = rec->row;
  if (Object* o = submenu_child(self, rec->index)) {
    MenuItem* item = menu_item(o);
    if (!item->d || item->d->mode != MENU_MODE_HIDDEN) {
      create_row(style, row);
      build_row(item, style, row);
      if (item->id == focus) focus_row(row, rec->index, row);
      ++row;
    } else if (item->id == focus) {
      focus_row(row, rec->index, static_cast<std::uint8_t>(rec->index - 1));
    }
    if (submenu_child(self, static_cast<std::uint8_t>(rec->index + 1))) {
      continue_rows(self, rec->focus, row, static_cast<std::uint8_t>(rec->index + 1));
      return 0;
    }
  }
  // After the last item: the focus among the shown items, else the first shown.
  std::uint8_t first = 0, first_visible = 0, visible = 0;
  bool found = false;
  for (std::uint8_t i = 1; Object* o = submenu_child(self, i); ++i) {
    MenuItem* item = menu_item(o);
    if (!item->d || item->d->status == 0) continue;
    if (!first) first = i, first_visible = visible;
    if (item->id == focus) {
      focus_row(visible, i, visible);
      found = true;
      break;
    }
    ++visible;
  }
  if (!found && first) focus_row(first_visible, first, first_visible);
  finish(self);
  return 0;
}

ObjWord sub_step(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (a != MENU_NAV_UP && a != MENU_NAV_DOWN) return b;
  const std::uint8_t n = submenu_count(self);
  if (n == 0) return b;
  int p = static_cast<int>(b);
  for (std::uint8_t tries = 0; tries < n; ++tries) {
    p = a == MENU_NAV_DOWN ? (p >= n ? 1 : p + 1) : (p <= 1 ? n : p - 1);
    const MenuItem* item = menu_item(submenu_child(self, static_cast<std::uint8_t>(p)));
    if (item->d && item->d->status != 0) return static_cast<ObjWord>(p);
  }
  return b;
}

ObjWord sub_item_id(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Object* o = submenu_child(self, static_cast<std::uint8_t>(a));
  return o ? menu_item(o)->id : 0;
}
ObjWord sub_item_at(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  return obj_word(submenu_child(self, static_cast<std::uint8_t>(a)));
}
ObjWord sub_visible_index(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto pos = static_cast<std::intptr_t>(a);
  if (pos <= 0) return static_cast<ObjWord>(-1);
  std::intptr_t shown = 0;
  for (std::uint8_t i = 1; i <= pos; ++i) {
    Object* o = submenu_child(self, i);
    if (!o) break;
    if (menu_item(o)->d && menu_item(o)->d->status != 0) ++shown;
  }
  return static_cast<ObjWord>(shown - 1);
}
ObjWord sub_find(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  for (std::uint8_t i = 1; Object* o = submenu_child(self, i); ++i)
    if (menu_item(o)->id == a) return obj_word(o);
  return 0;
}
ObjWord sub_set_default(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (MenuItemDescriptor* d = menu_item(self)->d) d->default_item = static_cast<std::uint16_t>(a);
  return 0;
}
ObjWord sub_set_title(Object* self, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  if (MenuItemDescriptor* d = menu_item(self)->d) {
    d->title = a;
    d->title_is_list = id == SUBMENU_SET_TITLE_LIST ? 1 : 0;
  }
  return 0;
}
ObjWord sub_notify(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  const MenuItem* m = menu_item(self);
  if (m->d) run_table(m->d->submenu_table, static_cast<std::uint8_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint8_t>(c));
  return 0;
}
ObjWord sub_uninstall(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return MENU_UNINSTALL_NOT_SEMI; }

void invoke(Object* action, MenuItem* item, std::uint8_t type) {
  auto* a = obj_cast<DefaultStaticAction>(action);
  to_server(MENU_SET_LAST_ACTION, a->key);
  Object_Send(action, ACTION_INVOKE, obj_word(item), type, 0);
  item_event(item, EV_INVOKED, a->key);
  if (type == 1 || type == 4) item_event(item, EV_SELECTED, a->key);
}

// The selection of an item (a plain item, or a semi-dynamic sub-menu's template).
void select_item(Object* submenu, MenuItem* item, const MenuSelectRecord& r) {
  if (!item || (item->d && (item->d->mode & MENU_MODE_NOT_SELECTABLE))) return;
  to_server(MENU_SET_LAST_ACTION, 0);
  if (r.type == 1 || r.type == 4) {
    Object* chosen = nullptr;
    for (std::uint8_t i = 0; item->actions && item->actions[i] && !chosen; ++i)
      if (obj_cast<DefaultStaticAction>(item->actions[i])->flags & MENU_ACT_PREFERRED) chosen = item->actions[i];
    for (std::uint8_t i = 0; item->actions && item->actions[i] && !chosen; ++i) {
      const std::uint8_t f = obj_cast<DefaultStaticAction>(item->actions[i])->flags;
      const std::uint8_t nav = f & MENU_NAV_MASK;
      if ((f & MENU_ACT_TARGET) || nav == MENU_NAV_INTO || nav == MENU_NAV_EXIT) chosen = item->actions[i];
    }
    if (!chosen) {
      to_server(MENU_DIGITS_RESET, 1, 1);
      return;
    }
    invoke(chosen, item, r.type);
    if (r.type == 4 && (obj_cast<DefaultStaticAction>(chosen)->flags & MENU_ACT_TARGET)) {
      to_server(MENU_DIGITS_RESET, 0, 0);
      to_server(MENU_STEPS_STOP);
    }
    return;
  }
  if (r.type == 0) to_server(MENU_DIGITS_RESET, 0, 0);
  const MenuAppearance* app = appearance_of(style_of(menu_item(submenu)), item);
  for (std::uint8_t i = 0; item->actions && item->actions[i]; ++i) {
    auto* a = obj_cast<DefaultStaticAction>(item->actions[i]);
    const MenuActionMapEntry* m = map_entry(app, a);
    if (m && m->sub_kind == r.sub_kind && (a->kind & 7) == (r.value & 7)) invoke(item->actions[i], item, r.type);
  }
}

ObjWord sub_select(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* r = word_ptr<const MenuSelectRecord>(a);
  if (!r) return 0;
  Object* o = submenu_child(self, r->position);
  select_item(self, o ? menu_item(o) : nullptr, *r);
  return 0;
}

void dump_children(Object* self, ObjWord depth, ObjWord levels) {
  for (std::uint8_t i = 1; Object* o = submenu_child(self, i); ++i) Object_Send(o, SUBMENU_DUMP, depth + 1, levels - 1, 0);
}
ObjWord sub_dump(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (b == 0) return 0;
  dump_children(self, a, b);
  return 0;
}

// --- SemiDynSubMenu --------------------------------------------------------------------------------

std::uint8_t rows_of(const SemiDynSubMenu* s) { return s->content ? s->content[4] : 0; }
std::uint8_t per_row(const SemiDynSubMenu* s) { return s->content ? s->content[5] : 0; }

// The single template item, or null when the sub-menu cannot show it.
MenuItem* template_item(Object* self) {
  Object* first = submenu_child(self, 1);
  if (!first || submenu_child(self, 2) || object_class(first) != &MenuItem_Class) return nullptr;
  MenuItem* item = menu_item(first);
  const std::uint8_t n = action_count(item);
  if (n == 0 || n > MENU_MAX_ROW_ACTIONS) return nullptr;
  for (std::uint8_t i = 0; i < n; ++i)
    if (!is_action_with_data(item->actions[i]) || !obj_cast<StaticAction>(item->actions[i])->data) return nullptr;
  return item;
}

void load_row(SemiDynSubMenu* s, MenuItem* item, std::uint8_t r) {
  const std::uint8_t per = per_row(s);
  for (std::uint8_t j = 0; j < per && item->actions[j]; ++j) {
    MenuActionData* d = obj_cast<StaticAction>(item->actions[j])->data;
    const std::size_t at = MENU_INSTALL_HEADER + MENU_INSTALL_VALUE_BYTES * (j + static_cast<std::size_t>(r) * per);
    std::memcpy(d->values, s->content + at, sizeof d->values);
  }
}

ObjWord semi_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&SemiDynSubMenu_Class, self, id, a, b, c);
  semi_of(self)->content = nullptr;
  return 1;
}
void drop_content(SemiDynSubMenu* s) {
  if (s->content) ComMgr_FreeMessage(s->content);
  s->content = nullptr;
}
ObjWord semi_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  drop_content(semi_of(self));
  return Object_SendSuper(&SemiDynSubMenu_Class, self, id, a, b, c);
}

// The content record is the install request itself. It is kept only when its size covers
// every value it announces and its focus id lies in the sub-menu's range: nothing is read past.
ObjWord semi_install(Object* self, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  SemiDynSubMenu* s = semi_of(self);
  auto* p = word_ptr<std::uint8_t>(b);
  const std::uint16_t size = p ? ComMgr_MessageSize(p) : 0;
  if (size < MENU_INSTALL_HEADER) return MENU_INSTALL_EMPTY;
  const std::uint8_t rows = p[4], per = p[5];
  if (rows == 0 || per == 0) return MENU_INSTALL_EMPTY;
  if (per > MENU_MAX_ROW_ACTIONS) return MENU_INSTALL_TOO_WIDE;
  if (size < MENU_INSTALL_HEADER + MENU_INSTALL_VALUE_BYTES * static_cast<std::size_t>(rows) * per) return MENU_INSTALL_EMPTY;
  const auto focus = static_cast<std::uint16_t>(p[6] | p[7] << 8);
  const std::uint16_t own = s->sub.item.id;
  if (focus != 0 && (focus <= own || focus > own + rows)) return MENU_INSTALL_EMPTY;
  drop_content(s);
  s->content = p;
  return MENU_INSTALL_DONE;
}
ObjWord semi_uninstall(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  SemiDynSubMenu* s = semi_of(self);
  if (!s->content) return MENU_UNINSTALL_NONE;
  drop_content(s);
  return MENU_UNINSTALL_DONE;
}

ObjWord semi_show(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* rec = word_ptr<const MenuShowRecord>(a);
  SemiDynSubMenu* s = semi_of(self);
  MenuItem* item = template_item(self);
  if (!rec) return 0;
  if (!s->content || !item) {
    finish(self);
    return 0;
  }
  const MenuStyle* style = style_of(&s->sub.item);
  const std::uint8_t rows = rows_of(s);
  const std::uint8_t r = rec->row;
  if (r < rows) {
    load_row(s, item, r);
    create_row(style, r);
    build_row(item, style, r);
    if (r + 1 < rows) {
      continue_rows(self, rec->focus, static_cast<std::uint8_t>(r + 1), static_cast<std::uint8_t>(rec->index + 1));
      return 0;
    }
  }
  std::uint16_t d = rec->focus != MENU_NO_FOCUS && rec->focus != 0 ? rec->focus : 0;
  if (!d) d = static_cast<std::uint16_t>(s->content[6] | s->content[7] << 8);
  if (!d && s->sub.item.d) d = s->sub.item.d->default_item;
  // Row r's item id is the sub-menu's own id + r (1-based), whatever the template was last
  // renamed to, so every row, the last included, can take the focus.
  const std::uint16_t t = s->sub.item.id;
  if (t < d && d <= t + rows) {
    command(MENU_CMD_FOCUS, 0, d - t - 1);
    to_server(MENU_SET_POSITION, d - t, 0);
  } else {
    command(MENU_CMD_FOCUS, 0, 0);
    to_server(MENU_SET_POSITION, 1, 0);
  }
  finish(self);
  return 0;
}

ObjWord semi_step(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const std::uint8_t rows = rows_of(semi_of(self));
  if (!rows || (a != MENU_NAV_UP && a != MENU_NAV_DOWN)) return b;
  if (a == MENU_NAV_DOWN) return b >= rows ? 1 : b + 1;
  return b <= 1 ? rows : b - 1;
}
ObjWord semi_item_id(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) { return semi_of(self)->sub.item.id + a; }
ObjWord semi_item_at(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return obj_word(template_item(self)); }
ObjWord semi_visible_index(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) { return a - 1; }
ObjWord semi_find(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  SemiDynSubMenu* s = semi_of(self);
  const std::uint16_t own = s->sub.item.id;
  if (s->content && a > own && a <= static_cast<ObjWord>(own + rows_of(s))) {
    MenuItem* item = template_item(self);
    if (item) item->id = static_cast<std::uint16_t>(a);
    return obj_word(item);
  }
  return Object_SendSuper(&SemiDynSubMenu_Class, self, id, a, b, c);
}
ObjWord semi_select(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* r = word_ptr<const MenuSelectRecord>(a);
  SemiDynSubMenu* s = semi_of(self);
  if (!r || !s->content) return 0;
  MenuItem* item = template_item(self);
  if (!item) return 0;
  item->id = static_cast<std::uint16_t>(s->sub.item.id + r->position);
  select_item(self, item, *r);
  return 0;
}
ObjWord semi_dump(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (b == 0) return 0;
  SemiDynSubMenu* s = semi_of(self);
  const MenuItem& m = s->sub.item;
  char indent[4 * 32 + 1] = {};
  for (ObjWord i = 1; i < a && i <= 32; ++i) std::memcpy(indent + 4 * (i - 1), "|   ", 4);
  EsimTrace("%s|--SM(ID=%u, Mode=%u, Appear=%u, HelpRef=0x%x, Status=0x%x, Flags=0x%x, Installed=%u)\n", indent,
            unsigned{m.id}, m.d ? unsigned{m.d->mode} : 0u, m.d ? unsigned{m.d->appear} : 0u, unsigned{m.help},
            m.d ? unsigned{m.d->status} : 0u, unsigned{s->sub.flags}, s->content ? 1u : 0u);
  dump_children(self, a, b);
  return 0;
}

// --- actions --------------------------------------------------------------------------------------

ObjWord act_invoke(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const auto* act = obj_cast<DefaultStaticAction>(self);
  const std::uint8_t nav = act->flags & MENU_NAV_MASK;
  if (nav || (act->flags & MENU_ACT_TARGET)) to_server(MENU_AFTER_ACTION, b, act->flags);
  if (b == 0 && nav == MENU_NAV_INTO) to_server(MENU_DIGITS_RESET, 0, 0);
  if (nav) to_server(MENU_NAVIGATE, b, act->flags, a);
  return 0;
}

ObjWord dyn_invoke(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&DynamicAction_Class, self, id, a, b, c);
  const auto* act = obj_cast<StaticAction>(self);
  const std::uint8_t nav = act->base.flags & MENU_NAV_MASK;
  if (!(act->base.flags & MENU_ACT_TARGET) || !act->data || !act->data->owner_resource) return 0;
  if (nav != MENU_NAV_INTO) {
    to_server(MENU_STEPS_PAUSE);
    to_server(MENU_DIGITS_RESET, 0, 0);
  }
  const MenuItem* item = word_ptr<MenuItem>(a);
  const std::uint16_t item_id = item ? item->id : 0;
  const std::uint8_t bytes[] = {0, MENU_REQ_SELECTION, static_cast<std::uint8_t>(item_id >> 8),
                                static_cast<std::uint8_t>(item_id & 0xFF), act->base.key, static_cast<std::uint8_t>(b)};
  menu_indicate(act->data->owner_resource, act->data->owner_id, bytes, sizeof bytes);
  if (b == 1 && nav != MENU_NAV_INTO) menu_post_self({0, MENU_REQ_DONE});
  return 0;
}

constexpr MessageMapEntry kItemMap[] = {
    {OBJ_DISPOSE, item_dispose}, {MENUITEM_NOTIFY, item_notify}, {0, nullptr}};
constexpr MessageMapEntry kSubMap[] = {
    {SUBMENU_SHOW, sub_show},
    {SUBMENU_STEP, sub_step},
    {SUBMENU_ITEM_ID, sub_item_id},
    {SUBMENU_ITEM_AT, sub_item_at},
    {SUBMENU_VISIBLE_INDEX, sub_visible_index},
    {SUBMENU_FIND_ITEM, sub_find},
    {SUBMENU_SET_DEFAULT, sub_set_default},
    {SUBMENU_SET_TITLE_ID, sub_set_title},
    {SUBMENU_SET_TITLE_LIST, sub_set_title},
    {SUBMENU_NOTIFY, sub_notify},
    {SUBMENU_SELECT, sub_select},
    {SUBMENU_DUMP, sub_dump},
    {SUBMENU_UNINSTALL, sub_uninstall},
    {0, nullptr}};
constexpr MessageMapEntry kSemiMap[] = {
    {OBJ_INIT, semi_init},
    {OBJ_DISPOSE, semi_dispose},
    {SUBMENU_INSTALL, semi_install},
    {SUBMENU_UNINSTALL, semi_uninstall},
    {SUBMENU_SHOW, semi_show},
    {SUBMENU_STEP, semi_step},
    {SUBMENU_ITEM_ID, semi_item_id},
    {SUBMENU_ITEM_AT, semi_item_at},
    {SUBMENU_VISIBLE_INDEX, semi_visible_index},
    {SUBMENU_FIND_ITEM, semi_find},
    {SUBMENU_SELECT, semi_select},
    {SUBMENU_DUMP, semi_dump},
    {0, nullptr}};
constexpr MessageMapEntry kActionMap[] = {{ACTION_INVOKE, act_invoke}, {0, nullptr}};
constexpr MessageMapEntry kNoMap[] = {{0, nullptr}};
constexpr MessageMapEntry kDynamicMap[] = {{ACTION_INVOKE, dyn_invoke}, {0, nullptr}};

}  // namespace

const ClassDescriptor MenuItem_Class = {&MenuItem_Class, &Object_Class, kItemMap, 2, sizeof(MenuItem), "MenuItem"};
const ClassDescriptor SubMenu_Class = {&SubMenu_Class, &MenuItem_Class, kSubMap, 13, sizeof(SubMenu), "SubMenu"};
const ClassDescriptor SemiDynSubMenu_Class = {&SemiDynSubMenu_Class, &SubMenu_Class, kSemiMap, 12,
                                              sizeof(SemiDynSubMenu), "SemiDynSubMenu"};
const ClassDescriptor DefaultStaticAction_Class = {&DefaultStaticAction_Class, &Object_Class, kActionMap, 1,
                                                   sizeof(DefaultStaticAction), "DefaultStaticAction"};
const ClassDescriptor StaticAction_Class = {&StaticAction_Class, &DefaultStaticAction_Class, kNoMap, 0,
                                            sizeof(StaticAction), "StaticAction"};
const ClassDescriptor DynamicAction_Class = {&DynamicAction_Class, &StaticAction_Class, kDynamicMap, 1,
                                             sizeof(DynamicAction), "DynamicAction"};

std::uint8_t submenu_count(Object* submenu) {
  auto* s = obj_cast<SubMenu>(submenu);
  std::uint8_t n = 0;
  while (s->items && s->items[n + 1] && n < 254) ++n;
  return n;
}
