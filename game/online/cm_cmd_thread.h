// The co-op command thread: moves packets from the peer-to-peer transport
// into the command manager and runs the manager's receive and dispatch
// stages, so received commands reach their handlers off the game thread.
//
// Packets of other kinds than co-op commands, and the news that a peer sent
// anything at all, go to a listener (the session): it may take any packet,
// it may keep one to be handed over again later, and it may ask the thread
// to leave packets waiting in the transport.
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

// Hears every packet the co-op command thread takes.
class ICmPacketListener {
public:
  virtual ~ICmPacketListener() = default;
  // Asked before each packet is taken: false leaves the packets waiting in
  // the transport and skips the pass's stages.
  virtual bool acceptsPackets() { return true; }
  // A packet taken from the transport; true when the listener took it (it
  // does not go to the command manager).
  virtual bool onPacket(const Platform::Store::P2PPacket& packet) = 0;
  // A packet the listener took earlier and kept, into out: the thread hands
  // it over again before anything from the transport. False when none is kept.
  virtual bool takeHeldPacket(Platform::Store::P2PPacket* /*out*/) { return false; }
};

class CCmCmdThread final : public sysThread {
public:
  static constexpr int32_t kPollSleepMs = 1;

  CCmCmdThread(CCmCmdManager* manager, Platform::Store::P2PTransport* transport);
  // Stops the thread before the members go.
  ~CCmCmdThread() override;

  // Starts "CmCmdThread"; false when it runs already or cannot start.
  bool start();
  // The listener (null: none); set before the thread starts.
  void setListener(ICmPacketListener* listener) { m_listener = listener; }
  // One pass: the listener's kept packet, then every waiting packet to the
  // listener first, co-op commands it
  // leaves into the manager (sender indices outside 0-3 and other kinds
  // nobody takes dropped), then the receive and dispatch stages. The packets
  // taken. Nothing while the listener does not accept packets.
  uint32_t pollOnce();
  // Passes until the stop request, sleeping when nothing arrived.
  void run() override;

  uint32_t passes() const { return m_passes.load(std::memory_order_relaxed); }
  uint32_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
  // The listener's kept packet, else the transport's next one.
  bool nextPacket(Platform::Store::P2PPacket* out);

  CCmCmdManager* m_manager;
  Platform::Store::P2PTransport* m_transport;
  ICmPacketListener* m_listener = nullptr;
  std::atomic<uint32_t> m_passes{0};
  std::atomic<uint32_t> m_dropped{0};
};
