// Start-up of the object UI toolkit: hands the MessageParser the root panel's class and
// record, the output device's class and the key records it fills for key events. Before the
// UI task runs.
#pragma once

void objui_start();
