#include "system/navi/navi_agent.h"

namespace sysNavi {

namespace {
constinit CNaviMng* g_gameNavi = nullptr;
}

void CAgentMng::removeAgent(int32_t slot) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_removed.push_back(slot);
}

std::vector<int32_t> CAgentMng::removedSlots() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_removed;
}

CNaviMng* gameNaviMng() { return g_gameNavi; }
void setGameNaviMng(CNaviMng* navi) { g_gameNavi = navi; }

} // namespace sysNavi
