// The issuing side of character commands. A CChrCmdHandler, usually a member
// of the issuing object, takes a request, finds a node for it (a pool node
// of the manager for a direct request, else the back slot of its own
// queue), has the node packed, and either submits it at once or drives it
// from its queue with a request state machine, frame by frame, until the
// manager has let it go. It reaches nodes, queue and manager only through a
// CChrCmdAccessor made for each call.
//
// A handler is used by one thread at a time; the nodes it touches are
// shared with the manager through their status words only.
#pragma once

#include <cstdint>

#include "game/character/chr_cmd_kinds.h"
#include "game/character/chr_cmd_result.h"
#include "game/character/status/util_status.h"

class CChrCmdHandler;

// The handler's view of nodes, queue and manager.
class CChrCmdAccessor {
public:
  explicit CChrCmdAccessor(CChrCmdHandler& handler) : m_handler(handler) {}

  // The handler has a queue whose front node exists.
  bool hasPending() const;
  // A claimed node for the request: a pool node (direct requests; fluid
  // with flag bit 0) or the queue's reserved back slot; null when none.
  CChrCmdNode* acquireNode(const ChrCmdDesc& request);
  // Hands node to the manager (null: the queue's front node, mode 2). 0 run
  // to an end, 2 queued, 18 refused, 58 no front node, 66 no manager.
  uint8_t submitNode(CChrCmdNode* node, uint8_t mode);
  // Progress of the front node by its sub-state: 1 pending (0, 1), 0 done
  // (2, 5), 26 again (3), 34 failed (4), 58 finished or gone.
  uint8_t queryFront() const;
  // 0 when the queue has a front node, else 58.
  uint8_t hasFront() const;
  // Releases the front node and pops it.
  void releaseFront();
  // Packs the request into node; on success the handler's result holder
  // goes into the node. The packer's code.
  uint8_t prepareArgs(CChrCmdNode& node, const ChrCmdDesc& request);

private:
  CChrCmdNode* frontNode() const;

  CChrCmdHandler& m_handler;
};

// One step of the request protocol of a queued command, shared by the
// request machines over any accessor: sub-state 0 start, 1 submit the front
// node (a refusal releases it), 2 poll it (1 waits, 26 submits again next
// step, 0 finishes, anything else releases), 3 finish once the front node is
// there, 4 release it and go idle. ops gives submit(), poll() and front()
// (result codes, 0 meaning done or present) and release(). True lets the
// runner step again this frame.
template <class Machine, class Ops>
bool stepQueuedRequest(Machine& machine, Ops&& ops) {
  constexpr uint8_t kStart = 0, kSubmit = 1, kPoll = 2, kFinish = 3, kRelease = 4;
  constexpr uint8_t kDone = 0, kWaiting = 1, kQueued = 2, kBusy = 26;
  const auto setSub = [&machine](uint8_t sub) { machine.setStatusSet(StatusSet::make(0, sub)); };
  switch (machine.current.subState) {
  case kStart:
    setSub(kSubmit);
    [[fallthrough]];
  case kSubmit: {
    const uint8_t code = ops.submit();
    if (code != kQueued && code != kDone) {
      setSub(kRelease);
      return true;
    }
  }
    setSub(kPoll);
    [[fallthrough]];
  case kPoll:
    switch (ops.poll()) {
    case kDone:
      setSub(kFinish);
      break;
    case kWaiting:
      return false;
    case kBusy:
      setSub(kSubmit);
      return false;
    default:
      setSub(kRelease);
      return true;
    }
    [[fallthrough]];
  case kFinish:
    if (ops.front() != kDone)
      return false;
    setSub(kRelease);
    [[fallthrough]];
  case kRelease:
    ops.release();
    machine.setStatusSet(StatusSet::fromWord(StatusSet::kNoneWord));
    return true;
  default:
    return false;
  }
}

// The request state machine: state 0 is the only state; its sub-states walk
// a queued command from submission to release.
class TCmdRequestStatus final : public TUtilStatusLoop<StatusSet, CChrCmdAccessor> {
public:
  int8_t getStateCount() const override { return 1; }
  // The step routine of the current state.
  bool step(CChrCmdAccessor& accessor) override;
  // Enters state 0, sub-state 0, when idle and the queue has a node.
  void prepareStep(CChrCmdAccessor& accessor) override;
};

class CChrCmdHandler {
public:
  CChrCmdHandler() = default;
  CChrCmdHandler(IChrCmdQueue<CChrCmdNode>* queue, IChrCmdResult* result) : queue(queue), result(result) {}
  virtual ~CChrCmdHandler() = default;

  // Issues one command; false when no node was found, packing failed, or a
  // direct submission failed. A queued command answers true and runs on.
  bool execute(const ChrCmdDesc& request, uint8_t mode);
  // Drives a queued command; the owner calls it once a frame while
  // requestStatus is active.
  void update();
  bool isBusy() const { return requestStatus.isActive(); }

  TCmdRequestStatus requestStatus;
  IChrCmdQueue<CChrCmdNode>* queue = nullptr; // owned by the handler's owner
  IChrCmdResult* result = nullptr;         // owned by the handler's owner

private:
  void runLoop();
};

// execute on a temporary handler (no queue, no result) for a direct
// request (flag bit 1); false otherwise.
bool executeChrCmdNow(const ChrCmdDesc& request, uint8_t mode);
