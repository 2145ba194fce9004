#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

namespace hr {

// Geometry for every model in the game is built here on the CPU, then uploaded by the renderer.
// Conventions (OpenGL): right-handed, +Y up, lengths in metres, front faces wound
// counter-clockwise seen from outside. Texture coordinates follow the Image layout of
// texture_gen.hpp: v = 0 is the image's first (top) row, so a face seen upright shows an image
// upright.
struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;  // unit length
    glm::vec2 uv;
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;  // triangle list
    // One colour a vertex (RGBA, 0..255) that multiplies the material's, or none (every vertex
    // white): parts of many colours merged into one mesh are drawn in one call.
    std::vector<glm::u8vec4> colors;
};

struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

enum class Axis { X, Y, Z };

// A box of the given edge lengths centred on the origin; each face has its own four vertices so
// the faces are flat-shaded, and each face maps the whole texture (0..1).
MeshData make_box(glm::vec3 size);

// A closed cylinder centred on the origin whose length runs along `axis`. The side is smooth
// shaded, the caps flat. segments >= 3.
MeshData make_cylinder(float radius, float length, int segments, Axis axis = Axis::Y);

// A tyre turning about the X axis, centred on the origin: tread, rounded shoulders, sidewalls and
// a rim recessed into each side with a raised hub boss, so it reads as a wheel even untextured.
// Closed. segments >= 3.
MeshData make_wheel(float radius, float width, int segments);

// A UV sphere centred on the origin, smooth shaded, u around the Y axis and v from the top (0) to
// the bottom (1). segments >= 3 around; half as many rings (at least 2).
MeshData make_sphere(float radius, int segments);

// A closed cone along Y centred on the origin: its base disc at y = -height / 2, its apex at
// +height / 2. segments >= 3.
MeshData make_cone(float radius, float height, int segments);

// A gable roof centred on the origin: a prism whose ridge runs along Z at y = +height / 2 over
// a base of width (X) by length (Z) at y = -height / 2. Flat-shaded: two slopes, two gable ends
// and the base. Each slope maps the whole texture (u along the ridge, v from the ridge down to
// the eaves), each gable end its triangle of it.
MeshData make_roof(glm::vec3 size);

// A traffic cone standing on the origin: a square rubber base `base_m` a side and a tapering
// body up to `height_m`. Its UVs fit make_traffic_cone_texture: u around the body, v from the
// tip (0) to the body's foot (kConeFootV of texture_world.hpp), the base all in the texture's
// rubber rows below that. segments >= 3.
MeshData make_traffic_cone(float base_m, float height_m, int segments);

// The shape a MeshRenderer or a scenery part names ("box", "cylinder", "wheel", "plane",
// "sphere", "cone", "roof", "traffic_cone", and the vehicles' shapes of mesh_builder_vehicle.hpp:
// "bevel_box", "wedge", "grille", "frame", "ribbed_box", "ladder", "ring", "tank", "arch",
// "truck_wheel", "dual_wheel"), at its size (engine/mesh.hpp says what size means for each);
// `segments` below 3 take 24. Empty for a name that is no shape.
MeshData make_named_shape(const std::string& shape, glm::vec3 size, int segments);

// A flat, upward-facing grid in the XZ plane centred on the origin, subdivisions cells per side,
// UVs 0..1 over the whole plane.
MeshData make_plane(float size_x, float size_z, int subdivisions);

// Terrain from a row-major grid of heights (metres): heights[z * cols + x], cols x rows samples
// spaced cell_size apart, centred on the origin in XZ (sample x lies at
// (x - (cols - 1) / 2) * cell_size). Normals are smooth, from the neighbouring samples of the whole
// grid, so chunks built from the same grid meet without seams. UVs run 0..1 over the whole grid.
MeshData make_heightfield(const std::vector<float>& heights, int cols, int rows, float cell_size);

// The part of that terrain covering cells [x0, x0 + chunk_cols) x [z0, z0 + chunk_rows), clamped
// to the grid (a chunk of cells, so it has chunk_cols + 1 by chunk_rows + 1 vertices). Tiling the
// grid with chunks gives exactly the triangles of make_heightfield, so the renderer can cull each
// chunk on its own. Returns an empty mesh when the rectangle lies outside the grid.
MeshData make_heightfield_chunk(const std::vector<float>& heights, int cols, int rows,
                                float cell_size, int x0, int z0, int chunk_cols, int chunk_rows);

// The smooth normal at sample (x, z) of a heightfield (inside the grid): the one make_heightfield
// gives that vertex.
glm::vec3 heightfield_normal(const std::vector<float>& heights, int cols, int rows, float cell_size,
                             int x, int z);

// For each side of a terrain chunk, the step (in cells) of the samples that a finer chunk beyond
// it keeps there, or 0 where the chunk beyond is no finer or there is none. z_low is the side at
// the chunk's first row, x_low at its first column.
struct ChunkSides {
    int z_low = 0;
    int z_high = 0;
    int x_low = 0;
    int x_high = 0;
};

// A coarser level of a terrain chunk of chunk_cols x chunk_rows cells, for ground seen from
// afar: every step-th sample both ways (step dividing both), two triangles a coarse cell, split
// as the full grid's cells are. The indices are into the full chunk's vertices as
// make_heightfield_chunk lays them out, so all levels draw from one vertex buffer. Each side
// keeps the samples the finer chunk beyond it has there (`finer`): the triangles along that side
// are split at them, so chunks drawn at any levels meet edge for edge, without cracks.
std::vector<std::uint32_t> heightfield_level_indices(int chunk_cols, int chunk_rows, int step,
                                                     const ChunkSides& finer);

// How far the ground of a chunk's level (cells [x0, x0 + chunk_cols) x [z0, z0 + chunk_rows) of
// the grid, every step-th sample) departs from the real ground, over the chunk's samples: the
// most either way, and the most it rises above it over the samples `flagged` (one flag a sample,
// laid out as the heights; none when empty): ground that must not come up through a road.
struct LevelError {
    float most = 0.0f;
    float most_rise_flagged = 0.0f;
};
LevelError heightfield_level_error(const std::vector<float>& heights, int cols, int rows, int x0,
                                   int z0, int chunk_cols, int chunk_rows, int step,
                                   const std::vector<char>& flagged);

// A road surface following a Catmull-Rom spline through the points: `width` metres across, lifted
// kRoadLift above the points so it does not fight the terrain for depth. u runs 0 (left edge,
// looking along the road) to 1 (right edge); v is the distance along the road in metres times
// uv_length_per_metre, so the texture repeats every 1 / uv_length_per_metre metres. Fewer than
// two points give an empty mesh.
MeshData make_road_ribbon(const std::vector<glm::vec3>& spline_points, float width,
                          float uv_length_per_metre);

// The same ribbon along a centre line already sampled (a road's own, so the ribbon lies exactly
// where the ground was levelled and where routes run): the samples are followed as they are, and
// a line that ends on its first sample is a ring, its seam as smooth as the rest.
MeshData make_road_ribbon_along(const std::vector<glm::vec3>& centre_line, float width,
                                float uv_length_per_metre);

// Height of the road surface above its spline, in metres.
inline constexpr float kRoadLift = 0.05f;
// The spline is followed at kRoadSampleSpacing metres, and the ribbon keeps only the samples it
// needs to stay within kRoadChordError of them, at most kRoadMaxSpacing apart: a straight road is
// a few long quads, a bend as many as it takes. Long, thin triangles far from the camera cost a
// software rasterizer far more than their few pixels are worth.
inline constexpr float kRoadSampleSpacing = 1.0f;
inline constexpr float kRoadChordError = 0.02f;
inline constexpr float kRoadMaxSpacing = 8.0f;

// The point at t in [0, 1] between p1 and p2 of a uniform Catmull-Rom spline.
glm::vec3 catmull_rom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                      const glm::vec3& p3, float t);

// Adds `part` to `mesh` with its positions moved by `transform` and its normals by the inverse
// transpose. A mirroring transform (negative determinant) also reverses the winding, so the
// merged faces still face outwards. Vertex colours are kept: once either mesh has them, the
// result has one for every vertex (white where none was given).
void append(MeshData& mesh, const MeshData& part, const glm::mat4& transform);
// The same, with the part's vertices in `color` (times their own colours, if they have any).
void append(MeshData& mesh, const MeshData& part, const glm::mat4& transform, glm::u8vec4 color);

// Axis-aligned box around all vertices; zero-sized at the origin for an empty mesh.
Bounds bounds(const MeshData& mesh);

}  // namespace hr
