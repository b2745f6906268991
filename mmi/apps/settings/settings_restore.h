// The applications' settings words at the UI's reset. UI task.
#pragma once

// In the normal phone mode clears UI words 13 to 196 and loads the saved settings; in any
// other mode clears UI words 63 to 196 and reads only the security record and the profiles.
// Then loads the code page and takes the user-interface language from the settings; a
// language the package does not hold becomes its fallback.
void settings_restore_ui();
