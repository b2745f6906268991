// The picture labels of a started handset take the sender's name from the phonebook: one name
// stored for the number shows, none or two different names leave the number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mmi/apps/pictures/pe_editor.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/phonebook/pb_fixture.h"
#include "platform/kernel/os_mem.h"

namespace {

class Names : public PbFixture {
 protected:
  void SetUp() override {
    PbFixture::SetUp();
    pictures_hooks_set({});
    pictures_install();
  }
  void TearDown() override {
    pictures_hooks_set({});
    PbFixture::TearDown();
  }
  static void store(std::uint16_t location, const char* number, const std::u16string& name) {
    std::vector<Ucs2Char> n(name.begin(), name.end());
    n.push_back(0);
    ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, location, number, n.data()), PB_OK);
  }
  // The label of a picture from the sender, the number's digits in the stored form.
  static std::u16string label(const char* number) {
    PictureMessageRecord r{};
    std::uint8_t sender[12];
    std::memset(sender, 0xFF, sizeof sender);
    const std::size_t n = std::strlen(number);
    sender[0] = static_cast<std::uint8_t>(n);
    sender[1] = 129;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t& b = sender[2 + i / 2];
      const auto d = static_cast<std::uint8_t>(number[i] - '0');
      b = static_cast<std::uint8_t>(i % 2 == 0 ? (0xF0 | d) : ((b & 0x0F) | d << 4));
    }
    r.sender = sender;
    Ucs2String l = picture_label(&r, 0);
    std::u16string out;
    for (const Ucs2Char* p = l; p != nullptr && *p != 0; ++p) out += static_cast<char16_t>(*p);
    os_mem_free(l);
    return out;
  }
};

TEST_F(Names, TheLabelTakesTheOneNameTheirNumbersMatch) {
  store(1, "+4930123", u"Anna");
  store(2, "5550100", u"Ben");
  store(3, "5550100", u"Bert");
  struct Case {
    const char* number;
    std::u16string label;
  };
  const std::vector<Case> cases = {
      {"4930123", u"Anna"},          // matched on the last digits, without the '+'
      {"5550100", u"5550100"},       // two names for the number: neither
      {"5550199", u"5550199"},       // none stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(label(c.number), c.label);
  }
}

}  // namespace
