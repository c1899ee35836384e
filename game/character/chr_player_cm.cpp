#include "game/character/chr_player_cm.h"

#include <atomic>
#include <cstring>

#include "game/character/chr_cmd_handler.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_param.h"
#include "game/event/script_globals.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"

namespace {

std::atomic<uint8_t (*)(CChrBaseCm&, CCmCmdNode&)> g_run{nullptr};
std::atomic<bool (*)(CChrBaseCm&, const CmCmdRequest&, const CmCmdArgTag&)> g_send{nullptr};
std::atomic<void (*)(CChrBaseCm&)> g_step{nullptr};

constexpr uint8_t kCmdChrRecord = 27;
constexpr uint8_t kCmdBattleReset = 30;
constexpr uint8_t kCmdSeat = 82;
constexpr uint8_t kCmdBulletEnd = 83;

// Sub-state 0 of the send machine's one state: the start of a queued command.
constexpr uint8_t kSubStart = 0;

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
  struct Ops {
    ICmCmdAccessor& accessor;
    uint8_t submit() { return accessor.submitNode(nullptr, kCmSendNow); }
    uint8_t poll() { return accessor.getNodeResult(); }
    uint8_t front() { return accessor.checkNode(); }
    void release() { accessor.releaseNode(); }
  };
  return stepQueuedRequest(*this, Ops{accessor});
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

void CChrBaseCm::stepSendMachine() {
  if (const auto step = g_step.load(std::memory_order_acquire)) {
    step(*this);
    return;
  }
  CChrCmCmdObj command(*this);
  m_send.run(command);
}

void CChrBaseCm::updateMain() {
  stepSendMachine();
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
  ++m_replaying;
  const uint8_t code = run != nullptr ? run(*this, node) : CChrCmCmdObj(*this).execute(node, true);
  --m_replaying;
  return code;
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

bool CChrBaseCm::sendCmCmd(const CmCmdRequest& request, const CmCmdArgTag& args) {
  if (const auto send = g_send.load(std::memory_order_acquire))
    return send(*this, request, args);
  CChrCmCmdObj command(*this, args);
  return runCmCmdRequest(&m_send, command, request, kCmSendNow);
}

bool CChrBaseCm::sendChrRecord(uint8_t subKind, const uint8_t* data, uint32_t length) const {
  constexpr uint32_t kMax = kCmFluidPayloadMax - sizeof(CmCmdChrHead) - sizeof(CmCmdPayload);
  if (length > kMax)
    return false;
  struct {
    CmCmdPayload head;
    uint8_t data[kMax];
  } record{{subKind, 0, static_cast<uint16_t>(sizeof(CmCmdPayload) + length)}, {}};
  if (length != 0)
    std::memcpy(record.data, data, length);
  CmCmdRequest request;
  request.id = kCmdChrRecord;
  request.mode = kCmModeFluidKept;
  request.payload = &record.head;
  // The send belongs to the character, not to this write.
  return const_cast<CChrBaseCm*>(this)->sendCmCmd(request);
}

// ---- Sends of character operations

int32_t CChrBaseCm::writeAppearanceHeader(uint8_t* buffer, uint8_t value) const {
  const int32_t written = CChrBaseCm_::writeAppearanceHeader(buffer, value);
  if (!isReplaying() && isSourceOrLeader()) {
    uint8_t word[4] = {value, 0, 0, 0};
    sendChrRecord(4, word, sizeof word);
  }
  return written;
}

int32_t CChrBaseCm::writeAppearance(uint8_t* buffer) const {
  const int32_t written = CChrBaseCm_::writeAppearance(buffer);
  if (!isReplaying() && written > 0 && isSourceOrLeader())
    sendChrRecord(5, buffer, static_cast<uint32_t>(written));
  return written;
}

int32_t CChrBaseCm::writeGraphicOverrides(uint8_t* buffer, uint32_t mask) const {
  const int32_t written = CChrBaseCm_::writeGraphicOverrides(buffer, mask & 0x7Fu);
  if (!isReplaying() && written > 0 && isSourceOrLeader())
    sendChrRecord(2, buffer, static_cast<uint32_t>(written));
  return written;
}

int32_t CChrBaseCm::writePartEntries(uint8_t* buffer, uint32_t mask) const {
  const int32_t written = CChrBaseCm_::writePartEntries(buffer, mask);
  if (!isReplaying() && isSourceOrLeader())
    sendChrRecord(3, buffer, static_cast<uint32_t>(written));
  return written;
}

int32_t CChrBaseCm::writePartEntriesOnly(uint8_t* buffer, uint32_t mask) const {
  const int32_t written = CChrBaseCm_::writePartEntriesOnly(buffer, mask);
  if (!isReplaying() && written > 0 && isSourceOrLeader())
    sendChrRecord(1, buffer, static_cast<uint32_t>(written));
  return written;
}

uint8_t CChrBaseCm::sharedScriptWorkByte(int32_t n) {
  const bool guest = NetMatching::isInSession() && !NetMatching::isHost();
  return guest ? hostScriptWorkByte(n) : getScriptWorkByte(n);
}

bool CChrBaseCm::isMainStateHeldLocal() const {
  if (!isMainStateHeld())
    return false;
  if (isPlayerChara())
    return true;
  const bool playerInput = controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer;
  return playerInput && (NetMatching::isInSession() || (sharedScriptWorkByte(44) & 1u) != 0);
}

int32_t CChrBaseCm::requestSitState(int32_t seat) {
  if (!isReplaying() && isSyncSource()) {
    CmCmdArgTag args;
    args.value = static_cast<uint32_t>(seat);
    CmCmdRequest request;
    request.id = kCmdSeat;
    request.mode = kCmModeQueued;
    sendCmCmd(request, args);
  }
  return CChrBaseCm_::requestSitState(seat);
}

void CChrBaseCm::resetBattleState() {
  if (!isReplaying() && NetMatching::isInSession() && isSourceOrLeader()) {
    CmCmdRequest request;
    request.id = kCmdBattleReset;
    request.mode = kCmModeFixedKept;
    sendCmCmd(request);
  }
  CChrBaseCm_::resetBattleState();
}

void CChrBaseCm::onBulletEnded(int32_t index, int32_t value, int32_t origin) {
  const bool playerInput = controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer;
  if (origin == 0 && NetMatching::isInSession() && (playerInput || isDrivenRemotely())) {
    // The value travels at 16, the bullet index in the key's flag bits 0-5.
    CmCmdArgTag args;
    args.value = static_cast<uint32_t>(value) & 0xFFFFu;
    args.byteValue = static_cast<uint8_t>(index & 0x3F);
    CmCmdRequest request;
    request.id = kCmdBulletEnd;
    request.mode = kCmModeFixedOnce;
    sendCmCmd(request, args);
    origin = 1;
  }
  CChrBaseCm_::onBulletEnded(index, value, origin);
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
