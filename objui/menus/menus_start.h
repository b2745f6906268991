// The handset's menu tree handed to the menu server. Start-up, before the UI task runs.
#pragma once

void menus_start();
