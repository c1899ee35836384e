#include "game/character/chr_upkeep.h"

#include "game/character/chr_manager.h"

bool chrProximityRenderFlag = false;

namespace {
constexpr float kNearDistanceSq = 81.0f;  // closer than 9 units
constexpr int32_t kLoadKeepMax = 90;
constexpr int32_t kLoadSetBelow = 70;
} // namespace

void CChrManagerCm::updateProximityRenderFlag(int32_t loadMeasure) {
  bool near = false;
  for (const CChrBase* chr : m_chrs)
    if (chr->cameraDistanceSq > 0.0f && chr->cameraDistanceSq < kNearDistanceSq) {
      near = true;
      break;
    }
  if (m_renderLoad != 0)
    m_renderLoad = loadMeasure <= kLoadKeepMax ? 1 : 0;
  else
    m_renderLoad = loadMeasure < kLoadSetBelow ? 1 : 0;
  chrProximityRenderFlag = near && m_renderLoad != 0;
}
