#pragma once

#include <epoxy/gl.h>

#include <string>
#include <vector>

namespace hr {

// Which shading language a program is compiled for: desktop OpenGL 3.3 core, or OpenGL ES 3.00
// (phones). Every shader of the game is written once in the common subset of the two; only the
// prelude (version line and default precision) differs. Desktop uses highp throughout: mediump
// is slower on Mesa's software renderer.
enum class GlslTarget { Desktop330, Es300 };

std::string glsl_prelude(GlslTarget target);

// One of the game's shader programs, as source text without the prelude.
struct ShaderSource {
    const char* name;
    const char* vertex;
    const char* fragment;
    const char* defines = "";  ///< lines after the prelude: one source, several programs
};

// Every program the renderer and the UI drawing use, so a test can compile them all for both
// targets.
const std::vector<ShaderSource>& game_shaders();
const ShaderSource& game_shader(const char* name);

// Compiles and links; 0 with `error` set (the driver's log, naming the program) on failure.
GLuint build_program(const ShaderSource& source, GlslTarget target, std::string& error);

// The target of the current context.
GlslTarget current_glsl_target();

// Whether the context has what GL ES 2.0 made core and desktop GL took in 4.1 (or with
// ARB_ES2_compatibility): glReleaseShaderCompiler and GL_RGB565 textures among it.
bool has_es2_compatibility();

// Tells the driver that no shader is compiled for a while, so it may free what its compiler
// keeps between compiles (Mesa keeps the built-in functions of GLSL, about 4 MB, for as long as a
// context lives). The next build_program makes them again (a few milliseconds). Where the
// context cannot be told (desktop GL before 4.1 without ARB_ES2_compatibility) it does nothing.
void release_shader_compiler();

}  // namespace hr
