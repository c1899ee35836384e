#include "game/online/cm_cmd_accessor.h"

#include "game/online/cm_cmd_manager.h"

CCmCmdNode* CCmCmdAccessor::acquireNode(const CmCmdRequest& request) {
  CCmCmdManager* manager = CCmCmdManager::instance();
  if (manager == nullptr || request.mode == kCmModeQueued)
    return nullptr;
  if (request.mode == kCmModeFluidOnce || request.mode == kCmModeFluidKept)
    return manager->allocFluid();
  return manager->allocFixed();
}

uint8_t CCmCmdAccessor::submitNode(CCmCmdNode* node, uint8_t /*option*/) {
  CCmCmdManager* manager = CCmCmdManager::instance();
  const CmCmdHeader* header = node != nullptr ? node->header() : nullptr;
  if (manager == nullptr || header == nullptr)
    return kCmResultRefused;
  return manager->send(node, (header->flags & kCmFlagReliable) != 0) ? kCmResultDone : kCmResultRefused;
}
