// The phonebook's reads for numbers recalled by their location: the location recall's hooks
// ("N#" in idle), a location dialled from idle and the look-up of a post-dial part's location
// or speed-dial key. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/apps/phonebook/pb_store.h"

// The entry at the SIM location (the fixed-dialling one in fixed-dialling mode) that up to
// three typed digits give, into number and name; a store status. Digits that name no
// location read as PB_OUT_OF_RANGE.
std::uint8_t pb_typed_location_read(const char* digits, std::uint8_t* memory, std::uint16_t* location,
                                    char number[PB_NUMBER_CHARS], Ucs2Char name[PB_NAME_CHARS]);
// A post-dial part's location (after its '+'): a speed-dial key 2-9 or up to three digits of
// a SIM location. The number stored there into number; 0 when there is one, else the text of
// the note that says why not.
std::uint16_t pb_post_dial_location(const char* text, char* number, std::size_t capacity);
// A location typed in idle to be dialled, a final "#" allowed: one digit 2-9 is its speed-dial
// key, as the location recall reads it; up to three digits a location within the SIM memory.
// PB_OK when the text is one, else PB_LOCATION_TEXT_BAD.
std::uint8_t pb_dial_location_parse(const char* text);
// The number stored where such a text points; false when there is none that fits.
bool pb_dial_location_number(const char* text, char* number, std::size_t capacity);
// The location recall's reads filled from the store and the phonebook's notes.
void pb_location_recall_wire();
