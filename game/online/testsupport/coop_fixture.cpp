#include "game/online/testsupport/coop_fixture.h"

bool CoopRecordingWire::sendPacket(int32_t member, const uint8_t* data, uint32_t size, bool reliable) {
  if (refuse)
    return false;
  packets.push_back(Packet{member, std::vector<uint8_t>(data, data + size), reliable});
  return true;
}

std::vector<CoopRecordingWire::Sent> CoopRecordingWire::sent() const {
  std::vector<Sent> out;
  for (const Packet& p : packets) {
    const bool same = !out.empty() && out.back().bytes.size() >= 8 && p.bytes.size() >= 8 &&
                      out.back().bytes[0] == p.bytes[0] && std::memcmp(&out.back().bytes[4], &p.bytes[4], 2) == 0;
    if (same)
      out.back().mask |= 1u << p.member;
    else
      out.push_back(Sent{p.bytes, 1u << p.member});
  }
  return out;
}

CoopFixture::CoopFixture() {
  apply();
  share().clear();
}

CoopFixture::CoopFixture(int32_t localIndex, uint32_t memberMask) {
  state.inSession = true;
  state.isHost = localIndex == 0;
  state.coopFlag = true;
  state.localIndex = localIndex;
  state.hostIndex = 0;
  state.memberMask = memberMask;
  state.cachedOwnIndex = static_cast<int8_t>(localIndex);
  state.cachedMemberMask = memberMask;
  state.matchingSetUp = true;
  apply();
  share().clear();
}

CoopFixture::~CoopFixture() {
  CCmCmdManager::destroyInstance();
  if (CCmShareData* data = GetCmShareData())
    data->clear();
  m_scope.reset();
}

void CoopFixture::apply() {
  m_scope.reset();
  m_scope = std::make_unique<CoopGuestScope>(state);
}

CCmShareData& CoopFixture::share() {
  // The shared state exists for the kit even when the state hides it.
  CCmShareData* data = GetCmShareData();
  if (data == nullptr) {
    CoopSessionState visible = state;
    visible.shareData = true;
    CoopGuestScope scope(visible);
    data = GetCmShareData();
  }
  return *data;
}

void CoopFixture::joinMember(int32_t member, uint16_t ownId, uint16_t partnerId, uint32_t placement) {
  writePeer<uint8_t>(member, CmPeerRecord::kFlags, CmPeerRecord::kReceived | CmPeerRecord::kAnnounced);
  writePeer<uint16_t>(member, CmPeerRecord::kOwnCharaId, ownId);
  writePeer<uint16_t>(member, CmPeerRecord::kPartnerCharaId, partnerId);
  writeEntry<uint64_t>(member, CmMemberEntry::kCondition, CmMemberEntry::kJoined);
  writeEntry<uint32_t>(member, CmMemberEntry::kPlacement, placement);
  writeEntry<uint16_t>(member, CmMemberEntry::kCharaId, ownId);
  writeEntry<uint32_t>(member, CmMemberEntry::kPartnerWord, static_cast<uint32_t>(partnerId) << 16);
}

CCmCmdManager& CoopFixture::manager() {
  CCmCmdManager* m = CCmCmdManager::getInstance();
  m->setWire(&wire);
  return *m;
}

bool CoopFixture::inject(int32_t member, const std::vector<uint8_t>& bytes) {
  return manager().onReceive(member, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::vector<uint8_t> makeCmCommand(uint8_t id, uint8_t flags, int16_t sender, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> bytes(8 + body.size());
  writeCmCmdHeader(bytes.data(), id, flags, sender);
  std::copy(body.begin(), body.end(), bytes.begin() + 8);
  return bytes;
}
