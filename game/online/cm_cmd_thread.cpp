#include "game/online/cm_cmd_thread.h"

#include "platform/os/os.h"

bool CmP2PWire::sendPacket(int32_t member, const uint8_t* data, uint32_t size, bool reliable) {
  return m_transport != nullptr && m_transport->sendPacket(member, data, size, reliable);
}

CCmCmdThread::CCmCmdThread(CCmCmdManager* manager, Platform::Store::P2PTransport* transport)
    : m_manager(manager), m_transport(transport) {}

CCmCmdThread::~CCmCmdThread() { join(true); }

bool CCmCmdThread::start() { return sysThread::start("CmCmdThread", 0, 0x10000, 0, 0, kSysThreadWakeMax); }

bool CCmCmdThread::nextPacket(Platform::Store::P2PPacket* out) {
  return (m_listener != nullptr && m_listener->takeHeldPacket(out)) || m_transport->pollPacket(out);
}

uint32_t CCmCmdThread::pollOnce() {
  if (m_manager == nullptr || m_transport == nullptr)
    return 0;
  uint32_t taken = 0;
  Platform::Store::P2PPacket packet;
  while ((m_listener == nullptr || m_listener->acceptsPackets()) && nextPacket(&packet)) {
    ++taken;
    if (m_listener != nullptr && m_listener->onPacket(packet))
      continue;
    const bool fits = packet.kind == Platform::Store::kP2PKindCommand &&
                      packet.bytes.size() <= Platform::Store::kP2PPacketMax;
    if (!fits || !m_manager->onReceive(packet.sender, packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size())))
      m_dropped.fetch_add(1, std::memory_order_relaxed);
  }
  // A listener that stopped accepting (the session about to join) gets the
  // stages run only after it accepts again.
  if (m_listener != nullptr && !m_listener->acceptsPackets())
    return taken;
  m_manager->runPass();
  m_passes.fetch_add(1, std::memory_order_relaxed);
  return taken;
}

void CCmCmdThread::run() {
  while (!isStopRequested()) {
    if (pollOnce() == 0)
      Platform::Os::sleepMs(kPollSleepMs);
  }
}
