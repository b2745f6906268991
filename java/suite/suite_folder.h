// Sizes and removal of suite folders in the phone's file store. UI task.
#pragma once

#include <cstdint>
#include <string>

// The sum of the sizes of all files below a folder, subfolders included; -1 when path is not
// a folder.
long folder_size(const std::u16string& path);
// Removes parent + "/" + folder with everything below it; 0, or -1 when something stayed.
// The current folder is "/" afterwards.
int suite_folder_remove(const std::u16string& folder, const std::u16string& parent);

// Marks the SMS push registry for reloading after a suite went; filled by the SMS
// connections at start-up, may stay null.
void suite_push_reload_hook_set(void (*mark)());
