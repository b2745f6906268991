// Start-up of the notes, soft notes, soft indicators and animations: the softkeys' note
// hooks, the rule guards, the progress painter's animation hook, and the routers' calls by
// name. UI task, before it runs.
#pragma once
#include <cstdint>

void notes_install();
// The routers' calls that belong here (by name, with the event's arguments); false for any
// other name.
bool notes_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
// Power-on state of all four (tests and start-up).
void notes_reset();
