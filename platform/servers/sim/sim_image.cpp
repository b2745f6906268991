#include "platform/servers/sim/sim_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "port/byte_order.h"

SimImage sim_image{};

namespace {

using namespace sim_field;

constexpr const char* kFileName = "sim_init.sd";

SimCodes g_codes;
std::string g_dir;  // empty: no file

// What this process last read or wrote, so that a re-read can tell an edited file.
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  std::uintmax_t inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> g_stamp;
std::optional<SimImage> g_on_file;  // what the file holds, as far as this process knows
bool g_write_failure_reported = false;

std::optional<FileStamp> stamp_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return FileStamp{static_cast<std::uintmax_t>(st.st_size), time, static_cast<std::uintmax_t>(st.st_ino)};
}

void put_text(SimImage& im, std::size_t offset, std::size_t width, const char* text) {
  std::fill_n(im.begin() + static_cast<std::ptrdiff_t>(offset), width, 0);
  const std::size_t n = std::min(width, std::strlen(text));
  std::memcpy(im.data() + offset, text, n);
}
void put16(SimImage& im, std::size_t offset, std::uint16_t v) { store_le16(im.data() + offset, v); }
void put32(SimImage& im, std::size_t offset, std::uint32_t v) { store_le32(im.data() + offset, v); }
void put_bytes(SimImage& im, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), im.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Sample contents: names and numbers a developer recognises as made up.
constexpr const char* kSampleNames[] = {
    "Alice Archer", "Ben Baker",    "Cara Cole",    "Dan Drake",    "Eve Ellis",    "Finn Ford",
    "Gina Grant",   "Hal Hughes",   "Ida Irwin",    "Jon Jones",    "Kay King",     "Leo Lane",
    "Mia Moss",     "Ned Nash",     "Ola Owen",     "Pat Price",    "Quin Quade",   "Rosa Reed",
    "Sam Shaw",     "Tia Todd",     "Uma Usher",    "Vic Vance",    "Wes Ward",     "Xena Xu",
    "Yan Young",    "Zoe Zane",     "Office",       "Home",         "Taxi",         "Doctor",
    "Dentist",      "School",       "Garage",       "Bank",         "Library",      "Pizza",
    "Cinema",       "Gym",          "Hotel",        "Airport",      "Station",      "Florist",
    "Plumber",      "Vet",          "Pharmacy",     "Help desk"};
static_assert(std::size(kSampleNames) == 46);

SimImage build_default() {
  SimImage im{};
  for (std::size_t i = 0; i < std::size(kSampleNames); ++i) {
    const std::size_t r = ADN + i * ADN_RECORD;
    put_text(im, r, ADN_NAME, kSampleNames[i]);
    char number[ADN_NUMBER + 1];
    std::snprintf(number, sizeof number, i % 5 == 0 ? "+4420794601%02zu" : "0794601%04zu", i);
    put_text(im, r + ADN_NAME, ADN_NUMBER, number);
  }
  for (std::size_t i = 0; i < 18; ++i) {
    const std::size_t r = FDN + i * FDN_RECORD;
    put_text(im, r, ADN_NAME, kSampleNames[i]);
    char number[ADN_NUMBER + 1];
    std::snprintf(number, sizeof number, "0794602%04zu", i);
    put_text(im, r + FDN_NAME, ADN_NUMBER, number);
  }
  // Information numbers: two headings with their services, then eight records of level 0.
  struct Info {
    std::uint8_t level;
    const char* name;
    const char* number;  // null: a heading
  };
  constexpr Info kInfo[] = {
      {0xC1, "Services", nullptr},     {0xC2, "Weather", "08001111"},     {0xC2, "Traffic", "08001112"},
      {0xC2, "News", "08001113"},      {0xC3, "Sport results", "08001114"}, {0xD3, "Lottery", "08001115"},
      {0xC1, "Travel", nullptr},       {0xC2, "Trains", "08002221"},      {0xC2, "Flights", "08002222"},
      {0xE1, "Operator", "150"},       {0xC2, "Customer care", "151"},    {0xC2, "Top-up", "152"},
  };
  for (std::size_t i = 0; i < std::size(kInfo); ++i) {
    const std::size_t r = INFO + i * INFO_RECORD;
    im[r] = kInfo[i].level;
    put_text(im, r + 1, 30, kInfo[i].name);
    im[r + 31] = kInfo[i].number != nullptr ? 1 : 0xFF;
    im[r + 32] = 1;
    if (kInfo[i].number != nullptr) put_text(im, r + 33, 30, kInfo[i].number);
  }
  for (std::size_t i = 0; i <= 30; ++i) {
    put16(im, CB + i * 4, static_cast<std::uint16_t>(200 + i));
    im[CB + i * 4 + 2] = 0x16;
    im[CB + i * 4 + 3] = 0xBB;
  }
  put_bytes(im, RESERVED_10DE, {0x00, 0xFF});
  put_bytes(im, SMS_PARAMS, {0, 0, 167});
  put_text(im, SMS_PARAMS + 15, 12, "+4479460999");
  put_text(im, MSISDN, 30, "My number");
  put_text(im, MSISDN + 30, 30, "+447946012345");
  put_text(im, MSISDN + MSISDN_RECORD, 30, "Line 2");
  put_text(im, MSISDN + MSISDN_RECORD + 30, 30, "+447946012346");
  put_text(im, PIN, CODE_FIELD - 1, g_codes.pin.c_str());
  put_text(im, PIN2, CODE_FIELD - 1, g_codes.pin2.c_str());
  put_text(im, PUK, CODE_FIELD - 1, g_codes.puk.c_str());
  put_text(im, PUK2, CODE_FIELD - 1, g_codes.puk2.c_str());
  im[PIN_FUNCTIONS] = 1;
  put_text(im, CURRENCY, 4, "EUR");
  put32(im, ACM_MAX, 100000);
  put16(im, METER_VALUE, 0x0202);
  im[METER_MODE] = 2;
  constexpr std::uint16_t kProfile[10] = {31, 31, 7, 7, 15, 1, 1, 63, 63, 0};
  for (std::size_t i = 0; i < 10; ++i) {
    put16(im, LINE1_PROFILE + 2 * i, kProfile[i]);
    put16(im, LINE2_PROFILE + 2 * i, kProfile[i]);
  }
  put_bytes(im, LINE_SERVICES, {0x01, 0x00, 0x7F, 0x00});
  put_bytes(im, SMS_STATUS, {0x01, 0x00, 0x20, 0x00});
  put_text(im, ZONE_TEXTS, 30, "Home zone");
  put_text(im, ZONE_TEXTS + 30, 30, "Office zone");
  put_text(im, ZONE_TEXTS + 60, 30, "City zone");
  put16(im, MAILBOX, 0x5555);
  constexpr const char* kMailbox[4][2] = {
      {"+447946000901", "Voice 1"}, {"+447946000902", "Voice 2"}, {"+447946000903", "Fax"}, {"+447946000904", "Data"}};
  for (std::size_t i = 0; i < MAILBOX_RECORDS; ++i) {
    put_text(im, MAILBOX + i * MAILBOX_RECORD + 2, 26, kMailbox[i][0]);
    put_text(im, MAILBOX + i * MAILBOX_RECORD + 28, 10, kMailbox[i][1]);
  }
  put_bytes(im, RESERVED_3106, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x0F});
  put_bytes(im, SIZES, {0x08, 0x02, 0x01, 0x01, 0x01, 0x02, 0x14, 0x00, 0x00, 0x01, 0x14, 0x20, 0, 0, 0, 0, 0});
  put_text(im, OPERATOR, OPERATOR_LENGTH, "Orvel Net");
  im[UNIT_THRESHOLD] = 5;
  put_bytes(im, RESERVED_313F, {1, 1, 1, 1});
  put_text(im, WELCOME, WELCOME_LENGTH, "Welcome message");
  put_text(im, RESERVED_3157, 30, "+447946000999");
  put_text(im, RESERVED_3157 + 30, 31, "Reserved");
  put16(im, CF_FLAGS, 0x00AA);
  put16(im, LINE_SELECT, 0x0003);
  for (std::size_t i = 0; i < IMSI_COUNT; ++i) {
    char digits[IMSI_RECORD + 1];
    std::snprintf(digits, sizeof digits, "2341%04zu", 1000 + i * 37);
    im[IMSI + i * IMSI_RECORD] = 8;
    std::memcpy(im.data() + IMSI + i * IMSI_RECORD + 1, digits, 8);
  }
  // Home network 234-15; eight preferred networks, the fifth empty.
  put_bytes(im, HPLMN, {0x32, 0xF4, 0x51});
  constexpr std::uint8_t kPlmns[8][3] = {{0x32, 0xF4, 0x10}, {0x32, 0xF4, 0x20}, {0x32, 0xF4, 0x30},
                                         {0x62, 0xF2, 0x20}, {0xFF, 0xFF, 0xFF}, {0x02, 0xF8, 0x01},
                                         {0x42, 0xF0, 0x10}, {0x22, 0xF2, 0x10}};
  for (std::size_t i = 0; i < 8; ++i) std::memcpy(im.data() + PLMN_LIST + 3 * i, kPlmns[i], 3);
  for (std::size_t i = 0; i < RESERVED_32F3_LENGTH; ++i) im[RESERVED_32F3 + i] = static_cast<std::uint8_t>(i % 3 == 0);
  put_bytes(im, LANGUAGES, {1, 1});
  for (std::size_t i = 0; i < RESERVED_34FC_LENGTH; ++i) im[RESERVED_34FC + i] = static_cast<std::uint8_t>(i % 2 ? 0xFF : 0);
  put_bytes(im, ADN_INFO, {50, 16, 21, 0});
  put_bytes(im, FDN_INFO, {20, 16, 21, 0});
  put_text(im, ECC + 1 * ECC_CODE, ECC_CODE, "112");
  put_text(im, ECC + 2 * ECC_CODE, ECC_CODE, "999");
  put_text(im, ECC + 4 * ECC_CODE, ECC_CODE, "911");
  im[SPN] = 1;
  put_text(im, SPN + 1, SPN_LENGTH - 1, "Orvel Mobile");
  return im;
}

// Writes the whole image next to the file and renames it over: a reader never sees half a SIM.
bool write_file(const std::string& path, const SimImage& im) {
  const std::string temporary = path + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < im.size()) {
    const ssize_t n = ::write(fd, im.data() + done, im.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

void report_write_failure() {
  if (g_write_failure_reported) return;
  g_write_failure_reported = true;
  EmulatorInfo("Cannot save the SIM to %s; its previous contents are kept", kFileName);
}

}  // namespace

void sim_default_codes_set(const SimCodes& codes) { g_codes = codes; }

SimImage sim_default_image() { return build_default(); }

void sim_file_dir_set(const std::string& dir) { g_dir = dir; }

std::string sim_file_path() { return (std::filesystem::path(g_dir) / kFileName).string(); }

void sim_read() {
  if (g_dir.empty()) return;
  const std::string path = sim_file_path();
  std::optional<FileStamp> now = stamp_of(path);
  if (!now) {
    const SimImage fresh = build_default();
    if (!write_file(path, fresh)) {
      report_write_failure();
      return;
    }
    EsimTrace("\nFile sim_init.sd has been created.\n");
    sim_image = fresh;
    g_on_file = fresh;
    g_stamp = stamp_of(path);
    return;
  }
  if (g_stamp && *g_stamp == *now) return;  // unchanged since this process read or wrote it
  EsimTrace("\nsim_read: Using found sim_init.sd file.\n");
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return;
  SimImage loaded = build_default();
  const std::size_t n = std::fread(loaded.data(), 1, loaded.size(), f);
  const bool longer = n == loaded.size() && std::fgetc(f) != EOF;
  std::fclose(f);
  if (n < loaded.size() || longer) {
    // The rest comes from the default image: zeros would turn the PIN functions off.
    EmulatorInfo("%s holds %s bytes than a SIM (%zu); it is taken as far as it goes and saved whole next time",
                 kFileName, longer ? "more" : "fewer", loaded.size());
  }
  sim_image = loaded;
  g_on_file = loaded;
  g_stamp = now;
}

void sim_write() {
  if (g_dir.empty()) return;
  const std::string path = sim_file_path();
  if (!write_file(path, sim_image)) {
    report_write_failure();
    return;
  }
  g_write_failure_reported = false;
  g_on_file = sim_image;
  g_stamp = stamp_of(path);
}

void sim_write_changed() {
  if (!g_on_file || *g_on_file != sim_image) sim_write();
}

void sim_image_settled() {
  if (g_on_file) g_on_file = sim_image;
}

void sim_image_reset() {
  sim_image.fill(0);
  g_stamp.reset();
  g_on_file.reset();
  g_write_failure_reported = false;
  g_codes = SimCodes{};
  g_dir.clear();
}

std::uint16_t sim_u16(std::size_t offset) { return load_le16(sim_image.data() + offset); }
std::uint32_t sim_u32(std::size_t offset) { return load_le32(sim_image.data() + offset); }
void sim_u16_set(std::size_t offset, std::uint16_t v) { store_le16(sim_image.data() + offset, v); }
void sim_u32_set(std::size_t offset, std::uint32_t v) { store_le32(sim_image.data() + offset, v); }

void sim_text_set(std::size_t offset, std::size_t width, const char* text) { put_text(sim_image, offset, width, text); }

std::string sim_text(std::size_t offset, std::size_t width) {
  const auto* p = reinterpret_cast<const char*>(sim_image.data() + offset);
  return std::string(p, strnlen(p, width));
}
