// A command object over the command manager's pools: modes 0 and 1 take a
// fixed node, 3 and 4 a fluid one, and a built node is sent through the
// manager at once. It keeps no queue of its own, so mode 2 finds no node.
// Command objects derive from it and build their command in createCommand.
#pragma once

#include <cstdint>

#include "game/online/cm_cmd_request.h"

class CCmCmdAccessor : public ICmCmdAccessor {
public:
  bool hasCurrentNode() const override { return false; }
  // A free pool node of the manager; null without a manager, in mode 2 or
  // when the pool is empty.
  CCmCmdNode* acquireNode(const CmCmdRequest& request) override;
  // Sends node (reliable when the header's bit 0 is set): done, or refused
  // when the manager or its wire did not take it.
  uint8_t submitNode(CCmCmdNode* node, uint8_t option) override;
  uint8_t checkWait() override { return kCmResultDone; }
  uint8_t getNodeResult() override { return kCmResultDone; }
  uint8_t checkNode() override { return kCmResultNoNode; }
  void releaseNode() override {}
};
