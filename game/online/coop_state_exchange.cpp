#include "game/online/coop_state_exchange.h"

#include <cstring>
#include <type_traits>

#include "game/event/script_globals.h"
#include "game/online/net_matching.h"

static_assert(std::is_trivially_copyable_v<CoopHostCopy>);
static_assert(sizeof(CoopHostCopy) < kCoopStateMessageMax);
static_assert(CCmShareData::kMemberBlockSize < kCoopStateMessageMax);

namespace {

constexpr uint32_t kHeadSize = sizeof(CoopStateHead);
constexpr uint32_t kMaxParts = (kCoopStateMessageMax + kCoopStatePartBytes - 1) / kCoopStatePartBytes;

// The size every message of a kind has.
uint32_t messageSize(CoopStateKind kind) {
  switch (kind) {
  case CoopStateKind::Entry: return CmMemberEntry::kSize;
  case CoopStateKind::MemberBlock: return CCmShareData::kMemberBlockSize;
  case CoopStateKind::GameState: return sizeof(CoopHostCopy);
  }
  return 0;
}

uint8_t partCount(uint32_t size) { return static_cast<uint8_t>((size + kCoopStatePartBytes - 1) / kCoopStatePartBytes); }

} // namespace

bool isCoopStatePacket(const uint8_t* data, uint32_t size) {
  return data != nullptr && size >= 1 && data[0] == kCoopStateTag;
}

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
    auto state = std::make_unique<CoopHostCopy>();
    gatherGameState(state.get());
    const bool changed = m_lastSentState == nullptr || std::memcmp(state.get(), m_lastSentState.get(), sizeof *state) != 0;
    if ((m_stateDue || changed) &&
        sendMessage(CoopStateKind::GameState, reinterpret_cast<const uint8_t*>(state.get()), sizeof *state, true)) {
      m_stateDue = false;
      m_lastSentState = std::move(state);
    }
  }
}

bool CCoopStateExchange::sendMessage(CoopStateKind kind, const uint8_t* bytes, uint32_t size, bool reliable) {
  if (m_transport == nullptr)
    return false;
  const uint32_t others = NetMatching::getOtherMemberMaskOnline();
  const int32_t k = static_cast<int32_t>(kind);
  CoopStateHead head;
  head.kind = static_cast<uint8_t>(kind);
  head.parts = partCount(size);
  head.generation = ++m_generation[k];
  head.total = size;
  bool sent = true;
  uint8_t packet[kHeadSize + kCoopStatePartBytes];
  for (uint8_t part = 0; part < head.parts; ++part) {
    const uint32_t offset = part * kCoopStatePartBytes;
    const uint32_t length = size - offset < kCoopStatePartBytes ? size - offset : kCoopStatePartBytes;
    head.part = part;
    std::memcpy(packet, &head, kHeadSize);
    std::memcpy(packet + kHeadSize, bytes + offset, length);
    for (int32_t m = 0; m < Platform::Store::kP2PMembers; ++m)
      if ((others >> m & 1u) != 0)
        sent = m_transport->sendPacket(m, packet, kHeadSize + length, reliable) && sent;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_counters.sent[k];
  return sent;
}

bool CCoopStateExchange::receive(int32_t sender, const uint8_t* data, uint32_t size) {
  if (!isCoopStatePacket(data, size))
    return false;
  CoopStateHead head;
  const bool headFits = size >= kHeadSize;
  if (headFits)
    std::memcpy(&head, data, kHeadSize);
  const auto kind = static_cast<CoopStateKind>(head.kind);
  const uint32_t length = size - (headFits ? kHeadSize : size);
  const bool valid = headFits && sender >= 0 && sender < Platform::Store::kP2PMembers &&
                     sender != NetMatching::getLocalIndex() && head.kind < kCoopStateKinds &&
                     head.total == messageSize(kind) && head.parts == partCount(head.total) && head.parts <= kMaxParts &&
                     head.part < head.parts && head.generation != 0 &&
                     length == (head.part + 1u == head.parts ? head.total - head.part * kCoopStatePartBytes
                                                             : kCoopStatePartBytes);
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!valid) {
    ++m_counters.malformed;
    return true;
  }
  Assembly& a = m_assembly[sender][head.kind];
  if (head.generation < a.generation)
    return true; // a part of a message already replaced
  if (head.generation > a.generation) {
    a.generation = head.generation;
    a.total = head.total;
    a.parts = head.parts;
    a.partsSeen = 0;
    a.bytes.assign(head.total, 0);
  }
  if ((a.partsSeen >> head.part & 1u) != 0)
    return true; // a repeat
  std::memcpy(a.bytes.data() + head.part * kCoopStatePartBytes, data + kHeadSize, length);
  a.partsSeen |= 1u << head.part;
  if (a.partsSeen != (1u << a.parts) - 1u)
    return true;
  a.partsSeen = ~0u; // taken: later repeats of this generation are ignored
  ++m_counters.received[head.kind];
  const std::vector<uint8_t> whole = std::move(a.bytes);
  a.bytes.clear();
  lock.unlock();
  complete(sender, kind, whole.data(), static_cast<uint32_t>(whole.size()));
  return true;
}

void CCoopStateExchange::complete(int32_t sender, CoopStateKind kind, const uint8_t* bytes, uint32_t size) {
  CCmShareData* share = GetCmShareData();
  switch (kind) {
  case CoopStateKind::Entry: {
    if (share == nullptr)
      return;
    NetMatching::SessionLockScope lock;
    std::memcpy(share->memberEntry(sender)->bytes, bytes, size);
    break;
  }
  case CoopStateKind::MemberBlock:
    if (share != nullptr) {
      NetMatching::MemberLockScope lock(sender);
      share->storeIncomingMemberBlock(sender, bytes);
    }
    break;
  case CoopStateKind::GameState:
    // Only the host's state counts.
    if (sender == NetMatching::getHostIndex()) {
      std::lock_guard<std::mutex> lock(m_mutex);
      std::memcpy(static_cast<void*>(&m_receivedState), bytes, size);
      m_stateReady = true;
    }
    break;
  }
}

bool CCoopStateExchange::applyReceived() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_stateReady)
    return false;
  m_hostCopy = m_receivedState;
  m_stateReady = false;
  return true;
}

CCoopStateExchange::Counters CCoopStateExchange::counters() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_counters;
}
