#pragma once

#include <glm/vec3.hpp>
#include <string_view>

#include "content/texture_gen.hpp"

namespace hr {

// Surfaces of the vehicles' models. Colours are display values in 0..1; the same arguments
// always give the same image.

// A wheel, laid out as mesh_builder_vehicle.hpp's WheelAtlas says: across the top a strip of
// tread blocks with grooves round and across them (it wraps once round the tyre in u), and below
// it the disc of a wheel's side: a sidewall with a band of lettering, the rim in `rim` with eight
// hand holes, a darker hub with ten wheel nuts and a centre cap. The holes and nuts are what show
// a turning wheel turn. `size` square, opaque.
Image make_wheel_texture(glm::vec3 rim, int size);

// A dial of the cab's instruments, as a disc filling the square `size` image: a dark face with a
// scale from 0 to `full` sweeping 240 degrees clockwise from down on the left (kGaugeSweepDeg of
// vehicle/truck_model.hpp), a long tick every `step` and a short one between, the numbers of the
// long ticks (divided by 100 when `label` begins with "x100"), and `label` below the middle.
// Without a font the scale has no numbers. Opaque.
Image make_gauge_texture(float full, float step, std::string_view label, int size);

// Tinted glass seen from outside, for a window's face mapped 0..1 (v = 0 at the top): the sky
// reflected light at the top, darkening down to the cab's shade, with two diagonal sheens. Opaque.
Image make_glass_texture(int size);

}  // namespace hr
