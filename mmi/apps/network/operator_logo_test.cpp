/*
 * Checks the logo's way from OTA bitmap through record and store to the idle screen, and the
 * choice between logo, operator name and provider name. Each test starts from a simulated one-line
 * SIM, with the module states reset and kHome as the serving network. Bitmaps are drawn from a
 * pixel function, so the converted LCD bytes can be compared with that same function. Results are
 * read from the shown state, the soft indicator flags and the stored record, with drain() called
 * after stores before the record is read back.
 */
#include "mmi/apps/network/operator_logo.h"

#include <gtest/gtest.h>

#include "mmi/framework/win/win_manager.h"

#include <cstring>
#include <vector>

#include "mmi/apps/network/network_test_env.h"
#include "mmi/apps/network/plmn.h"
#include "mmi/framework/notes/softi.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/pmm_fixture.h"

namespace {

using network_test::narrow;

// Decodes to MCC 234, MNC 15: the digits are swapped within each byte, and the F nibble says there
// is no third MNC digit.
constexpr PlmnCode kHome = {0x32, 0xF4, 0x51};

// An OTA bitmap written here: {0, 72, 14, 1} and 14 rows of 9 bytes, most significant bit first.
std::vector<std::uint8_t> ota_logo(bool (*pixel)(int x, int y)) {
  std::vector<std::uint8_t> b = {0, 72, 14, 1};
  // Pixel x = 10 goes into the second byte of its row as 0x80 >> 2 = 0x20.
  for (int y = 0; y < 14; ++y)
    for (int byte = 0; byte < 9; ++byte) {
      std::uint8_t v = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (pixel(byte * 8 + bit, y)) v |= static_cast<std::uint8_t>(0x80 >> bit);
      b.push_back(v);
    }
  return b;
}

// Lights two pixels in each of the 14 rows, one from the left edge inwards and one from the right,
// so wrong bit, byte or page order shows up.
bool diagonal(int x, int y) { return x == y || x == 71 - y; }

// Skips one UCS-2 unit, the space taken by the two mark bytes.
std::string inline_text(const std::uint8_t* ref) {
  return narrow(reinterpret_cast<const Ucs2Char*>(ref) + 1);
}

class OperatorLogoTest : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() { network_test::heap_and_package(); }
  void SetUp() override {
    PmmFixture::SetUp();
    network_test::SimFixture::one_line();
    // plmn_reset wipes the whole Plmn state, so the serving code has to be copied in after it.
    plmn_reset();
    operator_show_reset();
    win_reset();  // windows of an earlier suite's heap are gone
    softi_reset();
    std::memcpy(Plmn.serving.data(), kHome.data(), 3);
  }
  void TearDown() override { PmmFixture::TearDown(); }

  // Builds the byte layout operator_logo_received expects. Both blocks come from os_mem_alloc
  // because the receiver frees them; a test must not touch them after the call.
  std::uint8_t* request(const PlmnCode& plmn, std::uint16_t value, const std::vector<std::uint8_t>& bitmap) {
    auto* r = static_cast<std::uint8_t*>(os_mem_alloc(OPERATOR_LOGO_REQUEST_DATA_AT + 2 * sizeof(void*)));
    std::memset(r, 0, OPERATOR_LOGO_REQUEST_DATA_AT + 2 * sizeof(void*));
    std::memcpy(r + 1, plmn.data(), 3);
    r[6] = static_cast<std::uint8_t>(value);
    r[7] = static_cast<std::uint8_t>(value >> 8);
    auto* data = static_cast<std::uint8_t*>(os_mem_alloc(bitmap.size()));
    std::memcpy(data, bitmap.data(), bitmap.size());
    const std::size_t length = bitmap.size();
    std::memcpy(r + OPERATOR_LOGO_REQUEST_DATA_AT, &data, sizeof data);
    std::memcpy(r + OPERATOR_LOGO_REQUEST_DATA_AT + sizeof data, &length, sizeof length);
    return r;
  }
};

TEST_F(OperatorLogoTest, LcdLayoutPutsRowsIntoPages) {
  const auto ota = ota_logo(diagonal);
  OperatorLogoRecord record;
  ASSERT_TRUE(operator_logo_record_build(kHome.data(), 0x1234, ota.data(), ota.size(), &record));
  EXPECT_EQ(record[0], 0x34);
  EXPECT_EQ(record[1], 0x12);
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 2, record.begin() + 5), std::vector<std::uint8_t>(kHome.begin(), kHome.end()));
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 5, record.begin() + 9), std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(record[135], 0);
  std::uint8_t lcd[OPERATOR_LOGO_LCD_BYTES];
  logo_to_lcd_layout(record.data(), lcd);
  // Runs to row 15 although the logo ends at 13: the two spare rows must be clear, even where
  // diagonal() is true, as at (14, 14).
  for (int x = 0; x < 72; ++x)
    for (int y = 0; y < 16; ++y) {
      const bool set = (lcd[(y / 8) * 72 + x] >> (y % 8)) & 1;
      EXPECT_EQ(set, y < 14 && diagonal(x, y)) << x << "," << y;
    }
}

// Each refused case differs from the good bitmap in one header byte or by one byte of length, so
// every check is tried by itself.
TEST_F(OperatorLogoTest, OnlyA72By14OneBitLogoIsTaken) {
  const auto good = ota_logo(diagonal);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bitmap;
    bool taken;
  };
  auto with = [&](std::size_t at, std::uint8_t v) {
    auto b = good;
    b[at] = v;
    return b;
  };
  auto cut = good;
  cut.pop_back();
  auto longer = good;
  longer.push_back(0);
  const Case cases[] = {
      {"the logo", good, true},       {"another width", with(1, 71), false}, {"another height", with(2, 13), false},
      {"two bits deep", with(3, 2), false}, {"a version byte", with(0, 1), false}, {"one byte short", cut, false},
      {"one byte more", longer, false},
  };
  for (const Case& c : cases) {
    OperatorLogoRecord record;
    // The fill pattern reveals whether a refused bitmap has written to the record.
    record.fill(0xEE);
    EXPECT_EQ(operator_logo_record_build(kHome.data(), 0, c.bitmap.data(), c.bitmap.size(), &record), c.taken)
        << c.what;
    if (!c.taken) {
      EXPECT_EQ(record[0], 0xEE) << c.what;
    }
  }
}

TEST_F(OperatorLogoTest, ALogoForTheNetworkReplacesItsNameUntilAZeroRecord) {
  operator_name_show(kHome.data());
  EXPECT_FALSE(operator_shown().logo);
  EXPECT_TRUE(Softi.set[SOFTI_OPERATOR_NAME]);
  EXPECT_EQ(inline_text(operator_name_ref()), "Orvel Net");

  OperatorLogoRecord record;
  const auto ota = ota_logo(diagonal);
  ASSERT_TRUE(operator_logo_record_build(kHome.data(), 7, ota.data(), ota.size(), &record));
  // The logo must already show before drain(), and again after it.
  operator_logo_store(record.data());  // shows it at once for the serving network
  EXPECT_TRUE(operator_shown().logo);
  drain();
  operator_name_show(kHome.data());
  EXPECT_TRUE(operator_shown().logo);
  EXPECT_TRUE(Softi.set[SOFTI_OPERATOR_LOGO]);
  EXPECT_FALSE(Softi.set[SOFTI_OPERATOR_NAME]);

  // Another network keeps its name.
  const PlmnCode elisa = {0x42, 0xF4, 0x50};
  operator_name_show(elisa.data());
  EXPECT_FALSE(operator_shown().logo);
  EXPECT_EQ(inline_text(operator_name_ref()), "Elisa");

  // operator_logo_store redraws for Plmn.serving, not for the network last passed to
  // operator_name_show.
  std::memcpy(Plmn.serving.data(), kHome.data(), 3);
  // A record of zeros holds PLMN 00 00 00, which does not equal kHome, so the name returns without
  // the record having to be deleted.
  record.fill(0);
  operator_logo_store(record.data());
  EXPECT_FALSE(operator_shown().logo);
  drain();
  operator_name_show(kHome.data());
  EXPECT_FALSE(operator_shown().logo);
  EXPECT_FALSE(Softi.set[SOFTI_OPERATOR_LOGO]);
  EXPECT_TRUE(Softi.set[SOFTI_OPERATOR_NAME]);
}

TEST_F(OperatorLogoTest, ProviderName) {
  network_test::SimFixture::text(sim_field::SPN, sim_field::SPN_LENGTH, "");
  sim_image[sim_field::SPN] = 0;
  // Twelve characters, exactly the most that is taken from the SIM's field.
  network_test::SimFixture::text(sim_field::SPN + 1, sim_field::SPN_LENGTH - 1, "Orvel Mobile");
  operator_name_show(kHome.data());
  EXPECT_EQ(inline_text(operator_name_ref()), "Orvel Mobile");  // bit 0 clear, home network
  EXPECT_EQ(inline_text(provider_name_ref()), "Orvel Net");
  sim_image[sim_field::SPN] = 1;
  // Drops the texts of the first call, so the ones checked next come from the second alone.
  operator_show_reset();
  operator_name_show(kHome.data());
  EXPECT_EQ(inline_text(operator_name_ref()), "Orvel Net");
  EXPECT_EQ(inline_text(provider_name_ref()), "Orvel Mobile");
  EXPECT_TRUE(Softi.set[SOFTI_PROVIDER_NAME]);
}

TEST_F(OperatorLogoTest, PcLinkRequestsStoreOrRefuse) {
  operator_logo_received(request(kHome, 0x0102, ota_logo(diagonal)));
  drain();
  OperatorLogoRecord stored{};
  ASSERT_TRUE(operator_logo_read(&stored));
  EXPECT_EQ(stored[0], 0x02);
  EXPECT_EQ(stored[2], kHome[0]);
  auto wrong = ota_logo(diagonal);
  // A height of 15 breaks the header match. The request also names another PLMN, so a record
  // stored by mistake would show in byte 2.
  wrong[2] = 15;
  const PlmnCode other = {0x42, 0xF4, 0x50};
  operator_logo_received(request(other, 9, wrong));
  drain();
  ASSERT_TRUE(operator_logo_read(&stored));
  EXPECT_EQ(stored[2], kHome[0]);  // nothing stored
  operator_logo_send();            // the reply's blocks go back to the heap (the leak check sees them)
}

}  // namespace
