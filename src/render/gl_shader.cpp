#include "render/gl_shader.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace hr {

namespace {

// Attribute locations are fixed in the sources (layout qualifiers), so no program needs
// glBindAttribLocation and the mesh layouts are shared: 0 position, 1 normal, 2 uv, 3 colour
// (a vehicle model's parts; other meshes read the constant white the renderer sets), 4 to 6 an
// instanced copy's placement (other meshes read the identity).

// The lit programs: Lambert sun, ambient and distance fog, all worked out per vertex (terrain
// cells are 2 m, a box's faces are flat) and handed on as one factor and one term per colour
// channel, so that a pixel costs a texture read and a multiply-add: a software rasterizer pays
// for every instruction of the pixel stage at every pixel. The shadowed variant splits the
// factor into its ambient and sun parts and scales the sun's by the shadow map's comparison; the
// renderer uses it only for the pixels the shadows can reach. A lamp's emission is added to the
// fog term, per vertex too: a lamp that is on costs a pixel nothing more.
constexpr const char* kLitVertex = R"(
#ifdef TERRAIN
// A terrain chunk has no vertex buffer: its vertex is the sample gl_VertexID numbers in the
// chunk's grid (row by row), placed and lit from the terrain's two textures, so one copy of
// the ground serves every chunk and every level of detail.
uniform highp sampler2D u_heights;  // metres, one texel a sample
uniform highp sampler2D u_normals;  // unit normals, 0..1 for -1..1
uniform ivec2 u_first_sample;       // the chunk's -x, -z corner in the terrain's samples
uniform int u_row_samples;          // samples in a row of the chunk
uniform vec3 u_grid;                // x and z of sample (0, 0), and the spacing
uniform vec2 u_uv_step;             // texture coordinate from one sample to the next
#else
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
// A copy of an instanced prop: the rows of its placement (prop frame to world). Every other mesh
// reads the identity, which the renderer sets as these attributes' constant values.
layout(location = 4) in vec4 a_instance_x;
layout(location = 5) in vec4 a_instance_y;
layout(location = 6) in vec4 a_instance_z;
#endif
uniform mat4 u_model;
uniform mat4 u_view_proj;
uniform vec2 u_uv_scale;
uniform vec4 u_color;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform vec2 u_fog_range;
uniform vec3 u_emission;
// Both programs must put a vertex at exactly the same depth: the shadowed one draws first and
// the plain one must then find those pixels already covered.
invariant gl_Position;
out vec2 v_uv;
out vec3 v_add;
#ifdef SHADOWED
uniform mat4 u_light_view_proj;
out vec3 v_ambient;
out vec3 v_sun;
out vec3 v_shadow_coord;
#else
out vec3 v_light;
#endif
void main() {
#ifdef TERRAIN
    ivec2 s = u_first_sample + ivec2(gl_VertexID % u_row_samples, gl_VertexID / u_row_samples);
    vec3 placed = vec3(u_grid.x + float(s.x) * u_grid.z, texelFetch(u_heights, s, 0).r,
                       u_grid.y + float(s.y) * u_grid.z);
    vec3 normal = texelFetch(u_normals, s, 0).xyz * 2.0 - 1.0;
    vec2 uv = vec2(s) * u_uv_step;
    vec3 vertex_color = vec3(1.0);
#else
    vec4 p = vec4(a_position, 1.0);
    vec3 placed = vec3(dot(a_instance_x, p), dot(a_instance_y, p), dot(a_instance_z, p));
    // Placements turn and scale evenly, so they carry normals as they are (normalised below).
    vec3 normal = vec3(dot(a_instance_x.xyz, a_normal), dot(a_instance_y.xyz, a_normal),
                       dot(a_instance_z.xyz, a_normal));
    vec2 uv = a_uv;
    vec3 vertex_color = a_color.rgb;
#endif
    vec4 world = u_model * vec4(placed, 1.0);
    float diffuse = max(dot(normalize(mat3(u_model) * normal), -u_sun_dir), 0.0);
    float fog = clamp((distance(world.xyz, u_camera) - u_fog_range.x) /
                      max(u_fog_range.y - u_fog_range.x, 0.001), 0.0, 1.0);
    vec3 surface = u_color.rgb * vertex_color * (1.0 - fog);
    v_uv = uv * u_uv_scale;
    v_add = u_fog_color * fog + u_emission * (1.0 - fog);
#ifdef SHADOWED
    v_ambient = surface * u_ambient;
    v_sun = surface * u_sun_color * diffuse;
    // The sun's projection is orthographic: no divide, the coordinate interpolates linearly.
    v_shadow_coord = (u_light_view_proj * world).xyz * 0.5 + 0.5;
#else
    v_light = surface * (u_ambient + u_sun_color * diffuse);
#endif
    gl_Position = u_view_proj * world;
}
)";

constexpr const char* kLitFragment = R"(
in vec2 v_uv;
in vec3 v_add;
uniform sampler2D u_texture;
#ifdef SHADOWED
in vec3 v_ambient;
in vec3 v_sun;
in vec3 v_shadow_coord;
uniform highp sampler2DShadow u_shadow_map;
uniform float u_shadow_bias;
#else
in vec3 v_light;
#endif
layout(location = 0) out vec4 o_color;
void main() {
    vec4 base = texture(u_texture, v_uv);
#ifdef SHADOWED
    // One tap: the map's linear filtering already compares 2x2 texels (soft edges). Outside the
    // map the lookup clamps to its border, which no caster reaches, and the reference depth
    // clamps to 0..1: both read as lit.
    float lit = texture(u_shadow_map, vec3(v_shadow_coord.xy, v_shadow_coord.z - u_shadow_bias));
    vec3 light = v_ambient + v_sun * lit;
#else
    vec3 light = v_light;
#endif
    o_color = vec4(base.rgb * light + v_add, base.a);
}
)";

constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 4) in vec4 a_instance_x;
layout(location = 5) in vec4 a_instance_y;
layout(location = 6) in vec4 a_instance_z;
uniform mat4 u_model;
uniform mat4 u_light_view_proj;
void main() {
    vec4 p = vec4(a_position, 1.0);
    vec3 placed = vec3(dot(a_instance_x, p), dot(a_instance_y, p), dot(a_instance_z, p));
    gl_Position = u_light_view_proj * u_model * vec4(placed, 1.0);
}
)";

constexpr const char* kDepthFragment = R"(
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(1.0); }
)";

// The part of the screen where the view looks at or above the horizon, as a fan of up to five
// corners in clip space (below the horizon, whatever no ground covers shows the clear colour);
// the view ray of each pixel picks the gradient and the sun's glow.
constexpr const char* kSkyVertex = R"(
uniform mat4 u_inverse_view_proj;
uniform vec2 u_corners[5];
out vec3 v_ray;
void main() {
    vec2 p = u_corners[gl_VertexID];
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
#ifdef CLOUDS
uniform sampler2D u_clouds;
uniform vec2 u_cloud_offset;
uniform float u_cloud_scale;
uniform vec3 u_cloud_light;
#endif
layout(location = 0) out vec4 o_color;
void main() {
    vec3 d = normalize(v_ray);
    vec3 color = mix(u_horizon, u_zenith, sqrt(clamp(d.y, 0.0, 1.0)));
    float cloud_cover = 0.0;
#ifdef CLOUDS
    // The layer as a plane above the eye: the ray meets it at d.xz / d.y of its height. Towards
    // the horizon the pattern shrinks into the haze, so it fades out there (and the ray's huge
    // reach never shows as a smear).
    float up = max(d.y, 0.0);
    vec4 cloud = texture(u_clouds, d.xz * (u_cloud_scale / max(up, 0.02)) + u_cloud_offset);
    cloud_cover = cloud.a * smoothstep(0.03, 0.16, up);
    color = mix(color, cloud.rgb * u_cloud_light, cloud_cover);
#endif
#ifndef NO_SUN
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
    color += u_sun_color * (s512 * 1.5 + s8 * s4 * 0.12) * (1.0 - 0.85 * cloud_cover);
#endif
    o_color = vec4(color, 1.0);
}
)";

// A shadow blob (ShadowBlob): a quad on the ground of its caster's frame, then moved half the
// shadow's length along the sun in the world. Its pixel multiplies what is under it by the shade,
// fully inside a rounded footprint and fading out over `u_soft` metres either side of its edge:
// arithmetic only, no texture read.
constexpr const char* kBlobVertex = R"(
layout(location = 0) in vec2 a_corner;  // -1..1 on x and z
uniform mat4 u_model;
uniform mat4 u_view_proj;
uniform vec4 u_footprint;   // centre x, z and half size x, z in the caster's frame
uniform vec2 u_ground;      // the ground's y and the caster's height in its frame
uniform float u_lift;       // how far over that ground the blob lies
uniform vec2 u_sun_slope;   // world x and z a shadow falls per metre of height
uniform vec3 u_eye;
uniform float u_soft;
out vec2 v_at;              // from the footprint's centre, in the caster's frame
void main() {
    vec2 extent = u_footprint.zw + vec2(u_soft);
    v_at = a_corner * extent;
    vec4 world = u_model * vec4(u_footprint.x + v_at.x, u_ground.x + u_lift,
                                u_footprint.y + v_at.y, 1.0);
    float height_m = (mat3(u_model) * vec3(0.0, u_ground.y, 0.0)).y;
    world.xz += u_sun_slope * (0.5 * height_m);
    // Pulled half a metre towards the eye, so that the ground's depth does not hide it where the
    // ground under a vehicle is not quite where its wheels' foot is (a road's camber, a slope).
    world.xyz += normalize(u_eye - world.xyz) * 0.5;
    gl_Position = u_view_proj * world;
}
)";

constexpr const char* kBlobFragment = R"(
in vec2 v_at;
uniform vec4 u_footprint;
uniform float u_soft;
uniform float u_corner;  // the footprint's corner radius
uniform vec3 u_shade;
layout(location = 0) out vec4 o_color;
void main() {
    vec2 q = abs(v_at) - u_footprint.zw + vec2(u_corner);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - u_corner;
    float cover = 1.0 - smoothstep(-u_soft, u_soft, d);
    o_color = vec4(mix(vec3(1.0), u_shade, cover), 1.0);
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

// ImGui's shapes that read only the atlas's white pixel: their corners' colour.
constexpr const char* kUiSolidFragment = R"(
in vec2 v_uv;
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = v_color; }
)";

// The opaque parts of the UI, drawn into the depth buffer before the 3D scene at the nearest
// depth, so no 3D pixel under them is shaded (positions in window pixels, y down).
constexpr const char* kOccluderVertex = R"(
layout(location = 0) in vec2 a_position;
uniform vec2 u_window;
void main() {
    gl_Position = vec4(a_position.x / u_window.x * 2.0 - 1.0, 1.0 - a_position.y / u_window.y * 2.0,
                       -1.0, 1.0);
}
)";

constexpr const char* kOccluderFragment = R"(
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(0.0); }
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
        {"lit_shadowed", kLitVertex, kLitFragment, "#define SHADOWED\n"},
        // The same two for the terrain's chunks.
        {"lit_terrain", kLitVertex, kLitFragment, "#define TERRAIN\n"},
        {"lit_terrain_shadowed", kLitVertex, kLitFragment, "#define TERRAIN\n#define SHADOWED\n"},
        {"depth", kDepthVertex, kDepthFragment},
        {"sky", kSkyVertex, kSkyFragment},
        // For views where the sun's glow is nowhere in sight: a software rasterizer would
        // work it out to nothing at every pixel of the sky.
        {"sky_sunless", kSkyVertex, kSkyFragment, "#define NO_SUN\n"},
        // The same two for a sky with a cloud layer.
        {"sky_clouds", kSkyVertex, kSkyFragment, "#define CLOUDS\n"},
        {"sky_clouds_sunless", kSkyVertex, kSkyFragment, "#define CLOUDS\n#define NO_SUN\n"},
        {"ui", kUiVertex, kUiFragment},
        {"ui_solid", kUiVertex, kUiSolidFragment},
        {"occluder", kOccluderVertex, kOccluderFragment},
        {"shadow_blob", kBlobVertex, kBlobFragment},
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
    const std::string head = prelude + source.defines;
    GLuint vs = compile_stage(GL_VERTEX_SHADER, head + source.vertex, log);
    GLuint fs = vs ? compile_stage(GL_FRAGMENT_SHADER, head + source.fragment, log) : 0;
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

bool has_es2_compatibility() {
    return !epoxy_is_desktop_gl() || epoxy_gl_version() >= 41 ||
           epoxy_has_gl_extension("GL_ARB_ES2_compatibility");
}

void release_shader_compiler() {
    if (has_es2_compatibility()) glReleaseShaderCompiler();
}

}  // namespace hr
