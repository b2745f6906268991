// The viewer of a received profile (applications 217 and 218, one handler; 218 asks the
// discard question at once): its ringing tone played, its screen saver shown, the profile
// saved into one of the phone's replaceable profiles, or discarded. UI task only.
#pragma once

#include <cstdint>

#include "mmi/apps/content/ota_picture.h"

inline constexpr std::uint16_t APPL_PROFILE_RECEIVED = 217, APPL_PROFILE_RECEIVED_DISCARD = 218;
inline constexpr std::uint16_t EV_PROFILE_ITEM = 6553;      // 0 the ringing tone, 2 the screen saver
inline constexpr std::uint16_t EV_PROFILE_DISCARDED = 6515;  // the discard question's completion
inline constexpr std::uintptr_t PROFILE_ITEM_TONE = 0, PROFILE_ITEM_PICTURE = 2;

std::uint16_t profile_received_appl(std::uint16_t code);

// What the viewer holds (tests): the record (null none), whether it is choosing the profile to
// replace, asking to discard, or playing the tone.
struct ProfileReceivedState {
  const ProfileMessageRecord* record;
  bool choosing, asking, playing;
};
ProfileReceivedState profile_received_state();

void profile_received_install();
void profile_received_reset();
