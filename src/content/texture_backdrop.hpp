#pragma once

#include "content/texture_gen.hpp"

namespace hr {

// The main menu's picture, width x height (about 2.33:1, so a 16:9 screen shows its middle and a
// 21:9 one all of it): a truck with a box trailer on a road at dusk, hills and a low sun behind,
// street lamps, the rig's lamps lit. Opaque. About 20 ms at 1280x550 on one core, made once,
// when the menu first draws it.
Image make_menu_backdrop(int width, int height);
// The same picture a row at a time (texture_levels packs it as it is painted); throws
// std::invalid_argument unless both sizes are positive.
RowPainter menu_backdrop_painter(int width, int height);

}  // namespace hr
