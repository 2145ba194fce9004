#pragma once

#include <glm/vec3.hpp>

#include "content/texture_gen.hpp"

namespace hr {

// Icons of the menus, drawn on transparency with a soft one-pixel edge and a dark outline so they
// read on any panel. Colours are display values in 0..1.

// A closed padlock, size x size: a rounded `body` with a keyhole, lit from above, under a
// `shackle` arc; what a locked level tile shows.
Image make_padlock_texture(glm::vec3 body, glm::vec3 shackle, int size);

}  // namespace hr
