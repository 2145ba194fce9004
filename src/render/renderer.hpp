#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <future>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include "content/mesh_builder.hpp"
#include "content/texture_gen.hpp"
#include "engine/device.hpp"
#include "engine/resources.hpp"
#include "render/pass_timer.hpp"

namespace hr {

class Scene;
class Log;
struct Texture;
struct Material;
class Terrain;
class Road;
class Scenery;
class Sky;
struct ModelMesh;

// How strong anisotropic filtering may be. Mesa's software rasterizers (llvmpipe, softpipe) stall
// with it (desktop games drop to a few frames a second), so there it stays off whatever the
// quality band asks; elsewhere it is capped at 4x, where its cost is small and the gain on roads
// seen at a glancing angle is most of what 16x gives.
float anisotropy_level(bool quality_allows, bool texture_asks, bool software_renderer,
                       float driver_max);
inline constexpr float kAnisotropyCap = 4.0f;

// Size of the 3D render target for a window of `drawable` pixels and a resolution factor:
// the factor times the window's own pixel density, clamped to 0.25..1, at least one pixel.
glm::ivec2 scene_target_size(glm::ivec2 drawable, float resolution_factor);

// Which chunks of a terrain grid are cells [x0, x0 + n) x [z0, z0 + n): the renderer draws and
// culls terrain in such chunks, since Mesa's software renderer does vertex work on the main
// thread and a whole 129 x 129 field costs far more than the part in view.
inline constexpr int kTerrainChunkCells = 16;

// How coarse a terrain chunk may be drawn: level l keeps every 2^l-th sample (level 0 is the full
// chunk). `errors` holds the chunk's levels in that order. The coarsest level whose ground stays
// within `allowed_m` of the real ground and rises at most `max_rise_m` above it under a road;
// 0 when none does.
int terrain_level(const std::vector<LevelError>& errors, float allowed_m, float max_rise_m);

// For the chunk at `at` of a grid of `chunks` (levels row by row, as terrain_level picks them),
// the step of the samples each finer neighbour keeps on the side shared with it.
ChunkSides finer_sides(const std::vector<int>& levels, glm::ivec2 chunks, glm::ivec2 at);

// How far a terrain chunk `distance_m` away may be drawn from the real ground: kTerrainErrorPx
// pixels there, for a vertical field of view of `fov_deg` over `target_height` pixels.
float terrain_allowed_error(float distance_m, float fov_deg, int target_height);
inline constexpr float kTerrainErrorPx = 1.5f;

// A view frustum as six planes (normals inward), for culling boxes.
struct Frustum {
    glm::vec4 planes[6];
    static Frustum from(const glm::mat4& view_proj);
    bool intersects(const glm::vec3& box_min, const glm::vec3& box_max) const;
};

// The sun's view for the shadow map: an orthographic box along the sun's direction around the
// objects that cast a shadow (`casters`, a world box; `radius`, of a sphere around its centre
// that holds them), long enough for their shadow to reach ground `drop_m` below their bottom.
// Its width comes from the sphere in steps of 2 m, so it keeps its size as a truck turns, and it
// moves in whole texels of a `map_size` map, so shadow edges do not crawl as the truck drives. A
// sun nearly level with the horizon is taken as a little higher, so shadows stay a few times the
// casters' height long. With `along` (a level direction the casters are long in: a rig's length),
// the map is turned so that it runs along its rows, and the shadows of the rig's straight edges
// fall along texel rows and columns instead of across them in steps.
inline constexpr float kLowestSunY = 0.2f;
struct ShadowView {
    glm::mat4 view_proj{1.0f};         ///< world to the sun's clip space
    float depth_range_m = 1.0f;        ///< the box's length along the sun
    glm::vec3 sun{0.0f, -1.0f, 0.0f};  ///< the sun's direction as held (unit, pointing down)
    Bounds reach_box{};                ///< where a shadow can fall: the casters' box and that
                                       ///< box moved along the sun to the ground
};
ShadowView fit_shadow_view(const Bounds& casters, float radius, const glm::vec3& sun_dir,
                           int map_size, float drop_m, const glm::vec3& along = glm::vec3(0.0f));

// The level direction a set of boxes (`corners`: each box's eight corners, placed in the world) is
// longest in, to the nearest half degree so that it holds still while they wobble; zero where
// they are about as long one way as any other.
glm::vec3 casters_long_axis(std::span<const glm::vec3> corners);

// Where the shadow of a box can fall in a sun held as a ShadowView holds it: the box and the box
// moved along the sun until its top is `drop_m` below its bottom.
std::array<glm::vec3, 16> shadow_reach(const Bounds& box, const glm::vec3& held_sun, float drop_m);
// The world box around such points.
Bounds bounds_of(const std::array<glm::vec3, 16>& points);

// A soft shadow laid on the ground under a caster, in the caster's own frame: where the renderer
// is software, cheaper than a shadow map (which draws the casters again, and the ground they
// shade with a lookup at every pixel), and it tilts with a vehicle on a ramp. `box` is the
// caster's box in its frame and `sun` the sun's direction in that frame. The blob covers the
// box's footprint and the shadow of its top: centred on the footprint and grown by half the
// shadow's length each way along the frame's x and z (the renderer moves it the other half
// along the sun). A sun lower than kLowestSunY is taken as that high.
struct ShadowBlob {
    glm::vec2 centre{0.0f};  ///< x, z of the footprint's middle
    glm::vec2 half{0.0f};    ///< half its size along x and z, grown by the shadow
    float ground = 0.0f;     ///< y of the box's bottom: the ground it stands on
    float height = 0.0f;     ///< of the box
};
ShadowBlob shadow_blob(const Bounds& box, const glm::vec3& sun);
// How far a shadow falls along world x and z per metre of height, for a sun shining along
// `sun_dir` (taken at least kLowestSunY high).
glm::vec2 shadow_slope(const glm::vec3& sun_dir);
// What shade leaves of the light on level ground, per channel: the ambient light alone against
// ambient and sun.
glm::vec3 shadow_shade(const glm::vec3& ambient, const glm::vec3& sun_color,
                       const glm::vec3& sun_dir);

// How the renderer draws shadows: a shadow map, or soft blobs under the casters (ShadowBlob).
enum class ShadowStyle { Map, Blobs };

// A part of the screen that shadows can fall in, and where in the world they fall there.
struct ShadowRegion {
    glm::ivec4 rect{0};  ///< x, y, width, height in pixels, y up
    Bounds reach{};      ///< the world box of the casters' reach
};
// Regions whose rectangles overlap are joined (rectangle and box), until none overlap, so no
// pixel is shaded twice; regions with no pixels are dropped.
std::vector<ShadowRegion> merge_shadow_regions(std::vector<ShadowRegion> regions);

// The pixels of a viewport of `size` that the hull of world points covers through `view_proj`,
// as x, y, width, height with y up: the whole viewport when some point is behind the eye, zero
// width and height when all are out of view.
glm::ivec4 screen_rect(const std::array<glm::vec3, 16>& corners, const glm::mat4& view_proj,
                       glm::ivec2 size);

// Where the sky shows: the part of the screen whose view rays point at or above the horizon, for
// the sky's inverse view-projection (the camera's rotation only), as a convex polygon of up to
// five corners in clip space (x, y in -1..1), counter-clockwise; empty when the view looks down
// at the ground only. The sky is drawn there alone: a software rasterizer pays for every
// pixel of a full-screen pass even where the ground hides it.
std::vector<glm::vec2> sky_polygon(const glm::mat4& sky_inverse_view_proj);

// Whether the sun's glow (and disc) can show anywhere in that view, for a sun shining along
// `sun_dir` with `sun_color`: false where the glow would add less than half a step of an 8-bit
// colour at every pixel.
bool sun_glow_in_view(const glm::mat4& sky_inverse_view_proj, const glm::vec3& sun_dir,
                      const glm::vec3& sun_color);
// The glow the sky adds in a direction whose cosine to the sun is `s`, per unit of sun colour.
float sun_glow(float s);

// Which cells of a terrain chunk (`cells` wide and deep, its -x, -z corner at `first_cell` in
// object space, cells `cell_m` across, placed by `model`) a world box reaches, as the range
// [x0, x1) x [z0, z1) in x0, z0, x1, z1 (empty when it reaches none); all -1 when `cells` is
// not a grid. The part of the ground shadows can fall on is drawn a second time alone.
glm::ivec4 terrain_cells_within(glm::ivec2 cells, glm::vec2 first_cell, float cell_m,
                                const glm::mat4& model, const Bounds& box);

// A model's distance from the eye as it looks on the screen: `distance_m` scaled to what it would
// be on a 720-row target at a 60 degree vertical view, so a near and a far version of a model
// swap at the same size on the screen whatever its resolution and lens (a 1080-row phone keeps
// the near one half as far again). MeshRenderers with a distance band are drawn by this.
float lod_distance(float distance_m, float fov_deg, int target_rows);
inline constexpr int kLodReferenceRows = 720;
inline constexpr float kLodReferenceFovDeg = 60.0f;

struct RenderStats {
    int meshes_drawn = 0;
    int terrain_chunks_drawn = 0;
    int terrain_chunks_total = 0;
    int terrain_chunks_coarse = 0;  ///< of the chunks drawn, those drawn at a coarser level
    int shadow_receivers = 0;       ///< items drawn with the shadow map's lookup
    int shadow_regions = 0;         ///< the screen rectangles they were drawn in
    long shadow_pixels = 0;         ///< and those rectangles' pixels
    long triangles = 0;             ///< handed to the GPU in the colour passes
    int ui_occluded_triangles = 0;  ///< of the UI's opaque parts, put in the depth buffer first
    int shadow_blobs = 0;           ///< blobs drawn (ShadowStyle::Blobs)
};

// The forward renderer: draws the active scene from its active camera (meshes, terrain in culled
// chunks, roads, the sky, one sun with a shadow map for the objects that cast one, ambient light
// and distance fog). Meshes and textures are built from the scene's recipes on first use and
// kept: meshes and textures by recipe for the whole run, terrain and road geometry until the
// active scene changes. Materials are read every frame, so a material whose main texture is
// swapped at run time (the garage) shows the new one at once.
class Renderer {
  public:
    explicit Renderer(Log& log);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Compiles the shaders; false (with the error logged) if the context cannot run them.
    bool init();
    // The quality settings of the run; a change of texture limit or anisotropy remakes the
    // textures on their next use.
    void set_quality(const QualitySettings& quality);
    // The scene about to be drawn, once a frame before anything else: when it is a new one, the
    // old one's terrain, roads and texture bindings are let go.
    void set_scene(const Scene* scene);

    // Draws `scene` into the bound default framebuffer of `drawable` pixels. With no shown camera
    // it only clears to `clear_color` (menus draw their panels on top). `ui_opaque`: triangles
    // in window pixels (y down) that the UI drawn next will cover opaque; the scene is not
    // shaded there.
    void draw(const Scene& scene, glm::ivec2 drawable, const glm::vec3& clear_color,
              std::span<const glm::vec2> ui_opaque = {});

    // The GL texture of a scene texture; a white texture for nullptr. Its pixels are made from
    // the recipe on a worker thread on first use (white until they are ready, so the first frame
    // is not held up), then kept. Recipes that are not understood log one error and draw white.
    GLuint texture(const Texture* texture);
    // Uploads the textures whose pixels are ready; once a frame. With `wait`, first waits for all
    // that are being made (a screenshot shows the finished picture).
    void finish_textures(bool wait);
    bool textures_pending() const { return !requested_.empty() || making_.valid(); }

    const RenderStats& stats() const { return stats_; }
    // GPU time per pass (`--bench`); the frontend times the UI it draws on top.
    PassTimer& pass_timer() { return timer_; }
    bool software_renderer() const { return software_; }
    // Blobs where the renderer is software (init chooses), else the shadow map.
    void set_shadow_style(ShadowStyle style) { shadow_style_ = style; }

  private:
    struct GpuMesh {
        GLuint vao = 0;
        GLuint vbo = 0;
        GLuint ibo = 0;
        GLuint color_vbo = 0;  // vertex colours, for meshes that have them
        GLsizei count = 0;
        GLsizei instances = 0;  // copies drawn instanced (their placements in the VAO), 0: one
        Bounds bounds;
        // For a terrain chunk: its cells, a row of them after another (two triangles each, from
        // -x to +x, rows from -z to +z), so a part of it can be drawn alone.
        glm::ivec2 cells{0};
        glm::vec2 first_cell{0.0f};  // the x, z of the chunk's -x, -z corner (object space)
        float cell_m = 0.0f;
        glm::ivec2 first_sample{0};  // and that corner's sample in the terrain's textures
        // For a patch of instanced copies: the buffer of their placements and where its first
        // copy's are (the vertex array is its prop's, shared by every patch).
        GLuint placements = 0;
        std::uintptr_t placement_offset = 0;
    };
    struct GpuTexture {
        GLuint id = 0;
        glm::ivec2 size{1};
    };
    struct MadeTexture {
        TextureLevels pixels;  // the base level first, after the texture limit
        bool repeat = true;
        bool anisotropic = false;
        std::string error;
        std::string name;
    };
    // A terrain on the GPU: its samples' heights and normals as two textures, which the
    // terrain programs place every chunk's vertices from, and its chunks, each drawing with the
    // vertex array and indices shared by the chunks of its size (terrain_shape).
    struct TerrainGeometry {
        GLuint heights = 0;       // R32F, a texel a sample
        GLuint normals = 0;       // RGB10_A2
        glm::vec3 samples{0.0f};  // x and z of sample (0, 0), and the spacing (object space)
        glm::vec2 uv_step{0.0f};
        std::vector<GpuMesh> chunks;  // row by row, `grid` of them
        glm::ivec2 grid{0};
        // Each chunk's coarser levels: how far each departs from the real ground.
        std::vector<std::vector<LevelError>> errors;
        std::vector<int> levels;  // the level each chunk is drawn at this frame
        glm::vec2 uv_scale{1.0f};
    };
    // The indices of a coarser level of a chunk's cells (shared by all chunks of its size).
    struct LevelPattern {
        GLuint ibo = 0;
        GLsizei count = 0;
    };
    struct DrawItem {
        const GpuMesh* mesh;
        glm::mat4 model;
        const Material* material;
        glm::vec2 uv_scale;
        bool casts_shadow;
        bool road = false;
        bool shadow_only = false;       // in the shadow map only
        const Road* road_of = nullptr;  // roads: which
        int road_order = 0;             // and its layer (road_layers): how far it is pulled nearer
        TerrainGeometry* geometry = nullptr;  // a terrain chunk's terrain (null: not terrain)
        int chunk = -1;                       // and which of its chunks
        const LevelPattern* level = nullptr;  // drawn coarser than the full chunk, if not null
        Bounds world{};                       // the mesh's box in the world
        float distance = 0.0f;                // from the eye to the nearest point of that box
        float view_m = 1e30f;                 // not drawn further away than this
        // The object whose frame its shadow blob is laid in: a vehicle's root for each of its
        // parts, else its own object (null: no blob, as for scenery).
        const SceneObject* owner = nullptr;
        bool anchored = false;  // owner is a vehicle's root (lod_anchor)
    };
    // A scenery's batch on the GPU: one material's parts in one patch of ground, merged; or,
    // instanced, that patch's copies of the prop's parts of that material, near and far
    // versions (VAOs of the scenery's shared buffers, which these do not own).
    struct SceneryGpu {
        GpuMesh mesh;
        const Material* material;
        GpuMesh far{};
    };
    // What an instanced scenery's batches draw from: each material's near and far meshes, and
    // the placements of every copy, patch after patch.
    struct SceneryBuffers {
        std::vector<GpuMesh> shapes;
        std::vector<GLuint> vaos;  // a shape's, with the placements as instanced attributes
        GLuint placements = 0;
    };

    // Points attributes 0-2 (position, normal, uv) of the bound vertex array at the bound
    // buffer of Vertex.
    static void set_vertex_layout();
    GpuMesh upload(const MeshData& data);
    void release(GpuMesh& mesh);
    const GpuMesh* shape_mesh(const std::string& shape, const glm::vec3& size, int segments);
    const GpuMesh* model_mesh(const ModelMesh& model);
    TerrainGeometry& terrain_geometry(const Terrain& terrain);
    // The vertex array (no attributes: terrain vertices come from gl_VertexID) and the indices
    // of every chunk of `cells`.
    const GpuMesh& terrain_shape(glm::ivec2 cells);
    // Picks each terrain chunk's level for this frame and the indices it is drawn with.
    void choose_terrain_levels(std::vector<DrawItem>& items, float fov_deg, int target_height);
    const LevelPattern& level_pattern(glm::ivec2 cells, int step, const ChunkSides& finer);
    const GpuMesh& road_geometry(const Road& road);
    const std::vector<SceneryGpu>& scenery_geometry(const Scenery& scenery);
    // An instanced scenery's batches, uploaded (renderer_scenery.cpp).
    std::vector<SceneryGpu> upload_instanced(const Scenery& scenery);
    // The items of a scenery's batches: an instanced one's far version where its patch is far.
    void gather_scenery(const Scenery& scenery, const glm::vec3& eye_pos, float fov_deg,
                        int target_rows, std::vector<DrawItem>& items);
    // Sets the constant placement that meshes drawn one at a time read (the identity).
    static void reset_placement();
    // Points the bound vertex array's placement attributes at an instanced patch's copies.
    static void point_placements(const GpuMesh& patch);
    // The items of the shown meshes, terrain chunks, roads and scenery batches in reach of the
    // eye, their world boxes and distances worked out; meshes outside their distance band for a
    // view of `fov_deg` over `target_rows` are left out.
    std::vector<DrawItem> gather(const Scene& scene, const glm::vec3& eye_pos, float fov_deg,
                                 int target_rows);
    void forget_scene_geometry();
    // Makes the sky's program current for this frame (with the cloud layer's texture and
    // uniforms when the sky has clouds and their pixels are made) and returns it.
    GLuint use_sky_program(const Scene& scene, const Sky& sky, bool sun_in_view,
                           const glm::vec3& sun_color, const glm::vec3& ambient);
    static glm::ivec4 cells_within(const GpuMesh& mesh, const glm::mat4& model, const Bounds& box);
    void forget_textures();
    void upload_made(const std::string& key, MadeTexture made);
    void ensure_target(glm::ivec2 size);
    void ensure_shadow_map();
    // Draws the items in view with the bound lit program (for terrain chunks, a terrain one).
    // With `only_receivers` (where shadows can fall), only the items marked as reached, and of a
    // terrain chunk only its cells there.
    void draw_items(std::span<const DrawItem> items, const Frustum& frustum,
                    const std::map<std::string, GLint>& uniforms, const Bounds* only_receivers);
    // The sun's view of the casters near the eye and the screen regions their shadows can fall
    // in; no regions when nothing casts.
    struct ShadowPlan {
        ShadowView view;
        std::vector<ShadowRegion> regions;
    };
    ShadowPlan plan_shadows(const std::vector<DrawItem>& items, const glm::vec3& sun_dir,
                            const glm::mat4& view_proj, glm::ivec2 target) const;
    void draw_shadow_map(const std::vector<DrawItem>& items, const ShadowView& view);
    void draw_shadow_blobs(const std::vector<DrawItem>& items, const glm::mat4& view_proj,
                           const glm::vec3& eye_pos, const glm::vec3& sun_dir,
                           const glm::vec3& sun_color, const glm::vec3& ambient);
    // Puts the triangles at the nearest depth, drawing no colour.
    void occlude(std::span<const glm::vec2> triangles, glm::ivec2 window);
    void draw_sky(const Scene& scene, const glm::mat4& proj, const glm::mat4& view,
                  const glm::vec3& sun_dir, const glm::vec3& sun_color, const glm::vec3& ambient,
                  const Sky& sky);
    // Sets the uniforms the two lit programs share.
    static void set_lit_uniforms(const std::map<std::string, GLint>& uniforms,
                                 const glm::mat4& view_proj, const glm::vec3& eye_pos,
                                 const glm::vec3& sun_dir, const glm::vec3& sun_color,
                                 const glm::vec3& ambient, const Sky& sky);

    Log* log_;
    PassTimer timer_;
    QualitySettings quality_;
    bool software_ = false;
    ShadowStyle shadow_style_ = ShadowStyle::Map;
    GLuint blob_ = 0;      // the blobs' program
    GLuint blob_vao_ = 0;  // a blob's quad
    GLuint blob_vbo_ = 0;
    float max_anisotropy_ = 1.0f;
    bool uploaded_since_release_ = false;  // textures made since the heaps' free pages went back
    bool has_rgb565_ = false;              // GL_RGB565 textures (has_es2_compatibility)
    GLuint lit_ = 0;
    GLuint lit_shadowed_ = 0;
    GLuint lit_terrain_ = 0;
    GLuint lit_terrain_shadowed_ = 0;
    GLuint depth_ = 0;
    GLuint sky_ = 0;
    GLuint sky_sunless_ = 0;
    GLuint sky_clouds_ = 0;  // built on the first cloudy sky
    GLuint sky_clouds_sunless_ = 0;
    bool cloud_programs_failed_ = false;
    std::map<int, Texture> cloud_textures_;  // by cover in percent
    GLuint empty_vao_ = 0;
    GLuint occluder_ = 0;
    GLuint occluder_vao_ = 0;
    GLuint occluder_vbo_ = 0;
    std::map<std::string, GLint> lit_uniforms_;
    std::map<std::string, GLint> lit_shadowed_uniforms_;
    std::map<std::string, GLint> lit_terrain_uniforms_;
    std::map<std::string, GLint> lit_terrain_shadowed_uniforms_;
    std::map<std::pair<int, int>, GpuMesh> terrain_shapes_;  // by cells across and along
    GLuint white_ = 0;

    // The 3D target when the resolution factor is below 1.
    GLuint target_fbo_ = 0;
    GLuint target_color_ = 0;
    GLuint target_depth_ = 0;
    glm::ivec2 target_size_{0};

    GLuint shadow_fbo_ = 0;
    GLuint shadow_map_ = 0;
    static constexpr int kShadowMapSize = 512;

    std::map<std::string, GpuMesh> shapes_;
    std::unordered_map<std::string, GpuMesh> models_;  // vehicle models, by their recipe's key
    std::unordered_map<std::string, GpuTexture> textures_by_recipe_;
    // Textures asked for and not yet made: one is made at a time on a worker, started between
    // frames, so the first frame and the main thread keep a core to themselves on a two-core
    // phone.
    struct Request {
        nlohmann::json recipe;
        std::string name;
        bool anisotropic = false;
    };
    // On the texture worker: the recipe's image, its levels and, where it may be and the GPU
    // has the format, their 16-bit packing.
    static MadeTexture make_texture(Request r, int limit, bool can_pack);
    std::map<std::string, Request> requested_;
    std::string making_key_;
    std::future<MadeTexture> making_;
    std::unordered_map<const Texture*, GpuTexture> textures_;
    std::unordered_map<const Terrain*, TerrainGeometry> terrains_;
    std::unordered_map<const Road*, GpuMesh> roads_;
    std::unordered_map<const Scenery*, std::vector<SceneryGpu>> scenery_;
    std::unordered_map<const Scenery*, SceneryBuffers> scenery_buffers_;
    std::unordered_map<const Road*, int> road_layers_;
    std::map<std::array<int, 7>, LevelPattern> level_patterns_;
    const Scene* geometry_scene_ = nullptr;
    RenderStats stats_;
};

}  // namespace hr
