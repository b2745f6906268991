#include "platform/pmm/ee_emu.h"

#include <array>
#include <cstring>

#include "platform/kernel/os_sem.h"
#include "port/byte_order.h"
#include "platform/pmm/flash.h"

namespace {

constexpr std::uint16_t kPageFatal = 0x80;
constexpr std::uint32_t kDumpAddress = 0x5FA000;  // not emulated: the dump never writes

struct Ee {
  std::array<std::uint8_t, EE_IMAGE_SIZE> image;
  std::uint16_t write_offset = EE_LOG_START;
  std::uint8_t active = 0;
  std::uint16_t page_status = 0;
  std::uint16_t write_status = 0;
  std::uint16_t outcome = 0;
  std::uint32_t failures = 0;
  std::uint16_t records_short = 0, records_long = 0, records_incomplete = 0;
};
Ee g;

std::uint32_t page_address(std::uint8_t page) { return FLASH_EE_BASE + page * FLASH_EE_PAGE_SIZE; }
const std::uint8_t* page_bytes(std::uint8_t page) { return flash_image(page_address(page), FLASH_EE_PAGE_SIZE); }

bool put16(std::uint8_t page, std::uint32_t offset, std::uint16_t v) {
  std::uint8_t b[2];
  store_le16(b, v);
  return flash_write(page_address(page) + offset, b, 2);
}
bool put32(std::uint8_t page, std::uint32_t offset, std::uint32_t v) {
  std::uint8_t b[4];
  store_le32(b, v);
  return flash_write(page_address(page) + offset, b, 4);
}
std::uint16_t get16(std::uint8_t page, std::uint32_t offset) { return load_le16(page_bytes(page) + offset); }

std::uint16_t record_size(std::uint16_t length) {
  return static_cast<std::uint16_t>((length < 64 ? 4 : 6) + ((length + 1) & ~1u));
}

void ee_dump(std::uint8_t /*page*/, std::uint16_t /*code*/) {
  std::uint8_t word[2];
  flash_read(word, kDumpAddress, 2);  // fails and reports: the dump area is not emulated
}

// Reads a page's log into the image; the write offset ends after the last good record. A
// record that does not fit the image or the page ends the log there.
bool ee_page_load(std::uint8_t page) {
  const std::uint8_t* p = page_bytes(page);
  if (load_le16(p + FLASH_HDR_VERSION) != 3) {
    g.page_status |= 0x40;
    return false;
  }
  g.records_short = g.records_long = g.records_incomplete = 0;
  std::uint32_t off = EE_LOG_START;
  while (off + 2 <= FLASH_EE_PAGE_SIZE) {
    std::uint16_t tag = load_le16(p + off);
    if (tag == 0xFFFF || (tag & 0x200)) break;
    std::uint32_t length = tag >> 10;
    std::uint32_t head = 4;
    if (length == 0) {
      if (off + 4 > FLASH_EE_PAGE_SIZE) break;
      length = load_le16(p + off + 2);
      head = 6;
    }
    std::uint32_t end = off + head + ((length + 1) & ~1u);
    if (end > FLASH_EE_PAGE_SIZE || length == 0) break;
    std::uint16_t address = load_le16(p + off + head - 2);
    if (address + length > EE_IMAGE_SIZE) break;
    if (tag & 0x100) {
      ++g.records_incomplete;
      if (length == EE_IMAGE_SIZE) g.page_status |= 0x2000;
    } else {
      std::memcpy(g.image.data() + address, p + off + head, length);
      ++(head == 4 ? g.records_short : g.records_long);
    }
    off = end;
  }
  g.write_offset = static_cast<std::uint16_t>(off);
  return true;
}

// Writes data as a complete record at the write offset (the bytes come from the image).
bool record_write(std::uint8_t page, std::uint16_t address, std::uint16_t length, std::uint16_t fail_bits[3]) {
  std::uint32_t off = g.write_offset;
  std::uint16_t tag;
  if (length < 64) {
    tag = static_cast<std::uint16_t>((length << 10) | 0x1FF);
    if (!put16(page, off, tag)) return g.write_status |= fail_bits[0], false;
  } else {
    if (!put16(page, off, 0x05FF) || !put16(page, off + 2, length) || !put16(page, off, 0x01FF))
      return g.write_status |= fail_bits[0], false;
    tag = 0x01FF;
    off += 2;
  }
  if (!put16(page, off + 2, address)) return g.write_status |= fail_bits[1], false;
  if (!flash_write(page_address(page) + off + 4, g.image.data() + address, length))
    return g.write_status |= fail_bits[1], false;
  std::uint8_t sum = ee_checksum(address, g.image.data() + address, length);
  std::uint32_t tag_at = g.write_offset;
  tag = static_cast<std::uint16_t>((sum | 0xFF00) & tag);
  if (!put16(page, tag_at, tag) || !put16(page, tag_at, static_cast<std::uint16_t>(tag & ~0x100)))
    return g.write_status |= fail_bits[2], false;
  g.write_offset = static_cast<std::uint16_t>(g.write_offset + record_size(length));
  return true;
}

// The whole image as the first record of a page.
bool ee_image_record_write(std::uint8_t page) {
  std::uint16_t saved = g.write_offset;
  g.write_offset = EE_LOG_START;
  std::uint16_t bits[3] = {4, 4, 4};
  bool ok = record_write(page, 0, EE_IMAGE_SIZE, bits);
  if (!ok) g.write_offset = saved;
  return ok;
}

// Notes in a page which page its image came from, and that page's erase count then.
bool ee_page_source_set(std::uint8_t page, std::uint8_t source) {
  return put16(page, FLASH_HDR_SOURCE, source) && put32(page, FLASH_HDR_SOURCE_ERASES, flash_sector(source).erase_count);
}

bool ee_page_transfer(std::uint8_t current) {
  std::uint8_t other = static_cast<std::uint8_t>(current ^ 1);
  std::uint8_t cs = current, os = other;  // EEPROM pages are sectors 0 and 1
  if (!flash_sector_state_advance(cs, SECTOR_VACATING)) return false;
  // The idle task may not have erased the page the last transfer left; its image lives on
  // in the current page, so it is erased here rather than failing the write.
  std::uint16_t other_state = flash_sector_state(os);
  if (other_state == SECTOR_ERASE_REQUESTED || other_state == SECTOR_BAD) flash_sector_erase(os);
  if (get16(other, FLASH_HDR_MAGIC) != FLASH_MAGIC || flash_sector_state(os) != SECTOR_SPARE) {
    if (flash_sector_state(os) != SECTOR_ERASING) flash_sector_state_advance(os, SECTOR_ERASE_REQUESTED);
    g.page_status |= 2;
    return false;
  }
  bool ok = flash_sector_header_set(os, 1, 3, "EEPROM") && flash_sector_state_advance(os, SECTOR_RECEIVING);
  if (ok && !ee_page_load(current)) {
    g.page_status |= kPageFatal;
    return false;
  }
  ok = ok && ee_image_record_write(other) && ee_page_source_set(other, current) &&
       flash_sector_state_advance(os, SECTOR_ACTIVE);
  if (!ok) {
    g.page_status |= 4;
    return false;
  }
  g.active = other;
  g.write_offset = EE_LOG_AFTER_IMAGE;
  flash_sector_state_advance(cs, SECTOR_ERASE_REQUESTED);
  g.records_short = g.records_long = g.records_incomplete = 0;
  return true;
}

bool ee_record_append(std::uint16_t address, const std::uint8_t* source, std::uint16_t length) {
  g.page_status = 0;
  g.write_status = 0;
  if (length == 0 || address + length > EE_IMAGE_SIZE) {
    g.write_status |= 0x200;
    return false;
  }
  std::uint8_t page = g.active;
  std::uint16_t state = flash_sector_state(page);
  if (state == SECTOR_ACTIVE) {
    std::uint16_t at = g.write_offset + 2u <= FLASH_EE_PAGE_SIZE ? get16(page, g.write_offset) : 0;
    if (g.write_offset < EE_LOG_AFTER_IMAGE) {
      if (!ee_page_transfer(page)) g.write_status |= 0x20;
    } else if (at != 0xFFFF) {
      if (!ee_page_transfer(page)) g.write_status |= 0x4000;
    } else if (g.write_offset + record_size(length) > EE_LOG_END) {
      if (!ee_page_transfer(page)) g.write_status |= 4;
    }
  } else if (state == SECTOR_VACATING) {
    if (!ee_page_transfer(page)) g.write_status |= 8;
  }
  if (g.page_status || g.write_status) {
    ++g.failures;
    ee_dump(g.active, 1841);
    return false;
  }
  std::memcpy(g.image.data() + address, source, length);
  std::uint16_t bits[3] = {1, 8, 0x40};
  if (!record_write(g.active, address, length, bits)) {
    ++g.failures;
    ee_dump(g.active, 1842);
    return false;
  }
  return true;
}

// Erases a page so that its erase count comes out as the recorded source count + 1.
void erase_with_count(std::uint8_t page, std::uint32_t recorded) {
  flash_sector(page).erase_count = recorded;
  flash_sector_erase(page);
}

std::uint32_t source_erases(std::uint8_t page) {
  if (get16(page, FLASH_HDR_SOURCE) == 0xFFFF) return flash_sector(page).erase_count;
  return load_le32(page_bytes(page) + FLASH_HDR_SOURCE_ERASES);
}

bool is_ee_page(std::uint8_t page, std::uint16_t state) {
  const std::uint8_t* p = page_bytes(page);
  return load_le16(p) == FLASH_MAGIC && load_le16(p + FLASH_HDR_TYPE) == 1 && flash_sector_state(page) == state &&
         load_le16(p + FLASH_HDR_VERSION) == 3;
}

// Picks among candidate pages (the higher erase count, page 1 on a tie), loads it and puts
// the other page right; returns the outcome's low digits, 0 when the load failed.
std::uint16_t choose_and_load(bool a0, bool a1, std::uint8_t* chosen) {
  std::uint8_t page;
  if (a0 && a1)
    page = flash_sector(0).erase_count > flash_sector(1).erase_count ? 0 : 1;
  else
    page = a0 ? 0 : 1;
  *chosen = page;
  g.image.fill(0xFF);
  if (!ee_page_load(page)) return 0;
  g.active = page;
  std::uint8_t other = page ^ 1;
  std::uint32_t recorded = source_erases(page);
  if (a0 && a1) {
    erase_with_count(other, recorded);
    return 0x131;
  }
  bool spare = flash_sector_state(other) == SECTOR_SPARE;
  if (spare && flash_sector(other).erase_count == recorded + 1) return 0x111;
  erase_with_count(other, recorded);
  return spare ? 0x112 : 0x121;
}

// No active page: a page left in `state` by a transfer holds the image; it is loaded and moved
// into the other page again. False when no page is in that state.
bool ee_recover(std::uint16_t state) {
  bool r0 = is_ee_page(0, state), r1 = is_ee_page(1, state);
  if (!r0 && !r1) return false;
  std::uint8_t chosen = 0;
  std::uint16_t low = choose_and_load(r0, r1, &chosen);
  if (low == 0) {
    g.page_status |= kPageFatal;
    ee_dump(chosen, 1809);
    return true;
  }
  g.outcome = static_cast<std::uint16_t>(0xF000 | low);
  if (!ee_page_transfer(chosen)) g.page_status |= kPageFatal;
  return true;
}

}  // namespace

std::uint8_t ee_checksum(std::uint16_t address, const std::uint8_t* data, std::uint16_t length) {
  std::uint32_t sum = (address & 0xFF) + (address >> 8);
  for (std::uint16_t i = 0; i < length; ++i) sum += data[i];
  return static_cast<std::uint8_t>(sum);
}

bool ee_read(std::uint16_t address, void* destination, std::uint16_t length) {
  os_sem_take(OS_SEM_FLASH);
  bool ok = length != 0 && address + length <= EE_IMAGE_SIZE && !(g.page_status & kPageFatal);
  if (ok)
    std::memcpy(destination, g.image.data() + address, length);
  else
    g.write_status = 256;
  os_sem_give(OS_SEM_FLASH);
  return ok;
}

bool ee_write(std::uint16_t address, const void* source, std::uint16_t length) {
  os_sem_take(OS_SEM_FLASH);
  bool ok = length != 0 && address + length <= EE_IMAGE_SIZE;
  if (!ok) g.write_status |= 0x200;
  auto src = static_cast<const std::uint8_t*>(source);
  for (std::uint16_t done = 0; ok && done < length;) {
    std::uint16_t n = std::min<std::uint16_t>(EE_RECORD_MAX_DATA, static_cast<std::uint16_t>(length - done));
    bool fatal = g.page_status & kPageFatal;
    ok = ee_record_append(static_cast<std::uint16_t>(address + done), src + done, n);
    if (fatal) g.page_status |= kPageFatal;
    done = static_cast<std::uint16_t>(done + n);
  }
  os_sem_give(OS_SEM_FLASH);
  return ok;
}

void ee_format() {
  flash_sector_blank(0);
  put16(0, FLASH_HDR_MAGIC, FLASH_MAGIC);
  put32(0, FLASH_HDR_ERASES, 1);
  flash_sector(0).erase_count = 1;
  flash_sector_state_advance(0, SECTOR_SPARE);
  flash_sector_header_set(0, 1, 3, "EEPROM");
  flash_sector_state_advance(0, SECTOR_RECEIVING);
  put16(0, 32, 0x01FF);
  put16(0, 34, EE_IMAGE_SIZE);
  put16(0, 36, 0);
  put16(0, 32, 0x0270);  // bit 9 set: the log reads as empty until the first transfer
  put16(0, FLASH_HDR_SOURCE, 1);
  put32(0, FLASH_HDR_SOURCE_ERASES, 0);
  flash_sector_state_advance(0, SECTOR_ACTIVE);
  flash_sector_blank(1);
  put16(1, FLASH_HDR_MAGIC, FLASH_MAGIC);
  put32(1, FLASH_HDR_ERASES, 1);
  flash_sector(1).erase_count = 1;
  flash_sector_state_advance(1, SECTOR_SPARE);
}

void ee_init() {
  g = Ee{};
  g.image.fill(0xFF);
  bool a0 = is_ee_page(0, SECTOR_ACTIVE), a1 = is_ee_page(1, SECTOR_ACTIVE);
  std::uint8_t chosen = 0;
  if (a0 || a1) {
    std::uint16_t low = choose_and_load(a0, a1, &chosen);
    g.outcome = static_cast<std::uint16_t>(0xE000 | low);
    if (low == 0) {
      g.page_status |= kPageFatal;
      ee_dump(chosen, 1809);
    }
    return;
  }
  if (ee_recover(SECTOR_VACATING) || ee_recover(SECTOR_ERASE_REQUESTED)) return;
  g.outcome = EE_OUTCOME_NONE;
  g.page_status |= kPageFatal;
  ee_dump(0, 1809);
}

std::uint8_t ee_active_page() { return g.active; }
std::uint16_t ee_write_offset() { return g.write_offset; }
std::uint16_t ee_outcome() { return g.outcome; }
bool ee_fatal() { return g.page_status & kPageFatal; }
const std::uint8_t* ee_image() { return g.image.data(); }
