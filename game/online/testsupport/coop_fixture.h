// The co-op test kit: installs a session state for the life of the fixture,
// writes member entries and peer records at explicit offsets, owns the
// command manager with a wire that records what was sent, and injects
// received packets from a given member.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "game/online/cm_cmd_manager.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"

// A wire that keeps every packet handed to it.
class CoopRecordingWire : public ICmWire {
public:
  struct Packet {
    int32_t member;
    std::vector<uint8_t> bytes;
    bool reliable;
  };
  // A command as sent: its bytes and the members it went to.
  struct Sent {
    std::vector<uint8_t> bytes;
    uint32_t mask;
  };

  bool sendPacket(int32_t member, const uint8_t* data, uint32_t size, bool reliable) override;
  // The packets grouped by command (kind and serial), in send order.
  std::vector<Sent> sent() const;

  std::vector<Packet> packets;
  bool refuse = false; // every send fails
};

class CoopFixture {
public:
  // Offline: no session, shared state cleared.
  CoopFixture();
  // In a session as member localIndex of the members in mask (host 0).
  CoopFixture(int32_t localIndex, uint32_t memberMask);
  ~CoopFixture();
  CoopFixture(const CoopFixture&) = delete;
  CoopFixture& operator=(const CoopFixture&) = delete;

  // The state to edit; apply() installs the edits.
  CoopSessionState state;
  void apply();

  CCmShareData& share();
  // Writes value at offset of member i's entry or peer record.
  template <class T>
  void writeEntry(int32_t member, uint32_t offset, T value) {
    std::memcpy(share().memberEntry(member)->bytes + offset, &value, sizeof value);
  }
  template <class T>
  void writePeer(int32_t member, uint32_t offset, T value) {
    std::memcpy(share().peerRecord(member)->bytes + offset, &value, sizeof value);
  }
  // A member that has published its record: peer flag bit 0, own chara id,
  // partner id; its entry joined with the placement and operated chara id.
  void joinMember(int32_t member, uint16_t ownId, uint16_t partnerId, uint32_t placement);

  // The command manager (made on first use) sending through the recording wire.
  CCmCmdManager& manager();
  CoopRecordingWire wire;
  // A packet received from member (into the manager's receive rings).
  bool inject(int32_t member, const std::vector<uint8_t>& bytes);

private:
  std::unique_ptr<CoopGuestScope> m_scope;
};

// Bytes of a command: header (kind, flags, sender) and body.
std::vector<uint8_t> makeCmCommand(uint8_t id, uint8_t flags, int16_t sender, const std::vector<uint8_t>& body);
