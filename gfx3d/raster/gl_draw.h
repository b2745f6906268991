// The drawing entry of the GL-like interface; it sits above the rasteriser it drives.
#pragma once

#include "gfx3d/gl/gl_enums.h"

// Draws count indices (GL_UNSIGNED_BYTE or GL_UNSIGNED_SHORT) as mode's primitives.
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
