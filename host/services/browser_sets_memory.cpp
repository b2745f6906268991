#include "host/services/browser_sets_memory.h"

#include <cstring>
#include <mutex>
#include <string>

#include "host/services/browser_settings_record.h"
#include "host/services/phone_heap.h"
#include "port/byte_order.h"

namespace {

// Text ids: two per set, the home page and the name.
constexpr std::uint16_t kTextsPerSet = 2;

struct Store {
  std::mutex mutex;
  std::array<SettingsTexts, kBrowserSets> sets;
  std::array<std::uint8_t, 2> index{};  // changed, active set
};

Store& store() {
  static Store s;
  return s;
}

// Under the store's lock.
int resolve(std::uint8_t set) {
  const int n = set == kBrowserActiveSet ? store().index[1] : set;
  return n < kBrowserSets ? n : -1;
}

int active_get() {
  std::lock_guard<std::mutex> lock(store().mutex);
  return store().index[1];
}

bool record_read(std::uint8_t set, std::uint8_t record[kBrowserSetRecordBytes]) {
  std::lock_guard<std::mutex> lock(store().mutex);
  const int n = resolve(set);
  if (n < 0) return false;
  const SettingsTexts& t = store().sets[n];
  std::memset(record, 0, kBrowserSetRecordBytes);
  record[0] = t[kSettingsSessionMode] == "1" ? 1 : 0;
  record[1] = 1;
  store_le16(record + 2, static_cast<std::uint16_t>(n * kTextsPerSet));
  store_le16(record + 4, static_cast<std::uint16_t>(n * kTextsPerSet + 1));
  record[6] = t[kSettingsSecurity] == "1" ? 1 : 0;
  return true;
}

char* text_read_narrow(std::uint16_t id) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(store().mutex);
    const std::size_t set = id / kTextsPerSet;
    if (set >= kBrowserSets) return nullptr;
    text = store().sets[set][id % kTextsPerSet == 0 ? kSettingsHomePage : kSettingsName];
  }
  char* out = static_cast<char*>(PhoneHeapAlloc(text.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

bool field_read(std::uint8_t set, std::uint8_t field, void* out, std::size_t size) {
  std::lock_guard<std::mutex> lock(store().mutex);
  const int n = resolve(set);
  if (n < 0 || field >= kSettingsFields || size == 0) return false;
  const std::string& t = store().sets[n][field];
  const std::size_t len = std::min(t.size(), size - 1);
  std::memcpy(out, t.data(), len);
  static_cast<char*>(out)[len] = 0;
  return true;
}

bool set_write(const std::uint8_t* record, std::size_t size) {
  if (size < kSettingsRecordBytes || record[0] >= kBrowserSets) return false;
  std::lock_guard<std::mutex> lock(store().mutex);
  for (std::size_t k = 0; k < kSettingsFields; ++k) store().sets[record[0]][k] = settings_field_get(record, k);
  return true;
}

bool index_read(std::uint8_t* out, std::size_t size) {
  std::lock_guard<std::mutex> lock(store().mutex);
  if (size < store().index.size()) return false;
  std::memcpy(out, store().index.data(), store().index.size());
  return true;
}

bool index_write(const std::uint8_t* in, std::size_t size) {
  if (size < 2 || in[1] >= kBrowserSets) return false;
  std::lock_guard<std::mutex> lock(store().mutex);
  std::memcpy(store().index.data(), in, 2);
  return true;
}

}  // namespace

void browser_sets_memory_install(BrowserServices& services) {
  {
    std::lock_guard<std::mutex> lock(store().mutex);
    for (int n = 0; n < kBrowserSets; ++n) {
      store().sets[n] = SettingsTexts{};
      store().sets[n][kSettingsName] = "Set " + std::to_string(n + 1);
    }
    store().index = {};
  }
  services.set_active_get = active_get;
  services.set_record_read = record_read;
  services.set_text_read_narrow = text_read_narrow;
  services.set_field_read = field_read;
  services.set_write = set_write;
  services.set_index_read = index_read;
  services.set_index_write = index_write;
}
