// The command object base of senders that build a command on the stack and
// hand it to the co-op command manager: nodes come from the manager's pools
// (modes 0 and 1 fixed, 3 and 4 fluid), a built node is sent through the
// manager at once, and nothing waits for an answer. A subclass builds its
// command (createCommand). Queued requests (mode 2) need an owner's queue
// and are refused here.
#pragma once

#include "game/online/cm_cmd_request.h"

class CCmCmdAccessor : public ICmCmdAccessor {
public:
  bool hasCurrentNode() const override { return false; }
  // A pool node of the manager for the request's mode; null for mode 2, when
  // the manager cannot be made or its pool is empty.
  CCmCmdNode* acquireNode(const CmCmdRequest& request) override;
  // Sends node through the manager, reliably when its header asks: done, or
  // refused when the manager did not send it; no node without one.
  uint8_t submitNode(CCmCmdNode* node, uint8_t option) override;
  uint8_t checkWait() override { return kCmResultDone; }
  uint8_t getNodeResult() override { return kCmResultDone; }
  uint8_t checkNode() override { return kCmResultNoNode; }
  void releaseNode() override {}
};
