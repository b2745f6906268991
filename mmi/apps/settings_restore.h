// The applications' settings words at the UI's reset. UI task.
#pragma once

// Clears UI words 13 to 196, loads the code page and takes the user-interface language from
// the settings; until the settings are read, a language the package does not hold becomes
// its fallback.
void settings_restore_ui();
