#include "platform/store/p2p.h"

#include <utility>

namespace Platform::Store {

void P2PFaultInjector::setFaults(const P2PFaults& faults, uint32_t seed) {
  m_faults = faults;
  m_rng = seed != 0 ? seed : 1;
}

bool P2PFaultInjector::roll(uint32_t percent) {
  if (percent == 0)
    return false;
  // xorshift32: cheap, seeded, the same run for the same seed.
  m_rng ^= m_rng << 13;
  m_rng ^= m_rng >> 17;
  m_rng ^= m_rng << 5;
  return m_rng % 100u < percent;
}

bool InMemoryP2PEndpoint::sendMessage(int32_t member, uint8_t kind, const uint8_t* data, uint32_t size,
                                      bool reliable) {
  return m_hub != nullptr && m_hub->deliver(m_index, member, kind, data, size, reliable);
}

bool InMemoryP2PEndpoint::pollPacket(P2PPacket* out) { return m_hub != nullptr && m_hub->take(m_index, out); }

InMemoryP2PHub::InMemoryP2PHub() {
  for (int32_t i = 0; i < kP2PMembers; ++i) {
    m_endpoints[i].m_hub = this;
    m_endpoints[i].m_index = i;
  }
}

InMemoryP2PEndpoint* InMemoryP2PHub::endpoint(int32_t member) {
  if (member < 0 || member >= kP2PMembers)
    return nullptr;
  std::lock_guard guard(m_mutex);
  m_connected[member] = true;
  return &m_endpoints[member];
}

void InMemoryP2PHub::disconnect(int32_t member) {
  if (member < 0 || member >= kP2PMembers)
    return;
  std::lock_guard guard(m_mutex);
  m_connected[member] = false;
  m_queues[member].clear();
}

bool InMemoryP2PHub::isConnected(int32_t member) const {
  if (member < 0 || member >= kP2PMembers)
    return false;
  std::lock_guard guard(m_mutex);
  return m_connected[member];
}

void InMemoryP2PHub::setFaults(const P2PFaults& faults, uint32_t seed) {
  std::lock_guard guard(m_mutex);
  m_faults.setFaults(faults, seed);
}

uint32_t InMemoryP2PHub::pending(int32_t member) const {
  if (member < 0 || member >= kP2PMembers)
    return 0;
  std::lock_guard guard(m_mutex);
  return static_cast<uint32_t>(m_queues[member].size());
}

bool InMemoryP2PHub::deliver(int32_t from, int32_t to, uint8_t kind, const uint8_t* data, uint32_t size,
                             bool reliable) {
  if ((data == nullptr && size != 0) || !isP2PPacketSizeValid(kind, size) || to < 0 || to >= kP2PMembers || to == from)
    return false;
  std::lock_guard guard(m_mutex);
  if (!m_connected[to] || from < 0 || from >= kP2PMembers || !m_connected[from])
    return false;
  if (!reliable && m_faults.rollLoss()) {
    ++lost;
    return true; // the sender cannot tell
  }
  std::deque<P2PPacket>& queue = m_queues[to];
  const int copies = m_faults.rollDuplicate() ? 2 : 1;
  duplicated += static_cast<uint32_t>(copies - 1);
  for (int c = 0; c < copies; ++c) {
    P2PPacket packet{from, kind, std::vector<uint8_t>(data, data + size)};
    if (!queue.empty() && m_faults.rollReorder()) {
      queue.insert(queue.end() - 1, std::move(packet));
      ++reordered;
    } else {
      queue.push_back(std::move(packet));
    }
    ++delivered;
  }
  return true;
}

bool InMemoryP2PHub::take(int32_t member, P2PPacket* out) {
  if (out == nullptr || member < 0 || member >= kP2PMembers)
    return false;
  std::lock_guard guard(m_mutex);
  std::deque<P2PPacket>& queue = m_queues[member];
  if (queue.empty())
    return false;
  *out = std::move(queue.front());
  queue.pop_front();
  return true;
}

} // namespace Platform::Store
