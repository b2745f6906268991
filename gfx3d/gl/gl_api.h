// The GL-like interface: OpenGL ES 1.0 enumerations and argument conventions over buffers the
// caller owns. Functions ending in x take 16.16 fixed point, those ending in f IEEE singles.
// UI task only.
#pragma once

#include <cstddef>

#include "gfx3d/gl/gl_context.h"
#include "gfx3d/gl/gl_enums.h"

// Context, buffers and state.
void glContextInit(void* memory, std::size_t size);
void glContextRelease();
GLenum glGetError();
void glTargetSize(GLenum format, GLsizei width, GLsizei height);
void glTargetRelease();
// The memory holds the target's rows, stride bytes apart; it stays the caller's.
void glSetBufferMemory(GLbitfield kind, GLenum format, void* memory, GLsizei stride);
void glEnable(GLenum cap);
void glDisable(GLenum cap);
void glEnableClientState(GLenum array);
void glDisableClientState(GLenum array);
void glClearColor(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha);
void glClear(GLbitfield mask);
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void glDepthRange(GLint near_value, GLint far_value);
void glAlphaFunc(GLenum func, GLubyte ref);
void glBlendFunc(GLenum source, GLenum destination);
void glHint(GLenum target, GLenum mode);
void glColorMaterial(GLenum face, GLenum mode);
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
void glFrontFace(GLenum mode);
void glScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void glShadeModel(GLenum mode);

// Matrices.
void glMatrixMode(GLenum mode);
void glPushMatrix();
void glPopMatrix();
void glLoadIdentity();
void glLoadMatrixf(const float* m);
void glGetFloatv(GLenum which, float* out);
void glMultMatrixf(const float* m);
void glTranslatef(float x, float y, float z);
void glScalef(float x, float y, float z);
void glRotatef(float angle, float x, float y, float z);
void glFrustumf(float l, float r, float b, float t, float n, float f);
void glMultMatrixx(const GLfixed* m);
void glTranslatex(GLfixed x, GLfixed y, GLfixed z);
void glScalex(GLfixed x, GLfixed y, GLfixed z);
void glRotatex(GLfixed angle, GLfixed x, GLfixed y, GLfixed z);
void glFrustumx(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f);

// Textures.
void glGenTextures(GLsizei count, TextureObject** objects);
void glBindTexture(GLenum target, TextureObject* object);
// Level i holds max(width >> i, 1) x max(height >> i, 1) texels; a palette holds 256 words
// (red lowest). Neither is copied: both must outlive their use by the texture object.
void glTexImageLevels(GLenum target, GLint levels, GLenum internal_format, GLsizei width, GLsizei height,
                      const void* const* level_pointers, const void* palette);
void glTexParameterx(GLenum target, GLenum name, const GLfixed* value);
void glTexEnvx(GLenum target, GLenum name, GLfixed value);

// Vertex arrays and the current normal.
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void glNormalPointer(GLenum type, GLsizei stride, const void* pointer);
void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void glNormal3x(GLfixed x, GLfixed y, GLfixed z);

// Lights and materials.
void glLightxv(GLenum light, GLenum name, const GLfixed* values);
void glLightModelx(GLenum name, GLfixed value);
void glMaterialxv(GLenum face, GLenum name, const GLfixed* values);
void glMateriali(GLenum face, GLenum name, GLint value);

// 16.16 to single, exactly v / 65536 truncated toward zero.
Single fixed_to_float(GLfixed v);
void matrix_fixed_to_float(const GLfixed* in, Single* out);
