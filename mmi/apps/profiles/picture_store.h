// The profiles' picture store: one-frame pictures in the records of persistent groups 128
// (kind 1, the six user pictures) and 129 (kind 2, the saver pictures of received profiles),
// index slot - 1, and the screen saver's picture of a saver kind. UI task only.
//
// Record: 16-bit value (30), 2 reserved bytes, then a multi-frame picture: a 32-byte header
// (little-endian 32-bit words: width at 12, height at 16, 0 at 20, the frame count 1 at 24, the
// frame size at 28), the 4-byte frame header and the pixels in pages of 8 rows (byte
// x + width * (y / 8), bit y % 8).
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t PICTURE_STORE_GROUP_USER = 128;
inline constexpr std::uint8_t PICTURE_STORE_GROUP_SAVER = 129;
inline constexpr std::uint8_t PICTURE_STORE_SLOTS = 6;
inline constexpr std::size_t PICTURE_STORE_HEADER = 40;
inline constexpr std::uint16_t PICTURE_STORE_VALUE = 30;
// The largest saver picture a profile message carries.
inline constexpr std::uint16_t PICTURE_STORE_MAX_WIDTH = 72;
inline constexpr std::uint16_t PICTURE_STORE_MAX_HEIGHT = 28;
// Saver kinds: 0-13 the picture-message store's pictures, 20-25 the pictures of group 128
// (a slot without a record shows its built-in picture), the two clocks.
inline constexpr std::uint8_t SAVER_KIND_STORED_LAST = 13;
inline constexpr std::uint8_t SAVER_KIND_USER_FIRST = 20;
inline constexpr std::uint8_t SAVER_KIND_ANALOG = 26;
inline constexpr std::uint8_t SAVER_KIND_DIGITAL = 27;
// The six built-in pictures of the user slots are UI images 964-969 (data/images); the digital
// clock saver is image 374; the analog clock is cut to the saver window's size.
inline constexpr std::uint16_t PICTURE_STORE_BUILTIN_IMAGE = 964;
inline constexpr std::uint16_t SAVER_DIGITAL_IMAGE = 374;
inline constexpr std::uint16_t SAVER_CLOCK_WIDTH = 72, SAVER_CLOCK_HEIGHT = 43;

// A new copy (phone heap) of record n of kind 1 or 2, null when there is none or it is broken.
std::uint8_t* picture_store_read(std::uint8_t kind, std::uint8_t n);
// Writes a picture given row by row (one bit per pixel, most significant first, rows unpadded)
// as record n; false for a bad kind, index or size, or a refused write.
bool picture_store_write_rows(std::uint8_t kind, std::uint8_t n, const std::uint8_t* rows, std::uint16_t width,
                              std::uint16_t height);
// A new copy of record n of group 128 or 129 (the loaders' form of picture_store_read). No
// built-in picture stands in for a missing record here: the picture slots look for a free
// slot through this loader.
std::uint8_t* ui_picture_load(std::uint8_t group, std::uint8_t n);
// The built-in picture of user slot n (0-5) in the record form, or null.
std::uint8_t* picture_store_builtin(std::uint8_t n);
// The saver's picture record for a saver kind, or null: 0-13 the stored picture messages'
// pictures, 20-25 group 128 or the slot's built-in picture, 26 the analog clock at the
// current time (null while the clock is not set), 27 the digital clock's picture.
std::uint8_t* saver_picture_build(std::uint8_t kind);
// Copies the saver picture of a kind into group 129 record n.
bool saver_picture_store(std::uint8_t n, std::uint8_t kind);
// The saver picture of a kind in the profile message's form {flags 0, width, height, depth 1,
// rows}; a new block and its length, or null.
std::uint8_t* saver_picture_export(std::uint8_t kind, std::size_t* length);

// Record fields.
std::uint16_t picture_store_width(const std::uint8_t* record);
std::uint16_t picture_store_height(const std::uint8_t* record);
bool picture_store_pixel(const std::uint8_t* record, int x, int y);
// The size of a well-formed record (header and one frame's pixels).
std::size_t picture_store_record_size(const std::uint8_t* record);
