// The sky's program and its cloud layer, apart from the frame's drawing in renderer.cpp.
#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/lighting.hpp"
#include "engine/log.hpp"
#include "engine/scene.hpp"
#include "render/gl_shader.hpp"
#include "render/renderer.hpp"
#include "render/sky_clouds.hpp"

namespace hr {

GLuint Renderer::use_sky_program(const Scene& scene, const Sky& sky, bool sun_in_view,
                                 const glm::vec3& sun_color, const glm::vec3& ambient) {
    GLuint program = sun_in_view ? sky_ : sky_sunless_;
    if (sky.cloud_cover > 0.0f && !cloud_programs_failed_) {
        if (!sky_clouds_) {
            // Built on the first cloudy sky: scenes without clouds never pay for them.
            std::string error;
            const GlslTarget target = current_glsl_target();
            sky_clouds_ = build_program(game_shader("sky_clouds"), target, error);
            if (sky_clouds_)
                sky_clouds_sunless_ =
                    build_program(game_shader("sky_clouds_sunless"), target, error);
            if (!sky_clouds_sunless_) {
                log_->error("renderer: " + error + " (the sky is drawn without clouds)");
                cloud_programs_failed_ = true;
            }
            release_shader_compiler();
        }
        const int percent = static_cast<int>(std::lround(sky.cloud_cover * 100.0f));
        Texture& clouds = cloud_textures_[percent];
        if (clouds.recipe.is_null()) {
            clouds.name = "clouds";
            clouds.recipe = cloud_recipe(sky.cloud_cover);
        }
        const GLuint id = texture(&clouds);
        // Until its pixels are made the sky shows clear, not white.
        if (!cloud_programs_failed_ && id != white_) {
            program = sun_in_view ? sky_clouds_ : sky_clouds_sunless_;
            glUseProgram(program);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, id);
            glUniform1i(glGetUniformLocation(program, "u_clouds"), 0);
            const glm::vec2 offset = cloud_offset(scene.ctx().clock.now_seconds(),
                                                  sky.cloud_drift_mps, sky.cloud_tile_m);
            glUniform2fv(glGetUniformLocation(program, "u_cloud_offset"), 1,
                         glm::value_ptr(offset));
            glUniform1f(glGetUniformLocation(program, "u_cloud_scale"),
                        sky.cloud_height_m / sky.cloud_tile_m);
            // Clouds lit by the sun and the sky, never brighter than white.
            const glm::vec3 light = glm::min(ambient * 0.6f + sun_color * 0.75f, glm::vec3(1.0f));
            glUniform3fv(glGetUniformLocation(program, "u_cloud_light"), 1, glm::value_ptr(light));
            return program;
        }
    }
    glUseProgram(program);
    return program;
}

}  // namespace hr
