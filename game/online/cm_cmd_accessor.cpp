#include "game/online/cm_cmd_accessor.h"

#include "game/online/cm_cmd_manager.h"

CCmCmdNode* CCmCmdAccessor::acquireNode(const CmCmdRequest& request) {
  CCmCmdManager* manager = CCmCmdManager::getInstance();
  if (manager == nullptr)
    return nullptr;
  switch (request.mode) {
  case kCmModeFixedOnce:
  case kCmModeFixedKept: return manager->allocFixed();
  case kCmModeFluidOnce:
  case kCmModeFluidKept: return manager->allocFluid();
  default: return nullptr;
  }
}

uint8_t CCmCmdAccessor::submitNode(CCmCmdNode* node, uint8_t /*option*/) {
  CCmCmdManager* manager = CCmCmdManager::instance();
  const CmCmdHeader* header = node != nullptr ? node->header() : nullptr;
  if (manager == nullptr || header == nullptr)
    return kCmResultNoNode;
  return manager->send(node, (header->flags & kCmFlagReliable) != 0) ? kCmResultDone : kCmResultRefused;
}
