#include "host/services/browser_services.h"

#include <gtest/gtest.h>

#include "host/services/browser_services_double.h"

namespace {

TEST(BrowserServices, UnsetMeansNoBrowserAndTheDoubleKeepsItsSets) {
  browser_services_set({});
  EXPECT_EQ(browser_services().app_exists, nullptr);

  browser_double::install();
  const BrowserServices& b = browser_services();
  std::u16string url = u"http://127.0.0.1/";
  b.open_url(reinterpret_cast<std::uint16_t*>(url.data()));
  ASSERT_EQ(browser_double::state().opened.size(), 1u);
  EXPECT_EQ(browser_double::state().opened[0], url);

  const std::uint8_t index[2] = {0, 3};
  ASSERT_TRUE(b.set_index_write(index, sizeof index));
  EXPECT_EQ(b.set_active_get(), 3);
  browser_double::state().records[3][0] = 42;
  std::uint8_t record[kBrowserSetRecordBytes];
  ASSERT_TRUE(b.set_record_read(kBrowserActiveSet, record));
  EXPECT_EQ(record[0], 42) << "255 reads the active set";
  EXPECT_FALSE(b.set_record_read(7, record));
  browser_services_set({});
}

}  // namespace
