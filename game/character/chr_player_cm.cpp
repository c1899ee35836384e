#include "game/character/chr_player_cm.h"

#include <atomic>
#include <cstring>

#include "game/character/chr_controller.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_param.h"
#include "game/online/net_matching.h"

namespace {

std::atomic<uint8_t (*)(CChrBaseCm&, CCmCmdNode&)> g_run{nullptr};
std::atomic<bool (*)(CChrBaseCm&, const CmCmdRequest&)> g_send{nullptr};
std::atomic<void (*)(CChrBaseCm&)> g_step{nullptr};

// Sub-states of the send machine's one state.
constexpr uint8_t kSubStart = 0, kSubSubmit = 1, kSubPoll = 2, kSubFinish = 3, kSubRelease = 4;

void setSub(CCmCmdSend& machine, uint8_t sub) { machine.setStatusSet(StatusSet::make(0, sub)); }

// The sender word of a command (header bytes 2-3); -2 without a header.
int32_t senderOf(const CCmCmdNode& node) {
  if (node.payload == nullptr || node.size < 4)
    return -2;
  int16_t sender;
  std::memcpy(&sender, node.payload + 2, sizeof sender);
  return sender;
}

// Command 4 with sub-kind 19 (payload byte 16).
bool isSubKind19(const CCmCmdNode& node) {
  return node.payload != nullptr && node.size > sizeof(CmCmdChrHead) && node.payload[0] == 4 &&
         node.payload[sizeof(CmCmdChrHead)] == 19;
}

} // namespace

// ---- Send machine

void CCmCmdSend::prepareStep(ICmCmdAccessor& accessor) {
  if (!isActive() && accessor.hasCurrentNode())
    setStatusSet(StatusSet::make(0, kSubStart));
}

bool CCmCmdSend::step(ICmCmdAccessor& accessor) {
  switch (current.subState) {
  case kSubStart:
    setSub(*this, kSubSubmit);
    [[fallthrough]];
  case kSubSubmit: {
    const uint8_t code = accessor.submitNode(nullptr, kCmSendNow);
    if (code != kCmResultAccepted && code != kCmResultDone) {
      setSub(*this, kSubRelease);
      return true;
    }
  }
    setSub(*this, kSubPoll);
    [[fallthrough]];
  case kSubPoll:
    switch (accessor.getNodeResult()) {
    case kCmResultDone:
      setSub(*this, kSubFinish);
      break;
    case kCmResultWaiting:
      return false;
    case kCmResultBusy:
      setSub(*this, kSubSubmit);
      return false;
    default:
      setSub(*this, kSubRelease);
      return true;
    }
    [[fallthrough]];
  case kSubFinish:
    if (accessor.checkNode() != kCmResultDone)
      return false;
    setSub(*this, kSubRelease);
    [[fallthrough]];
  case kSubRelease:
    accessor.releaseNode();
    setStatusSet(StatusSet::fromWord(StatusSet::kNoneWord));
    return true;
  default:
    return false;
  }
}

// ---- Hooks

ChrCmCmdObjHooks CChrBaseCm::setCmCmdObjHooks(const ChrCmCmdObjHooks& hooks) {
  ChrCmCmdObjHooks previous;
  previous.run = g_run.exchange(hooks.run);
  previous.send = g_send.exchange(hooks.send);
  previous.step = g_step.exchange(hooks.step);
  return previous;
}

ChrCmCmdObjHooks CChrBaseCm::cmCmdObjHooks() {
  ChrCmCmdObjHooks hooks;
  hooks.run = g_run.load(std::memory_order_acquire);
  hooks.send = g_send.load(std::memory_order_acquire);
  hooks.step = g_step.load(std::memory_order_acquire);
  return hooks;
}

// ---- Life

CChrBaseCm::CChrBaseCm() {
  m_receivedLock.create("ChrCmRecvList");
  m_received.setLock(&m_receivedLock);
}

CChrBaseCm::~CChrBaseCm() {
  // The phase jobs run the received list and the queues: join them first.
  waitJob();
  m_received.releaseAll();
  m_received.setLock(nullptr);
  m_receivedLock.close();
}

// ---- Who sends

bool CChrBaseCm::isSyncSource() const {
  return controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer &&
         NetMatching::isInSession();
}

bool CChrBaseCm::isSourceOrLeader() const { return isSyncSource() || isPlayerLeaderChara(); }

int32_t CChrBaseCm::getOwnerIndex() const {
  if (!NetMatching::isInSession())
    return kNoOwner;
  bool networked = controller != nullptr && controller->getKind() == CChrControllerBase::kKindChain;
  if (!networked) {
    const CHR_PARAM_SETTING* record = setting;
    if (record == nullptr) {
      if (const CChrDataSet* data = worldChrDataSet())
        record = data->findParamSetting(getCharaId());
    }
    networked = record != nullptr && record->byteAt(kParamNetworkByte) != 0;
  }
  return networked ? static_cast<int32_t>(getKey() & 0xFFu) : kNoOwner;
}

// ---- Frame steps

void CChrBaseCm::updateMain() {
  if (const auto step = g_step.load(std::memory_order_acquire))
    step(*this);
  CChrBaseCm_::updateMain();
}

void CChrBaseCm::updateMove() {
  processReceivedCmds();
  CChrBaseCm_::updateMove();
}

void CChrBaseCm::updateLate() {
  CChrBaseCm_::updateLate();
  flushStagedState();
  syncBuffsPeriodically();
}

// ---- Received commands

bool CChrBaseCm::pushReceivedCmCmd(CCmCmdNode* node) {
  if (node == nullptr)
    return false;
  return m_received.pushBack(node, true);
}

uint8_t CChrBaseCm::runReceivedCommand(CCmCmdNode& node) {
  const auto run = g_run.load(std::memory_order_acquire);
  return run != nullptr ? run(*this, node) : uint8_t{kCmResultDone};
}

CCmCmdNode* CChrBaseCm::runReceivedCmCmd(CCmCmdNode* node) {
  if (node != nullptr)
    runReceivedCommand(*node);
  return nullptr;
}

uint8_t CChrBaseCm::echoMark(const CCmCmdNode& front, const CCmCmdNode& echo) {
  if (front.commandId() != echo.commandId())
    return kCmNodeIdle;
  if (echo.payload == nullptr || echo.size <= sizeof(CmCmdChrHead))
    return kCmNodeDone;
  // In this order: 0x80-0xBF are 0x60 or more and give 5.
  const uint8_t flags = echo.payload[1];
  if (flags >= 0x60)
    return kCmNodeReplyB;
  if ((flags >> 6) == 2)
    return kCmNodeReplyA;
  return kCmNodeDone;
}

bool CChrBaseCm::processReceivedCmds() {
  // The nodes present now, taken under the lock; pushes go on meanwhile and
  // what they add runs next frame.
  CCmCmdList running;
  running.takeAll(m_received, true);
  if (running.isEmpty())
    return false;
  const int32_t own = getOwnerIndex();
  CCmCmdNode* node = running.front();
  while (node != nullptr) {
    CCmCmdNode* next = running.nextOf(node);
    bool keep = false;
    if (senderOf(*node) != own || (isSyncSource() && isSubKind19(*node))) {
      const uint8_t code = runReceivedCommand(*node);
      keep = (code & 7u) == kCmResultWaiting || code == kCmResultBusy;
    } else if (!m_cmdQueue.isEmpty()) {
      CCmCmdNode* front = m_cmdQueue.front();
      front->state = echoMark(*front, *node);
    }
    if (!keep) {
      running.remove(node, false);
      node->process();
    }
    node = next;
  }
  // What still waits goes back ahead of what arrived meanwhile.
  m_received.putFrontAll(running, true);
  return true;
}

// ---- Command queue

CCmCmdNode* CChrBaseCm::getCmdQueueFront() { return m_cmdQueue.isEmpty() ? nullptr : m_cmdQueue.front(); }

const CCmCmdNode* CChrBaseCm::getCmdQueueFront() const {
  return m_cmdQueue.isEmpty() ? nullptr : m_cmdQueue.front();
}

CCmCmdNode* CChrBaseCm::getCmdQueueSlot() { return m_cmdQueue.isFull() ? nullptr : m_cmdQueue.pushSlot(); }

// ---- Link state

bool CChrBaseCm::confirmLink() {
  if (m_linkState == kLinkRequested)
    m_linkState = kLinkConfirmed;
  return true;
}

// ---- Sends

bool CChrBaseCm::sendCmCmd(const CmCmdRequest& request) {
  const auto send = g_send.load(std::memory_order_acquire);
  return send != nullptr && send(*this, request);
}

bool CChrBaseCm::sendReactionRequest(uint64_t argument, uint8_t kind) {
  if (!isSyncSource())
    return false;
  struct {
    CmCmdPayload head;
    uint8_t data[8];
  } record{{1, kind, 12}, {}};
  std::memcpy(record.data, &argument, sizeof argument);
  CmCmdRequest request;
  request.id = 75;
  request.mode = kCmModeFixedOnce;
  request.payload = &record.head;
  return sendCmCmd(request);
}
