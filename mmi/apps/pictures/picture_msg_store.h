// The picture-message store: fourteen picture messages (sender, text, a 72 x 28 picture) in
// the 400-byte records of persistent group 131 (pictures 0-7, templates 8-13), and the six
// user pictures of the profiles' picture store seen as indexes 20-25. Reading, writing, the
// labels of the picture lists, the SMS form of a picture message, the PC link's transfer
// records and the factory contents. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/apps/content/ota_picture.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t PICTURE_GROUP = 131;
inline constexpr std::size_t PICTURE_RECORD_BYTES = 400;
inline constexpr std::uint8_t PICTURE_STORE_COUNT = 14;  // indexes 0-13 live in group 131
inline constexpr std::uint8_t PICTURE_FIRST_TEMPLATE = 8;
inline constexpr std::uint8_t PICTURE_FIRST_PROFILE = 20;  // 20-25: the profiles' user pictures
inline constexpr std::uint8_t PICTURE_LAST_PROFILE = 25;
inline constexpr std::uint16_t PICTURE_FLAGS_NEW = 30;
inline constexpr std::uint8_t PICTURE_NO_SENDER_TYPE = 129;
inline constexpr std::uint8_t PICTURE_TEXT_8BIT = 0, PICTURE_TEXT_UCS2 = 1;
// Labels: the first characters of a text that names a picture.
inline constexpr std::size_t PICTURE_LABEL_TEXT_CHARS = 21;
// The factory pictures are UI images PICTURE_FACTORY_IMAGE + index (data/images).
inline constexpr std::uint16_t PICTURE_FACTORY_IMAGE = 950;
// Texts: the list header and the fixed labels.
inline constexpr std::uint16_t TEXT_PICTURE_LIST = 383, TEXT_PICTURE_LABEL_TEMPLATE = 818,
                               TEXT_PICTURE_LABEL_PICTURE = 819, TEXT_PICTURE_LABEL_SAVED = 820;

// Row-major pixels of a picture (most significant bit first, rows not padded) as a picture
// record holds them: ((width + 7) / 8) x height bytes, so a record's block copy never reads
// past the pixels of a picture whose rows are not whole bytes.
std::size_t picture_record_pixel_bytes(std::uint16_t width, std::uint16_t height);

// A new record (phone heap; the caller frees it with picture_record_free) or null: 20-25 from
// the profiles' store (no sender, no text), 0-13 from group 131. A record whose picture header
// is not {0, width, height, 1} or whose lengths leave the 400 bytes reads as its text only, or
// as null without a text. *flags (may be null) gets the record's picture flags.
PictureMessageRecord* picture_read(std::uint8_t index, std::uint16_t* flags = nullptr);
// Stores a record (not taken over): 0-13 into group 131, the text cut to the room left; 20-25
// the picture into the profiles' store. False for another index or a refused write.
bool picture_write(std::uint8_t index, const PictureMessageRecord* record, std::uint16_t flags = PICTURE_FLAGS_NEW);
// An all-zero record for 0-13.
bool picture_delete(std::uint8_t index);
// How many of 0-13, from 0 on, read before the first that does not.
std::uint8_t picture_count();
// Frees the record and its parts and clears the pointer (null is ignored).
void picture_record_free(PictureMessageRecord** record);
// The same, and the viewer's display text and display bitmap (each may be null).
struct MonoBitmap;
void picture_view_free(PictureMessageRecord** record, Ucs2String* display_text, MonoBitmap** display_bitmap);

// A new UCS-2 label (the caller frees it).
Ucs2String picture_label(const PictureMessageRecord* record, std::uint8_t index);
// A new text: the message text, a line break and the sender line (a trailing form feed of the
// sender line dropped); either part may be missing.
Ucs2String picture_display_text(const PictureMessageRecord* record, const Ucs2Char* sender_text);
// The SMS form (port 5514) in a new block through *out; its length, 0 (and *out null) on failure.
std::size_t picture_sms_encode(const PictureMessageRecord* record, std::uint8_t** out);

// The PC link's picture transfer record. The parts are one phone-heap block at `text` (the
// text bytes, UCS-2 little-endian, then the picture bytes {info, width, height, 1, pixels});
// `picture` points into it, behind the text. Whoever holds the record frees that block and
// the record.
inline constexpr std::size_t PICTURE_PC_SENDER_BYTES = 13;
struct PicturePcRecord {
  std::uint8_t* text;
  std::uint8_t* picture;
  void* unused;
  std::uint8_t text_kind;
  std::uint8_t sender[PICTURE_PC_SENDER_BYTES];
  std::uint16_t text_length;     // bytes
  std::uint16_t picture_length;  // header included; 0 without a picture
  std::uint16_t zero;
  std::uint16_t flags;
};
// Answers the PC's request for picture `index` (0-13, 20-25) through the reply sink; false
// for an index that is not sent (nothing is answered then).
bool picture_pc_send(std::uint8_t index);
// Stores a picture from the PC at 0-13; the record and its block are freed on every path.
// Lengths that leave the block's parts or the record's room are refused and nothing is written.
bool picture_pc_store(std::uint8_t index, PicturePcRecord* record, std::size_t block_length);

// Writes the factory contents of 0-13 and clears groups 128 and 129.
bool pictures_factory_restore();

// The last-written marker {1, index}: set by every successful write.
bool picture_last_written(std::uint8_t* index);
void picture_last_written_clear();

// What the store reaches of modules built elsewhere; unset: no names, the ddi's PC reply.
struct PicturesHooks {
  // A new UCS-2 name (the caller frees it) of the number, or null.
  Ucs2Char* (*pb_name_by_number)(const char* number) = nullptr;
  // The PC reply; takes the record over.
  void (*pc_reply)(PicturePcRecord* record) = nullptr;
};
void pictures_hooks_set(const PicturesHooks& hooks);
const PicturesHooks& pictures_hooks();

// The picture lists: a run-time list menu (header text 383) of the stored pictures with their
// labels, the items and their event by the current application (UI word 76): 200 lists 0-7
// and 201 lists 8-13 with event 6538; 222 lists 0-13 and the profiles' 20-25 with event 6555;
// any other lists those with event 6530. An item's value is its picture index. Opened at
// `start` (a picture index), moved up past missing pictures; false and no menu when empty.
inline constexpr std::uint16_t APPL_PICTURE_SLOT_8 = 200, APPL_PICTURE_TEMPLATE_SLOT = 201,
                               APPL_PICTURE_CHOOSE = 222;
inline constexpr std::uint16_t EV_PICTURE_CHOSEN = 6530, EV_PICTURE_SLOT_CHOSEN = 6538, EV_PICTURE_PICKED = 6555;
bool picture_list_build(std::uint8_t list, std::uint8_t start);
// Re-reads every listed picture: labels replaced, items of pictures gone removed; true while
// any remain.
bool picture_list_refresh(std::uint8_t list);
