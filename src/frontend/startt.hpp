#pragma once

#include "engine/component.hpp"

namespace hr {

class AdService;
class Device;

// The splash's controller: keeps the screen awake, fits the graphics to the device's memory,
// gives the app-open ad a chance at 4 s and loads "MainMenu" at 7 s, whatever the ad does.
class startt : public Component {
  public:
    double RamSize = 0.0;  ///< the device's system memory, MB, as SetGraphics read it

    static void reflect(Reflect<startt>& r);

    void loaded() override;
    void start() override;
    void SetGraphics();
    Routine loadnxt();

  private:
    AdService* ads_ = nullptr;
};

// The graphics band for a device of `memory_mb`: above 6000 MB full resolution and textures with
// anisotropic filtering; above 4000 MB half resolution and half-size textures; else 0.4 and
// quarter-size textures.
void apply_graphics_band(Device& device, int memory_mb);

}  // namespace hr
