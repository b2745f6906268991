// What the picture message screens do with a message: saving a received one into the store
// (or handing it to a slot chooser) and sending one through the messages' sender to port
// 5514. UI task.
#pragma once

#include <cstdint>

#include "mmi/apps/content/ota_picture.h"

inline constexpr std::uint16_t PICTURE_PORT = 5514;
inline constexpr std::uint16_t APPL_PICTURE_TEMPLATE_CHOOSER = 201, APPL_PICTURE_SLOT_CHOOSER = 200;
// Notes: kinds and texts.
inline constexpr std::uint8_t PICTURE_NOTE_INFO = 2, PICTURE_NOTE_DONE = 3, PICTURE_NOTE_ERROR = 7;
inline constexpr std::uint16_t TEXT_PICTURE_STORE_FULL = 823, TEXT_PICTURE_SAVED = 825, TEXT_PICTURE_SENDING = 827,
                               TEXT_PICTURE_SENT = 828, TEXT_PICTURE_NOT_SENT = 812, TEXT_MESSAGES_BUSY = 1435;

// The text a template carries between handsets, in front of its own text.
inline constexpr char16_t PICTURE_CLIP_ART_MARK[] = u"//clip art gallery ";
bool picture_is_clip_art(const PictureMessageRecord* record);
// Removes the marker from the front of the text (a received template being shown).
void picture_clip_art_strip(PictureMessageRecord* record);

enum class PictureSave : std::uint8_t {
  SAVED,             // written at *index, note kind 3
  TEMPLATE_CHOOSER,  // a template: application 201 started with the record
  SLOT_CHOOSER,      // all fourteen used: note kind 7, application 200 started with the record
  FAILED,
};
// The record stays the caller's (the choosers are handed its pointer).
PictureSave picture_message_save(PictureMessageRecord* record, std::uint8_t* index);

// Sends the record (a template, index 8-13, gets the marker in front of its text): the
// sender (application 33) with the SMS form, destination port 5514, source port 0. False with
// note 1435 while the SMS client is busy, or when it could not be started.
bool picture_message_send(const PictureMessageRecord* record, std::uint8_t index);
