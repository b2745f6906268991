// The card renderer between doubles: a browser answering from a table of element attributes,
// the Options list, the dialog service, and a window that pulls the next widget after each
// request as the toolkit's window does.
#include "browser/render/panel_encoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "browser/deck/wml_deck.h"
#include "browser/image/image_decoders.h"
#include "browser/image/picture_viewer.h"
#include "browser/image/image_test_support.h"
#include "browser/loader/load_result.h"
#include "browser/render/card_window.h"
#include "browser/render/select_window.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/widgets/picture.h"
#include "platform/kernel/os_heap_test_env.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Widens each byte to one UCS-2 unit and ends the text with a zero unit. The block comes from
// os_mem_alloc and belongs to whoever receives it. An empty string still gives a block holding
// only the terminator, so "empty" and "absent" (a null pointer) stay distinct for the code under
// test.
Ucs2Char* heap_text(const std::string& s) {
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((s.size() + 1) * sizeof(Ucs2Char)));
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
  out[s.size()] = 0;
  return out;
}
// Keeps the low byte of each unit, so it is exact only for text of one-byte codes. Null and the
// empty text both give "".
std::string narrow(const Ucs2Char* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}
// An inline text reference {4, 255, UCS-2} or a text id reference, as the renderer gives them.
std::string ref_text(const std::uint8_t* ref) {
  // Null gets a visible marker of its own, so a missing reference cannot pass for an empty text.
  if (!ref) return "<null>";
  // A second byte other than 255 makes this a text id, stored high byte first: 7 and 41 give 7 *
  // 256 + 41, shown as "#1833".
  if (ref[1] != 255) return "#" + std::to_string(ref[1] << 8 | ref[2]);
  std::string out;
  // Inline text starts behind the two lead bytes as little-endian units and runs to a zero unit,
  // so p advances by two bytes per character.
  for (const std::uint8_t* p = ref + 2; load_le16(p); p += 2) out += static_cast<char>(load_le16(p));
  return out;
}

// One recorded request. The words are kept raw: where one is a pointer, the tests read through it
// later, so that is only right while the sender's memory still stands.
struct Message {
  std::uint32_t id;
  ObjWord a, b, c;
};

// --- the browser double -------------------------------------------------------------------

struct Browser {
  // The fixture hands the renderer the address of this member as the browser object. The handler
  // does not work back from it to the struct but uses g_browser.
  Object head;
  // Records are counted in the order elements are added. An end code takes a record, and an image
  // takes two (itself and its line), so p, text, b, text, end, text puts the last text at record
  // 5. Adding an element to a card shifts the keys behind it.
  std::map<std::pair<int, int>, std::string> attrs;  // (record, attribute) → value
  std::map<int, std::string> values;                  // input values by record
  std::vector<Message> got;
  bool images_on = true;
  // Record of the card's do element of type prev, or -1 for none.
  int prev_do = -1;
  bool has_history = false;
};
// Set in SetUp and nulled last in TearDown. The handler dereferences it unchecked, so the renderer
// may send to the browser only in between.
Browser* g_browser = nullptr;

// Logs the request before answering, so requests that get the default answer 0 are counted as
// well.
ObjWord browser_handler(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Browser& br = *g_browser;
  br.got.push_back({id, a, b, c});
  switch (id) {
    case BROWSER_GET_ITEM_ATTR: {
      // An attribute missing from the table answers 0, while one set to "" answers an allocated
      // empty text. The do labels are tested with both. Each answer is a fresh block, and the
      // double keeps no pointer to it.
      auto it = br.attrs.find({static_cast<int>(a), static_cast<int>(b)});
      return it == br.attrs.end() ? 0 : obj_word(heap_text(it->second));
    }
    case BROWSER_GET_INPUT_VALUE: {
      auto it = br.values.find(static_cast<int>(a));
      return it == br.values.end() ? 0 : obj_word(heap_text(it->second));
    }
    // Option 3 is the one the double knows, whether images are loaded; other options read as 0.
    case BROWSER_GET_OPTION: return a == 3 ? br.images_on : 0;
    // The cast through intptr_t widens with the sign, so -1 arrives as a word of all ones and not
    // as a large positive record number.
    case BROWSER_GET_PREV_DO: return static_cast<ObjWord>(static_cast<std::intptr_t>(br.prev_do));
    case BROWSER_HISTORY_BACK: return br.has_history ? 1 : 0;
    case BROWSER_GET_CARD_TITLE: return obj_word(heap_text("Title"));
    default: return 0;
  }
}
// One catch-all entry routes the messages to the handler. The zero entry closes the map and is not
// counted in the descriptor's entry count of 1.
constexpr MessageMapEntry kBrowserMap[] = {{OBJ_CATCH_ALL, browser_handler}, {0, nullptr}};
const ClassDescriptor Browser_Class = {&Browser_Class, &Object_Class, kBrowserMap, 1, sizeof(Browser), "BrowserDouble"};

// --- Options list and dialog doubles --------------------------------------------------------

std::vector<Message> g_options, g_dialog;
// Logs to a global because the registered object is a bare Object with no room for a log; SetUp
// empties it for each test.
ObjWord options_handler(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  g_options.push_back({id, a, b, c});
  return 0;
}
// Answers 0 at once and never reports a result. A test plays the user by sending
// PANELENC_DLG_RESULT itself, which lets it look at the renderer between question and answer.
ObjWord dialog_handler(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  g_dialog.push_back({id, a, b, c});
  return 0;
}
constexpr MessageMapEntry kOptionsMap[] = {{OBJ_CATCH_ALL, options_handler}, {0, nullptr}};
constexpr MessageMapEntry kDialogMap[] = {{OBJ_CATCH_ALL, dialog_handler}, {0, nullptr}};
const ClassDescriptor Options_Class = {&Options_Class, &Object_Class, kOptionsMap, 1, sizeof(Object), "OptionsDouble"};
const ClassDescriptor Dialog_Class = {&Dialog_Class, &Object_Class, kDialogMap, 1, sizeof(Object), "DialogDouble"};

// --- the window double ----------------------------------------------------------------------

struct Widget {
  std::uint16_t number;
  const ClassDescriptor* cls;
  // A copy of the words, replaced as a whole by each later request. Pointers among them still lead
  // into the renderer's memory.
  std::vector<PropWord> props;  // the last properties given
};
// What reached a table widget, its records taken over (and freed) as the widget does.
struct CellSeen {
  // The cell's text and bitmap are copied out here because the records they came in are freed
  // before the test looks at them.
  std::uint8_t kind;
  std::uint16_t id;
  std::uint32_t align;
  std::string text;
  Bytes bits;
  unsigned w = 0, h = 0;
};
struct TableRequest {
  std::uint16_t widget;
  std::uint32_t message;
  // For a size request, rows in the high byte and columns in the low byte; otherwise the word as
  // it was sent.
  ObjWord a;
  std::vector<CellSeen> cells;
};
std::vector<TableRequest> g_table;
// Plays the table widget's side of the ownership rules: it copies what the tests compare and then
// frees what the widget would take over. The cell record is the first argument of an insert but
// the second of a replace. Any other message is logged without cells.
void table_request(std::uint16_t widget, std::uint32_t message, ObjWord a, ObjWord b) {
  TableRequest t{widget, message, a, {}};
  TableCellRecord* rec = nullptr;
  if (message == TABLEWIDGET_SET_SIZE) {
    auto* size = word_ptr<TableSizeRecord>(a);
    // Packed before the record is freed, so that one comparison covers both numbers: 1 row of 2
    // columns becomes 0x0102.
    t.a = static_cast<ObjWord>(size->rows) << 8 | size->columns;
    os_mem_free(size);
  } else if (message == TABLEWIDGET_INSERT_CELLS) {
    rec = word_ptr<TableCellRecord>(a);
  } else if (message == TABLEWIDGET_REPLACE_CELLS) {
    rec = word_ptr<TableCellRecord>(b);
  }
  if (rec) {
    for (std::uint8_t i = 0; i < rec->count; ++i) {
      TableCell& c = rec->cells[i];
      CellSeen seen{c.kind, c.id, c.align, {}, {}};
      // The content pointer is read as text only for the two kinds that carry one; for an image it
      // leads to a TableCellImage.
      if (c.kind == TABLE_CELL_TEXT || c.kind == TABLE_CELL_LINK) seen.text = narrow(static_cast<Ucs2Char*>(c.content));
      // As the table widget does: an image is one block it frees; a text stays the renderer's.
      if (c.kind == TABLE_CELL_IMAGE) {
        auto* img = static_cast<TableCellImage*>(c.content);
        seen.w = img->width;
        seen.h = img->height;
        EXPECT_EQ(img->bits, reinterpret_cast<std::uint8_t*>(img) + sizeof(TableCellImage)) << "one block";
        // A byte holds 8 rows of one column, so the size is the height rounded up to whole bytes,
        // times the width: 3 x 10 gives (10 + 7) / 8 = 2, times 3 = 6 bytes.
        seen.bits.assign(img->bits, img->bits + (img->height + 7) / 8 * img->width);
        // Frees header and bitmap together, which is right only because the bits lie directly
        // behind the header, as checked above. The copy has to come first.
        os_mem_free(c.content);
      }
      t.cells.push_back(seen);
    }
    // The cell array is a block of its own, reached through the record, so it goes before the
    // record does.
    os_mem_free(rec->cells);
    os_mem_free(rec);
  }
  g_table.push_back(t);
}

// Opening a window does not empty this log. A test that cares only about later commands clears it
// first.
std::vector<Message> g_window;  // open, close and commands, in order
std::vector<Widget> g_widgets;
// Events wait here and are not sent from inside the handler: the renderer's own call returns
// first, then pump() delivers the event, so building a card does not nest one call per widget.
std::deque<ObjWord> g_pull;     // window events to send back

// Stands in for the window. Open, close and command messages that the renderer sends to itself end
// here, and each create or set is answered by queueing the pull for the next step. Without that
// pull the build would stop after one widget.
ObjWord window_handler(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  g_window.push_back({id, a, b, c});
  // A newly opened window starts empty, so g_widgets describes the latest window only.
  if (id == PANELAPP_OPEN) g_widgets.clear();
  if (id != PANELAPP_COMMAND) return 0;
  if (a == PENC_CMD_CREATE) {
    const auto* r = word_ptr<const ScreenRecord>(b);
    // The widget has no properties until its first WIDGET_SET_PROPERTIES request; prop_of gives -1
    // for it until then.
    g_widgets.push_back({r->id, r->cls, {}});
    g_pull.push_back(PENC_CMD_NEXT);
  } else if (a == PENC_CMD_SET_WIDGET) {
    // The argument points at the renderer's own request member, so its contents are copied out
    // here and the pointer is not kept.
    const auto* rq = word_ptr<const decltype(PanelEncoder::request)>(c);
    if (rq->message == WIDGET_SET_PROPERTIES) {
      const auto* props = word_ptr<const PropWord>(rq->a);
      // Matched by widget number. If no widget has it, nothing is stored, yet the pull below is
      // still queued and the build goes on.
      for (Widget& w : g_widgets)
        if (w.number == b) w.props.assign(props, props + prop_count(props));
    } else {
      // Requests other than setting properties are taken to be for a table widget, which owns the
      // records they carry.
      table_request(static_cast<std::uint16_t>(b), rq->message, rq->a, rq->b);
    }
    // A set is followed by PENC_CMD_NEXT_OWN and a create by PENC_CMD_NEXT; the two are not
    // interchangeable in what they tell the renderer.
    g_pull.push_back(PENC_CMD_NEXT_OWN);
  }
  return 0;
}
// Three messages are caught here and the rest fall through to PanelEncoder_Class, so the tests
// drive the real renderer with only its window replaced. The count in the descriptor must be 3,
// the entries without the closing one.
constexpr MessageMapEntry kWindowMap[] = {
    {PANELAPP_OPEN, window_handler}, {PANELAPP_CLOSE, window_handler}, {PANELAPP_COMMAND, window_handler}, {0, nullptr}};
const ClassDescriptor TestEncoder_Class = {&TestEncoder_Class, &PanelEncoder_Class, kWindowMap, 3, sizeof(PanelEncoder),
                                           "TestEncoder"};

// The value of a property in a widget's list, or -1.
std::int64_t prop_of(const Widget& w, std::uint16_t id) {
  // The first word of a list is not a property, so the search starts at 1. An empty list gives -1
  // without being read.
  for (std::size_t k = 1; k < w.props.size(); ++k) {
    if (prop_id(w.props[k]) != id) {
      // An unpacked property keeps its value in the word behind it. That word has to be skipped
      // too, or a pointer value could be mistaken for a property id.
      if (!prop_is_packed(prop_id(w.props[k]))) ++k;
      continue;
    }
    // A packed property has its value in the low 16 bits of the same word; an unpacked one has a
    // full word, wide enough for a pointer.
    return prop_is_packed(id) ? static_cast<std::int64_t>(w.props[k] & 0xFFFF) : static_cast<std::int64_t>(w.props[k + 1]);
  }
  return -1;
}
std::string text_of(const Widget& w) {
  const std::int64_t v = prop_of(w, 0x3004);
  return v < 0 ? "<none>" : ref_text(reinterpret_cast<const std::uint8_t*>(v));
}

// --- the fixture ----------------------------------------------------------------------------

using E = WmlElement;
// An int, so that it can stand in one list of codes beside the element enumerators.
constexpr int END = PANELENC_END_RECORD;

// Each test gets a new renderer with the doubles around it. A test adds elements, ends the card,
// reports the window open and lets pump() answer the renderer's pulls; after that it reads the
// logs.
class PanelEncoderTest : public ::testing::Test {
 protected:
  // The order counts: the logs are emptied, then the object registry is started, then the services
  // are registered in it, and only then is the renderer built and initialised.
  void SetUp() override {
    g_options.clear();
    g_dialog.clear();
    g_window.clear();
    g_widgets.clear();
    g_table.clear();
    g_pull.clear();
    ComMgr_Init(&reg_);
    browser_.head.cls = &Browser_Class;
    g_browser = &browser_;
    options_.cls = &Options_Class;
    dialog_.cls = &Dialog_Class;
    ASSERT_EQ(ComMgr_RegisterObject(&options_, OPTIONS_LIST_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&dialog_, DIALOG_OBJECT_ID, 0), 0);
    panel_encoder_construct(&enc_, &browser_.head);
    // Swapped in after construction and before OBJ_INIT, so the window double is in place for
    // whatever the renderer sends from its first message on.
    enc_.app.cl.head.cls = &TestEncoder_Class;
    Object_Send0(r(), OBJ_INIT);
    // The check is a setting outside the renderer object, so one installed by an earlier test
    // would otherwise still apply.
    panel_encoder_set_input_check(nullptr);
  }
  // The renderer is freed first, while the browser double and the registered services can still
  // take its messages. g_browser goes last for the same reason.
  void TearDown() override {
    Object_Send1(r(), PANELENC_FREE, 255);
    ComMgr_UnregisterObject(&options_);
    ComMgr_UnregisterObject(&dialog_);
    ComMgr_Exit();
    g_browser = nullptr;
  }
  Object* r() { return &enc_.app.cl.head; }

  // A card of these element codes: begun, appended, ended, its window opened and built.
  std::vector<std::uint16_t> card(const std::vector<int>& codes) {
    // Only for a renderer with no window up. When a card is already shown, the old window must be
    // reported closed between ending the new card and opening it, which the tests that rebuild do
    // by hand.
    Object_Send0(r(), PANELENC_BEGIN_CARD);
    std::vector<std::uint16_t> keys;
    for (int c : codes) keys.push_back(static_cast<std::uint16_t>(Object_Send1(r(), PANELENC_ADD_ELEMENT, static_cast<ObjWord>(c))));
    Object_Send1(r(), PANELENC_END_CARD, 0);
    open_window();
    return keys;
  }
  void open_window() {
    Object_Send0(r(), PANELAPP_OPENED);
    pump();
  }
  void pump() {
    // Each event is taken off the queue before it is sent, because handling it may queue the next
    // one. The guard turns an endless exchange into a failed test instead of a hang.
    for (int guard = 0; !g_pull.empty() && guard < 10000; ++guard) {
      const ObjWord e = g_pull.front();
      g_pull.pop_front();
      Object_Send(r(), PANELAPP_EVENT, e, 0, 0);
    }
    // A failed ASSERT returns from pump() only; the calling test carries on with its next line.
    ASSERT_TRUE(g_pull.empty()) << "the window kept pulling";
  }
  // For select and focus, b is the widget number, which is the record number plus 1 in the cards
  // here that use a literal number.
  void event(ObjWord e, ObjWord b = 0) {
    Object_Send(r(), PANELAPP_EVENT, e, b, 0);
    pump();
  }
  // Counts since the log was last cleared, including what was sent while the card was being built.
  int sent(std::uint32_t id) {
    int n = 0;
    for (const Message& m : browser_.got) n += m.id == id;
    return n;
  }
  // The first argument of each matching request, in sending order, so a comparison checks both
  // which records were named and their sequence.
  std::vector<ObjWord> browser_args(std::uint32_t id) {
    std::vector<ObjWord> out;
    for (const Message& m : browser_.got)
      if (m.id == id) out.push_back(m.a);
    return out;
  }
  std::vector<ObjWord> commands() {
    std::vector<ObjWord> out;
    for (const Message& m : g_window)
      if (m.id == PANELAPP_COMMAND) out.push_back(m.a);
    return out;
  }
  // The pointer leads into g_widgets and is void once another widget is created or a window is
  // opened.
  const Widget* widget(std::uint16_t number) {
    for (const Widget& w : g_widgets)
      if (w.number == number) return &w;
    return nullptr;
  }
  // Builds a load result of two separate heap blocks, the result and its body, and hands both over
  // with the message. The length is a 16-bit field, so a body must stay below 65536 bytes.
  LoadResult* reply(const Bytes& body, std::uint8_t status = PANELENC_IMAGE_OK) {
    auto* res = static_cast<LoadResult*>(os_mem_alloc(sizeof(LoadResult)));
    auto* data = static_cast<std::uint8_t*>(os_mem_alloc(body.empty() ? 1 : body.size()));
    // Skipped for an empty body, whose data() may be null; the one-byte block allocated above
    // still gives the result a body pointer.
    if (!body.empty()) std::memcpy(data, body.data(), body.size());
    *res = LoadResult{static_cast<std::uint16_t>(body.size()), data, nullptr, 253, 253, status};
    return res;
  }

  ComMgrRegistry reg_{64, 0, nullptr};
  Browser browser_{};
  Object options_{}, dialog_{};
  PanelEncoder enc_{};
};

// The text inside the bold element joins its neighbours, so five pieces of content give three
// widgets: the merged line, the break and the link. The break and the link each end a run of text.
TEST_F(PanelEncoderTest, CardIsBuiltInTwoPassesWithMergedTextAndStyles) {
  // <p align="center">Hello <b>big</b> world<br/><a>link</a></p>
  browser_.attrs[{0, WML_AT_ALIGN}] = "center";
  browser_.attrs[{1, WML_AT_TEXT_CONTENT}] = "Hello ";
  browser_.attrs[{3, WML_AT_TEXT_CONTENT}] = "big";
  browser_.attrs[{5, WML_AT_TEXT_CONTENT}] = " world";
  browser_.attrs[{8, WML_AT_TEXT_CONTENT}] = "link";
  card({E::WML_EL_P, E::WML_EL_TEXT, E::WML_EL_B, E::WML_EL_TEXT, END, E::WML_EL_TEXT, E::WML_EL_BR, E::WML_EL_A,
        E::WML_EL_TEXT, END, END});
  EXPECT_EQ(enc_.state, PENC_SHOWN);
  // Requests are held while the card is built and released once it is shown.
  ASSERT_EQ(sent(BROWSER_HOLD_REQUESTS), 1);
  EXPECT_EQ(sent(BROWSER_RESUME_REQUESTS), 1);
  ASSERT_EQ(g_widgets.size(), 3u);
  EXPECT_EQ(text_of(g_widgets[0]), "Hello big world");
  EXPECT_EQ(prop_of(g_widgets[0], 0xC006), ALIGN_CENTER);
  EXPECT_EQ(text_of(g_widgets[1]), " ");  // the line break
  EXPECT_EQ(text_of(g_widgets[2]), "link");
  const std::vector<ObjWord> cmds = commands();
  EXPECT_EQ(cmds.front(), PENC_CMD_LAYOUT);
  EXPECT_EQ(cmds.back(), PENC_CMD_SHOWN);
  // No images: the card timer starts at once.
  EXPECT_EQ(sent(BROWSER_TIMER_RESUME), 1);
  EXPECT_EQ(sent(BROWSER_LOAD_IMAGE), 0);
}

// 200 is the last count that is built in full. With 201 the card is given up as a whole: one
// fallback widget, not the first 200.
TEST_F(PanelEncoderTest, MoreThan200WidgetsGiveTheFallbackWidget) {
  for (int n : {200, 201}) {
    SCOPED_TRACE(n);
    std::vector<int> codes(static_cast<std::size_t>(n), E::WML_EL_BR);
    g_widgets.clear();
    Object_Send0(r(), PANELENC_BEGIN_CARD);
    for (int c : codes) Object_Send1(r(), PANELENC_ADD_ELEMENT, static_cast<ObjWord>(c));
    Object_Send1(r(), PANELENC_END_CARD, 0);
    // On the second pass the 200-widget card is still showing, so its window has to be reported
    // closed before the new one can open.
    if (n == 201) Object_Send0(r(), PANELAPP_CLOSED);  // the shown card's window closes to rebuild
    open_window();
    EXPECT_EQ(g_widgets.size(), n == 200 ? 200u : 1u);
    EXPECT_EQ(enc_.too_many, n == 201);
  }
}

// A label wins over the type; a missing or empty label falls back to the text id of the type, and
// an unknown type has an id of its own. The wanted texts use the "#id" form of ref_text.
TEST_F(PanelEncoderTest, DoElementsBecomeOptionsEntriesWithLabelsByType) {
  struct Case {
    const char* type;
    const char* label;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"delete", nullptr, "#1833"}, {"accept", nullptr, "#1838"}, {"prev", nullptr, "#1824"},
      {"help", nullptr, "#1836"},   {"reset", nullptr, "#1842"},  {"options", nullptr, "#1840"},
      {"x-vendor", nullptr, "#1846"}, {"accept", "Go on", "Go on"}, {"delete", "", "#1833"},
  };
  std::vector<int> codes;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    codes.push_back(E::WML_EL_DO);
    browser_.attrs[{static_cast<int>(i), WML_AT_TYPE}] = cases[i].type;
    // A null label leaves the attribute out of the table, while "" enters an empty one; the last
    // case depends on that difference.
    if (cases[i].label) browser_.attrs[{static_cast<int>(i), WML_AT_LABEL}] = cases[i].label;
  }
  card(codes);
  std::vector<std::string> labels;
  std::vector<ObjWord> ids;
  bool reset_first = false;
  for (const Message& m : g_options) {
    // Overwritten at each reset, so it ends up true only if the last reset came before the first
    // entry. A reset after that would wipe entries from the list.
    if (m.id == OPTIONS_RESET) reset_first = labels.empty();
    if (m.id == OPTIONS_ADD && m.c == 1) {
      labels.push_back(ref_text(word_ptr<const std::uint8_t>(m.a)));
      ids.push_back(m.b);
    }
  }
  EXPECT_TRUE(reset_first);
  ASSERT_EQ(labels.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(labels[i], cases[i].want) << cases[i].type;
    // Each do takes one record here, so the entry for record 0 has number 1.
    EXPECT_EQ(ids[i], i + 1);  // the widget number of the record
  }
  EXPECT_TRUE(g_widgets.empty());  // a do makes no widget
}

// A password shows one star per character, "secret" giving six. An empty value and an absent one
// both show "...", for a password as well, so no stars means nothing was entered.
TEST_F(PanelEncoderTest, InputsShowTheirValuePasswordsStarsEmptyDots) {
  struct Case {
    const char* type;
    const char* value;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"text", "abc", "abc"}, {"password", "secret", "******"}, {"password", nullptr, "..."}, {"text", "", "..."}};
  std::vector<int> codes;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    codes.push_back(E::WML_EL_INPUT);
    browser_.attrs[{static_cast<int>(i), WML_AT_TYPE}] = cases[i].type;
    if (cases[i].value) browser_.values[static_cast<int>(i)] = cases[i].value;
  }
  card(codes);
  ASSERT_EQ(g_widgets.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(text_of(g_widgets[i]), cases[i].want);
    EXPECT_EQ(prop_of(g_widgets[i], 0xC011), 1);
  }
}

// The expected mode is written as a sum to keep its parts visible: 2 comes with a password, 16
// drops out when the input may stay empty, 32 comes with "*M", and the rest follows from the
// format. A maxlength of "10" is kept, "2000" is cut to 838, and "500" for a password to 127.
TEST_F(PanelEncoderTest, TextEntryShapeOfAnInput) {
  struct Case {
    const char* type;
    const char* maxlength;
    const char* emptyok;
    const char* format;
    std::uint16_t max, mode;
  };
  const std::vector<Case> cases = {
      // No maxlength is 0xFFFF, cut to the limit like any other; "*" and one character may
      // stay empty.
      {"text", nullptr, nullptr, nullptr, 838, 16 + 1},
      {"password", nullptr, nullptr, nullptr, 127, 2 + 16 + 1},
      {"text", "2000", "true", nullptr, 838, 1},
      {"password", "500", nullptr, "NNNN", 127, 2 + 16 + 4},
      {"text", "10", nullptr, "NNN", 10, 16 + 8},
      {"text", nullptr, nullptr, "*M", 838, 1 + 32},
      {"text", nullptr, nullptr, "*m", 838, 1},
      {"text", nullptr, nullptr, "*N", 838, 8},
      {"text", nullptr, nullptr, "**N", 838, 16 + 8},
      {"text", nullptr, "false", "AAA", 838, 16 + 8},
  };
  for (const Case& c : cases) {
    Ucs2Char* t = heap_text(c.type);
    Ucs2Char* m = c.maxlength ? heap_text(c.maxlength) : nullptr;
    Ucs2Char* e = c.emptyok ? heap_text(c.emptyok) : nullptr;
    Ucs2Char* f = c.format ? heap_text(c.format) : nullptr;
    const TextEntryShape s = render_text_entry_shape(t, m, e, f);
    EXPECT_EQ(s.max_length, c.max) << c.type << " " << (c.format ? c.format : "");
    EXPECT_EQ(s.mode, c.mode) << c.type << " " << (c.format ? c.format : "");
    // The shape function leaves its arguments with the caller, so they are freed here. Absent ones
    // are passed along as null.
    for (Ucs2Char* p : {t, m, e, f}) os_mem_free(p);
  }
}

TEST_F(PanelEncoderTest, FailedFormatCheckShowsTheNoteAndReopensTheEditor) {
  browser_.attrs[{0, WML_AT_FORMAT}] = "NNN";
  browser_.values[0] = "12";
  card({E::WML_EL_INPUT});
  static std::string typed;
  // The check is a plain function pointer, so the lambda may not capture anything. It accepts
  // "123" and nothing else.
  panel_encoder_set_input_check([](std::uint16_t, const Ucs2Char* text) { return narrow(text) == "123"; });
  event(PENC_CMD_SELECT, 1);
  ASSERT_EQ(g_dialog.size(), 1u);
  ASSERT_EQ(g_dialog[0].id, DIALOG_TEXT_INPUT);
  // This is the renderer's own request block. The test types into its buffer in place, as the
  // editor would, and sends the same pointer back with the result.
  auto* req = word_ptr<TextEntryRequest>(g_dialog[0].b);
  EXPECT_EQ(narrow(req->buffer), "12");
  // The user types "1a": the check fails, the note 1930 comes, then the same editor again.
  req->buffer[1] = u'a';
  Object_Send(r(), PANELENC_DLG_RESULT, 2, 2, obj_word(req));
  ASSERT_EQ(g_dialog.size(), 2u);
  EXPECT_EQ(g_dialog[1].id, DIALOG_NOTE);
  const auto* note = word_ptr<const DialogNoteRequest>(g_dialog[1].b);
  EXPECT_EQ(ref_text(word_ptr<const std::uint8_t>(note->text)), "#1930");
  EXPECT_EQ(note->style, 0);
  Object_Send(r(), PANELENC_DLG_RESULT, 0, 1, 0);
  ASSERT_EQ(g_dialog.size(), 3u);
  EXPECT_EQ(g_dialog[2].id, DIALOG_TEXT_INPUT);
  // The same block is offered again, so what the user typed is still there to be corrected.
  EXPECT_EQ(word_ptr<TextEntryRequest>(g_dialog[2].b), req);
  EXPECT_EQ(narrow(req->buffer), "1a");
  // "123" passes: stored through the browser and the card drawn again.
  req->buffer[1] = u'2';
  req->buffer[2] = u'3';
  // The two characters before ended at index 2, which now holds '3', so the longer text needs a
  // terminator of its own.
  req->buffer[3] = 0;
  // The browser double does not store what it is sent. The new value is entered by hand so that
  // the redrawn card reads "123".
  browser_.values[0] = "123";
  Object_Send(r(), PANELENC_DLG_RESULT, 2, 2, obj_word(req));
  // Accepting the text redraws the card, which queues pulls again; the widget's new text is there
  // only after they are answered.
  pump();
  EXPECT_EQ(browser_args(BROWSER_ACTIVATE_ITEM), (std::vector<ObjWord>{0}));
  EXPECT_EQ(text_of(g_widgets[0]), "123");
  EXPECT_EQ(enc_.entry, nullptr);
}

// With a format the editor gets its mask and the value without the literals, as many places
// as the format has; the entered text comes back with the literals put back in.
TEST_F(PanelEncoderTest, AFormatGivesTheEditorItsMaskAndTheLiteralsComeBack) {
  browser_.attrs[{0, WML_AT_FORMAT}] = "\\(NNN\\)";
  browser_.values[0] = "(123)";
  card({E::WML_EL_INPUT});
  // Static so that the lambda can reach it without a capture.
  static std::string stored;
  panel_encoder_set_input_check([](std::uint16_t, const Ucs2Char* text) {
    stored = narrow(text);
    return true;
  });
  event(PENC_CMD_SELECT, 1);
  ASSERT_EQ(g_dialog.size(), 1u);
  auto* req = word_ptr<TextEntryRequest>(g_dialog[0].b);
  EXPECT_EQ(narrow(req->buffer), "123");
  EXPECT_EQ(req->max_length, 3);
  ASSERT_NE(req->mask, nullptr);
  const auto* mask = static_cast<const Ucs2Char*>(req->mask);
  // In the expected mask 0xFF88 stands before each literal character and 0xFF82 once for each N,
  // so "\(NNN\)" becomes seven units for three places to type in.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(mask)),
            (std::u16string{0xFF88, u'(', 0xFF82, 0xFF82, 0xFF82, 0xFF88, u')'}));
  req->buffer[0] = u'4';
  req->buffer[1] = u'5';
  // Three characters replace three, so the terminator at index 3 still stands.
  req->buffer[2] = u'6';
  Object_Send(r(), PANELENC_DLG_RESULT, 2, 2, obj_word(req));
  pump();
  // The check sees the text with its literals put back, the form the format describes, and not the
  // bare "456" of the editor.
  EXPECT_EQ(stored, "(456)");
  EXPECT_EQ(enc_.entry, nullptr);
}

// A result of 3 in place of 2 is the user backing out. The request must still be let go, leaving
// entry null, and the browser must not be told of any input.
TEST_F(PanelEncoderTest, CancelledTextEntryChangesNothing) {
  card({E::WML_EL_INPUT});
  event(PENC_CMD_SELECT, 1);
  auto* req = word_ptr<TextEntryRequest>(g_dialog.at(0).b);
  Object_Send(r(), PANELENC_DLG_RESULT, 2, 3, obj_word(req));
  EXPECT_EQ(enc_.entry, nullptr);
  EXPECT_EQ(sent(BROWSER_ACTIVATE_ITEM), 0);
}

TEST_F(PanelEncoderTest, ImagesAreLoadedOneAfterTheOther) {
  // A WBMP made by hand: 9 x 2, then a second image that fails to load.
  const Bytes wbmp = {0, 0, 9, 2, 0x55, 0x80, 0xAA, 0x00};
  const auto keys = card({E::WML_EL_P, E::WML_EL_IMG, E::WML_EL_IMG, E::WML_EL_IMG, END});
  // Records: p, img, its line, img, its line, img, its line, end.
  ASSERT_EQ(panel_encoder_record_count(&enc_), 8u);
  // Images are asked for by record number. Each image is followed by its line record, so the three
  // sit at 1, 3 and 5.
  EXPECT_EQ(browser_args(BROWSER_LOAD_IMAGE), (std::vector<ObjWord>{1}));
  EXPECT_EQ(sent(BROWSER_TIMER_RESUME), 0);
  Object_Send(r(), PANELENC_IMAGE_ARRIVED, 0, obj_word(reply(wbmp)), 0);
  pump();
  // Only after the first picture is in is the second asked for.
  EXPECT_EQ(browser_args(BROWSER_LOAD_IMAGE), (std::vector<ObjWord>{1, 3}));
  const PanelRecord* first = panel_encoder_record(&enc_, 1);
  ASSERT_EQ(first->flag, 1);
  EXPECT_EQ(picture_width(first->data), 9);
  EXPECT_EQ(picture_height(first->data), 2);
  EXPECT_EQ(picture_frame_count(first->data), 1u);
  EXPECT_EQ(panel_encoder_record(&enc_, 2)->kind, 3);
  // The first picture enables the Options list's picture entry.
  bool enabled = false;
  for (const Message& m : g_options) enabled |= m.id == OPTIONS_SET && m.a == 1 && m.b == 1 && m.c == 1;
  EXPECT_TRUE(enabled);
  // A reply that is no picture must not end the chain: the record stays without one and the next
  // image is still asked for.
  Object_Send(r(), PANELENC_IMAGE_ARRIVED, 0, obj_word(reply({1, 2, 3}, 0x20)), 0);
  pump();
  EXPECT_EQ(panel_encoder_record(&enc_, 3)->flag, 0);  // not a picture: the alt text stays
  EXPECT_EQ(browser_args(BROWSER_LOAD_IMAGE), (std::vector<ObjWord>{1, 3, 5}));
  // The body is the same good picture as before, but the status is not PANELENC_IMAGE_OK, so it is
  // refused.
  Object_Send(r(), PANELENC_IMAGE_ARRIVED, 0, obj_word(reply(wbmp, 0x44)), 0);
  pump();
  EXPECT_EQ(panel_encoder_record(&enc_, 5)->flag, 0);
  // No image left: the card timer starts.
  EXPECT_EQ(sent(BROWSER_TIMER_RESUME), 1);
  EXPECT_EQ(enc_.pending_image, -1);
  (void)keys;
}

// With nothing to wait for, the timer starts as for a card without images.
TEST_F(PanelEncoderTest, WithImagesOffNoneIsRequestedAndTheTimerStarts) {
  browser_.images_on = false;
  card({E::WML_EL_IMG, E::WML_EL_IMG});
  EXPECT_EQ(sent(BROWSER_LOAD_IMAGE), 0);
  EXPECT_EQ(sent(BROWSER_TIMER_RESUME), 1);
}

TEST_F(PanelEncoderTest, GifPictureKeepsItsFramesBehindTheHeader) {
  // Two frames of ImageMagick's: the frames behind the 32-byte header are the decoder's.
  image_test::TempDir dir;
  // The first frame is a diagonal and the second its three left columns, so a mix-up of frames, or
  // of x and y in the second, shows in the pixels read below.
  image_test::write_pbm(dir / "a.pbm", image_test::make_bitmap(10, 9, [](unsigned x, unsigned y) { return x == y; }));
  image_test::write_pbm(dir / "b.pbm", image_test::make_bitmap(10, 9, [](unsigned x, unsigned) { return x < 3; }));
  ASSERT_FALSE(image_test::failed(image_test::run(std::string(Z7K4_CONVERT) + " -delay 30 '" + (dir / "a.pbm") + "' '" +
                                                  (dir / "b.pbm") + "' '" + (dir / "t.gif") + "' 2>&1")));
  const Bytes gif = image_test::read_file(dir / "t.gif");
  card({E::WML_EL_IMG});
  Object_Send(r(), PANELENC_IMAGE_ARRIVED, 0, obj_word(reply(gif)), 0);
  pump();
  const PanelRecord* rec = panel_encoder_record(&enc_, 0);
  ASSERT_EQ(rec->flag, 1);
  EXPECT_EQ(load_le32(rec->data), 8u);
  EXPECT_EQ(picture_frame_count(rec->data), 2);
  // The delay of 30 given to the converter comes back in the first two bytes of the frame's own
  // header.
  EXPECT_EQ(load_le16(picture_frame_header(rec->data, 0)), 30);
  EXPECT_TRUE(picture_pixel(rec->data, 0, 4, 4));
  EXPECT_FALSE(picture_pixel(rec->data, 0, 4, 5));
  EXPECT_TRUE(picture_pixel(rec->data, 1, 2, 8));
  const Widget* w = widget(1);
  ASSERT_NE(w, nullptr);
  // The widget is given the record's picture itself, not a copy, so that block has to outlive the
  // widget's use of it.
  EXPECT_EQ(prop_of(*w, 0x3011), static_cast<std::int64_t>(obj_word(rec->data)));
  EXPECT_EQ(prop_of(*w, 0xC013), 1);
}

TEST_F(PanelEncoderTest, BackKeyFollowsHistoryThePrevDoOrAsksToExit) {
  struct Case {
    const char* name;
    int prev_do;
    bool history;
    // With a prev do the browser is asked with that do's record; without one, with 0xFFFF. In both
    // cases the exit question follows only when the browser answers that there is no page before.
    std::vector<ObjWord> history_asks;
    bool activates;
    bool question;
  };
  const std::vector<Case> cases = {
      {"no prev do, a page before", -1, true, {0xFFFF}, false, false},
      {"no prev do, first page", -1, false, {0xFFFF}, false, true},
      {"one prev do, a page before", 0, true, {0}, true, false},
      {"one prev do, first page", 0, false, {0}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    browser_.got.clear();
    g_dialog.clear();
    browser_.prev_do = c.prev_do;
    browser_.has_history = c.history;
    // The first case starts with no window up. Later ones find the previous card shown and have to
    // close its window before the new card can open.
    if (enc_.state == PENC_SHOWN) {
      Object_Send0(r(), PANELENC_BEGIN_CARD);
      Object_Send1(r(), PANELENC_ADD_ELEMENT, E::WML_EL_DO);
      Object_Send1(r(), PANELENC_ADD_ELEMENT, E::WML_EL_TEXT);
      Object_Send1(r(), PANELENC_END_CARD, 0);
      Object_Send0(r(), PANELAPP_CLOSED);
      open_window();
    } else {
      card({E::WML_EL_DO, E::WML_EL_TEXT});
    }
    // Building the card resumes the timer and sends other requests. They are dropped here so the
    // counts below cover only the back key.
    browser_.got.clear();
    event(PENC_CMD_BACK);
    EXPECT_EQ(browser_args(BROWSER_HISTORY_BACK), c.history_asks);
    EXPECT_EQ(sent(BROWSER_ACTIVATE_ITEM), c.activates ? 1 : 0);
    ASSERT_EQ(g_dialog.size(), c.question ? 1u : 0u);
    if (c.question) {
      EXPECT_EQ(g_dialog[0].id, DIALOG_QUESTION);
      // {left, right, text}: "Yes" (1535), "No" (1503) and the question (1810).
      const auto* q = word_ptr<const DialogQuestionRequest>(g_dialog[0].b);
      EXPECT_EQ(ref_text(word_ptr<const std::uint8_t>(q->left)), "#1535");
      EXPECT_EQ(ref_text(word_ptr<const std::uint8_t>(q->right)), "#1503");
      EXPECT_EQ(ref_text(word_ptr<const std::uint8_t>(q->text)), "#1810");
      EXPECT_EQ(sent(BROWSER_TIMER_PAUSE), 1);
      Object_Send(r(), PANELENC_DLG_RESULT, 1, 3, 0);  // no: the timer goes on
      EXPECT_EQ(sent(BROWSER_TIMER_RESUME), 1);
    }
  }
}

// The first link's widget comes from the text at record 1, but selecting it activates record 0,
// the anchor around it. The second anchor is record 3 and has no text, so it makes a widget of its
// own.
TEST_F(PanelEncoderTest, SelectOnALinkActivatesItsAnchor) {
  browser_.attrs[{1, WML_AT_TEXT_CONTENT}] = "go";
  browser_.attrs[{3, WML_AT_HREF}] = "#two";
  // <a>go</a> and an anchor without text, which shows its href.
  card({E::WML_EL_A, E::WML_EL_TEXT, END, E::WML_EL_A, END});
  ASSERT_EQ(g_widgets.size(), 2u);
  EXPECT_EQ(text_of(g_widgets[1]), "#two");
  event(PENC_CMD_SELECT, g_widgets[0].number);
  event(PENC_CMD_SELECT, g_widgets[1].number);
  EXPECT_EQ(browser_args(BROWSER_ACTIVATE_ITEM), (std::vector<ObjWord>{0, 3}));
  // Focus on a link labels the select key.
  g_options.clear();
  event(PENC_CMD_FOCUS, g_widgets[0].number);
  bool labelled = false;
  for (const Message& m : g_options)
    labelled |= m.id == OPTIONS_SET && m.b == 2 && ref_text(word_ptr<const std::uint8_t>(m.c)) == "#1839";
  EXPECT_TRUE(labelled);
}

TEST_F(PanelEncoderTest, TableRowsBecomeCellsAndAPictureCellSkipsTheFrameHeader) {
  // <table columns="2" align="CR"><tr><td>a</td><td><img/></td><td>late</td></tr></table>
  browser_.attrs[{0, WML_AT_COLUMNS}] = "2";
  // One letter per column: the first is centred, the second aligned right. The cells below take
  // their alignment from the column they land in, so "late" is right-aligned.
  browser_.attrs[{0, WML_AT_ALIGN}] = "CR";
  browser_.attrs[{3, WML_AT_TEXT_CONTENT}] = "a";
  browser_.attrs[{10, WML_AT_TEXT_CONTENT}] = "late";
  card({E::WML_EL_TABLE, E::WML_EL_TR, E::WML_EL_TD, E::WML_EL_TEXT, END, E::WML_EL_TD, E::WML_EL_IMG, END,
        E::WML_EL_TD, E::WML_EL_TEXT, END, END, END});
  // Records: table 0, tr 1, td 2, text 3, end 4, td 5, img 6, its line 7, end 8, td 9, text 10, ...
  ASSERT_EQ(g_widgets.size(), 1u);  // the table; its cells make no widgets of their own
  ASSERT_GE(g_table.size(), 3u);
  EXPECT_EQ(g_table[0].message, TABLEWIDGET_SET_SIZE);
  EXPECT_EQ(g_table[0].a, (1u << 8) | 2u);
  ASSERT_EQ(g_table[1].message, TABLEWIDGET_INSERT_CELLS);
  ASSERT_EQ(g_table[1].cells.size(), 2u);
  EXPECT_EQ(g_table[1].cells[0].text, "a");
  EXPECT_EQ(g_table[1].cells[0].kind, TABLE_CELL_TEXT);
  EXPECT_EQ(g_table[1].cells[0].align, ALIGN_CENTER);
  // The picture is not loaded: the td beyond the columns fills the empty last cell.
  EXPECT_EQ(g_table[1].cells[1].text, "late");
  EXPECT_EQ(g_table[1].cells[1].align, ALIGN_RIGHT);
  // Both cells carry the same id, that of their row, which is how a select on the table leads back
  // to a row.
  EXPECT_EQ(g_table[1].cells[0].id, g_table[1].cells[1].id);
  // A 3 x 10 WBMP arrives: the row is replaced with the picture cell, its bytes the bitmap's.
  const Bytes wbmp = {0, 0, 3, 10, 0x5F, 0xBF, 0xDF, 0x5F, 0xBF, 0xDF, 0x5F, 0xBF, 0xDF, 0x1F};
  // Cleared so that the requests seen below come only from the picture's arrival.
  g_table.clear();
  Object_Send(r(), PANELENC_IMAGE_ARRIVED, 0, obj_word(reply(wbmp)), 0);
  pump();
  const TableRequest* replace = nullptr;
  for (const TableRequest& t : g_table)
    if (t.message == TABLEWIDGET_REPLACE_CELLS) replace = &t;
  ASSERT_NE(replace, nullptr);
  ASSERT_EQ(replace->cells.size(), 2u);
  ASSERT_EQ(replace->cells[1].kind, TABLE_CELL_IMAGE);
  EXPECT_EQ(replace->cells[1].w, 3u);
  EXPECT_EQ(replace->cells[1].h, 10u);
  std::uint8_t want[6];
  // Room for the frame header and the 6 bitmap bytes of a 3 x 10 picture. The cell must hold only
  // the latter, so the copy below starts behind the header.
  std::array<std::uint8_t, 10> frame{};
  ASSERT_TRUE(wbmp_decode(frame.data(), frame.size(), wbmp.data(), wbmp.size(), nullptr, nullptr));
  std::memcpy(want, frame.data() + IMAGE_FRAME_HEADER_BYTES, 6);
  EXPECT_EQ(replace->cells[1].bits, Bytes(want, want + 6));
}

TEST_F(PanelEncoderTest, SelectingARowOpensTheRowViewAndBackReturnsToThatRow) {
  browser_.attrs[{0, WML_AT_COLUMNS}] = "2";
  browser_.attrs[{0, WML_AT_ALIGN}] = "LR";
  browser_.attrs[{3, WML_AT_TEXT_CONTENT}] = "a";
  browser_.attrs[{6, WML_AT_TEXT_CONTENT}] = "b";
  // table 0, tr 1, td 2, text 3, end 4, td 5, text 6, end 7, end 8, end 9
  card({E::WML_EL_TABLE, E::WML_EL_TR, E::WML_EL_TD, E::WML_EL_TEXT, END, E::WML_EL_TD, E::WML_EL_TEXT, END, END, END});
  // Noted before the row view is opened, since this number is what the card must put the focus
  // back on at the end.
  const std::uint16_t row = panel_encoder_record(&enc_, 1)->number;
  g_window.clear();
  event(PENC_CMD_SELECT, row);
  EXPECT_EQ(enc_.mode, 1);
  ASSERT_EQ(g_window.back().id, PANELAPP_CLOSE);
  // The change of view takes two steps: the renderer asks for its window to be closed and opens
  // the next only once told that it is. The test must send that notice, here and again after Back.
  Object_Send0(r(), PANELAPP_CLOSED);
  ASSERT_EQ(g_window.back().id, PANELAPP_OPEN);
  open_window();
  // Each cell's content at its column's alignment, each followed by a line.
  ASSERT_EQ(g_widgets.size(), 4u);
  EXPECT_EQ(text_of(g_widgets[0]), "a");
  EXPECT_EQ(prop_of(g_widgets[0], 0xC006), ALIGN_LEFT);
  // The line after a cell's content belongs to the cell's end record, which is why the widget has
  // the number of record 4.
  EXPECT_EQ(g_widgets[1].number, panel_encoder_record(&enc_, 4)->number);
  EXPECT_EQ(text_of(g_widgets[2]), "b");
  EXPECT_EQ(prop_of(g_widgets[2], 0xC006), ALIGN_RIGHT);
  EXPECT_EQ(enc_.state, PENC_SHOWN);
  // Back: the card again, its table row focused.
  g_window.clear();
  event(PENC_CMD_BACK);
  EXPECT_EQ(enc_.mode, 0);
  Object_Send0(r(), PANELAPP_CLOSED);
  open_window();
  EXPECT_EQ(g_widgets.size(), 1u);
  ASSERT_FALSE(commands().empty());
  // A plain return would end with PENC_CMD_SHOWN; here the command carries a widget number as
  // well, so the user lands on the row just left.
  EXPECT_EQ(commands().back(), PENC_CMD_SHOWN_AT);
  EXPECT_EQ(g_window.back().b, row);
}

TEST_F(PanelEncoderTest, SelectShowsItsChosenOptionsAndAnswersFromTheSelectList) {
  // Static because the handler below is a lambda without captures. Cleared at the start, as it
  // outlives a single run of the test.
  static std::vector<Message> select_list;
  static Object list;
  select_list.clear();
  static constexpr MessageMapEntry kListMap[] = {
      {OBJ_CATCH_ALL,
       [](Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) -> ObjWord {
         select_list.push_back({id, a, b, c});
         return 0;
       }},
      {0, nullptr}};
  static const ClassDescriptor kList = {&kList, &Object_Class, kListMap, 1, sizeof(Object), "SelectListDouble"};
  list.cls = &kList;
  ASSERT_EQ(ComMgr_RegisterObject(&list, SELECTLIST_OBJECT_ID, 0), 0);
  // select 0, option 1 "one", option 4 titled "Two" without text, option 7 "three"
  browser_.attrs[{1, WML_AT_TEXT_CONTENT}] = "one";
  browser_.attrs[{4, WML_AT_TITLE}] = "Two";
  browser_.attrs[{7, WML_AT_TEXT_CONTENT}] = "three";
  Object_Send0(r(), PANELENC_BEGIN_CARD);
  // The explicit int conversions give the list one element type, which a loop over a braced list
  // needs.
  for (int c : {int{E::WML_EL_SELECT}, int{E::WML_EL_OPTION}, int{E::WML_EL_TEXT}, END, int{E::WML_EL_OPTION}, END,
                int{E::WML_EL_TEXT}, int{E::WML_EL_OPTION}, int{E::WML_EL_TEXT}, END, END})
    Object_Send1(r(), PANELENC_ADD_ELEMENT, static_cast<ObjWord>(c));
  // Options are chosen while the card is still being added to. The answer tells whether the record
  // was an option: 1 and 4 are, 2 is the text inside the first.
  EXPECT_EQ(Object_Send2(r(), PANELENC_SELECT_OPTION, 1, 1), 1u);
  EXPECT_EQ(Object_Send2(r(), PANELENC_SELECT_OPTION, 4, 1), 1u);
  EXPECT_EQ(Object_Send2(r(), PANELENC_SELECT_OPTION, 2, 1), 0u);  // not an option
  Object_Send1(r(), PANELENC_END_CARD, 0);
  open_window();
  ASSERT_EQ(g_widgets.size(), 1u);  // the options' texts make no widgets of their own
  // Chosen options are joined in record order. The second has no text, so its title stands in.
  EXPECT_EQ(text_of(g_widgets[0]), "one, Two");
  event(PENC_CMD_SELECT, g_widgets[0].number);
  EXPECT_EQ(enc_.mode, 2);
  ASSERT_EQ(select_list.size(), 1u);
  EXPECT_EQ(select_list[0].id, SELECTLIST_OPEN);
  EXPECT_EQ(select_list[0].b, 0u);
  // The list picked option 7: the card comes back with the choice.
  Object_Send(r(), SELECTLIST_ANSWER, 2, 7, 0);
  pump();
  EXPECT_EQ(enc_.mode, 0);
  // The browser is told of the option's record, 7, and not of the select's record 0.
  EXPECT_EQ(browser_args(BROWSER_ACTIVATE_ITEM), (std::vector<ObjWord>{7}));
  // The registry must not keep the address of an object that this test's class and handler serve.
  ComMgr_UnregisterObject(&list);
}

// The viewer gets the loaded pictures; "Orvel" and "No_save" pictures may not be saved.
TEST_F(PanelEncoderTest, PictureViewerGetsTheLoadedPicturesAndWhichMayBeSaved) {
  static std::vector<std::pair<std::uint8_t*, int>> opened;
  static Object viewer;
  opened.clear();
  static constexpr MessageMapEntry kViewerMap[] = {
      {OBJ_CATCH_ALL,
       [](Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) -> ObjWord {
         if (id != 0x5950) return 0;
         auto* rec = word_ptr<PictureViewOpen>(b);
         // Only the entry array and the record are freed below. The pictures stay with the
         // renderer, so their addresses can be compared with the card's records.
         for (std::uint16_t i = 0; i < rec->count; ++i) opened.push_back({rec->entries[i].picture, rec->entries[i].savable});
         os_mem_free(rec->entries);
         os_mem_free(rec);
         return 0;
       }},
      {0, nullptr}};
  static const ClassDescriptor kViewer = {&kViewer, &Object_Class, kViewerMap, 1, sizeof(Object), "ViewerDouble"};
  viewer.cls = &kViewer;
  ASSERT_EQ(ComMgr_RegisterObject(&viewer, PICTURE_VIEWER_OBJECT_ID, 0), 0);
  browser_.attrs[{0, WML_AT_ALT}] = "Orvel";
  // With a line record after each image, the three images are records 0, 2 and 4: the first and
  // the last carry the marked texts, the middle one has none and may be saved.
  browser_.attrs[{4, WML_AT_ALT}] = "No_save";
  card({E::WML_EL_IMG, E::WML_EL_IMG, E::WML_EL_IMG});
  const Bytes wbmp = {0, 0, 1, 1, 0x00};
  // Images are asked for one at a time, so each reply goes to the image then pending and the loop
  // fills them in order.
  for (int i = 0; i < 3; ++i) {
    Object_Send(r(), PANELENC_IMAGE_ARRIVED, 0, obj_word(reply(wbmp)), 0);
    pump();
  }
  event(PENC_CMD_VIEWER);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].first, panel_encoder_record(&enc_, 0)->data);
  EXPECT_EQ(opened[0].second, 0);
  EXPECT_EQ(opened[1].second, 1);
  EXPECT_EQ(opened[2].second, 0);
  EXPECT_EQ(sent(BROWSER_TIMER_PAUSE), 1);
  // The viewer's closing is reported by hand, since the double frees the list at once and sends
  // nothing back.
  Object_Send0(r(), PANELENC_PICVIEW_DONE);
  EXPECT_EQ(commands().back(), PENC_CMD_DONE);
  ComMgr_UnregisterObject(&viewer);
}

// The stack holds 23 entries. One more push empties it and then stores only itself, hence length
// 1. A pop from the empty stack gives 0 and leaves the counters as they are; the 23 bold pushes
// stay counted, as dropping the entries does not lower them.
TEST_F(PanelEncoderTest, StyleStackEmptiesOnThe24thPushAndCountsFormatting) {
  StyleStack s;
  for (int i = 0; i < 23; ++i) style_push(s, E::WML_EL_B);
  EXPECT_EQ(s.length, 23);
  style_push(s, E::WML_EL_I);
  EXPECT_EQ(s.length, 1);
  EXPECT_EQ(style_pop(s), E::WML_EL_I);
  EXPECT_EQ(style_pop(s), 0);
  EXPECT_EQ(s.counters[2], 0);  // never below 0
  EXPECT_EQ(s.counters[3], 23);
}

}  // namespace

namespace {

// The table the browser selects: beginning a card selects the card window, which the window
// opens with; the layout command carries the card's title, or none in a language that shows no
// title; the select list takes the table's list entries.
TEST_F(PanelEncoderTest, TheDisplayHooksOpenTheCardWindowAndLayItOutWithTheTitle) {
  const PanelEncoderDisplayHooks* hooks = render_display_hooks();
  // The hooks are set outside the renderer object and would stay for later tests, so the test ends
  // by setting them back to null.
  panel_encoder_set_display_hooks(hooks);
  EXPECT_EQ(select_list_hooks(), hooks->list);
  EXPECT_TRUE(hooks->always());
  // Language 1 shows the card's title and 22 does not, so the same card gives both forms of the
  // layout command.
  for (const std::uint16_t language : {1, 22}) {
    SCOPED_TRACE(language);
    ui_word(UI_WORD_LANGUAGE) = language;
    g_window.clear();
    card({E::WML_EL_P, E::WML_EL_TEXT, END});
    ASSERT_FALSE(g_window.empty());
    EXPECT_EQ(g_window.front().id, PANELAPP_OPEN);
    EXPECT_EQ(g_window.front().a, obj_word(card_window_screens().card_window));
    ASSERT_GE(g_window.size(), 2u);
    // The layout command comes directly after the open and before any widget is created.
    EXPECT_EQ(g_window[1].a, PENC_CMD_LAYOUT);
    if (language == 22)
      EXPECT_EQ(g_window[1].b, 0u);
    else
      EXPECT_EQ(narrow(word_ptr<const Ucs2Char>(g_window[1].b)), "Title");
    // A renderer as new for the next language.
    Object_Send1(r(), PANELENC_FREE, 255);
    panel_encoder_construct(&enc_, &browser_.head);
    enc_.app.cl.head.cls = &TestEncoder_Class;
    Object_Send0(r(), OBJ_INIT);
  }
  // The language word is shared, so it is put back for the tests that follow.
  ui_word(UI_WORD_LANGUAGE) = 1;
  panel_encoder_set_display_hooks(nullptr);
  EXPECT_EQ(select_list_hooks(), nullptr);
}

}  // namespace
