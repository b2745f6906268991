// The reminder viewer's items (application 178's icon, text and status items) for a reminder
// that is not stored, such as a received calendar note. UI task only.
#pragma once

#include "mmi/apps/clock/reminders.h"

// The icon, the text, the alarm's time and the date, and no number.
void reminder_view_items_show(const ReminderHead& head, const ReminderText& text);
// Takes them away as the viewer does when it is left.
void reminder_view_items_clear();
