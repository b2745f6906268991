// The reminders' screens: the snooze (application 181). UI task only.
#pragma once
#include <cstdint>

inline constexpr std::uint16_t APPL_REMINDER_SNOOZE = 181;
inline constexpr std::uint16_t EV_REMINDER_SNOOZE = 1762;

std::uint16_t reminder_snooze_handler(std::uint16_t code);
// Start-up: the handlers into the application table.
void reminder_apps_install();
