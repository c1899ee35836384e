#include "system/render/sys_post_effects.h"

sysMotionBlur::sysMotionBlur() { m_velocityScale = 1.0f; }
sysMotionBlur::~sysMotionBlur() = default;

sysGlow::~sysGlow() = default;

sysFXAA::~sysFXAA() = default;

sysRadadAtmospherics::sysRadadAtmospherics() {
  planetPosition.setX(0.0f).setY(6296.45f).setZ(0.0f).setW(0.0f);
  rayleighColorGround.setX(1.0f).setY(1.0f).setZ(1.0f).setW(1.0f);
  rayleighColorSky.setX(1.0f).setY(1.0f).setZ(1.0f).setW(1.0f);
}
sysRadadAtmospherics::~sysRadadAtmospherics() = default;
