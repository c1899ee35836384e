#include "game/character/chr_camera_set.h"

#include <algorithm>

CChrCameraSet& CChrCameraSet::instance() {
  static CChrCameraSet set;
  return set;
}

void CChrCameraSet::setPartyKeys(const uint32_t* keys, int32_t count, int32_t position, bool select) {
  m_count = keys != nullptr ? std::clamp(count, 0, kMaxKeys) : 0;
  std::copy(keys, keys + m_count, m_keys);
  m_position = std::clamp(position, 0, m_count);
  m_select = select;
}
