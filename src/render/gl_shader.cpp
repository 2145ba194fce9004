#include "render/gl_shader.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace hr {

namespace {

// Attribute locations are fixed in the sources (layout qualifiers), so no program needs
// glBindAttribLocation and the mesh layouts are shared: 0 position, 1 normal, 2 uv, 3 colour.

constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_model;
uniform mat4 u_view_proj;
uniform mat4 u_light_view_proj;
uniform vec2 u_uv_scale;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_light_clip;
void main() {
    vec4 world = u_model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_normal = mat3(u_model) * a_normal;
    v_uv = a_uv * u_uv_scale;
    v_light_clip = u_light_view_proj * world;
    gl_Position = u_view_proj * world;
}
)";

// Lambert sun with a shadow map (2x2 percentage-closer filtering), ambient, and distance fog.
constexpr const char* kLitFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_light_clip;
uniform sampler2D u_texture;
uniform highp sampler2DShadow u_shadow_map;
uniform vec4 u_color;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform vec2 u_fog_range;
uniform float u_shadow_on;
layout(location = 0) out vec4 o_color;
float shadow_light() {
    vec3 p = v_light_clip.xyz / v_light_clip.w * 0.5 + 0.5;
    if (u_shadow_on < 0.5 || p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0)
        return 1.0;
    // One tap: the map's linear filtering already compares 2x2 texels (soft edges); more taps
    // cost too much on software rasterizers.
    return texture(u_shadow_map, vec3(p.xy, p.z - 0.0015));
}
void main() {
    vec4 base = texture(u_texture, v_uv) * u_color;
    vec3 n = normalize(v_normal);
    float diffuse = max(dot(n, -u_sun_dir), 0.0);
    vec3 light = u_ambient + u_sun_color * diffuse * shadow_light();
    vec3 color = base.rgb * light;
    float fog = clamp((distance(v_world, u_camera) - u_fog_range.x) /
                      max(u_fog_range.y - u_fog_range.x, 0.001), 0.0, 1.0);
    o_color = vec4(mix(color, u_fog_color, fog), base.a);
}
)";

constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 a_position;
uniform mat4 u_model;
uniform mat4 u_light_view_proj;
void main() { gl_Position = u_light_view_proj * u_model * vec4(a_position, 1.0); }
)";

constexpr const char* kDepthFragment = R"(
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(1.0); }
)";

// A full-screen triangle; the view ray of each pixel picks the gradient and the sun's glow.
constexpr const char* kSkyVertex = R"(
uniform mat4 u_inverse_view_proj;
out vec3 v_ray;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 far_point = u_inverse_view_proj * vec4(p, 1.0, 1.0);
    vec4 near_point = u_inverse_view_proj * vec4(p, -1.0, 1.0);
    v_ray = far_point.xyz / far_point.w - near_point.xyz / near_point.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFragment = R"(
in vec3 v_ray;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
layout(location = 0) out vec4 o_color;
void main() {
    vec3 d = normalize(v_ray);
    float up = clamp(d.y, 0.0, 1.0);
    vec3 color = mix(u_horizon, u_zenith, sqrt(up));
    // The sun's glow (sun^12) and disc (sun^512) by repeated squaring: pow() is a log and an
    // exp per pixel, which a software rasterizer pays dearly for over the whole sky.
    float s = max(dot(d, -u_sun_dir), 0.0);
    float s4 = s * s;
    s4 *= s4;
    float s8 = s4 * s4;
    float s512 = s8 * s8;
    s512 *= s512;
    s512 *= s512;
    s512 *= s512;
    color += u_sun_color * (s512 * 1.5 + s8 * s4 * 0.12);
    if (d.y < 0.0) color = mix(u_horizon, u_horizon * 0.8, clamp(-d.y * 4.0, 0.0, 1.0));
    o_color = vec4(color, 1.0);
}
)";

// ImGui's vertices: position in window pixels, texture coordinate, colour.
constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
uniform mat4 u_projection;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

constexpr const char* kUiFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
layout(location = 0) out vec4 o_color;
void main() { o_color = v_color * texture(u_texture, v_uv); }
)";

GLuint compile_stage(GLenum stage, const std::string& text, std::string& log) {
    GLuint shader = glCreateShader(stage);
    const char* src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string info(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, info.data());
        log = (stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + info;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

std::string glsl_prelude(GlslTarget target) {
    if (target == GlslTarget::Es300) {
        return "#version 300 es\nprecision highp float;\nprecision highp int;\n"
               "precision highp sampler2DShadow;\n";
    }
    return "#version 330 core\n";
}

const std::vector<ShaderSource>& game_shaders() {
    static const std::vector<ShaderSource> shaders = {
        {"lit", kLitVertex, kLitFragment},
        {"depth", kDepthVertex, kDepthFragment},
        {"sky", kSkyVertex, kSkyFragment},
        {"ui", kUiVertex, kUiFragment},
    };
    return shaders;
}

const ShaderSource& game_shader(const char* name) {
    for (const ShaderSource& s : game_shaders()) {
        if (std::strcmp(s.name, name) == 0) return s;
    }
    throw std::logic_error(std::string("no shader named ") + name);
}

GLuint build_program(const ShaderSource& source, GlslTarget target, std::string& error) {
    const std::string prelude = glsl_prelude(target);
    std::string log;
    GLuint vs = compile_stage(GL_VERTEX_SHADER, prelude + source.vertex, log);
    GLuint fs = vs ? compile_stage(GL_FRAGMENT_SHADER, prelude + source.fragment, log) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        error = std::string("shader '") + source.name + "' " + log;
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string info(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, info.data());
        error = std::string("shader '") + source.name + "' link: " + info;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

GlslTarget current_glsl_target() {
    return epoxy_is_desktop_gl() ? GlslTarget::Desktop330 : GlslTarget::Es300;
}

}  // namespace hr
