// The USSD reply entry in the real text editor: each key that would make the text need more
// than one request holds (its coding's limit) is refused at once with the editor's too-long
// event, so what the user typed always goes out whole.
#include <algorithm>
#include <string>
#include <vector>

#include "mmi/apps/ss/ss_install.h"
#include "mmi/apps/ss/ussd.h"
#include "mmi/apps/ss/ussd_dialogue.h"
#include "mmi/framework/menu/menu_test_fixture.h"

namespace {

class UssdEntry : public menu_test::Bench {
 protected:
  void open(const std::u16string& initial) {
    buffer.assign(USSD_REPLY_CHARS + 1, 0);
    std::copy(initial.begin(), initial.end(), buffer.begin());
    d = ussd_reply_entry_descriptor(USSD_REPLY_CHARS);
    editor_open(buffer.data(), &d);
    run(EDITOR_EVENT_REDRAW);
    menu_test::record() = {};
  }
  bool refused() const {
    const auto& r = menu_test::record().raised;
    return std::find(r.begin(), r.end(), EDITOR_EVENT_FULL) != r.end();
  }
  std::u16string text() const { return std::u16string(reinterpret_cast<const char16_t*>(editor_text_get())); }
  std::vector<Ucs2Char> buffer;
  EditorDescriptor d{};
};

TEST_F(UssdEntry, AKeyPastTheCodingsLimitIsRefused) {
  struct Case {
    const char* what;
    std::u16string initial;
    char16_t typed;
    bool refused;
  };
  const std::u16string a181(USSD_DEFAULT_CHARS_MAX - 1, u'a'), a182(USSD_DEFAULT_CHARS_MAX, u'a'),
      e80(USSD_8BIT_CHARS_MAX - 1, u'\u00E9'), e81(USSD_8BIT_CHARS_MAX, u'\u00E9'), a40(USSD_UCS2_CHARS_MAX, u'a'),
      w39(USSD_UCS2_CHARS_MAX - 1, u'\u0416');
  const Case cases[] = {
      {"the default alphabet's last character", a181, u'b', false},
      {"one past the default alphabet", a182, u'b', true},
      {"the 8-bit coding's last character", e80, u'\u00E9', false},
      {"one past the 8-bit coding", e81, u'a', true},
      {"a character that needs 8 bits past its limit", std::u16string(USSD_8BIT_CHARS_MAX, u'a'), u'\u00E9', true},
      {"a wide character after 40 others", a40, u'\u0416', true},
      {"the 40th wide character", w39, u'\u0416', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.initial);
    run(EDITOR_EVENT_CHAR, c.typed);
    EXPECT_EQ(refused(), c.refused);
    const std::u16string want = c.refused ? c.initial : c.initial + c.typed;
    EXPECT_EQ(text(), want);
    // Whatever the entry took goes out whole in the coding it needs.
    const std::u16string t = text();
    EXPECT_TRUE(ussd_text_fits(reinterpret_cast<const Ucs2Char*>(t.data()), t.size()));
    editor_close(EDITOR_EVENT_CLOSED);
  }
}

}  // namespace
