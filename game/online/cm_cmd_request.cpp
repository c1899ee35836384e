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
  const uint8_t code = accessor.submitNode(node, option & 7u);
  // The kept modes (1, 4) and option 2 would leave the node with the manager
  // until its acknowledgement arrives. The manager sends each command once and
  // nothing ever acknowledges it, so a kept node would never come home and a
  // character sending every frame would empty the pool: the node goes home as
  // soon as it is sent, whatever the mode.
  node->process();
  return code == kCmResultDone || code == kCmResultAccepted;
}
