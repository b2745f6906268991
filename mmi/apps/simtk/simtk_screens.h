// The toolkit's screens drawn with the framework's lists, notes and queries. UI task only.
#pragma once

#include "mmi/apps/simtk/simtk.h"

SimtkScreens simtk_screens_framework();
