// The game's post effects: each is the engine effect of the same kind with the
// game's own starting values and, for the atmospherics, the game's own shader
// values. The render system owns one of each (render_objects.h).
#pragma once

#include "engine/math/vector_types.h"
#include "engine/renderer/post_effects.h"

// The engine's motion blur at the game's velocity scale, 1.0.
class sysMotionBlur : public Radad::PPostProcessing::PMotionBlur {
public:
  sysMotionBlur();
  ~sysMotionBlur() override;
};

class sysGlow : public Radad::PPostProcessing::PGlow {
public:
  ~sysGlow() override;
};

class sysFXAA : public Radad::PPostProcessing::PFXAA {
public:
  ~sysFXAA() override;
};

// The engine's atmospherics plus three values the game's sky shader reads.
class sysRadadAtmospherics : public Radad::PPostProcessing::PAtmospherics {
public:
  // Planet position (0, 6296.45, 0, 0); both tints white.
  sysRadadAtmospherics();
  ~sysRadadAtmospherics() override;

  Radad::Vector4 planetPosition;       // "PlanetPosition"
  Radad::Vector4 rayleighColorGround;  // "RayleighColorGround"
  Radad::Vector4 rayleighColorSky;     // "RayleighColorSky"
};
