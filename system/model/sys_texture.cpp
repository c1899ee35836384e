#include "system/model/sys_texture.h"

void sysTexture::releaseData() {
  ++m_releases;
  m_created = false;
}

bool sysTexture::create() {
  ++m_creates;
  m_created = false;
  return false;
}
