#include "game/character/chr_cmd_handler.h"

#include "game/character/chr_cmd_manager.h"

namespace {
// Sub-state 0 of state 0: the start of a queued command.
constexpr uint8_t kSubStart = 0;
// submitNode's answer for a node the manager queued (success, handed over).
constexpr uint8_t kQueuedCode = 2;

CChrCmdNode* acquireDirectNode(CChrCmdManager* manager, const ChrCmdDesc& request) {
  if (manager == nullptr)
    return nullptr;
  return manager->acquirePoolNode((request.flags & ChrCmdDesc::kFlagFluid) != 0);
}

uint8_t packNode(CChrCmdNode& node, const ChrCmdDesc& request, IChrCmdResult* result) {
  const uint8_t code = packChrCmd(node, request);
  if (ChrCmd::isSuccess(code) && result != nullptr)
    node.result = result;
  return code;
}

// Hands a claimed, packed node to the manager with mode's low three bits.
uint8_t submitClaimed(CChrCmdManager* manager, CChrCmdNode& node, uint8_t mode) {
  if (manager == nullptr)
    return ChrCmd::kNoManager;
  CChrCmdManager::Submitted how = CChrCmdManager::Submitted::kRefused;
  if (!manager->submit(&node, mode & 7u, &how))
    return ChrCmd::kRefused;
  return how == CChrCmdManager::Submitted::kQueued ? kQueuedCode : ChrCmd::kDone;
}

// A direct request: a pool node, packed and submitted at once. The node goes
// back to the pool unless the manager queued it (then it is the manager's
// until its command finishes: releasing it here would leave an idle node on
// its lists) or the keep bit holds it after a successful queue-only submit.
bool executeDirect(const ChrCmdDesc& request, uint8_t mode, IChrCmdResult* result) {
  CChrCmdManager* manager = CChrCmdManager::get();
  CChrCmdNode* node = acquireDirectNode(manager, request);
  if (node == nullptr)
    return false;
  if (!ChrCmd::isSuccess(packNode(*node, request, result))) {
    node->release();
    return false;
  }
  mode &= 7u;
  const uint8_t code = submitClaimed(manager, *node, mode);
  const bool success = ChrCmd::isSuccess(code) || code == kQueuedCode;
  const bool queued = code == kQueuedCode;
  const bool keep = (request.flags & ChrCmdDesc::kFlagKeep) != 0;
  if (!queued && (mode == CChrCmdManager::kModeRun || (!keep && (mode != CChrCmdManager::kModeQueue || !success))))
    node->release();
  return success;
}
} // namespace

// ---------------------------------------------------------------- CChrCmdAccessor

CChrCmdNode* CChrCmdAccessor::frontNode() const {
  IChrCmdQueue<CChrCmdNode>* queue = m_handler.queue;
  return queue != nullptr && !queue->isEmpty() ? queue->front() : nullptr;
}

bool CChrCmdAccessor::hasPending() const { return frontNode() != nullptr; }

CChrCmdNode* CChrCmdAccessor::acquireNode(const ChrCmdDesc& request) {
  if ((request.flags & ChrCmdDesc::kFlagDirect) != 0)
    return acquireDirectNode(CChrCmdManager::get(), request);
  IChrCmdQueue<CChrCmdNode>* queue = m_handler.queue;
  if (queue == nullptr || queue->isFull())
    return nullptr;
  CChrCmdNode* node = queue->pushBack();
  return node != nullptr && node->claim() ? node : nullptr;
}

uint8_t CChrCmdAccessor::submitNode(CChrCmdNode* node, uint8_t mode) {
  if (node == nullptr) {
    node = frontNode();
    if (node == nullptr)
      return ChrCmd::kNotFound;
    mode = CChrCmdManager::kModeQueue;
  }
  return submitClaimed(CChrCmdManager::get(), *node, mode);
}

uint8_t CChrCmdAccessor::queryFront() const {
  const CChrCmdNode* node = frontNode();
  if (node == nullptr)
    return ChrCmd::kNotFound;
  switch (static_cast<int8_t>(node->subState())) {
  case 0:
  case 1:
    return 1;
  case 2:
  case 5:
    return ChrCmd::kDone;
  case 3:
    return ChrCmd::kBusy;
  case 4:
    return ChrCmd::kFailed;
  default:
    return ChrCmd::kNotFound;
  }
}

uint8_t CChrCmdAccessor::hasFront() const { return frontNode() != nullptr ? 0 : ChrCmd::kNotFound; }

void CChrCmdAccessor::releaseFront() {
  CChrCmdNode* node = frontNode();
  if (node == nullptr)
    return;
  node->release();
  m_handler.queue->popFront();
}

uint8_t CChrCmdAccessor::prepareArgs(CChrCmdNode& node, const ChrCmdDesc& request) {
  return packNode(node, request, m_handler.result);
}

// ---------------------------------------------------------------- TCmdRequestStatus

void TCmdRequestStatus::prepareStep(CChrCmdAccessor& accessor) {
  if (!isActive() && accessor.hasPending())
    setStatusSet(StatusSet::make(0, kSubStart));
}

bool TCmdRequestStatus::step(CChrCmdAccessor& accessor) {
  struct Ops {
    CChrCmdAccessor& accessor;
    uint8_t submit() { return accessor.submitNode(nullptr, 3); }
    uint8_t poll() { return accessor.queryFront(); }
    uint8_t front() { return accessor.hasFront(); }
    void release() { accessor.releaseFront(); }
  };
  return stepQueuedRequest(*this, Ops{accessor});
}

// ---------------------------------------------------------------- CChrCmdHandler

void CChrCmdHandler::runLoop() {
  CChrCmdAccessor accessor(*this);
  requestStatus.run(accessor);
}

bool CChrCmdHandler::execute(const ChrCmdDesc& request, uint8_t mode) {
  if ((request.flags & ChrCmdDesc::kFlagDirect) != 0)
    return executeDirect(request, mode, result);
  CChrCmdAccessor accessor(*this);
  CChrCmdNode* node = accessor.acquireNode(request);
  if (node == nullptr)
    return false;
  if (!ChrCmd::isSuccess(accessor.prepareArgs(*node, request))) {
    accessor.releaseFront();
    return false;
  }
  if (requestStatus.isActive())
    return true;
  runLoop();
  return true;
}

void CChrCmdHandler::update() { runLoop(); }

bool executeChrCmdNow(const ChrCmdDesc& request, uint8_t mode) {
  // A handler without queue or result adds nothing to a direct request.
  if ((request.flags & ChrCmdDesc::kFlagDirect) == 0)
    return false;
  return executeDirect(request, mode, nullptr);
}
