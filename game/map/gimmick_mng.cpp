#include "game/map/gimmick_mng.h"

#include <algorithm>

namespace Gimmick {

bool acceptsAreaId(int32_t filter, int32_t id) { return filter <= -1 || id <= -1 || filter == id; }

bool CGimmickAreaSet::addArea(const float4& a, const float4& b, int32_t firstId, int32_t secondId) {
  if (m_count >= kMaxAreas)
    return false;
  Area& area = m_areas[m_count++];
  area.min = float4{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), 0.0f};
  area.max = float4{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), 0.0f};
  area.ids[0] = firstId;
  area.ids[1] = secondId;
  return true;
}

void CGimmickAreaSet::findAt(const float4& p, GIMMICK_AREA_RECORD* out, int32_t maximum, int32_t* count) const {
  int32_t n = 0;
  for (int32_t i = 0; i < m_count && n < maximum; ++i) {
    const Area& a = m_areas[i];
    if (p.x >= a.min.x && p.x <= a.max.x && p.y >= a.min.y && p.y <= a.max.y && p.z >= a.min.z && p.z <= a.max.z) {
      out[n] = GIMMICK_AREA_RECORD{};
      out[n].areaIds[0] = a.ids[0];
      out[n].areaIds[1] = a.ids[1];
      ++n;
    }
  }
  if (count != nullptr)
    *count = n;
}

bool CGimmickMng::addTrigger(const GIMMICK_TRIGGER& trigger) {
  if (m_triggerCount >= kMaxTriggers)
    return false;
  m_triggers[m_triggerCount++] = trigger;
  return true;
}

bool CGimmickMng::post(const GIMMICK_EVENT& event) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_eventCount >= kEventCapacity)
    return false;
  m_events[m_eventCount++] = event;
  return true;
}

int32_t CGimmickMng::eventCount() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_eventCount;
}

GIMMICK_EVENT CGimmickMng::event(int32_t index) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return index >= 0 && index < m_eventCount ? m_events[index] : GIMMICK_EVENT{};
}

void CGimmickMng::clearEvents() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_eventCount = 0;
}

void findGimmickAreasAt(const CGimmickAreaSet* set, const float4& position, GIMMICK_AREA_RECORD* out,
                        int32_t maximum, int32_t* count) {
  if (set == nullptr || out == nullptr || maximum <= 0) {
    if (count != nullptr)
      *count = 0;
    return;
  }
  set->findAt(position, out, maximum, count);
}

void postGimmickEvent(CGimmickMng* manager, const GIMMICK_EVENT& event) {
  if (manager != nullptr)
    manager->post(event);
}

} // namespace Gimmick

void CPlacementMng::checkContacts(const CChrBase* chr) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_count < kCapacity)
    m_checked[m_count++] = chr;
}

int32_t CPlacementMng::checkCount() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_count;
}

const CChrBase* CPlacementMng::checked(int32_t index) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return index >= 0 && index < m_count ? m_checked[index] : nullptr;
}

void CPlacementMng::clear() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_count = 0;
}

void updatePlacementContacts(CPlacementMng* manager, const CChrBase* chr) {
  if (manager != nullptr)
    manager->checkContacts(chr);
}
