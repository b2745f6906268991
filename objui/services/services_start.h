// Start-up of the toolkit's services: fills in the UI task's creator rows of the indicator
// line, the note queue, the dialog, the number capture and the wait notes. Before the UI task runs.
#pragma once

void objui_services_start();
