// The picture viewer's two windows: the picture screen (a picture in the display's middle
// band, its view moved by the arrow keys, the options and back soft keys) and the area screen
// (the same with a frame to move over the picture, OK and done). Both lie on zone set 89;
// their key tables turn the viewer's commands into widget requests and the keys and the
// widgets' reports into the viewer's window events. Constant data; MMI task only.
#pragma once

#include <cstdint>

#include "browser/image/picture_viewer.h"

// The children of both screens, by widget id.
inline constexpr std::uint8_t PICVIEW_W_PICTURE = 7;
inline constexpr std::uint8_t PICVIEW_W_LEFT = 4;
inline constexpr std::uint8_t PICVIEW_W_RIGHT = 5;
inline constexpr std::uint8_t PICVIEW_W_INDICATORS = 23;
inline constexpr std::uint8_t PICVIEW_W_CLEAR = 17;  // the clear key closes the viewer
inline constexpr std::uint8_t PICVIEW_W_OTHERS = 19;  // every other key is taken and dropped

// The handset keys (MMI key codes) the viewer's windows take.
inline constexpr std::uint16_t PICVIEW_KEY_CLEAR = 15;
inline constexpr std::uint16_t PICVIEW_KEY_LEFT_SOFT = 25;
inline constexpr std::uint16_t PICVIEW_KEY_RIGHT_SOFT = 26;

PictureViewerScreens picture_viewer_screens();
