/*
 * Keeps HTTP replies in PMM records: one record with the block and entry bitmaps, and per entry a
 * descriptor, a URL and up to CACHE_ENTRY_BLOCKS data blocks. The public calls first go through
 * open(), which rebuilds the entry list in memory from those records and checks it. Work then
 * happens on the list and the working bitmaps, while the saved bitmaps mirror what was last
 * written. Damage is met by emptying the whole cache with clear() rather than by repair, so an
 * index into the list is worthless after a call that failed.
 */
#include "browser/cache/cache_server.h"

#include <cstring>

#include "browser/loader/wsp_header_block.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"
#include "wap/wsp/wsp_hdr.h"

namespace {

// Bits count from the low end of each byte: number 10 is bit 2 of byte 1.
bool bit(const std::array<std::uint8_t, CACHE_BITMAP_BYTES>& m, std::uint32_t n) { return (m[n / 8] >> (n % 8)) & 1; }
void set_bit(std::array<std::uint8_t, CACHE_BITMAP_BYTES>& m, std::uint32_t n) {
  m[n / 8] = static_cast<std::uint8_t>(m[n / 8] | (1u << (n % 8)));
}
void clear_bit(std::array<std::uint8_t, CACHE_BITMAP_BYTES>& m, std::uint32_t n) {
  m[n / 8] = static_cast<std::uint8_t>(m[n / 8] & ~(1u << (n % 8)));
}
std::uint32_t bits_set(const std::array<std::uint8_t, CACHE_BITMAP_BYTES>& m, std::uint32_t limit) {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < limit; ++i) n += bit(m, i);
  return n;
}
// Bits above 64 mean nothing; a stored bitmap with them set is read without them.
void mask_unused(std::array<std::uint8_t, CACHE_BITMAP_BYTES>& m) { m[CACHE_BITMAP_BYTES - 1] &= 0x01; }

// Rounds up, so one byte over a full block needs another block, and 0 bytes need none.
std::uint32_t blocks_for(std::uint32_t bytes) { return (bytes + CACHE_BLOCK_BYTES - 1) / CACHE_BLOCK_BYTES; }

// The PMM calls take over a phone-heap copy of what they write.
PmmResult write_record(std::uint8_t group, std::uint16_t index, const std::uint8_t* data, std::uint32_t length) {
  // At least one byte is asked for, so that a null pointer can only mean no room, even for an
  // empty record.
  void* copy = os_mem_alloc(length ? length : 1);
  if (!copy) return PMM_ERR_SPACE;
  if (length) std::memcpy(copy, data, length);
  return pmm_record_write(group, index, copy, length, nullptr);
}

// A record read whole, only when it has exactly the expected size.
PmmResult read_exact(std::uint8_t group, std::uint16_t index, std::uint32_t length, std::uint8_t* out) {
  std::uint32_t size = 0;
  PmmResult r = pmm_record_size(group, index, &size);
  if (r != PMM_OK) return r;
  // Checked before the read because out is a fixed buffer: a longer record would overrun it and a
  // shorter one would leave part of it unset.
  if (size != length) return PMM_ERR_RANGE;
  return pmm_record_read(group, index, 0, static_cast<std::int32_t>(length), out);
}

// An asked mode with the top bit set matches whatever is stored, except CACHE_MODE_SELF, which
// like the modes without that bit must be equal. The rule looks at the asked mode only, so the
// arguments cannot be swapped.
bool mode_matches(std::uint8_t asked, std::uint8_t stored) {
  if ((asked & 0x80) && asked != CACHE_MODE_SELF) return true;
  return asked == stored;
}

// The length of the leading content-type value of a header block, 0 when it is malformed.
std::uint32_t leading_length(const std::uint8_t* data, std::uint32_t length) {
  if (!length) return 0;
  const std::uint8_t* end = wsp_value_skip(data, data + length);
  return end ? static_cast<std::uint32_t>(end - data) : 0;
}

}  // namespace

// Writes the fixed little-endian form that cache_descriptor_decode reads; the two must change
// together. The block numbers start at 12 with 4 bytes each, so six of them fill 12 to 35, and a
// seventh would run into the URL length at 36. The last two bytes are padding.
void cache_descriptor_encode(const CacheDescriptor& d, std::uint8_t* out) {
  store_le32(out + 0, d.expiry);
  store_le32(out + 4, d.checksum);
  store_le32(out + 8, d.entry);
  for (std::uint32_t i = 0; i < CACHE_ENTRY_BLOCKS; ++i) store_le32(out + 12 + 4 * i, d.blocks[i]);
  store_le16(out + 36, d.url_length);
  store_le16(out + 38, d.header_length);
  store_le16(out + 40, d.body_length);
  out[42] = d.mode;
  out[43] = d.lock;
  out[44] = d.kind;
  out[45] = d.status;
  store_le16(out + 46, 0);
}

void cache_descriptor_decode(const std::uint8_t* in, CacheDescriptor* d) {
  d->expiry = load_le32(in + 0);
  d->checksum = load_le32(in + 4);
  d->entry = load_le32(in + 8);
  for (std::uint32_t i = 0; i < CACHE_ENTRY_BLOCKS; ++i) d->blocks[i] = load_le32(in + 12 + 4 * i);
  d->url_length = load_le16(in + 36);
  d->header_length = load_le16(in + 38);
  d->body_length = load_le16(in + 40);
  d->mode = in[42];
  d->lock = in[43];
  d->kind = in[44];
  d->status = in[45];
}

std::uint32_t CacheServer::used_blocks() const { return bits_set(work_blocks_, CACHE_BLOCKS); }

// The block bitmap comes first in the record and the entry bitmap second, as open() expects. The
// saved copies follow only after the write has succeeded, so they keep describing what PMM holds.
bool CacheServer::write_bitmaps() {
  std::array<std::uint8_t, CACHE_BITMAP_RECORD_BYTES> rec{};
  std::memcpy(rec.data(), work_blocks_.data(), CACHE_BITMAP_BYTES);
  std::memcpy(rec.data() + CACHE_BITMAP_BYTES, work_entries_.data(), CACHE_BITMAP_BYTES);
  if (write_record(CACHE_GROUP_BITMAPS, 0, rec.data(), CACHE_BITMAP_RECORD_BYTES) != PMM_OK) return false;
  saved_blocks_ = work_blocks_;
  saved_entries_ = work_entries_;
  return true;
}

// Empties the cache by writing a zeroed bitmap record. Descriptors, URLs and data stay in PMM, but
// with no bit naming them they no longer count and are overwritten in time. If the write fails,
// the list and the bitmaps in memory stay as they were.
void CacheServer::clear() {
  const std::array<std::uint8_t, CACHE_BITMAP_RECORD_BYTES> zeros{};
  if (write_record(CACHE_GROUP_BITMAPS, 0, zeros.data(), CACHE_BITMAP_RECORD_BYTES) != PMM_OK) return;
  count_ = 0;
  work_blocks_ = {};
  saved_blocks_ = {};
  work_entries_ = {};
  saved_entries_ = {};
}

// A descriptor read back must describe entry n, a URL and data the cache can hold, and blocks
// that the bitmap gives out and no other entry owns.
bool CacheServer::descriptor_sound(const CacheDescriptor& d, std::uint32_t n, const Bitmap& owned) const {
  if (d.entry != n) return false;
  // The length includes the closing zero, so 2 stands for a URL of one character.
  if (d.url_length < 2 || d.url_length > CACHE_URL_BYTES_MAX) return false;
  const std::uint32_t bytes = std::uint32_t{d.header_length} + d.body_length;
  if (bytes > CACHE_ENTRY_BYTES_MAX) return false;
  // The first need slots must name real blocks and the rest must be CACHE_NO_BLOCK. With need at
  // 2, a number in the third slot makes the descriptor unsound.
  const std::uint32_t need = blocks_for(bytes);
  Bitmap mine{};
  for (std::uint32_t i = 0; i < CACHE_ENTRY_BLOCKS; ++i) {
    const std::uint32_t b = d.blocks[i];
    if (i >= need) {
      if (b != CACHE_NO_BLOCK) return false;
      continue;
    }
    // mine catches a block named twice by this entry, owned a block that an entry accepted earlier
    // already has.
    if (b >= CACHE_BLOCKS || !bit(work_blocks_, b) || bit(owned, b) || bit(mine, b)) return false;
    set_bit(mine, b);
  }
  return true;
}

// Loads the bitmaps, then reads a descriptor for each entry bit and builds the list in slot order.
// Later calls return at once until dispose() resets open_.
bool CacheServer::open() {
  if (open_) return true;
  count_ = 0;
  std::array<std::uint8_t, CACHE_BITMAP_RECORD_BYTES> rec{};
  // Without a readable bitmap record of the right size the cache starts empty, and a zeroed record
  // is written so that the next start finds one.
  if (read_exact(CACHE_GROUP_BITMAPS, 0, CACHE_BITMAP_RECORD_BYTES, rec.data()) != PMM_OK) {
    rec = {};
    if (write_record(CACHE_GROUP_BITMAPS, 0, rec.data(), CACHE_BITMAP_RECORD_BYTES) != PMM_OK) return false;
  }
  std::memcpy(work_blocks_.data(), rec.data(), CACHE_BITMAP_BYTES);
  std::memcpy(work_entries_.data(), rec.data() + CACHE_BITMAP_BYTES, CACHE_BITMAP_BYTES);
  mask_unused(work_blocks_);
  mask_unused(work_entries_);
  saved_blocks_ = work_blocks_;
  saved_entries_ = work_entries_;
  // Set before the descriptors are read, so a descriptor that cannot be read fails this call only;
  // the next call does not read the records again.
  open_ = true;
  Bitmap owned{};
  for (std::uint32_t n = 0; n < CACHE_ENTRIES; ++n) {
    if (!bit(work_entries_, n)) continue;
    std::array<std::uint8_t, CACHE_DESCRIPTOR_BYTES> raw{};
    if (read_exact(CACHE_GROUP_DESCRIPTORS, static_cast<std::uint16_t>(n), CACHE_DESCRIPTOR_BYTES, raw.data()) !=
        PMM_OK) {
      clear();
      return false;
    }
    CacheDescriptor d{};
    cache_descriptor_decode(raw.data(), &d);
    if (!(d.kind & CACHE_KIND_COMPLETE)) {
      // A store that never finished: its slot and whatever blocks it names are free again.
      clear_bit(work_entries_, n);
      for (std::uint32_t b : d.blocks)
        if (b < CACHE_BLOCKS && !bit(owned, b)) clear_bit(work_blocks_, b);
      continue;
    }
    // An unsound descriptor puts the whole set in doubt, so everything is dropped, but the cache
    // can still be used and true is returned.
    if (!descriptor_sound(d, n, owned)) {
      clear();
      return true;
    }
    // Only the blocks the lengths call for are marked; the slots beyond them hold CACHE_NO_BLOCK,
    // which is no bitmap index.
    for (std::uint32_t i = 0; i < blocks_for(std::uint32_t{d.header_length} + d.body_length); ++i)
      set_bit(owned, d.blocks[i]);
    list_[count_++] = d;
  }
  return true;
}

// Descriptors are written before the bitmaps, so that the bitmap record does not name a new entry
// whose descriptor is still to come. The bitmaps are written only if at least one descriptor was,
// and a failure of either write empties the cache.
bool CacheServer::save_descriptors() {
  bool wrote = false;
  for (std::uint32_t i = 0; i < count_; ++i) {
    const CacheDescriptor& d = list_[i];
    if (!bit(work_entries_, d.entry) || bit(saved_entries_, d.entry)) continue;
    std::array<std::uint8_t, CACHE_DESCRIPTOR_BYTES> raw{};
    cache_descriptor_encode(d, raw.data());
    if (write_record(CACHE_GROUP_DESCRIPTORS, static_cast<std::uint16_t>(d.entry), raw.data(), CACHE_DESCRIPTOR_BYTES) !=
        PMM_OK) {
      clear();
      return false;
    }
    wrote = true;
  }
  if (wrote && !write_bitmaps()) {
    clear();
    return false;
  }
  return true;
}

// Compares the cheap fields in memory first and reads the stored URL only for a likely match. The
// checksum is a plain byte sum, so "ab" and "ba" both give 195 and the URL itself has to decide.
// False means either no match or a failed read, and in the second case clear() has already been
// called.
bool CacheServer::find(const char* url, std::uint32_t length, std::uint32_t checksum, std::uint8_t mode,
                       std::uint32_t* at) {
  std::array<std::uint8_t, CACHE_URL_BYTES_MAX> stored{};
  for (std::uint32_t i = 0; i < count_; ++i) {
    const CacheDescriptor& d = list_[i];
    // The stored length counts the closing zero, hence length + 1.
    if (d.checksum != checksum || !mode_matches(mode, d.mode) || d.url_length != length + 1) continue;
    PmmResult r = read_exact(CACHE_GROUP_URLS, static_cast<std::uint16_t>(d.entry), d.url_length, stored.data());
    if (r != PMM_OK) {
      clear();
      return false;
    }
    if (std::memcmp(stored.data(), url, length) == 0 && stored[length] == 0) {
      *at = i;
      return true;
    }
  }
  return false;
}

// Takes an entry out of the list and the working bitmaps; nothing is written to PMM here. Later
// entries move down one place, so indexes above at change.
void CacheServer::release(std::uint32_t at) {
  // This refers into the list, so its bits must be cleared before the loop below moves the next
  // entry over it.
  const CacheDescriptor& d = list_[at];
  clear_bit(work_entries_, d.entry);
  for (std::uint32_t b : d.blocks)
    if (b < CACHE_BLOCKS) clear_bit(work_blocks_, b);
  for (std::uint32_t i = at + 1; i < count_; ++i) list_[i - 1] = list_[i];
  --count_;
}

// Drops the first unlocked entry. New entries are appended, so that is the one stored longest ago,
// but after open() the list is in slot order instead. If all entries are locked, the whole cache
// is cleared.
void CacheServer::evict() {
  for (std::uint32_t i = 0; i < count_; ++i) {
    if (list_[i].lock == 0) {
      release(i);
      return;
    }
  }
  clear();
}

// Reads any stretch of an entry, whose headers and body run on without a gap across its blocks.
// Take blocks of B bytes, 10 bytes of headers and a body of B bytes: the body starts at offset 10,
// so B - 10 bytes come from block 0 and the last 10 from block 1.
bool CacheServer::read_data(const CacheDescriptor& d, std::uint32_t offset, std::uint32_t length, std::uint8_t* out,
                            std::uint8_t* pmm_result) {
  const std::uint32_t total = std::uint32_t{d.header_length} + d.body_length;
  while (length) {
    const std::uint32_t i = offset / CACHE_BLOCK_BYTES;
    const std::uint32_t in = offset % CACHE_BLOCK_BYTES;
    // Every block is full except perhaps the last, which holds the remainder. A record of another
    // size does not belong to this entry and is reported as PMM_ERR_RANGE.
    const std::uint32_t block_size = std::min(CACHE_BLOCK_BYTES, total - i * CACHE_BLOCK_BYTES);
    const std::uint32_t n = std::min(length, block_size - in);
    std::uint32_t size = 0;
    PmmResult r = pmm_record_size(CACHE_GROUP_DATA, static_cast<std::uint16_t>(d.blocks[i]), &size);
    if (r == PMM_OK && size != block_size) r = PMM_ERR_RANGE;
    if (r == PMM_OK)
      r = pmm_record_read(CACHE_GROUP_DATA, static_cast<std::uint16_t>(d.blocks[i]), in, static_cast<std::int32_t>(n),
                          out);
    if (r != PMM_OK) {
      *pmm_result = r;
      return false;
    }
    out += n;
    offset += n;
    length -= n;
  }
  return true;
}

// Cuts the data into blocks in the order of d.blocks, the last one only as long as needed, which
// is the size read_data() later insists on. No data means no write.
bool CacheServer::write_data(const CacheDescriptor& d, const std::uint8_t* data, std::uint32_t length) {
  for (std::uint32_t i = 0; i * CACHE_BLOCK_BYTES < length; ++i) {
    const std::uint32_t n = std::min(CACHE_BLOCK_BYTES, length - i * CACHE_BLOCK_BYTES);
    if (write_record(CACHE_GROUP_DATA, static_cast<std::uint16_t>(d.blocks[i]), data + i * CACHE_BLOCK_BYTES, n) !=
        PMM_OK)
      return false;
  }
  return true;
}

// Answers with copies of the headers and body for a fresh entry. For a stale one it answers with a
// single If-Modified-Since header for the loader to send and no body. The buffers in a successful
// answer belong to the caller.
CacheLookupAnswer CacheServer::lookup(const char* url, std::uint8_t mode, std::uint8_t flags, std::int64_t now) {
  CacheLookupAnswer a{CACHE_FAILED, CACHE_ERR_NOT_FOUND, 0, 0, nullptr, nullptr, 0};
  if (!open()) {
    a.code = CACHE_ERR_OPEN;
    return a;
  }
  if (!url) return a;
  const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(url));
  std::uint32_t checksum = 0;
  // store() and remove() add up the URL's bytes in the same way; if one of them differed, find()
  // would miss the entry.
  for (std::uint32_t i = 0; i < length; ++i) checksum += static_cast<std::uint8_t>(url[i]);
  std::uint32_t at = 0;
  if (count_ == 0 || !find(url, length, checksum, mode, &at)) return a;
  if ((flags & 0x7F) != CACHE_ROW_HTTP) return a;
  const CacheDescriptor d = list_[at];
  // The expiry second itself still counts as fresh: with an expiry of 1000 the entry is fresh at
  // 1000 and stale at 1001, unless the caller accepts stale copies.
  const bool fresh = static_cast<std::int64_t>(d.expiry) >= now || (flags & CACHE_FLAG_STALE_OK);
  auto* headers = static_cast<std::uint8_t*>(os_mem_alloc(d.header_length ? d.header_length : 1));
  std::uint8_t r = PMM_OK;
  if (!headers || !read_data(d, 0, d.header_length, headers, &r)) {
    os_mem_free(headers);
    // Only a missing or wrongly sized record empties the cache. When the allocation failed, r is
    // still PMM_OK and the entry stays.
    if (r == PMM_ERR_ABSENT || r == PMM_ERR_RANGE) clear();
    return a;
  }
  if (!fresh) {
    // Ask the server whether the copy still holds: the validator is the stored Last-Modified,
    // else the stored Date.
    WspHeaderBlock reader;
    wsp_hdr_reader_init(&reader, headers, d.header_length, 0);
    std::uint32_t since = 0;
    if (wsp_hdr_find(&reader, WSP_HDR_LAST_MODIFIED, 0) != WSP_FIND_NONE) {
      since = wsp_hdr_int_value(&reader);
    } else {
      // Set up again so that the search for Date covers the whole block.
      wsp_hdr_reader_init(&reader, headers, d.header_length, 0);
      if (wsp_hdr_find(&reader, WSP_HDR_DATE, 0) != WSP_FIND_NONE) since = wsp_hdr_int_value(&reader);
    }
    // The date is already held as a number, so the stored headers are no longer needed.
    os_mem_free(headers);
    WspHdrBlock block{};
    if (wsp_hdr_block_new(&block, 1) != WSP_HDR_OK) return a;
    WspHdrValue v;
    v.number = since;
    if (wsp_hdr_add(&block, WSP_HDR_IF_MODIFIED_SINCE, v) != WSP_HDR_OK) {
      wsp_hdr_block_free(&block, true, false);
      return a;
    }
    // A stale hit is still CACHE_DONE, and CACHE_STATUS_STALE is what tells the caller that the
    // headers are a condition to send. The block's buffer passes to the answer and is therefore
    // not freed here.
    a = {CACHE_DONE, 0, static_cast<std::uint16_t>(block.used), 0, block.buffer, nullptr, CACHE_STATUS_STALE};
    return a;
  }
  auto* body = static_cast<std::uint8_t*>(os_mem_alloc(d.body_length ? d.body_length : 1));
  // The body begins right after the headers, so the header length is its offset.
  if (!body || !read_data(d, d.header_length, d.body_length, body, &r)) {
    os_mem_free(headers);
    os_mem_free(body);
    if (r == PMM_ERR_ABSENT || r == PMM_ERR_RANGE) clear();
    return a;
  }
  return {CACHE_DONE, 0, d.header_length, d.body_length, headers, body, d.status};
}

// Copies the record's data, drops an entry with the same URL and a matching mode, finds room, and
// writes the URL and data before the entry joins the list. The caller's buffers are only read.
// Most failures after the checks at the top empty the cache.
CacheAnswer CacheServer::store(const char* url, const CacheStoreRecord& record) {
  if (!open()) return {CACHE_FAILED, CACHE_ERR_OPEN};
  if (!url) return {CACHE_FAILED, CACHE_ERR_STORAGE};
  if (bits_set(saved_entries_, CACHE_ENTRIES) < count_ && !save_descriptors()) return {CACHE_FAILED, CACHE_ERR_STORAGE};
  if (count_ >= CACHE_ENTRIES) evict();
  const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(url));
  if (length + 1 > CACHE_URL_BYTES_MAX) return {CACHE_FAILED, CACHE_ERR_URL_TOO_LONG};
  // These limits must hold before anything is copied, because data and url_rec below are fixed
  // arrays of exactly these sizes. The sum is taken in 32 bits, so two large 16-bit lengths cannot
  // wrap.
  if (std::uint32_t{record.header_length} + record.body_length > CACHE_ENTRY_BYTES_MAX)
    return {CACHE_FAILED, CACHE_ERR_STORAGE};
  if ((record.http_flag & 0x7F) != CACHE_ROW_HTTP) return {CACHE_FAILED, CACHE_ERR_STORAGE};

  CacheDescriptor d{};
  d.expiry = record.expiry;
  for (std::uint32_t i = 0; i < length; ++i) d.checksum += static_cast<std::uint8_t>(url[i]);
  d.mode = record.mode;
  d.lock = 0;
  // The complete flag is what makes open() accept the descriptor; without it the slot and its
  // blocks are freed at the next start.
  d.kind = static_cast<std::uint8_t>(record.http_flag | CACHE_KIND_COMPLETE);
  d.status = record.status;
  d.url_length = static_cast<std::uint16_t>(length + 1);
  d.header_length = record.header_length;
  d.body_length = record.body_length;
  // Slots that get no block must hold CACHE_NO_BLOCK: descriptor_sound() demands it and release()
  // skips them.
  d.blocks.fill(CACHE_NO_BLOCK);

  // The data to write: the record's, or for a 304 the old entry's body under merged headers.
  // The replaced entry is read and released before any eviction, so a refresh never evicts the
  // very entry it refreshes.
  std::array<std::uint8_t, CACHE_ENTRY_BYTES_MAX> data{};
  std::uint32_t total = std::uint32_t{record.header_length} + record.body_length;
  if (record.header_length) std::memcpy(data.data(), record.headers, record.header_length);
  if (record.body_length) std::memcpy(data.data() + record.header_length, record.body, record.body_length);

  std::uint32_t old = 0;
  if (count_ && find(url, length, d.checksum, record.mode, &old)) {
    // A 304 brings headers but no new content, so the old body is kept and its headers are brought
    // up to date. Other replies simply take the old entry's place.
    if (record.status == CACHE_STATUS_NOT_MODIFIED) {
      const CacheDescriptor o = list_[old];
      std::array<std::uint8_t, CACHE_ENTRY_BYTES_MAX> prev{};
      std::uint8_t r = PMM_OK;
      const std::uint32_t prev_total = std::uint32_t{o.header_length} + o.body_length;
      if (!read_data(o, 0, prev_total, prev.data(), &r)) {
        clear();
        return {CACHE_FAILED, CACHE_ERR_STORAGE};
      }
      std::uint16_t type = WSP_CT_ABSENT, charset = WSP_CT_ABSENT;
      wsp_hdr_content_type_get(prev.data(), o.header_length, 0, &type, &charset);
      // The content type stands at the front of the block as a bare value, so it is cut off both
      // sides before the merge and the old one is put back afterwards.
      const std::uint32_t lead = leading_length(prev.data(), o.header_length);
      const std::uint32_t new_lead = leading_length(record.headers, record.header_length);
      if (type == WSP_CT_ABSENT || type == WSP_CT_UNKNOWN || lead == 0) {
        clear();
        return {CACHE_FAILED, CACHE_ERR_STORAGE};
      }
      WspHdrBlock* merged = wsp_hdr_merge(prev.data() + lead, o.header_length - lead, record.headers + new_lead,
                                          record.header_length - new_lead, false);
      if (!merged) {
        clear();
        return {CACHE_FAILED, CACHE_ERR_STORAGE};
      }
      // The old content type, with its parameters, leads the merged headers.
      const std::uint32_t headers = lead + merged->used;
      // This return comes before release(), so when the merged entry would be too big the old one
      // stays in the cache.
      if (headers + o.body_length > CACHE_ENTRY_BYTES_MAX) {
        wsp_hdr_block_free(merged, true, true);
        return {CACHE_FAILED, CACHE_ERR_STORAGE};
      }
      std::array<std::uint8_t, CACHE_ENTRY_BYTES_MAX> next{};
      std::memcpy(next.data(), prev.data(), lead);
      if (merged->used) std::memcpy(next.data() + lead, merged->buffer, merged->used);
      if (o.body_length) std::memcpy(next.data() + headers, prev.data() + o.header_length, o.body_length);
      wsp_hdr_block_free(merged, true, true);
      data = next;
      total = headers + o.body_length;
      d.header_length = static_cast<std::uint16_t>(headers);
      d.body_length = o.body_length;
      // Keeps the status the body first came with, so a later lookup does not report 304 for it.
      d.status = o.status;
      // The expiry is worked out again from the merged headers and the new request and reply
      // times, in place of the one in the record.
      d.expiry = static_cast<std::uint32_t>(
          wsp_hdr_cache_expiry(data.data(), headers, 0, record.request_time, record.reply_time));
    }
    release(old);
  }

  // Counted only now because a merge changes total.
  const std::uint32_t need = blocks_for(total);
  while (count_ && (CACHE_BLOCKS - used_blocks()) < need) evict();
  // The loop above ends early only with an empty list, so a shortage here means that bits are set
  // for blocks no listed entry owns; clearing resets them.
  if (CACHE_BLOCKS - used_blocks() < need) {
    clear();
    return {CACHE_FAILED, CACHE_ERR_STORAGE};
  }
  // CACHE_ENTRIES is no valid slot and stands for none found. The lowest free slot is taken.
  std::uint32_t entry = CACHE_ENTRIES;
  for (std::uint32_t n = 0; n < CACHE_ENTRIES && entry == CACHE_ENTRIES; ++n)
    if (!bit(work_entries_, n)) entry = n;
  if (entry == CACHE_ENTRIES) {
    clear();
    return {CACHE_FAILED, CACHE_ERR_STORAGE};
  }
  d.entry = entry;
  // The blocks need not be neighbours: with 0, 1 and 3 in use, an entry that needs three gets 2, 4
  // and 5. Their order in d.blocks is the order of the data.
  std::uint32_t given = 0;
  for (std::uint32_t b = 0; b < CACHE_BLOCKS && given < need; ++b)
    if (!bit(work_blocks_, b)) d.blocks[given++] = b;
  set_bit(work_entries_, entry);
  for (std::uint32_t i = 0; i < need; ++i) set_bit(work_blocks_, d.blocks[i]);

  // The closing zero is stored too, because find() checks for it.
  std::array<std::uint8_t, CACHE_URL_BYTES_MAX> url_rec{};
  std::memcpy(url_rec.data(), url, length + 1);
  if (write_record(CACHE_GROUP_URLS, static_cast<std::uint16_t>(entry), url_rec.data(), length + 1) != PMM_OK ||
      !write_data(d, data.data(), total)) {
    clear();
    return {CACHE_FAILED, CACHE_ERR_STORAGE};
  }
  // The entry becomes visible to find() only once its URL and data have been written.
  list_[count_++] = d;
  // The handset ends without disposing of its servers, so a descriptor left for the next
  // store would be lost with the entry at every exit: it is saved at once.
  if (!save_descriptors()) return {CACHE_FAILED, CACHE_ERR_STORAGE};
  return {CACHE_DONE, 0};
}

// Without a URL this empties the cache. Otherwise it releases the first entry that matches the URL
// and mode, then brings PMM up to date.
CacheAnswer CacheServer::remove(const char* url, std::uint8_t mode) {
  if (!open()) return {CACHE_FAILED, CACHE_ERR_OPEN};
  if (!url) {
    clear();
    return {CACHE_DONE, 0};
  }
  const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(url));
  std::uint32_t checksum = 0;
  for (std::uint32_t i = 0; i < length; ++i) checksum += static_cast<std::uint8_t>(url[i]);
  std::uint32_t at = 0;
  if (!count_ || !find(url, length, checksum, mode, &at)) {
    clear();
    return {CACHE_FAILED, CACHE_ERR_STORAGE};
  }
  release(at);
  // Entries stored since the last save get their descriptors before the bitmaps name them.
  if (!save_descriptors() || !write_bitmaps()) {
    clear();
    return {CACHE_FAILED, CACHE_ERR_STORAGE};
  }
  return {CACHE_DONE, 0};
}

// Saves what is still unsaved, then resets open_ so that the next call reads everything from PMM
// again. The bitmaps can stay as they are because open() loads them afresh.
void CacheServer::dispose() {
  if (open_) save_descriptors();
  count_ = 0;
  open_ = false;
}
