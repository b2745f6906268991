// What the layout and the painters share of a window's frame: the space between the window's
// edge and its content. UI task only.
#pragma once

#include "mmi/framework/win/win_manager.h"

struct WinMargins {
  int left, right, top, bottom;
};

// The style's margins plus, for a border style with a width, the border's width and its extra
// spacing on each side. The layout measures a window's content inside these, and the painters
// draw it inside the same, so the two break lines alike.
WinMargins win_content_margins(const WinInstance* window);
