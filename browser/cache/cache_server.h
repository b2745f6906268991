// The browser's cache: replies of at most 3072 bytes kept in persistent memory (PMM groups 79
// to 82) in 65 blocks of 512 bytes, found again by URL and loader mode, served after a restart.
// Everything read back from persistent memory is checked before use; any storage fault clears
// the whole cache rather than leave it half consistent. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t CACHE_GROUP_DATA = 79;         // block n: 512 bytes of entry data
inline constexpr std::uint8_t CACHE_GROUP_BITMAPS = 80;      // record 0: block and entry bitmaps
inline constexpr std::uint8_t CACHE_GROUP_URLS = 81;         // entry n: its URL with the zero byte
inline constexpr std::uint8_t CACHE_GROUP_DESCRIPTORS = 82;  // entry n: its 48-byte descriptor

// Entry slots and data blocks: bits 0 to 64 of the bitmaps.
inline constexpr std::uint32_t CACHE_ENTRIES = 65;
inline constexpr std::uint32_t CACHE_BLOCKS = 65;
inline constexpr std::uint32_t CACHE_BLOCK_BYTES = 512;
// One entry takes at most six blocks, so a larger page is never cached.
inline constexpr std::uint32_t CACHE_ENTRY_BLOCKS = 6;
inline constexpr std::uint32_t CACHE_ENTRY_BYTES_MAX = CACHE_ENTRY_BLOCKS * CACHE_BLOCK_BYTES;
inline constexpr std::uint32_t CACHE_URL_BYTES_MAX = 128;  // with the zero byte
inline constexpr std::uint32_t CACHE_BITMAP_BYTES = 9;
inline constexpr std::uint32_t CACHE_BITMAP_RECORD_BYTES = 2 * CACHE_BITMAP_BYTES;
inline constexpr std::uint32_t CACHE_DESCRIPTOR_BYTES = 48;
inline constexpr std::uint32_t CACHE_NO_BLOCK = 0xFFFFFFFFu;

// Descriptor kind: the operation row in bits 0-6 (1 for http and https), bit 7 on every entry
// whose store finished.
inline constexpr std::uint8_t CACHE_ROW_HTTP = 1;
inline constexpr std::uint8_t CACHE_KIND_COMPLETE = 0x80;
inline constexpr std::uint8_t CACHE_HTTP_FLAG = CACHE_KIND_COMPLETE | CACHE_ROW_HTTP;
// Lookup flags: bit 7 accepts an expired entry as it is.
inline constexpr std::uint8_t CACHE_FLAG_STALE_OK = 0x80;
// A mode with bit 7 set matches entries of every mode, except this one, which matches itself.
inline constexpr std::uint8_t CACHE_MODE_SELF = 255;

// Answers and failure codes.
inline constexpr std::uint8_t CACHE_DONE = 2;
inline constexpr std::uint8_t CACHE_FAILED = 1;
inline constexpr std::uint8_t CACHE_ERR_STORAGE = 1;
inline constexpr std::uint8_t CACHE_ERR_NOT_FOUND = 2;
inline constexpr std::uint8_t CACHE_ERR_OPEN = 3;
inline constexpr std::uint8_t CACHE_ERR_URL_TOO_LONG = 4;

// WSP status codes the cache gives meaning to.
inline constexpr std::uint8_t CACHE_STATUS_STALE = 18;          // revalidate with the header block given
inline constexpr std::uint8_t CACHE_STATUS_NOT_MODIFIED = 0x34;  // 304

struct CacheDescriptor {
  std::uint32_t expiry;    // loader clock seconds
  std::uint32_t checksum;  // sum of the URL's bytes
  std::uint32_t entry;
  std::array<std::uint32_t, CACHE_ENTRY_BLOCKS> blocks;
  std::uint16_t url_length;  // with the zero byte
  std::uint16_t header_length;
  std::uint16_t body_length;
  std::uint8_t mode;
  std::uint8_t lock;
  std::uint8_t kind;
  std::uint8_t status;
};

void cache_descriptor_encode(const CacheDescriptor& d, std::uint8_t* out);  // 48 bytes
void cache_descriptor_decode(const std::uint8_t* in, CacheDescriptor* d);

// What the HTTP loader stores. The buffers stay the caller's.
struct CacheStoreRecord {
  const std::uint8_t* body;
  const std::uint8_t* headers;  // begins with the reply's content-type value
  std::uint32_t request_time;
  std::uint32_t reply_time;
  std::uint32_t expiry;
  std::uint16_t body_length;
  std::uint16_t header_length;
  std::uint8_t http_flag;  // CACHE_HTTP_FLAG for http and https
  std::uint8_t mode;
  std::uint8_t status;
};

// A lookup's answer: result CACHE_DONE with the header block and body (new phone-heap blocks,
// the receiver's), or CACHE_FAILED with a code.
struct CacheLookupAnswer {
  std::uint8_t result;
  std::uint8_t code;
  std::uint16_t header_length;
  std::uint16_t body_length;
  std::uint8_t* headers;
  std::uint8_t* body;
  std::uint8_t status;
};

struct CacheAnswer {
  std::uint8_t result;
  std::uint8_t code;
};

class CacheServer {
 public:
  CacheLookupAnswer lookup(const char* url, std::uint8_t mode, std::uint8_t flags, std::int64_t now);
  CacheAnswer store(const char* url, const CacheStoreRecord& record);
  // url null clears the whole cache.
  CacheAnswer remove(const char* url, std::uint8_t mode);
  // Saves what is not saved yet and closes; the next call opens again from persistent memory.
  void dispose();

  std::uint32_t entry_count() const { return count_; }
  const CacheDescriptor& entry_at(std::uint32_t i) const { return list_[i]; }

 private:
  using Bitmap = std::array<std::uint8_t, CACHE_BITMAP_BYTES>;

  bool open();
  void clear();
  bool save_descriptors();
  bool write_bitmaps();
  bool find(const char* url, std::uint32_t length, std::uint32_t checksum, std::uint8_t mode, std::uint32_t* at);
  void release(std::uint32_t at);
  void evict();
  bool read_data(const CacheDescriptor& d, std::uint32_t offset, std::uint32_t length, std::uint8_t* out,
                 std::uint8_t* pmm_result);
  bool write_data(const CacheDescriptor& d, const std::uint8_t* data, std::uint32_t length);
  bool descriptor_sound(const CacheDescriptor& d, std::uint32_t n, const Bitmap& owned) const;
  std::uint32_t used_blocks() const;

  Bitmap work_blocks_{};
  Bitmap saved_blocks_{};
  Bitmap work_entries_{};
  Bitmap saved_entries_{};
  std::array<CacheDescriptor, CACHE_ENTRIES> list_{};  // in the order stored
  std::uint32_t count_ = 0;
  bool open_ = false;
};
