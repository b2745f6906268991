/*
 * Converts picture messages between heap records, fixed-size persistent records, the SMS form and
 * PC transfer blocks. picture_read and picture_write pick the message group or the profiles'
 * picture store by index; labels, PC answers and list menus are built from what picture_read
 * returns. Pixels form one continuous bit stream without row padding, yet their buffers are sized
 * as if rows were padded, so block copies stay in bounds. Successful writes leave a marker in
 * g_written and g_written_index that stays until picture_last_written_clear. Installed hooks can
 * supply contact names and take the PC replies.
 */
#include "mmi/apps/pictures/picture_msg_store.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/apps/profiles/picture_store.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/paint/ui_image.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {

// Record layout: flags, digit count, type of number, D digit bytes, text kind, text length
// (big-endian), the text, the picture header and the pixels.
constexpr std::size_t kFixedBytes = 11;     // everything but the digits, the text and the pixels
constexpr std::size_t kPictureHeader = 4;   // info, width, height, depth
constexpr std::size_t kMaxDigits = SMS_ADDRESS_DIGITS;
constexpr std::size_t kSenderBytes = SMS_ADDRESS_FIELD;
// An 8-bit text leaves three bytes more than a UCS-2 one.
constexpr std::size_t kEightBitSlack = 3;
constexpr std::uint8_t kSmsVersion = '0';
// The first byte of an item in picture_sms_encode; a big-endian 16-bit length and the item's bytes
// follow it.
constexpr std::uint8_t kItemText = 0, kItemTextUcs2 = 1, kItemPicture = 2;

PicturesHooks g_hooks;
// Set through mark_written after an accepted write; g_written_index means something only while
// this is true.
bool g_written = false;
std::uint8_t g_written_index = 0;

// Two digits share a byte and an odd last digit takes a byte of its own: 11 digits need 6 bytes.
std::size_t digit_bytes(std::uint8_t count) { return (count + 1u) / 2u; }

// The room a text has in a record beside the digits and the picture; 0 when none is left.
std::size_t text_room(std::size_t digits, std::size_t pixels, std::uint8_t kind) {
  // A 72 x 28 picture takes 252 bytes, so without digits a UCS-2 text has 400 - 11 - 252 = 137
  // bytes and an 8-bit text 134.
  const std::size_t used = kFixedBytes + digits + pixels + (kind == PICTURE_TEXT_8BIT ? kEightBitSlack : 0);
  // Compared before subtracting because the values are unsigned: a full record would otherwise
  // wrap round to a huge room.
  return used >= PICTURE_RECORD_BYTES ? 0 : PICTURE_RECORD_BYTES - used;
}

bool is_store_index(std::uint8_t i) { return i < PICTURE_STORE_COUNT; }
bool is_profile_index(std::uint8_t i) { return i >= PICTURE_FIRST_PROFILE && i <= PICTURE_LAST_PROFILE; }

// Returns a blank one-bit picture or null, never a half-built one. The struct and its pixels are
// separate heap blocks, and the pixel block has the padded size from picture_record_pixel_bytes
// although the bits in it run on without padding.
PictureMessageBitmap* bitmap_new(std::uint16_t w, std::uint16_t h) {
  auto* b = static_cast<PictureMessageBitmap*>(os_mem_alloc(sizeof(PictureMessageBitmap)));
  if (b == nullptr) return nullptr;
  std::memset(b, 0, sizeof *b);
  const std::size_t n = picture_record_pixel_bytes(w, h);
  b->pixels = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (b->pixels == nullptr) {
    os_mem_free(b);
    return nullptr;
  }
  std::memset(b->pixels, 0, n);
  b->width = w;
  b->height = h;
  b->depth = 1;
  b->view = PICTURE_VIEW_VALUE;
  return b;
}

// Cleared so that sender, text and picture start out null; read_stored relies on this when it
// drops a record that got no parts.
PictureMessageRecord* record_new() {
  auto* r = static_cast<PictureMessageRecord*>(os_mem_alloc(sizeof(PictureMessageRecord)));
  if (r != nullptr) std::memset(r, 0, sizeof *r);
  return r;
}

// Copies n units and adds the terminator itself, so s may be the start of a longer string, as when
// picture_label cuts a text.
Ucs2String ucs2_copy(const Ucs2Char* s, std::size_t n) {
  auto* out = static_cast<Ucs2String>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  if (n != 0) std::memcpy(out, s, n * sizeof(Ucs2Char));
  out[n] = 0;
  return out;
}

// The nonzero width and height matter for deleted slots: the zeros picture_delete writes fail here
// and so give no picture.
bool header_valid(const std::uint8_t* h) { return h[0] == 0 && h[1] != 0 && h[2] != 0 && h[3] == 1; }

// A new sender block {count, type, BCD digits, 0xFF behind} from count, type and digits.
std::uint8_t* sender_new(std::uint8_t count, std::uint8_t type, const std::uint8_t* digits) {
  auto* s = static_cast<std::uint8_t*>(os_mem_alloc(kSenderBytes));
  if (s == nullptr) return nullptr;
  std::memset(s, 0xFF, kSenderBytes);
  s[0] = count;
  s[1] = type;
  std::memcpy(s + 2, digits, digit_bytes(count));
  return s;
}

// A null block, a zero count and a count of 0xFF, the filler value, mean no sender. Larger counts
// are cut to kMaxDigits, which bounds the digit copies in write_stored and picture_pc_send.
std::uint8_t sender_count(const std::uint8_t* sender) {
  if (sender == nullptr || sender[0] == 0 || sender[0] == 0xFF) return 0;
  return static_cast<std::uint8_t>(std::min<std::size_t>(sender[0], kMaxDigits));
}

// Rebuilds the picture pixel by pixel through the profile store's accessors, so the result has the
// same bit order as a picture from the message group whatever layout the profile store uses.
PictureMessageRecord* read_profile(std::uint8_t index) {
  std::uint8_t* rec = ui_picture_load(PICTURE_STORE_GROUP_USER, static_cast<std::uint8_t>(index - PICTURE_FIRST_PROFILE));
  if (rec == nullptr) return nullptr;
  const std::uint16_t w = picture_store_width(rec), h = picture_store_height(rec);
  PictureMessageRecord* r = record_new();
  PictureMessageBitmap* b = r != nullptr ? bitmap_new(w, h) : nullptr;
  if (b == nullptr) {
    // The record owns no parts yet, so freeing the block alone is enough.
    if (r != nullptr) os_mem_free(r);
    os_mem_free(rec);
    return nullptr;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows follow each other without padding. At width 72, pixel x = 3, y = 1 is bit 75, which
      // is byte 9 with mask 0x80 >> 3 = 0x10.
      const std::size_t bit = static_cast<std::size_t>(y) * w + x;
      if (picture_store_pixel(rec, x, y)) b->pixels[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    }
  os_mem_free(rec);
  r->picture = b;
  r->text_origin = PICTURE_TEXT_UCS2;
  return r;
}

// Parses one record front to back, checking each offset against the size before using it. Damaged
// sender or text lengths reject the whole record, while a bad picture header or pixel length only
// loses the picture.
PictureMessageRecord* read_stored(std::uint8_t index, std::uint16_t* flags) {
  std::uint32_t size = 0;
  if (pmm_record_size(PICTURE_GROUP, index, &size) != PMM_OK || size < kFixedBytes) return nullptr;
  std::array<std::uint8_t, PICTURE_RECORD_BYTES> rec{};
  // A record stored longer than the buffer is read only up to the buffer's 400 bytes.
  size = std::min<std::uint32_t>(size, PICTURE_RECORD_BYTES);
  if (pmm_record_read(PICTURE_GROUP, index, 0, static_cast<std::int32_t>(size), rec.data()) != PMM_OK) return nullptr;
  const std::uint8_t count = rec[2];
  // Must come before the digits are used, since the count fixes the offsets of the fields behind
  // them and the size of the copy into the sender block.
  if (count > kMaxDigits) return nullptr;
  const std::size_t d = digit_bytes(count);
  const std::size_t text_at = 7 + d;
  // Once this holds, the kind byte at 4 + d and the two length bytes at 5 + d lie inside the bytes
  // read.
  if (text_at > size) return nullptr;
  const std::uint8_t kind = rec[4 + d];
  std::size_t t = load_be16(rec.data() + 5 + d);
  if (kind > PICTURE_TEXT_UCS2 || text_at + t > size) return nullptr;
  if (kind == PICTURE_TEXT_UCS2) t &= ~std::size_t{1};

  PictureMessageRecord* r = record_new();
  if (r == nullptr) return nullptr;
  // Set before the parts are looked at, so a caller can receive flags together with a null record.
  if (flags != nullptr) *flags = load_le16(rec.data());
  r->text_origin = kind;
  // If this allocation fails the sender stays null and the message still reads, just without its
  // sender.
  if (count != 0) r->sender = sender_new(count, rec[3], rec.data() + 4);
  if (t != 0) {
    const std::uint8_t* src = rec.data() + text_at;
    // The length is in bytes, so a UCS-2 length of 20 gives 10 characters, while 8-bit text has
    // one character for each byte.
    const std::size_t chars = kind == PICTURE_TEXT_UCS2 ? t / 2 : t;
    r->text = static_cast<Ucs2String>(os_mem_alloc((chars + 1) * sizeof(Ucs2Char)));
    if (r->text != nullptr) {
      if (kind == PICTURE_TEXT_UCS2) {
        for (std::size_t i = 0; i < chars; ++i) r->text[i] = load_le16(src + 2 * i);
      } else {
        // The code page only: a stored byte is plain text, never a text reference.
        for (std::size_t i = 0; i < chars; ++i) r->text[i] = local_char_to_ucs2(src[i]);
      }
      r->text[chars] = 0;
    }
  }
  // The picture has no offset of its own; it starts right behind the text. With 10 digits and 20
  // text bytes the header is at 7 + 5 + 20 = 32.
  const std::size_t header_at = text_at + t;
  if (header_at + kPictureHeader <= size && header_valid(rec.data() + header_at)) {
    const std::uint16_t w = rec[header_at + 1], h = rec[header_at + 2];
    const std::size_t p = picture_record_pixel_bytes(w, h);
    if (header_at + kPictureHeader + p <= size) {
      r->picture = bitmap_new(w, h);
      if (r->picture != nullptr) {
        std::memcpy(r->picture->pixels, rec.data() + header_at + kPictureHeader, p);
        r->picture->info = 0;
      }
    }
  }
  // This is how an emptied slot reads as missing: a cleared record has text length 0 and a picture
  // width of 0.
  if (r->picture == nullptr && r->text == nullptr) {
    picture_message_free(r);
    return nullptr;
  }
  return r;
}

void mark_written(std::uint8_t index) {
  g_written = true;
  g_written_index = index;
}

// Lays out a full 400-byte record. The sender and picture get their space first and the text is
// cut to what remains; if the first two alone do not fit, nothing is written.
bool write_stored(std::uint8_t index, const PictureMessageRecord* record, std::uint16_t flags) {
  const std::uint8_t count = sender_count(record->sender);
  const std::size_t d = digit_bytes(count);
  const PictureMessageBitmap* pic = record->picture;
  // Width and height are one byte each in the record, so a picture that does not fit them is left
  // out and the rest is still stored.
  if (pic != nullptr && (pic->width == 0 || pic->height == 0 || pic->width > 255 || pic->height > 255)) pic = nullptr;
  const std::size_t p = pic != nullptr ? picture_record_pixel_bytes(pic->width, pic->height) : 0;
  // An 84 x 48 picture needs 11 x 48 = 528 bytes and is refused here.
  if (kFixedBytes + d + p > PICTURE_RECORD_BYTES) return false;
  const std::uint8_t kind = record->text_origin == PICTURE_TEXT_8BIT ? PICTURE_TEXT_8BIT : PICTURE_TEXT_UCS2;

  auto* rec = static_cast<std::uint8_t*>(os_mem_alloc(PICTURE_RECORD_BYTES));
  if (rec == nullptr) return false;
  // The clearing also provides the zero bytes behind the pixels and at the unused end, so old heap
  // contents do not reach storage.
  std::memset(rec, 0, PICTURE_RECORD_BYTES);
  store_le16(rec, flags);
  rec[2] = count;
  rec[3] = count != 0 ? record->sender[1] : PICTURE_NO_SENDER_TYPE;
  if (count != 0) std::memcpy(rec + 4, record->sender + 2, d);
  rec[4 + d] = kind;
  const std::size_t room = text_room(d, p, kind);
  std::size_t t = 0;
  std::uint8_t* text = rec + 7 + d;
  if (record->text != nullptr) {
    const std::size_t chars = ucs2_strlen(record->text);
    if (kind == PICTURE_TEXT_UCS2) {
      // Room is in bytes: 137 bytes hold 68 characters, and the odd byte stays unused.
      const std::size_t n = std::min(chars, room / 2);
      for (std::size_t i = 0; i < n; ++i) store_le16(text + 2 * i, record->text[i]);
      t = 2 * n;
    } else {
      t = std::min(chars, room);
      ucs2_to_local(text, record->text, static_cast<std::uint16_t>(t));
    }
  }
  // Written after the text because only now is the cut length known; read_stored finds the picture
  // from this value.
  store_be16(rec + 5 + d, static_cast<std::uint16_t>(t));
  std::uint8_t* header = text + t;
  if (pic != nullptr) {
    header[0] = 0;
    header[1] = static_cast<std::uint8_t>(pic->width);
    header[2] = static_cast<std::uint8_t>(pic->height);
    header[3] = 1;
    // A holder keeps at least the unpadded pixels; the rest of the block stays clear.
    std::memcpy(header + kPictureHeader, pic->pixels, (static_cast<std::size_t>(pic->width) * pic->height + 7) / 8);
  }
  std::uint8_t ticket = 0;
  // The record call takes the block over on every path.
  if (pmm_record_write(PICTURE_GROUP, index, rec, PICTURE_RECORD_BYTES, &ticket) != PMM_OK) return false;
  // Reached only after the record call has accepted the write, so a refused write leaves the
  // earlier marker in place.
  mark_written(index);
  return true;
}

// The formatted text is copied out because callers of picture_label free the label they get.
Ucs2String format_copy(std::uint16_t text, int number) {
  text_format(text_ref(text), {number});
  const Ucs2Char* s = text_format_result();
  return ucs2_copy(s, ucs2_strlen(s));
}

Ucs2String ascii_copy(const char* s) {
  const std::size_t n = std::strlen(s);
  auto* out = static_cast<Ucs2String>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  // Through unsigned char, so a byte above 0x7F does not become a negative value and then a wrong
  // character.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(s[i]);
  out[n] = 0;
  return out;
}

// Hands the record on to the hook if one is set, else to the driver interface. The caller must not
// touch the record afterwards.
void pc_reply(PicturePcRecord* record) {
  if (g_hooks.pc_reply != nullptr)
    g_hooks.pc_reply(record);
  else
    pc_picture_message_reply(record);
}

// A new inline text reference of the picture's label, for a list item (freed with the list).
std::uint8_t* label_ref(const PictureMessageRecord* record, std::uint8_t index) {
  Ucs2String label = picture_label(record, index);
  if (label == nullptr) return nullptr;
  const std::size_t n = ucs2_strlen(label);
  // Two marker bytes, then the characters and their terminator: a label of 5 characters takes 2 +
  // 6 x 2 = 14 bytes.
  auto* ref = static_cast<std::uint8_t*>(os_mem_alloc(2 + (n + 1) * sizeof(Ucs2Char)));
  if (ref != nullptr) {
    ref[0] = kTextRefMark;
    ref[1] = kTextRefInline;
    std::memcpy(ref + 2, label, (n + 1) * sizeof(Ucs2Char));
  }
  os_mem_free(label);
  return ref;
}

struct ListRange {
  std::uint8_t first, last;  // indexes of the store
  bool profiles;             // and 20-25
  std::uint16_t event;
};
// Reads the current application at the time of the call, so the same list number can show other
// slots and send another event when a different application is active.
ListRange list_range() {
  switch (ui_word(UI_WORD_APPLICATION)) {
    case APPL_PICTURE_SLOT_8: return {0, PICTURE_FIRST_TEMPLATE - 1, false, EV_PICTURE_SLOT_CHOSEN};
    case APPL_PICTURE_TEMPLATE_SLOT: return {PICTURE_FIRST_TEMPLATE, PICTURE_STORE_COUNT - 1, false, EV_PICTURE_SLOT_CHOSEN};
    case APPL_PICTURE_CHOOSE: return {0, PICTURE_STORE_COUNT - 1, true, EV_PICTURE_PICKED};
    default: return {0, PICTURE_STORE_COUNT - 1, true, EV_PICTURE_CHOSEN};
  }
}

}  // namespace

std::size_t picture_record_pixel_bytes(std::uint16_t width, std::uint16_t height) {
  // For a 10 x 3 picture this gives 2 x 3 = 6 bytes, while its 30 unpadded bits fill only 4. At
  // width 72 both ways give the same size.
  return (width + 7u) / 8u * static_cast<std::size_t>(height);
}

// The struct is copied, so the caller's own may go away, but the functions it points to must stay
// callable.
void pictures_hooks_set(const PicturesHooks& hooks) { g_hooks = hooks; }
const PicturesHooks& pictures_hooks() { return g_hooks; }

PictureMessageRecord* picture_read(std::uint8_t index, std::uint16_t* flags) {
  // Cleared first, so a refused index or an unreadable slot does not leave the caller's old value
  // behind.
  if (flags != nullptr) *flags = 0;
  if (is_profile_index(index)) {
    if (flags != nullptr) *flags = PICTURE_FLAGS_NEW;
    return read_profile(index);
  }
  if (is_store_index(index)) return read_stored(index, flags);
  return nullptr;
}

bool picture_write(std::uint8_t index, const PictureMessageRecord* record, std::uint16_t flags) {
  if (record == nullptr) return false;
  if (is_store_index(index)) return write_stored(index, record, flags);
  // The profiles' store takes pixels only: a record without a picture is refused, and any sender,
  // text and flags are not kept.
  if (!is_profile_index(index) || record->picture == nullptr) return false;
  const PictureMessageBitmap* pic = record->picture;
  if (!picture_store_write_rows(1, static_cast<std::uint8_t>(index - PICTURE_FIRST_PROFILE), pic->pixels, pic->width,
                                pic->height))
    return false;
  mark_written(index);
  return true;
}

// The slot is overwritten with zeros, which read_stored reports as null. The last-written marker
// is not touched, as this does not go through write_stored.
bool picture_delete(std::uint8_t index) {
  if (!is_store_index(index)) return false;
  auto* rec = static_cast<std::uint8_t*>(os_mem_alloc(PICTURE_RECORD_BYTES));
  if (rec == nullptr) return false;
  std::memset(rec, 0, PICTURE_RECORD_BYTES);
  std::uint8_t ticket = 0;
  return pmm_record_write(PICTURE_GROUP, index, rec, PICTURE_RECORD_BYTES, &ticket) == PMM_OK;
}

// Counts by reading whole records and stops at the first gap: with 0-2 and 4 filled and 3 deleted,
// the answer is 3.
std::uint8_t picture_count() {
  std::uint8_t n = 0;
  for (; n < PICTURE_STORE_COUNT; ++n) {
    PictureMessageRecord* r = picture_read(n);
    if (r == nullptr) break;
    picture_message_free(r);
  }
  return n;
}

void picture_record_free(PictureMessageRecord** record) {
  if (record == nullptr) return;
  picture_message_free(*record);
  *record = nullptr;
}

void picture_view_free(PictureMessageRecord** record, Ucs2String* display_text, MonoBitmap** display_bitmap) {
  picture_record_free(record);
  if (display_text != nullptr && *display_text != nullptr) {
    os_mem_free(*display_text);
    *display_text = nullptr;
  }
  if (display_bitmap != nullptr) {
    mono_bitmap_free(*display_bitmap);
    *display_bitmap = nullptr;
  }
}

// Slots 0-7 try the sender's name, the number, the start of the text and then a numbered label.
// Templates and saved pictures go straight to the numbered label, and an index outside the known
// ranges gets a fixed word.
Ucs2String picture_label(const PictureMessageRecord* record, std::uint8_t index) {
  if (index > PICTURE_LAST_PROFILE || (index >= PICTURE_STORE_COUNT && index < PICTURE_FIRST_PROFILE))
    return ascii_copy("*Picture*");
  if (index < PICTURE_FIRST_TEMPLATE && record != nullptr) {
    if (sender_count(record->sender) != 0) {
      std::array<std::uint8_t, kSenderBytes> field{};
      std::memcpy(field.data(), record->sender, kSenderBytes);
      // The copy carries the limited count, so the conversion is not given a digit count above
      // kMaxDigits and the record itself stays unchanged.
      field[0] = sender_count(record->sender);
      char number[SMS_ADDRESS_TEXT] = {};
      sms_tp_address_to_text(field.data(), number);
      if (g_hooks.pb_name_by_number != nullptr) {
        if (Ucs2Char* name = g_hooks.pb_name_by_number(number)) return name;
      }
      if (number[0] != 0) return ascii_copy(number);
    }
    if (record->text != nullptr && record->text[0] != 0)
      return ucs2_copy(record->text, std::min<std::size_t>(ucs2_strlen(record->text), PICTURE_LABEL_TEXT_CHARS));
  }
  if (index < PICTURE_FIRST_TEMPLATE) return format_copy(TEXT_PICTURE_LABEL_PICTURE, index + 1);
  // Numbers start at 1 within their group: index 8 is template 1, and index 20 is saved picture 1.
  if (index < PICTURE_STORE_COUNT) return format_copy(TEXT_PICTURE_LABEL_TEMPLATE, index - PICTURE_FIRST_TEMPLATE + 1);
  return format_copy(TEXT_PICTURE_LABEL_SAVED, index - PICTURE_FIRST_PROFILE + 1);
}

Ucs2String picture_display_text(const PictureMessageRecord* record, const Ucs2Char* sender_text) {
  const Ucs2Char* text = record != nullptr ? record->text : nullptr;
  const std::size_t t = text != nullptr ? ucs2_strlen(text) : 0;
  std::size_t s = sender_text != nullptr ? ucs2_strlen(sender_text) : 0;
  if (s != 0 && sender_text[s - 1] == 12) --s;
  const bool both = t != 0 && s != 0;
  // The line break counts only when both parts exist. Text "Hi" with sender "Bob" and a form feed
  // gives 2 + 1 + 3 = 6 characters. With both parts missing the result is an empty string, not
  // null.
  const std::size_t n = t + (both ? 1 : 0) + s;
  auto* out = static_cast<Ucs2String>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  std::size_t k = 0;
  for (std::size_t i = 0; i < t; ++i) out[k++] = text[i];
  if (both) out[k++] = 10;
  for (std::size_t i = 0; i < s; ++i) out[k++] = sender_text[i];
  out[k] = 0;
  return out;
}

// Works out the exact length first, then fills one block: a version byte, a text item unless the
// text is empty, and a picture item if there is one.
std::size_t picture_sms_encode(const PictureMessageRecord* record, std::uint8_t** out) {
  *out = nullptr;
  if (record == nullptr) return 0;
  const std::size_t chars = record->text != nullptr ? ucs2_strlen(record->text) : 0;
  const bool ucs2 = record->text_origin != PICTURE_TEXT_8BIT;
  const std::size_t t = ucs2 ? 2 * chars : chars;
  const PictureMessageBitmap* pic = record->picture;
  const std::size_t p = pic != nullptr ? picture_record_pixel_bytes(pic->width, pic->height) : 0;
  // Item lengths are 16-bit and the picture's sides 8-bit; larger values would be cut off and no
  // longer match the bytes that follow.
  if (t > 0xFFFF || p + kPictureHeader > 0xFFFF || (pic != nullptr && (pic->width > 255 || pic->height > 255))) return 0;
  // Ten UCS-2 characters and a 72 x 28 picture give 1 + (3 + 20) + (3 + 4 + 252) = 283 bytes.
  const std::size_t n = 1 + (chars != 0 ? 3 + t : 0) + (pic != nullptr ? 3 + kPictureHeader + p : 0);
  auto* m = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (m == nullptr) return 0;
  std::memset(m, 0, n);
  std::size_t k = 0;
  m[k++] = kSmsVersion;
  if (chars != 0) {
    m[k] = ucs2 ? kItemTextUcs2 : kItemText;
    store_be16(m + k + 1, static_cast<std::uint16_t>(t));
    k += 3;
    if (ucs2) {
      for (std::size_t i = 0; i < chars; ++i) store_le16(m + k + 2 * i, record->text[i]);
    } else {
      // Code-page bytes: what a peer reads as the item's ISO 8859-1 text.
      ucs2_to_local(m + k, record->text, static_cast<std::uint16_t>(chars));
    }
    k += t;
  }
  if (pic != nullptr) {
    m[k] = kItemPicture;
    store_be16(m + k + 1, static_cast<std::uint16_t>(p + kPictureHeader));
    m[k + 3] = pic->info;
    m[k + 4] = static_cast<std::uint8_t>(pic->width);
    m[k + 5] = static_cast<std::uint8_t>(pic->height);
    m[k + 6] = 1;
    // Copies the unpadded bits only. The item length counts the padded size, so any difference
    // goes out as the zeros set above.
    std::memcpy(m + k + 7, pic->pixels, (static_cast<std::size_t>(pic->width) * pic->height + 7) / 8);
    k += 3 + kPictureHeader + p;
  }
  *out = m;
  return k;
}

// An empty slot is still answered, so true means that a reply was handed over, not that a picture
// exists.
bool picture_pc_send(std::uint8_t index) {
  if (!is_store_index(index) && !is_profile_index(index)) return false;
  auto* pc = static_cast<PicturePcRecord*>(os_mem_alloc(sizeof(PicturePcRecord)));
  if (pc == nullptr) return false;
  std::memset(pc, 0, sizeof *pc);
  std::memset(pc->sender, 0xFF, sizeof pc->sender);
  std::uint16_t flags = 0;
  PictureMessageRecord* r = picture_read(index, &flags);
  const std::size_t chars = r != nullptr && r->text != nullptr ? ucs2_strlen(r->text) : 0;
  const PictureMessageBitmap* pic = r != nullptr ? r->picture : nullptr;
  const std::size_t p = pic != nullptr ? picture_record_pixel_bytes(pic->width, pic->height) : 0;
  const std::size_t t = 2 * chars;
  // An empty slot still answers a (blank) picture header of 4 bytes.
  const std::size_t picture_bytes = kPictureHeader + p;
  // Text and picture share one block, so the receiver frees a single pointer. The header is
  // included even without a picture, so the size is at least 4.
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(t + picture_bytes));
  if (block == nullptr) {
    picture_message_free(r);
    os_mem_free(pc);
    return false;
  }
  std::memset(block, 0, t + picture_bytes);
  for (std::size_t i = 0; i < chars; ++i) store_le16(block + 2 * i, r->text[i]);
  std::uint8_t* header = block + t;
  if (pic != nullptr) {
    header[1] = static_cast<std::uint8_t>(pic->width);
    header[2] = static_cast<std::uint8_t>(pic->height);
    header[3] = 1;
    std::memcpy(header + kPictureHeader, pic->pixels, p);
  }
  pc->text = block;
  pc->picture = header;
  if (r == nullptr) {
    // The count and type become 0 and the digit bytes keep their 0xFF filler.
    pc->sender[0] = pc->sender[1] = 0;
    pc->picture_length = static_cast<std::uint16_t>(kPictureHeader);
  } else {
    pc->text_kind = PICTURE_TEXT_UCS2;
    const std::uint8_t count = sender_count(r->sender);
    pc->sender[0] = count;
    pc->sender[1] = count != 0 ? r->sender[1] : 0;
    if (count != 0) std::memcpy(pc->sender + 2, r->sender + 2, digit_bytes(count));
    pc->text_length = static_cast<std::uint16_t>(t);
    // A message that has only text reports length 0, unlike an empty slot, which reports the 4
    // header bytes.
    pc->picture_length = static_cast<std::uint16_t>(pic != nullptr ? picture_bytes : 0);
    pc->flags = flags;
  }
  // The reply block holds copies, so the record can go before the reply is handed on.
  picture_message_free(r);
  pc_reply(pc);
  return true;
}

// Checks the transfer's lengths and pointers before building a record from it. Each failed check
// only clears ok, so control still reaches the frees at the end.
bool picture_pc_store(std::uint8_t index, PicturePcRecord* record, std::size_t block_length) {
  if (record == nullptr) return false;
  bool ok = is_store_index(index);
  const std::uint8_t* base = record->text;
  const std::size_t t = record->text_length, pl = record->picture_length;
  const std::uint8_t count = record->sender[0];
  if (count > kMaxDigits) ok = false;
  const std::size_t d = ok ? digit_bytes(count) : 0;
  // Both lengths come from 16-bit fields, so their sum cannot overflow. An odd text length is
  // refused because UCS-2 takes two bytes a character.
  if (t + pl > block_length || ((t != 0 || pl != 0) && base == nullptr) || (t % 2) != 0) ok = false;
  // The picture must lie inside the block, behind nothing it would overlap.
  const std::uint8_t* pic = record->picture;
  if (ok && pl != 0) {
    const auto at = reinterpret_cast<std::uintptr_t>(pic), from = reinterpret_cast<std::uintptr_t>(base);
    // A picture needs its 4 header bytes and at least one pixel byte. The subtraction block_length
    // - pl cannot wrap, because t + pl was already found to fit the block.
    if (pl < 5 || pic == nullptr || at < from || at - from > block_length - pl) ok = false;
  }
  std::uint16_t w = 0, h = 0;
  std::size_t p = 0;
  if (ok && pl != 0) {
    if (!header_valid(pic)) ok = false;
    w = pic[1];
    h = pic[2];
    p = picture_record_pixel_bytes(w, h);
    // Unpadded pixels are enough: a 10 x 3 picture passes with 4 pixel bytes, though its buffer
    // holds 6.
    if (pl - kPictureHeader < (static_cast<std::size_t>(w) * h + 7) / 8) ok = false;
  }
  // Checked here so that a text too long for the record is refused; write_stored would silently
  // cut it.
  if (ok && (kFixedBytes + d + p > PICTURE_RECORD_BYTES || t > text_room(d, p, PICTURE_TEXT_UCS2))) ok = false;

  PictureMessageRecord* r = ok ? record_new() : nullptr;
  if (r != nullptr) {
    r->text_origin = PICTURE_TEXT_UCS2;
    if (count != 0) r->sender = sender_new(count, record->sender[1], record->sender + 2);
    if (t != 0) {
      r->text = static_cast<Ucs2String>(os_mem_alloc((t / 2 + 1) * sizeof(Ucs2Char)));
      if (r->text != nullptr) {
        for (std::size_t i = 0; i < t / 2; ++i) r->text[i] = load_le16(base + 2 * i);
        r->text[t / 2] = 0;
      }
    }
    if (pl != 0) {
      r->picture = bitmap_new(w, h);
      // The smaller size limits both sides of the copy, the transfer's pixels and the new buffer;
      // bytes not sent stay zero.
      if (r->picture != nullptr) std::memcpy(r->picture->pixels, pic + kPictureHeader, std::min(p, pl - kPictureHeader));
    }
    ok = (t == 0 || r->text != nullptr) && (pl == 0 || r->picture != nullptr) && write_stored(index, r, record->flags);
    picture_message_free(r);
  }
  // Released only now because the text, digits and pixels above were read straight from the
  // transfer's memory.
  if (record->text != nullptr) os_mem_free(record->text);
  os_mem_free(record);
  return ok;
}

bool pictures_factory_restore() {
  bool ok = true;
  for (std::uint8_t i = 0; i < PICTURE_STORE_COUNT; ++i) {
    PictureMessageRecord* r = record_new();
    if (r == nullptr) return false;
    r->picture = bitmap_new(PICTURE_WIDTH, PICTURE_HEIGHT);
    r->text_origin = PICTURE_TEXT_8BIT;
    if (r->picture != nullptr) {
      // Built-in pictures are UI images in the display's page format.
      const GfxImage* art = ui_image_get(static_cast<std::uint16_t>(PICTURE_FACTORY_IMAGE + i));
      // Missing art or art of another size leaves the pixels clear, and the slot is stored as a
      // blank picture that still reads as present.
      if (art != nullptr && art->width == PICTURE_WIDTH && art->height == PICTURE_HEIGHT) {
        for (int y = 0; y < PICTURE_HEIGHT; ++y)
          for (int x = 0; x < PICTURE_WIDTH; ++x) {
            // One art byte covers 8 pixels downwards, lowest bit on top. Pixel x = 5, y = 10 is
            // bit 2 of byte 72 + 5 = 77; it goes to bit 10 x 72 + 5 = 725, which is byte 90 with
            // mask 0x04.
            if ((art->data[x + PICTURE_WIDTH * (y / 8)] >> (y % 8) & 1) == 0) continue;
            const std::size_t bit = static_cast<std::size_t>(y) * PICTURE_WIDTH + x;
            r->picture->pixels[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
          }
      }
      // The write stands before the && so that it still runs after an earlier slot has failed; the
      // two group clears below use the same order.
      ok = write_stored(i, r, PICTURE_FLAGS_NEW) && ok;
    } else {
      ok = false;
    }
    picture_message_free(r);
  }
  std::uint8_t ticket = 0;
  ok = pmm_group_clear(PICTURE_STORE_GROUP_USER, &ticket) == PMM_OK && ok;
  ok = pmm_group_clear(PICTURE_STORE_GROUP_SAVER, &ticket) == PMM_OK && ok;
  return ok;
}

bool picture_last_written(std::uint8_t* index) {
  // The caller's index is left alone when nothing is marked. Asking does not clear the marker.
  if (g_written && index != nullptr) *index = g_written_index;
  return g_written;
}

void picture_last_written_clear() { g_written = false; }

bool picture_list_build(std::uint8_t list, std::uint8_t start) {
  const ListRange range = list_range();
  // The list's earlier contents go first, so the menu is built anew under the same number.
  menu_dyn_delete_free(list, 1);
  bool created = false;
  std::uint8_t wanted = 1, count = 0;
  auto add = [&](std::uint8_t index) {
    PictureMessageRecord* r = picture_read(index);
    if (r == nullptr) return;
    std::uint8_t* ref = label_ref(r, index);
    picture_message_free(r);
    if (ref == nullptr) return;
    // The menu is created with the first label that is ready, so a store without pictures creates
    // none.
    if (!created && !(created = menu_dyn_create(list, 64, 0, 0, text_ref(TEXT_PICTURE_LIST)))) {
      os_mem_free(ref);
      return;
    }
    DynMenuItem item{};
    item.data = ref;
    item.value = index;
    item.icon = MENU_NO_ICON;
    item.event = range.event;
    if (!menu_dyn_item_add(list, 0, item)) {
      // The menu did not take the label, so it is freed here; once added, it belongs to the list.
      os_mem_free(ref);
      return;
    }
    ++count;
    // Missing pictures before the start move it up.
    if (index < start) wanted = static_cast<std::uint8_t>(count + 1);
  };
  for (std::uint8_t i = range.first; i <= range.last; ++i) add(i);
  if (range.profiles)
    for (std::uint8_t i = PICTURE_FIRST_PROFILE; i <= PICTURE_LAST_PROFILE; ++i) add(i);
  if (count == 0) {
    if (created) menu_dyn_delete(list);
    return false;
  }
  // If nothing is listed at or after the start, wanted is one past the end, and the last item is
  // chosen instead.
  menu_dyn_open(list, std::min(wanted, count));
  return true;
}

bool picture_list_refresh(std::uint8_t list) {
  DynMenuHeader* h = menu_dyn_header(list);
  if (h == nullptr) return false;
  // Runs from the last item to the first, so removing one does not shift the items still to be
  // visited.
  for (std::uint8_t n = h->count; n >= 1; --n) {
    DynMenuItem* item = menu_dyn_item_get(list, n);
    if (item == nullptr) continue;
    const auto index = static_cast<std::uint8_t>(item->value);
    PictureMessageRecord* r = picture_read(index);
    std::uint8_t* ref = r != nullptr ? label_ref(r, index) : nullptr;
    picture_message_free(r);
    os_mem_free(const_cast<std::uint8_t*>(item->data));
    // The old label is already freed, so the item must get the new one or null before a removal
    // can look at it.
    item->data = ref;
    if (ref == nullptr) menu_dyn_item_remove(list, n);
  }
  // Fetched again because items may have been removed since the first lookup.
  h = menu_dyn_header(list);
  return h != nullptr && h->count != 0;
}
