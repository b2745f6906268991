// The clock's screens: setting the time (application 131) and the date (180 with its date
// query 177), and the organiser entry's clock check (application 121). UI task only.
#pragma once
#include <cstdint>

#include "platform/lib/date_time.h"

inline constexpr std::uint16_t APPL_ORGANISER = 121;
inline constexpr std::uint16_t APPL_SET_TIME = 131;
inline constexpr std::uint16_t APPL_DATE_QUERY = 177;
inline constexpr std::uint16_t APPL_SET_DATE = 180;
inline constexpr std::uint16_t EV_TIME_QUERY = 1723;
inline constexpr std::uint16_t EV_TIME_AMPM = 1722;
// The queries end on the Select softkey (set 74's left half), which raises 840.
inline constexpr std::uint16_t QUERY_ACCEPT_SELECT = 840;

// True when the clock and the date are set; otherwise a note asks for the missing one and its
// setting screen starts.
bool clock_ready();
std::uint16_t set_time_handler(std::uint16_t code);
std::uint16_t organiser_handler(std::uint16_t code);
std::uint16_t date_query_handler(std::uint16_t code);
std::uint16_t set_date_handler(std::uint16_t code);
// The date query's text and the date it took (tests).
const char* date_query_text();
DateTime date_query_result();
// The time query's text (tests).
const char* set_time_text();
// The am/pm menu: its entries raise EV_TIME_AMPM with 1 (am) or 2 (pm).
struct MenuDescriptor;
const MenuDescriptor& clock_am_pm_menu();
// Start-up: the handlers into the application table.
void clock_apps_install();
