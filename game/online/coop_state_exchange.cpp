#include "game/online/coop_state_exchange.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "game/event/script_globals.h"
#include "game/online/net_matching.h"

static_assert(std::is_trivially_copyable_v<CoopHostCopy>);

namespace {

constexpr uint32_t kHeadSize = sizeof(CoopStateHead);

// The size every message of a kind has.
uint32_t messageSize(CoopStateKind kind) {
  switch (kind) {
  case CoopStateKind::Entry: return CmMemberEntry::kSize;
  case CoopStateKind::MemberBlock: return CCmShareData::kMemberBlockSize;
  case CoopStateKind::GameState: return sizeof(CoopHostCopy);
  }
  return 0;
}

static_assert(kHeadSize + CCmShareData::kMemberBlockSize <= Platform::Store::kP2PStateMax);
static_assert(kHeadSize + sizeof(CoopHostCopy) <= Platform::Store::kP2PStateMax);

} // namespace

CCoopStateExchange::CCoopStateExchange(Platform::Store::P2PTransport* transport) : m_transport(transport) {}

void CCoopStateExchange::gatherGameState(CoopHostCopy* out) const {
  *out = CoopHostCopy{};
  if (m_source != nullptr)
    m_source(out);
  std::memcpy(out->scriptWork, getScriptWorkBytes(), sizeof out->scriptWork);
  std::memcpy(out->scriptByteVars, getScriptByteVars(), sizeof out->scriptByteVars);
  for (int32_t n = 0; n < CoopHostCopy::kScriptFlagCount; ++n)
    if (getScriptFlag(n))
      out->scriptFlags[n >> 5] |= 1u << (n & 31);
  for (int32_t n = 0; n < CoopHostCopy::kScriptGlobalCount; ++n)
    out->scriptGlobals[n] = getScriptVar(n);
}

void CCoopStateExchange::startSession() {
  m_blockDue = true;
  m_stateDue = true;
  m_lastSentState.reset();
}

void CCoopStateExchange::sendFrame() {
  if (!NetMatching::isInSession() || NetMatching::getOtherMemberMaskOnline() == 0)
    return;
  CCmShareData* share = GetCmShareData();
  if (share == nullptr)
    return;
  const int32_t local = NetMatching::getLocalIndex();

  CmMemberEntry entry;
  {
    NetMatching::SessionLockScope lock;
    entry = *share->memberEntry(local);
  }
  sendMessage(CoopStateKind::Entry, entry.bytes, CmMemberEntry::kSize, false);

  bool blockDue;
  std::vector<uint8_t> block;
  {
    NetMatching::MemberLockScope lock(local);
    blockDue = share->takeMemberBlockChanged(local) || m_blockDue;
    if (blockDue)
      block.assign(share->memberBlock(local), share->memberBlock(local) + CCmShareData::kMemberBlockSize);
  }
  if (blockDue)
    m_blockDue = !sendMessage(CoopStateKind::MemberBlock, block.data(), static_cast<uint32_t>(block.size()), true);

  if (NetMatching::isHost()) {
    if (m_gathered == nullptr)
      m_gathered = std::make_unique<CoopHostCopy>();
    gatherGameState(m_gathered.get());
    const bool changed =
        m_lastSentState == nullptr || std::memcmp(m_gathered.get(), m_lastSentState.get(), sizeof(CoopHostCopy)) != 0;
    if ((m_stateDue || changed) && sendMessage(CoopStateKind::GameState,
                                               reinterpret_cast<const uint8_t*>(m_gathered.get()),
                                               sizeof(CoopHostCopy), true)) {
      m_stateDue = false;
      // The state just sent becomes the one to compare with; the older buffer gathers next.
      std::swap(m_gathered, m_lastSentState);
    }
  }
}

bool CCoopStateExchange::sendMessage(CoopStateKind kind, const uint8_t* bytes, uint32_t size, bool reliable) {
  if (m_transport == nullptr)
    return false;
  const uint32_t others = NetMatching::getOtherMemberMaskOnline();
  const auto k = static_cast<uint32_t>(kind);
  CoopStateHead head;
  head.kind = static_cast<uint8_t>(kind);
  head.generation = ++m_generation[k];
  m_packet.resize(kHeadSize + size);
  std::memcpy(m_packet.data(), &head, kHeadSize);
  std::memcpy(m_packet.data() + kHeadSize, bytes, size);
  bool sent = true;
  for (int32_t m = 0; m < Platform::Store::kP2PMembers; ++m)
    if ((others >> m & 1u) != 0)
      sent = m_transport->sendMessage(m, Platform::Store::kP2PKindState, m_packet.data(), kHeadSize + size, reliable) &&
             sent;
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_counters.sent[k];
  return sent;
}

void CCoopStateExchange::receive(int32_t sender, const uint8_t* data, uint32_t size) {
  CoopStateHead head;
  const bool headFits = data != nullptr && size >= kHeadSize;
  if (headFits)
    std::memcpy(&head, data, kHeadSize);
  const auto kind = static_cast<CoopStateKind>(head.kind);
  const bool valid = headFits && sender >= 0 && sender < Platform::Store::kP2PMembers &&
                     sender != NetMatching::getLocalIndex() && head.kind < kCoopStateKinds && head.zero[0] == 0 &&
                     head.zero[1] == 0 && head.zero[2] == 0 && head.generation != 0 &&
                     size - kHeadSize == messageSize(kind);
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!valid) {
    ++m_counters.malformed;
    return;
  }
  uint32_t& last = m_lastTaken[sender][head.kind];
  if (head.generation <= last)
    return; // late or repeated
  last = head.generation;
  ++m_counters.received[head.kind];
  const uint8_t* bytes = data + kHeadSize;
  CCmShareData* share = GetCmShareData();
  switch (kind) {
  case CoopStateKind::Entry:
    if (share != nullptr) {
      NetMatching::SessionLockScope session;
      std::memcpy(share->memberEntry(sender)->bytes, bytes, CmMemberEntry::kSize);
    }
    break;
  case CoopStateKind::MemberBlock:
    if (share != nullptr) {
      NetMatching::MemberLockScope member(sender);
      share->storeIncomingMemberBlock(sender, bytes);
    }
    break;
  case CoopStateKind::GameState:
    // Only the host's state counts.
    if (sender == NetMatching::getHostIndex()) {
      std::memcpy(static_cast<void*>(&m_receivedState), bytes, sizeof m_receivedState);
      m_stateReady = true;
    }
    break;
  }
}

bool CCoopStateExchange::applyReceived(CoopHostCopy* target) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_stateReady || target == nullptr)
    return false;
  *target = m_receivedState;
  m_stateReady = false;
  return true;
}

CCoopStateExchange::Counters CCoopStateExchange::counters() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_counters;
}
