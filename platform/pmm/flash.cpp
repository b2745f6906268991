#include "platform/pmm/flash.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/os_sem.h"
#include "platform/kernel/os_task.h"
#include "port/byte_order.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/page_files.h"
#include "platform/pmm/pmm_report.h"

namespace {

constexpr const char* kInternalError = "Internal error in persistent storage";

using Header = std::array<std::uint8_t, FLASH_HEADER_SIZE>;
constexpr Header kEeHeader0 = {0xF0, 0xF0, 0xF8, 0xFF, 0x01, 0x00, 'E',  'E',  'P',  'R',  'O',
                               'M',  0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00};
constexpr std::array<std::uint8_t, 8> kEeImageRecord = {0x00, 0x00, 0x90, 0x13, 0x00, 0x00, 0xFF, 0xFF};
constexpr Header kEeHeader1 = {0xF0, 0xF0, 0xFE, 0xFF, 0x01, 0x00, 'E',  'E',  'P',  'R',  'O',
                               'M',  0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00};
constexpr Header kPmmHeader0 = {0xF0, 0xF0, 0xF8, 0xFF, 0x02, 0x00, 'P',  'M',  'M',  'C',  'A',
                                'T',  0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00};

struct Flash {
  std::array<std::uint8_t, FLASH_PMM_PAGES * FLASH_PMM_PAGE_SIZE> pmm;
  std::array<std::uint8_t, FLASH_EE_PAGES * FLASH_EE_PAGE_SIZE> ee;
  std::array<FlashDevice, FLASH_DEVICES> devices;
  std::array<FlashSector, FLASH_SECTORS> sectors;
  std::array<Header, FLASH_SECTORS> header_copy;
  bool erase_pending = false;
  bool write_through = false;
  bool keep_eeprom = true;
  bool keep_pmm = true;
  bool saving = false;
  std::uint8_t startup = 0;
  std::uint8_t state_error = 0;
  std::uint32_t write_failures = 0;
  bool last_write_failed = false;
  std::uint32_t erase_failures = 0;
};
Flash g;

}  // namespace

std::uint8_t EepromOriginFlag = 1;

namespace {

// The image bytes of an address range, or null when any of it lies outside both areas.
std::uint8_t* map(std::uint32_t address, std::uint32_t length) {
  std::uint64_t end = std::uint64_t{address} + length;
  if (address >= FLASH_PMM_BASE && end <= FLASH_PMM_BASE + g.pmm.size())
    return g.pmm.data() + (address - FLASH_PMM_BASE);
  if (address >= FLASH_EE_BASE && end <= FLASH_EE_BASE + g.ee.size())
    return g.ee.data() + (address - FLASH_EE_BASE);
  return nullptr;
}

std::uint8_t* sector_bytes(std::uint8_t sector) {
  return sector < FLASH_PMM_FIRST_SECTOR ? g.ee.data() + sector * FLASH_EE_PAGE_SIZE
                                         : g.pmm.data() + (sector - FLASH_PMM_FIRST_SECTOR) * FLASH_PMM_PAGE_SIZE;
}
std::uint32_t sector_size(std::uint8_t sector) {
  return sector < FLASH_PMM_FIRST_SECTOR ? FLASH_EE_PAGE_SIZE : FLASH_PMM_PAGE_SIZE;
}

void refresh_header_copy(std::uint8_t sector) {
  std::memcpy(g.header_copy[sector].data(), sector_bytes(sector), FLASH_HEADER_SIZE);
  g.sectors[sector].state_word = load_le16(sector_bytes(sector) + FLASH_HDR_STATE);
}

bool write_word(std::uint8_t sector, std::size_t offset, std::uint16_t value) {
  std::uint8_t b[2];
  store_le16(b, value);
  return flash_write(g.sectors[sector].address + static_cast<std::uint32_t>(offset), b, 2);
}
bool write_long(std::uint8_t sector, std::size_t offset, std::uint32_t value) {
  std::uint8_t b[4];
  store_le32(b, value);
  return flash_write(g.sectors[sector].address + static_cast<std::uint32_t>(offset), b, 4);
}

std::uint16_t state_of_word(std::uint16_t word) {
  if (!(word & 0x8000)) return SECTOR_BAD;
  for (int bit = 14; bit >= 0; --bit) {
    if (!(word & (1u << bit))) {
      std::uint16_t s = static_cast<std::uint16_t>(1u << bit);
      return s <= SECTOR_ERASING ? s : 0;
    }
  }
  return 0;
}

void load_page(const char* pattern, int i, std::uint8_t* page, std::size_t size, const Header& header,
               const std::uint8_t* extra, std::size_t extra_size, bool* missing) {
  char name[32];
  std::snprintf(name, sizeof name, pattern, i);
  if (!page_file_load(name, page, size)) {
    *missing = true;
    std::memset(page, 0xFF, size);
    std::memcpy(page, header.data(), header.size());
    if (extra) std::memcpy(page + FLASH_HEADER_SIZE, extra, extra_size);
  }
}

// An area is formatted when its last page is erased and no other page of it carries a
// sector header: a blank last page beside pages that hold data is only a bad page (erased
// later), never a reason to wipe the data beside it.
bool area_unformatted(const std::uint8_t* image, std::uint32_t page_size, std::uint32_t pages) {
  const std::uint8_t* last = image + (pages - 1) * page_size;
  if (load_le16(last) != 0xFFFF || load_le16(last + 2) != 0xFFFF) return false;
  for (std::uint32_t p = 0; p + 1 < pages; ++p)
    if (load_le16(image + p * page_size) == FLASH_MAGIC) return false;
  return true;
}

bool save_now() {
  std::array<PageFile, FLASH_SECTORS> files{};
  std::array<std::array<char, 16>, FLASH_SECTORS> names{};
  std::size_t n = 0;
  if (g.keep_eeprom)
    for (std::uint32_t i = 0; i < FLASH_EE_PAGES; ++i) {
      std::snprintf(names[n].data(), names[n].size(), "eeemu_page_%u", i);
      files[n] = {names[n].data(), g.ee.data() + i * FLASH_EE_PAGE_SIZE, FLASH_EE_PAGE_SIZE};
      ++n;
    }
  if (g.keep_pmm)
    for (std::uint32_t i = 0; i < FLASH_PMM_PAGES; ++i) {
      std::snprintf(names[n].data(), names[n].size(), "pmm_page_%u", i);
      files[n] = {names[n].data(), g.pmm.data() + i * FLASH_PMM_PAGE_SIZE, FLASH_PMM_PAGE_SIZE};
      ++n;
    }
  return n == 0 || page_files_save(files.data(), n);
}

// After the shutdown save every change is saved again, as one set, so the files never hold
// half of a change.
bool write_through() { return !g.write_through || g.saving || save_now(); }

}  // namespace

FlashDevice& flash_device(std::uint8_t index) { return g.devices[index < FLASH_DEVICES ? index : 0]; }
FlashSector& flash_sector(std::uint8_t sector) { return g.sectors[sector < FLASH_SECTORS ? sector : 0]; }
std::uint8_t flash_pmm_sector(std::uint16_t page) { return static_cast<std::uint8_t>(page + FLASH_PMM_FIRST_SECTOR); }
bool flash_erase_pending_flag() { return g.erase_pending; }
std::uint8_t flash_startup_byte() { return g.startup; }
std::uint8_t flash_state_error_byte() { return g.state_error; }
void flash_keep_eeprom_clear() { g.keep_eeprom = false; }
void flash_keep_pmm_clear() { g.keep_pmm = false; }

const std::uint8_t* flash_image(std::uint32_t address, std::uint32_t length) { return map(address, length); }

void flash_reset_for_test() {
  g.~Flash();
  new (&g) Flash();
  EepromOriginFlag = 1;
}

bool flash_read(void* destination, std::uint32_t address, std::uint16_t length) {
  os_sem_take(OS_SEM_FLASH_IO);
  std::uint8_t* p = map(address, length);
  if (p) std::memcpy(destination, p, length);
  os_sem_give(OS_SEM_FLASH_IO);
  if (!p) pmm_report_error(kInternalError);
  return p != nullptr;
}

bool flash_write(std::uint32_t address, const void* source, std::uint16_t length) {
  os_sem_take(OS_SEM_FLASH_IO);
  bool ok;
  {
    OsIntLevelScope level;  // no task switch between the copy and the file write
    std::uint8_t* p = map(address, length);
    if (p) {
      std::memmove(p, source, length);
      ok = write_through();
    } else {
      pmm_report_error(kInternalError);
      ok = false;
    }
  }
  os_sem_give(OS_SEM_FLASH_IO);
  if (!ok) {
    ++g.write_failures;
    g.last_write_failed = true;
  }
  return ok;
}

std::uint16_t flash_sector_state(std::uint8_t sector) {
  if (sector >= FLASH_SECTORS) return 0;
  std::uint16_t s = state_of_word(g.sectors[sector].state_word);
  if (s == 0) g.state_error |= 2;
  return s;
}

bool flash_sector_state_advance(std::uint8_t sector, std::uint16_t state) {
  if (sector >= FLASH_SECTORS) return false;
  std::uint16_t word = g.sectors[sector].state_word;
  switch (state) {
    case SECTOR_ERASE_REQUESTED:
    case SECTOR_BAD:
      g.erase_pending = true;
      [[fallthrough]];
    case SECTOR_SPARE:
    case SECTOR_RECEIVING:
    case SECTOR_ACTIVE:
    case SECTOR_VACATING:
    case SECTOR_COMPACTING:
    case SECTOR_ERASING:
      word = static_cast<std::uint16_t>(word & ~state);
      break;
    default:
      g.state_error |= 1;
      break;
  }
  bool ok = write_word(sector, FLASH_HDR_STATE, word);
  refresh_header_copy(sector);
  return ok;
}

bool flash_sector_header_set(std::uint8_t sector, std::uint16_t type, std::uint16_t version, const char* name) {
  if (sector >= FLASH_SECTORS) return false;
  bool ok = write_word(sector, FLASH_HDR_TYPE, type) && write_word(sector, FLASH_HDR_VERSION, version);
  std::uint8_t n[6];
  std::memset(n, 0, sizeof n);
  std::memcpy(n, name, std::min<std::size_t>(6, std::strlen(name)));
  flash_write(g.sectors[sector].address + FLASH_HDR_NAME, n, 6);
  g.sectors[sector].type = type;
  refresh_header_copy(sector);
  return ok;
}

bool flash_sector_erase(std::uint8_t sector) {
  if (sector >= FLASH_SECTORS) return false;
  FlashSector& s = g.sectors[sector];
  flash_sector_state_advance(sector, SECTOR_ERASING);
  std::memset(sector_bytes(sector), 0xFF, sector_size(sector));
  if (!write_through()) return false;
  if (write_word(sector, FLASH_HDR_MAGIC, FLASH_MAGIC)) {
    s.state_word = 0xFFFF;
    s.logical_page = 0xFFFF;
    ++s.erase_count;
    bool ok = write_long(sector, FLASH_HDR_ERASES, s.erase_count) && flash_sector_state_advance(sector, SECTOR_SPARE);
    refresh_header_copy(sector);
    return ok;
  }
  ++g.erase_failures;
  flash_sector_state_advance(sector, SECTOR_BAD);
  return false;
}

void flash_sector_blank(std::uint8_t sector) {
  if (sector >= FLASH_SECTORS) return;
  std::memset(sector_bytes(sector), 0xFF, sector_size(sector));
  g.sectors[sector].state_word = 0xFFFF;
}

void flash_erase_pending() {
  if (!g.erase_pending) return;
  g.erase_pending = false;
  bool failed = false;
  for (std::uint8_t i = 0; i < FLASH_SECTORS; ++i) {
    std::uint16_t st = flash_sector_state(i);
    if (st == SECTOR_ERASE_REQUESTED || st == SECTOR_BAD) failed |= !flash_sector_erase(i);
  }
  if (failed) g.erase_pending = true;
}

void pmm_pages_format() {
  for (std::uint16_t p = 0; p < FLASH_PMM_PAGES; ++p) {
    std::uint8_t sector = flash_pmm_sector(p);
    flash_sector_blank(sector);  // pages of a half-erased area may still hold old pieces
    write_word(sector, FLASH_HDR_MAGIC, FLASH_MAGIC);
    write_long(sector, FLASH_HDR_ERASES, 1);
    g.sectors[sector].erase_count = 1;
    g.sectors[sector].state_word = 0xFFFF;
    flash_sector_state_advance(sector, SECTOR_SPARE);
    if (p == 0) {
      flash_sector_state_advance(sector, SECTOR_RECEIVING);
      flash_sector_header_set(sector, 2, 2, "PMMCAT");
      write_word(sector, FLASH_HDR_LOGICAL, 0);
      g.sectors[sector].logical_page = 0;
      flash_sector_state_advance(sector, SECTOR_ACTIVE);
    }
  }
}

void flash_scan() {
  for (std::uint8_t i = 0; i < FLASH_SECTORS; ++i) {
    const std::uint8_t* h = sector_bytes(i);
    FlashSector& s = g.sectors[i];
    s.state_word = load_le16(h + FLASH_HDR_STATE);
    s.type = load_le16(h + FLASH_HDR_TYPE);
    s.erase_count = load_le32(h + FLASH_HDR_ERASES);
    s.logical_page = load_le16(h + FLASH_HDR_LOGICAL);
    s.counter[0] = s.counter[1] = 0;
    refresh_header_copy(i);
  }
  for (std::uint8_t i = 0; i < FLASH_SECTORS; ++i) {
    std::uint16_t st = flash_sector_state(i);
    if (st == SECTOR_SPARE || st == SECTOR_RECEIVING || st == SECTOR_ACTIVE || st == SECTOR_VACATING ||
        st == SECTOR_COMPACTING || st == SECTOR_ERASE_REQUESTED) {
      if (load_le16(sector_bytes(i) + FLASH_HDR_MAGIC) != FLASH_MAGIC) {
        flash_sector_state_advance(i, SECTOR_BAD);
        g.startup |= 0x20;
      }
    } else {
      flash_sector_state_advance(i, SECTOR_BAD);
      g.startup |= 0x10;
    }
  }
}

bool dev_flash_init() {
  g.devices[0] = {0, "PLAIN", FLASH_PMM_BASE, FLASH_PMM_PAGE_SIZE, 0, FLASH_PMM_PAGES, 0, FLASH_NO_PAGE, 0};
  g.devices[1] = {1, "CLASS", 0x5F0000, 0x2000, 0, 0, 8, FLASH_NO_PAGE, 0};
  g.devices[2] = {2, "PROT", FLASH_EE_BASE, FLASH_EE_PAGE_SIZE, 0, 0, 8, FLASH_NO_PAGE, 0};
  page_files_recover();

  EepromOriginFlag = 1;
  for (int i = 0; i < static_cast<int>(FLASH_EE_PAGES); ++i) {
    g.sectors[i] = {};
    g.sectors[i].address = static_cast<std::uint32_t>((766 + i) << 13);
    g.sectors[i].state_word = 0xFFFF;
    g.sectors[i].logical_page = 255;
    bool missing = false;
    load_page("eeemu_page_%i", i, g.ee.data() + i * FLASH_EE_PAGE_SIZE, FLASH_EE_PAGE_SIZE,
              i == 0 ? kEeHeader0 : kEeHeader1, i == 0 ? kEeImageRecord.data() : nullptr,
              kEeImageRecord.size(), &missing);
    if (missing) EepromOriginFlag = 2;
  }
  if (area_unformatted(g.ee.data(), FLASH_EE_PAGE_SIZE, FLASH_EE_PAGES)) {
    g.sectors[0].erase_count = g.sectors[1].erase_count = 1;
    ee_format();
    g.startup |= 1;
  }

  for (int i = 0; i < static_cast<int>(FLASH_PMM_PAGES); ++i) {
    std::uint8_t sector = flash_pmm_sector(static_cast<std::uint16_t>(i));
    g.sectors[sector] = {};
    g.sectors[sector].address = static_cast<std::uint32_t>((87 + i) << 16);
    g.sectors[sector].state_word = 0xFFFF;
    Header h = kPmmHeader0;
    if (i > 0) store_le16(h.data() + FLASH_HDR_STATE, 0xFFFE);
    bool missing = false;
    load_page("pmm_page_%i", i, g.pmm.data() + i * FLASH_PMM_PAGE_SIZE, FLASH_PMM_PAGE_SIZE, h, nullptr, 0, &missing);
  }
  if (area_unformatted(g.pmm.data(), FLASH_PMM_PAGE_SIZE, FLASH_PMM_PAGES)) {
    for (int i = 0; i < static_cast<int>(FLASH_PMM_PAGES); ++i) g.sectors[flash_pmm_sector(i)].erase_count = 1;
    pmm_pages_format();
    g.startup |= 2;
  }
  flash_scan();
  g.erase_pending = true;
  return true;
}

void flash_lock_final() { os_sem_take(OS_SEM_FLASH); }

bool flash_pages_save() {
  g.write_through = true;
  g.saving = true;
  bool ok = save_now();
  g.saving = false;
  return ok;
}
