// A co-op session scene for the member-character tests: a world of
// characters with the character command system, the other members'
// character manager, a raid manager, a command manager sending through a
// recording wire, and info messages recorded instead of shown. Members
// arrive by writing their peer records and member entries at their offsets.
//
// (The online test kit's names meet the character command fixture's, so the
// session state is installed here directly.)
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_member_upkeep.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/opc_manager.h"
#include "game/character/testsupport/chr_cmd_fixture.h"
#include "game/data/info_message.h"
#include "game/event/script_globals.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"
#include "game/online/raid_command_mng.h"

class CoopMemberScene : public ChrCmdFixture {
public:
  struct Posted {
    int32_t infoId;
    uint32_t key;
  };
  struct SentWire : ICmWire {
    struct Packet {
      int32_t member;
      std::vector<uint8_t> bytes;
    };
    bool sendPacket(int32_t member, const uint8_t* data, uint32_t size, bool) override {
      packets.push_back({member, std::vector<uint8_t>(data, data + size)});
      return true;
    }
    std::vector<Packet> packets;
  };
  // A member's operated character as the departure path sees it: driven by
  // the member without a controller of its own.
  class RemoteChr : public CChrObaseCm {
  public:
    bool isSyncReplica() const override { return true; }
  };

  CoopMemberScene() {
    m_previousControllers = CChrCtrlManager::install(&controllers);
    m_previousOpc = COpcManager::install(&opc);
    CRaidCommandMngCm::install(&raid);
    chrGameView().chrManager = world.get();
    chrGameView().postInfoMessage = recordInfo;
    chrGameView().gameMainMode = 3;
    posted().clear();
    clearMetPlayers();
    setScriptByteVar(kMemberCountByteVar, 0);
    session(0, 0b1111);
  }
  ~CoopMemberScene() {
    resetCoopCharacterState();
    opc.removeAll();
    CCmCmdManager::destroyInstance();
    resetChrGameView();
    CRaidCommandMngCm::install(nullptr);
    COpcManager::install(m_previousOpc);
    CChrCtrlManager::install(m_previousControllers);
    if (CCmShareData* data = GetCmShareData())
      data->clear();
    m_scope.reset();
  }

  // This machine is member local of the members in mask (host: member 0).
  void session(int32_t local, uint32_t mask) {
    state.inSession = true;
    state.isHost = local == 0;
    state.coopFlag = true;
    state.matchingSetUp = true;
    state.localIndex = local;
    state.cachedOwnIndex = static_cast<int8_t>(local);
    state.memberMask = mask;
    state.cachedMemberMask = mask;
    for (int32_t i = 0; i < 4; ++i) {
      std::snprintf(state.memberInfo[i].name, sizeof state.memberInfo[i].name, "player%d", i);
      state.joinOrder[i] = static_cast<uint64_t>(i + 1);
      state.platformIds[i] = 7000u + static_cast<uint64_t>(i);
    }
    apply();
  }
  void apply() {
    m_scope.reset();
    m_scope = std::make_unique<CoopGuestScope>(state);
    CCmCmdManager::getInstance()->setWire(&wire);
  }
  CCmShareData& share() { return *GetCmShareData(); }
  // A member whose record arrived and whose entry is joined.
  void arrive(int32_t member, uint16_t ownId, uint16_t partnerId) {
    CmPeerRecord* peer = share().peerRecord(member);
    peer->bytes[CmPeerRecord::kFlags] = CmPeerRecord::kReceived;
    peer->write<uint16_t>(CmPeerRecord::kOwnCharaId, ownId);
    peer->write<uint16_t>(CmPeerRecord::kPartnerCharaId, partnerId);
    peer->write<uint32_t>(CmPeerRecord::kRosterValue, 0x1234u + static_cast<uint32_t>(member));
    share().memberEntry(member)->write<uint64_t>(CmMemberEntry::kCondition, CmMemberEntry::kJoined);
  }
  static uint16_t idOf(const CChrBase* chr) { return chr != nullptr ? CChrKey{chr->getKey()}.charaId() : 0; }

  // A command node from the manager's pool holding bytes.
  static CCmCmdNode* node(const std::vector<uint8_t>& bytes) {
    CCmCmdFluid* n = CCmCmdManager::getInstance()->allocFluid();
    n->allocPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmTargetNone);
    return n;
  }
  // size bytes of command id from sender (flags 0x89), the key at 8 when it fits.
  static std::vector<uint8_t> command(uint8_t id, int16_t sender, uint32_t size, uint32_t key = 0) {
    std::vector<uint8_t> bytes(size, 0);
    writeCmCmdHeader(bytes.data(), id, 0x89, sender);
    if (size >= 12)
      std::memcpy(bytes.data() + 8, &key, 4);
    return bytes;
  }
  static uint32_t freeFluid() { return CCmCmdManager::getInstance()->freeFluidCount(); }

  static std::vector<Posted>& posted() {
    static std::vector<Posted> list;
    return list;
  }

  CoopSessionState state;
  CChrCtrlManager controllers;
  COpcManager opc;
  CRaidCommandMngCm raid;
  SentWire wire;

private:
  static int32_t recordInfo(int32_t infoId, const InfoMsgValues* values, const CChrBase*, int32_t, int32_t) {
    posted().push_back(Posted{infoId, static_cast<uint32_t>(values->values[0])});
    return 1;
  }
  std::unique_ptr<CoopGuestScope> m_scope;
  CChrCtrlManager* m_previousControllers = nullptr;
  COpcManager* m_previousOpc = nullptr;
};
