// A small menu tree built by the tests: text items with a select key told to an owner and a
// back key, sub-menus entered from their parent, and semi-dynamic sub-menus with a template.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "objui/menus/menu_tree.h"
#include "objui/widgets/label_widget.h"

namespace menu_test {

// An inline text reference {4, 255, UCS-2, 0}.
struct Text {
  explicit Text(const std::string& s) {
    bytes = {4, 255};
    for (char ch : s) bytes.push_back(static_cast<std::uint8_t>(ch)), bytes.push_back(0);
    bytes.push_back(0);
    bytes.push_back(0);
  }
  std::vector<std::uint8_t> bytes;
};

inline constexpr std::uint8_t kKeyText = 1, kKeySelect = 2, kKeyBack = 3;

struct Node {
  MenuItemDescriptor d{};
  std::deque<MenuActionData> data;
  std::deque<StaticAction> actions;
  std::vector<Object*> action_list;
  std::vector<Object*> items;  // [0] parent, then children, then null
  union {
    MenuItem item;
    SubMenu sub;
    SemiDynSubMenu semi;
  };
  Node() : semi{} {}
  Object* object() { return &item.head; }
};

class Tree {
 public:
  // The owner of every select key (0: none).
  std::uint8_t owner_resource = 0, owner_id = 0;

  Object* item(std::uint16_t id, const std::string& text, std::uint8_t select_flags = MENU_ACT_TARGET) {
    Node& n = node();
    n.item = MenuItem{{&MenuItem_Class}, &n.d, id, nullptr, 0};
    add_text(n, text);
    add_action(n, &DynamicAction_Class, kKeySelect, 2, 1, select_flags, "Select", owner_resource, owner_id);
    add_action(n, &StaticAction_Class, kKeyBack, 2, 2, MENU_NAV_BACK, "Back", 0, 0);
    finish_actions(n);
    return n.object();
  }
  // A sub-menu: style, children (their parents are set), the flags.
  Object* submenu(std::uint16_t id, const std::string& text, std::uint8_t style, std::vector<Object*> children,
                  std::uint32_t flags = 0, bool semi = false) {
    Node& n = node();
    n.d.style = style;
    if (semi) {
      n.semi = SemiDynSubMenu{{{{&SemiDynSubMenu_Class}, &n.d, id, nullptr, 0}, nullptr, flags}, nullptr};
    } else {
      n.sub = SubMenu{{{&SubMenu_Class}, &n.d, id, nullptr, 0}, nullptr, flags};
    }
    add_text(n, text);
    add_action(n, &StaticAction_Class, kKeySelect, 2, 1, MENU_NAV_INTO, "Select", 0, 0);
    add_action(n, &StaticAction_Class, kKeyBack, 2, 2, MENU_NAV_BACK, "Back", 0, 0);
    finish_actions(n);
    n.items.push_back(n.object());
    for (Object* c : children) {
      n.items.push_back(c);
      if (object_is_kind_of(c, &SubMenu_Class)) parent_of(c) = n.object();
    }
    n.items.push_back(nullptr);
    n.sub.items = n.items.data();
    if (!children.empty() && !semi) n.d.default_item = menu_item(children.front())->id;
    return n.object();
  }
  // A plain item whose actions carry no text data of their own (a semi-dynamic template):
  // a text and a select key told to the owner, `actions` in all.
  Object* template_item(std::uint16_t id, std::uint8_t actions) {
    Node& n = node();
    n.item = MenuItem{{&MenuItem_Class}, &n.d, id, nullptr, 0};
    for (std::uint8_t j = 0; j < actions; ++j) {
      n.data.push_back(MenuActionData{&LabelWidget_Class.base, {0, 0, 0}, j == 1 ? owner_resource : std::uint8_t{0},
                                      owner_id, {}, {}});
      const std::uint8_t kind = j == 0 ? 1 : 2;
      const std::uint8_t flags = j == 1 ? MENU_ACT_TARGET : 0;
      n.actions.push_back(StaticAction{{{j == 1 ? &DynamicAction_Class : &StaticAction_Class},
                                        static_cast<std::uint8_t>(j + 1), kind, j, flags},
                                       &n.data.back()});
    }
    finish_actions(n);
    return n.object();
  }
  std::vector<Object*> roots;

  static Object*& parent_of(Object* sub) { return const_cast<Object*&>(obj_cast<SubMenu>(sub)->items[0]); }

 private:
  Node& node() { return nodes_.emplace_back(); }
  void add_text(Node& n, const std::string& text) {
    texts_.emplace_back(text);
    n.data.push_back(MenuActionData{&LabelWidget_Class.base, {obj_word(texts_.back().bytes.data()), 0, 0}, 0, 0, {}, {}});
    n.actions.push_back(StaticAction{{{&StaticAction_Class}, kKeyText, 1, 0, 0}, &n.data.back()});
  }
  void add_action(Node& n, const ClassDescriptor* cls, std::uint8_t key, std::uint8_t kind, std::uint8_t sub,
                  std::uint8_t flags, const std::string& text, std::uint8_t owner_res, std::uint8_t owner) {
    texts_.emplace_back(text);
    n.data.push_back(MenuActionData{&LabelWidget_Class.base, {obj_word(texts_.back().bytes.data()), 0, 0}, owner_res, owner, {}, {}});
    n.actions.push_back(StaticAction{{{cls}, key, kind, sub, flags}, &n.data.back()});
  }
  void finish_actions(Node& n) {
    for (StaticAction& a : n.actions) n.action_list.push_back(&a.base.head);
    n.action_list.push_back(nullptr);
    n.item.actions = n.action_list.data();
  }
  std::deque<Node> nodes_;
  std::deque<Text> texts_;
};

// A tree record for the server over the tree's roots.
inline MenuTree tree_record(std::vector<Object*>& roots) {
  roots.push_back(nullptr);
  return MenuTree{roots.data(), nullptr, menu_styles(), &SubMenu_Class, &SemiDynSubMenu_Class, &DynamicAction_Class,
                  &StaticAction_Class, nullptr};
}

}  // namespace menu_test
