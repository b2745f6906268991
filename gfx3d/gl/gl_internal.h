// Helpers the GL-like interface's files share; not for callers of the interface.
#pragma once

#include <cstdint>

#include "gfx3d/gl/gl_context.h"

// False, with GL_INVALID_OPERATION latched, when no context memory is bound (before
// glContextInit or after glContextRelease): the stacks and lights live there.
bool gl_have_context();
// Light records to their defaults, with eye-space data derived from the current modelview.
void gl_lights_reset();
// Eye-space position of light i from the current modelview.
void gl_light_derive_eye_position(int i);
// The spot direction of light i replaced by its modelview-transformed, normalised form (2.14).
void gl_light_derive_spot_direction(int i);
// Scales v to length `length` (in the units of the result), exactly; a zero vector stays zero.
void normalise_exact(const std::int64_t* v, std::int32_t length, std::int32_t* out);
