// Scenery drawn instanced: a prop's mesh once a material, each copy's placement in a buffer, and
// a version with fewer sides for patches far away (renderer.cpp draws the items).
#include <cstdint>
#include <vector>

#include <glm/common.hpp>

#include "engine/scenery.hpp"
#include "render/renderer.hpp"
#include "render/scenery_mesh.hpp"

namespace hr {

void Renderer::reset_placement() {
    glVertexAttrib4f(4, 1.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(5, 0.0f, 1.0f, 0.0f, 0.0f);
    glVertexAttrib4f(6, 0.0f, 0.0f, 1.0f, 0.0f);
}

void Renderer::point_placements(const GpuMesh& patch) {
    glBindBuffer(GL_ARRAY_BUFFER, patch.placements);
    const auto row_stride = static_cast<GLsizei>(3 * sizeof(glm::vec4));
    for (GLuint r = 0; r < 3; ++r) {
        const std::uintptr_t offset = patch.placement_offset + r * sizeof(glm::vec4);
        glVertexAttribPointer(4 + r, 4, GL_FLOAT, GL_FALSE, row_stride,
                              reinterpret_cast<const void*>(offset));
    }
}

std::vector<Renderer::SceneryGpu> Renderer::upload_instanced(const Scenery& scenery) {
    const SceneryInstances instances = scenery_instances(scenery);
    SceneryBuffers& buffers = scenery_buffers_[&scenery];
    // Each copy's placement as the three rows of its affine transform, patch after patch.
    std::vector<glm::vec4> rows;
    std::vector<std::size_t> first_copy;
    for (const SceneryPatch& patch : instances.patches) {
        first_copy.push_back(rows.size() / 3);
        for (const glm::mat4& m : patch.copies) {
            for (int r = 0; r < 3; ++r)
                rows.emplace_back(m[0][r], m[1][r], m[2][r], m[3][r]);
        }
    }
    glGenBuffers(1, &buffers.placements);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.placements);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(rows.size() * sizeof(glm::vec4)),
                 rows.data(), GL_STATIC_DRAW);
    // One VAO a shape, its placements read a copy at a time; each patch's draw points them at
    // its own copies (point_placements). A VAO a patch cost the driver about 2.4 KB each, some
    // 5 MB for the levels' two thousand patches of props.
    const auto instanced_vao = [&](const GpuMesh& shape) {
        GLuint vao = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, shape.vbo);
        set_vertex_layout();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shape.ibo);
        for (GLuint r = 0; r < 3; ++r) {
            glEnableVertexAttribArray(4 + r);
            glVertexAttribDivisor(4 + r, 1);
        }
        glBindVertexArray(0);
        buffers.vaos.push_back(vao);
        return vao;
    };
    const auto patch_batch = [&](GLuint vao, const GpuMesh& shape, std::size_t patch) {
        GpuMesh m;
        m.vao = vao;
        m.count = shape.count;
        m.instances = static_cast<GLsizei>(instances.patches[patch].copies.size());
        m.bounds = instances.patches[patch].world;
        m.placements = buffers.placements;
        m.placement_offset = first_copy[patch] * 3 * sizeof(glm::vec4);
        return m;
    };
    std::vector<SceneryGpu> out;
    for (const SceneryShape& shape : instances.shapes) {
        if (shape.near.indices.empty()) continue;
        // Handles by value: the list they are kept in grows.
        const GpuMesh near = upload(shape.near);
        buffers.shapes.push_back(near);
        const GpuMesh far = shape.far.indices.empty() ? GpuMesh{} : upload(shape.far);
        if (far.vao) buffers.shapes.push_back(far);
        const GLuint near_vao = instanced_vao(near);
        const GLuint far_vao = far.vao ? instanced_vao(far) : 0;
        for (std::size_t p = 0; p < instances.patches.size(); ++p) {
            SceneryGpu batch{patch_batch(near_vao, near, p), shape.material, {}};
            if (far.vao) batch.far = patch_batch(far_vao, far, p);
            out.push_back(batch);
        }
    }
    return out;
}

void Renderer::gather_scenery(const Scenery& scenery, const glm::vec3& eye_pos, float fov_deg,
                              int target_rows, std::vector<DrawItem>& items) {
    for (const SceneryGpu& batch : scenery_geometry(scenery)) {
        const GpuMesh* mesh = &batch.mesh;
        if (mesh->instances > 0) {
            const Bounds& b = mesh->bounds;
            const float d = glm::distance(glm::clamp(eye_pos, b.min, b.max), eye_pos);
            // A far patch draws the version with fewer sides; one with no far version at all
            // (only small parts) is left out there.
            if (lod_distance(d, fov_deg, target_rows) >= kSceneryFarFromM) {
                if (!batch.far.vao) continue;
                mesh = &batch.far;
            }
        }
        DrawItem item{mesh, glm::mat4(1.0f), batch.material, glm::vec2(1.0f), scenery.casts_shadow};
        item.view_m = scenery.view_m;
        items.push_back(item);
    }
}

}  // namespace hr
