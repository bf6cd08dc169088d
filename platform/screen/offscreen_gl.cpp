/*
 * Draws an external-image texture into an offscreen RGBA renderbuffer with a fixed shader pair and
 * reads the pixels back, on a GL ES 3 context created on a surfaceless EGL display. init() must
 * succeed first: it makes the context current and links the program that drawExternalTexture()
 * checks for. The framebuffer and its renderbuffer persist between draws and are rebuilt only when
 * the requested size changes; the destructor frees them and the program while the context is still
 * current.
 */
#include "platform/screen/offscreen_gl.h"

#include <EGL/eglext.h>
#include <GLES3/gl3.h>
// The extension header needs the core header first.
#include <GLES2/gl2ext.h>

#include <cstdio>

namespace {

// gl_VertexID 0, 1 and 2 give corners (0,0), (2,0) and (0,2), so positions (-1,-1), (3,-1) and
// (-1,3); the triangle covers the clip square and uv runs from 0 to 1 across it, with v = 0 on the
// bottom row.
const char kVertexShader[] =
    "#version 300 es\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  // One triangle that covers the whole target.\n"
    "  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "  uv = corner;\n"
    "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

const char kFragmentShader[] =
    "#version 300 es\n"
    "#extension GL_OES_EGL_image_external_essl3 : require\n"
    "precision highp float;\n"
    "uniform samplerExternalOES image;\n"
    "in vec2 uv;\n"
    "out vec4 color;\n"
    "void main() { color = texture(image, uv); }\n";

std::string eglErrorText(const char* what) {
  char text[96];
  snprintf(text, sizeof(text), "%s failed, EGL error 0x%x", what, eglGetError());
  return text;
}

// Returns 0 with *error set to the info log on failure; the failed shader is deleted so it does
// not linger.
GLuint compile(GLenum kind, const char* source, std::string* error) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    *error = std::string("shader: ") + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

OffscreenGl::~OffscreenGl() {
  // Only a created context owns GL objects; freeing them before the context is unbound keeps the
  // deletes going to that context.
  if (context_ != EGL_NO_CONTEXT) {
    releaseTarget();
    if (program_) glDeleteProgram(program_);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  // The display stays initialised: EGL hands every caller of the process
  // the same one, and terminating it unloads the driver under the feet of
  // other users.
}

bool OffscreenGl::init() {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    error_ = "no eglGetPlatformDisplayEXT";
    return false;
  }
  display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
    error_ = eglErrorText("eglInitialize");
    display_ = EGL_NO_DISPLAY;
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    error_ = eglErrorText("eglBindAPI");
    return false;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
  // The context is made without a config and then made current with no surfaces, so every draw
  // goes to the framebuffer that drawExternalTexture() builds.
  context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context_ == EGL_NO_CONTEXT) {
    error_ = eglErrorText("eglCreateContext");
    return false;
  }
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    error_ = eglErrorText("eglMakeCurrent");
    return false;
  }
  return buildProgram();
}

bool OffscreenGl::buildProgram() {
  GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader, &error_);
  if (!vertex) return false;
  GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader, &error_);
  if (!fragment) {
    glDeleteShader(vertex);
    return false;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  glLinkProgram(program_);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    error_ = "program does not link";
    return false;
  }
  return true;
}

void OffscreenGl::releaseTarget() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (target_) glDeleteRenderbuffers(1, &target_);
  // Zero sizes make the next drawExternalTexture() rebuild the target whatever size it asks for.
  framebuffer_ = target_ = 0;
  targetWidth_ = targetHeight_ = 0;
}

bool OffscreenGl::drawExternalTexture(unsigned externalTexture, int width, int height,
                                      std::vector<unsigned char>* pixels) {
  if (!program_ || width <= 0 || height <= 0) return false;
  // Also taken after an incomplete framebuffer, since the sizes stay 0 then; a 640 x 480 call
  // after a 320 x 240 one frees the old pair and allocates anew.
  if (width != targetWidth_ || height != targetHeight_) {
    releaseTarget();
    glGenRenderbuffers(1, &target_);
    glBindRenderbuffer(GL_RENDERBUFFER, target_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error_ = "framebuffer incomplete";
      return false;
    }
    targetWidth_ = width;
    targetHeight_ = height;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width, height);
  glUseProgram(program_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, externalTexture);
  glUniform1i(glGetUniformLocation(program_, "image"), 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
  // For 640 x 480 this is 1228800 bytes, four a pixel, zero-filled before the read.
  pixels->assign(static_cast<size_t>(width) * height * 4, 0);
  // RGBA rows are a multiple of four bytes, so rows come back tightly packed; glReadPixels starts
  // at the bottom row, where the shader put v = 0, so the texture's first row comes first.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
  // Catches an error from any call above that has not yet been read.
  GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    char text[48];
    snprintf(text, sizeof(text), "GL error 0x%x", error);
    error_ = text;
    return false;
  }
  return true;
}
