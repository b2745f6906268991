// The emulated flash: the PMM area (eight 64 KB pages, sectors 2-9) and the EEPROM area (two
// 8 KB pages, sectors 0-1), held in RAM images loaded from the page files at power-on and
// saved at shutdown. Every page begins with a 32-byte sector header whose state word loses
// one bit per state, as on real flash.
//
// Phone fiber thread (tasks), except where a call says otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t FLASH_PMM_BASE = 0x570000;
inline constexpr std::uint32_t FLASH_PMM_PAGE_SIZE = 0x10000;
inline constexpr std::uint32_t FLASH_PMM_PAGES = 8;
inline constexpr std::uint32_t FLASH_EE_BASE = 0x5FC000;
inline constexpr std::uint32_t FLASH_EE_PAGE_SIZE = 0x2000;
inline constexpr std::uint32_t FLASH_EE_PAGES = 2;
inline constexpr std::uint8_t FLASH_SECTORS = 10;      // 0-1 EEPROM, 2-9 PMM pages 0-7
inline constexpr std::uint8_t FLASH_PMM_FIRST_SECTOR = 2;
inline constexpr std::uint16_t FLASH_MAGIC = 0xF0F0;
inline constexpr std::size_t FLASH_HEADER_SIZE = 32;

// Sector header fields (byte offsets).
inline constexpr std::size_t FLASH_HDR_MAGIC = 0;
inline constexpr std::size_t FLASH_HDR_STATE = 2;
inline constexpr std::size_t FLASH_HDR_TYPE = 4;
inline constexpr std::size_t FLASH_HDR_NAME = 6;
inline constexpr std::size_t FLASH_HDR_ERASES = 12;
inline constexpr std::size_t FLASH_HDR_LOGICAL = 16;
inline constexpr std::size_t FLASH_HDR_SOURCE = 18;
inline constexpr std::size_t FLASH_HDR_SOURCE_ERASES = 20;
inline constexpr std::size_t FLASH_HDR_VERSION = 24;

// Sector states: entering one clears its bit of the state word.
inline constexpr std::uint16_t SECTOR_SPARE = 1;
inline constexpr std::uint16_t SECTOR_RECEIVING = 2;
inline constexpr std::uint16_t SECTOR_ACTIVE = 4;
inline constexpr std::uint16_t SECTOR_VACATING = 8;
inline constexpr std::uint16_t SECTOR_COMPACTING = 16;
inline constexpr std::uint16_t SECTOR_ERASE_REQUESTED = 32;
inline constexpr std::uint16_t SECTOR_ERASING = 64;
inline constexpr std::uint16_t SECTOR_BAD = 0x8000;

struct FlashDevice {
  std::uint8_t index;
  const char* name;
  std::uint32_t base;
  std::uint32_t page_size;
  std::uint16_t first_page;
  std::uint16_t page_count;
  std::uint16_t sector_offset;  // page p is sector p + offset + 2
  std::uint16_t spare_page;     // 255 = none
  std::uint16_t current_page;
};
inline constexpr std::uint8_t FLASH_DEVICE_PLAIN = 0;
inline constexpr std::uint8_t FLASH_DEVICES = 3;
inline constexpr std::uint16_t FLASH_NO_PAGE = 255;

struct FlashSector {
  std::uint32_t address;
  std::uint16_t state_word;
  std::uint16_t type;
  std::uint32_t erase_count;
  std::uint16_t logical_page;
  std::uint32_t counter[2];  // the PMM store's byte counters
};

// Power-on: loads (or builds from the defaults) all ten pages, formats an erased area, scans
// the sectors. Returns true.
bool dev_flash_init();
bool flash_read(void* destination, std::uint32_t address, std::uint16_t length);
bool flash_write(std::uint32_t address, const void* source, std::uint16_t length);
bool flash_sector_state_advance(std::uint8_t sector, std::uint16_t state);
std::uint16_t flash_sector_state(std::uint8_t sector);
bool flash_sector_header_set(std::uint8_t sector, std::uint16_t type, std::uint16_t version, const char* name);
bool flash_sector_erase(std::uint8_t sector);
void flash_erase_pending();  // idle task, every pass
// Fills a page with 0xFF (state word included) before a format writes its header.
void flash_sector_blank(std::uint8_t sector);
void pmm_pages_format();
void flash_scan();
// Shutdown, after flash_lock_final: the all-or-nothing save of the kept areas.
bool flash_pages_save();
void flash_lock_final();

// The shell's delete commands clear these after deleting the files (keep them deleted).
void flash_keep_eeprom_clear();
void flash_keep_pmm_clear();
// 1 when both EEPROM page files were loaded, 2 when one was missing (set by dev_flash_init).
extern std::uint8_t EepromOriginFlag;
bool flash_erase_pending_flag();
std::uint8_t flash_startup_byte();
std::uint8_t flash_state_error_byte();

FlashDevice& flash_device(std::uint8_t index);
FlashSector& flash_sector(std::uint8_t sector);
std::uint8_t flash_pmm_sector(std::uint16_t page);

// Read-only view of an emulated range, or null when any byte of it is not emulated. For the
// PMM's pinned reads, which hand out pointers into the page images.
const std::uint8_t* flash_image(std::uint32_t address, std::uint32_t length);

// Tests: forget everything (images, flags, counters) as at process start.
void flash_reset_for_test();
