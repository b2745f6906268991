// Card entry: the shown card turned into the renderer's element records, with an item
// reference per record, and the WML rules that tie inputs and selects to the variables.
// UI task only.
#pragma once

#include "browser/ua/user_agent.h"

void card_enter(UserAgent* ua, int flag);
void card_init_controls(UserAgent* ua);
void select_init_display(UserAgent* ua);
// index: the option's place in the item table.
void option_pick(UserAgent* ua, int index);
