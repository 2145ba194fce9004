#pragma once

#include <glm/vec3.hpp>
#include <string>

#include "content/texture_gen.hpp"

namespace hr {

// Icons of the menus, drawn on transparency with a soft one-pixel edge and a dark outline so they
// read on any panel. Colours are display values in 0..1.

// A closed padlock, size x size: a rounded `body` with a keyhole, lit from above, under a
// `shackle` arc; what a locked level tile shows.
Image make_padlock_texture(glm::vec3 body, glm::vec3 shackle, int size);

// A gold coin, size x size: a milled rim lit from the upper left round a sunk face with an
// embossed star, a diagonal shine and a glint. Wherever the game shows coins.
Image make_coin_texture(int size);

// A button's glyph, size x size: the named shape in `color` (white on the game's buttons), lit
// from above, with a dark rim and a soft shadow below. Shapes: play, pause, garage, settings,
// exit (the power mark), video, horn, camera, restart, headlights, rate (a star), privacy (a
// shield). Throws std::invalid_argument for any other name.
Image make_glyph_texture(const std::string& name, glm::vec3 color, int size);

}  // namespace hr
