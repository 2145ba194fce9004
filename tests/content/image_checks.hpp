#pragma once

// Checks on generated images shared by the content tests.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "content/texture_gen.hpp"

namespace hr {

inline glm::vec3 pixel(const Image& img, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return glm::vec3{img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]} / 255.0f;
}

inline float luminance(glm::vec3 c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

inline void expect_opaque_rgba(const Image& img, int width, int height) {
    ASSERT_EQ(img.width, width);
    ASSERT_EQ(img.height, height);
    ASSERT_EQ(img.rgba.size(),
              static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 3; i < img.rgba.size(); i += 4)
        ASSERT_EQ(img.rgba[i], 255);
}

inline double mean_abs_difference(const Image& a, const Image& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i)
        sum += std::abs(int{a.rgba[i]} - int{b.rgba[i]});
    return sum / static_cast<double>(a.rgba.size()) / 255.0;
}

// A tiling texture wraps like any other neighbour: the step from the last column (row) back to
// the first is no bigger than a typical step inside, while points half a tile apart do differ.
inline void expect_tiles(int width, int height, const std::function<float(int, int)>& value,
                         bool across = true, bool along = true) {
    double step_x = 0, wrap_x = 0, far_x = 0, step_y = 0, wrap_y = 0, far_y = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            step_x += std::abs(value((x + 1) % width, y) - value(x, y));
            far_x += std::abs(value((x + width / 2) % width, y) - value(x, y));
            step_y += std::abs(value(x, (y + 1) % height) - value(x, y));
            far_y += std::abs(value(x, (y + height / 2) % height) - value(x, y));
        }
        wrap_x += std::abs(value(0, y) - value(width - 1, y));
    }
    for (int x = 0; x < width; ++x)
        wrap_y += std::abs(value(x, 0) - value(x, height - 1));
    const double cells = static_cast<double>(width) * height;
    step_x /= cells, far_x /= cells, step_y /= cells, far_y /= cells;
    wrap_x /= height, wrap_y /= width;
    if (across) {
        EXPECT_LT(wrap_x, 2.0 * step_x);
        EXPECT_GT(far_x, 2.0 * step_x);
    }
    if (along) {
        EXPECT_LT(wrap_y, 2.0 * step_y);
        EXPECT_GT(far_y, 2.0 * step_y);
    }
}

// Luminance under a 4 x 4 box blur (wrapping): texel-sized grit tiles trivially and would hide
// a seam in the coarse variation, which is what the eye sees repeat.
inline std::function<float(int, int)> blurred(const Image& img) {
    return [&img](int x, int y) {
        float sum = 0.0f;
        for (int dy = 0; dy < 4; ++dy) {
            for (int dx = 0; dx < 4; ++dx) {
                sum += luminance(pixel(img, (x + dx) % img.width, (y + dy) % img.height));
            }
        }
        return sum / 16.0f;
    };
}

}  // namespace hr
