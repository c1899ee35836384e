// The co-op command thread: moves packets from the peer-to-peer transport
// into the command manager and runs the manager's receive and dispatch
// stages, so received commands reach their handlers off the game thread.
//
// CmP2PWire hands the manager's outgoing packets to the same transport.
// The manager sends whole commands of up to 2047 bytes as one packet; a
// transport packet that does not fit a node is dropped by the manager.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/online/cm_cmd_manager.h"
#include "platform/store/p2p.h"
#include "system/thread/sys_thread.h"

class CmP2PWire final : public ICmWire {
public:
  explicit CmP2PWire(Platform::Store::P2PTransport* transport) : m_transport(transport) {}
  bool sendPacket(int32_t member, const uint8_t* data, uint32_t size, bool reliable) override;

private:
  Platform::Store::P2PTransport* m_transport;
};

class CCmCmdThread final : public sysThread {
public:
  static constexpr int32_t kPollSleepMs = 1;

  CCmCmdThread(CCmCmdManager* manager, Platform::Store::P2PTransport* transport);
  // Stops the thread before the members go.
  ~CCmCmdThread() override;

  // Starts "CmCmdThread"; false when it runs already or cannot start.
  bool start();
  // One pass: every waiting packet into the manager (sender indices outside
  // 0-3 dropped), then the receive and dispatch stages. The packets taken.
  uint32_t pollOnce();
  // Passes until the stop request, sleeping when nothing arrived.
  void run() override;

  uint32_t passes() const { return m_passes.load(std::memory_order_relaxed); }
  uint32_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
  CCmCmdManager* m_manager;
  Platform::Store::P2PTransport* m_transport;
  std::atomic<uint32_t> m_passes{0};
  std::atomic<uint32_t> m_dropped{0};
};
