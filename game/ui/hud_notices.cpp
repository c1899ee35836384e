#include "game/ui/hud_notices.h"

namespace {
CHudNoticeService* g_service = nullptr;
} // namespace

void CHudNoticeService::postCooldownFinished(int32_t skillId, int32_t charaId, int32_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const HUD_COOLDOWN_NOTICE entry{skillId, charaId, value};
  if (m_noticeCount < kNoticeCapacity) {
    m_notices[(m_noticeStart + m_noticeCount) % kNoticeCapacity] = entry;
    ++m_noticeCount;
    return;
  }
  m_notices[m_noticeStart] = entry;
  m_noticeStart = (m_noticeStart + 1) % kNoticeCapacity;
}

void CHudNoticeService::setCooldownGauge(int32_t charaId, int32_t skillId, float ratio) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int32_t i = 0; i < m_gaugeCount; ++i)
    if (m_gauges[i].charaId == charaId && m_gauges[i].skillId == skillId) {
      m_gauges[i].ratio = ratio;
      return;
    }
  if (m_gaugeCount < kGaugeCapacity)
    m_gauges[m_gaugeCount++] = Gauge{charaId, skillId, ratio};
}

int32_t CHudNoticeService::noticeCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_noticeCount;
}

HUD_COOLDOWN_NOTICE CHudNoticeService::notice(int32_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < 0 || index >= m_noticeCount)
    return HUD_COOLDOWN_NOTICE{};
  return m_notices[(m_noticeStart + index) % kNoticeCapacity];
}

float CHudNoticeService::gauge(int32_t charaId, int32_t skillId) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int32_t i = 0; i < m_gaugeCount; ++i)
    if (m_gauges[i].charaId == charaId && m_gauges[i].skillId == skillId)
      return m_gauges[i].ratio;
  return -1.0f;
}

void CHudNoticeService::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_noticeStart = 0;
  m_noticeCount = 0;
  m_gaugeCount = 0;
  m_lastMemberLevel = HUD_MEMBER_LEVEL_NOTICE{};
  m_memberLevelCount = 0;
}

int32_t CHudRaidPanel::setRaidPanelRowValue(int32_t slot, int32_t /*mode*/) {
  const int32_t value = slot >= 0 && slot < kSlots ? slotValues[slot] : 0;
  if (slot >= 0)
    rows[slot % kRows].value = value;
  ++rowRefreshes;
  return value;
}

void CHudRaidPanel::setRaidPanelRowShown(int32_t row, int32_t layout, bool shown) {
  if (row >= 0 && row < kRows && (layout == kLayoutText || layout == kLayoutSecond))
    rows[row].shown[layout] = shown;
}

bool CHudRaidPanel::isRowTextVisible(int32_t row) const {
  return row >= 0 && row < kRows && rows[row].hasFontEntry && !rows[row].fontHidden;
}

CHudRaidPanel CHudNoticeService::raidPanel() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_raidPanel;
}

void CHudNoticeService::setRaidPanel(const CHudRaidPanel& panel) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_raidPanel = panel;
}

void CHudNoticeService::notifyMemberLevel(int32_t charaId, bool rose) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastMemberLevel = HUD_MEMBER_LEVEL_NOTICE{charaId, rose};
  ++m_memberLevelCount;
}

int32_t CHudNoticeService::memberLevelNoticeCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_memberLevelCount;
}

HUD_MEMBER_LEVEL_NOTICE CHudNoticeService::lastMemberLevelNotice() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastMemberLevel;
}

CHudNoticeService* CHudNoticeService::instance() { return g_service; }

CHudNoticeService* CHudNoticeService::install(CHudNoticeService* service) {
  CHudNoticeService* previous = g_service;
  g_service = service;
  return previous;
}
