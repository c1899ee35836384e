#include "game/online/cm_cmd_request.h"

#include "game/online/cm_cmd_node.h"

bool runCmCmdRequest(ICmCmdSendMachine* sendMachine, ICmCmdAccessor& accessor, const CmCmdRequest& request,
                     uint8_t option) {
  CCmCmdNode* node = accessor.acquireNode(request);
  if (node == nullptr)
    return false;
  const uint8_t built = accessor.createCommand(node, request);
  if (!isCmResultOk(built)) {
    if (request.mode == kCmModeQueued)
      accessor.releaseNode();
    else
      node->process();
    return false;
  }
  if (request.mode == kCmModeQueued) {
    if (sendMachine != nullptr && !sendMachine->isActive())
      sendMachine->run(accessor);
    return true;
  }
  const uint8_t sendOption = option & 7u;
  const uint8_t code = accessor.submitNode(node, sendOption);
  const bool success = code == kCmResultDone || code == kCmResultAccepted;
  bool keep = request.mode == kCmModeFixedKept || request.mode == kCmModeFluidKept ||
              (sendOption == kCmSendKeepOnSuccess && success);
  if (sendOption == kCmSendAlwaysRelease)
    keep = false;
  if (!keep)
    node->process();
  return success;
}
