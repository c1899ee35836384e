// The back job's upkeep of the other members' characters: arrivals create and
// announce them in slot order, departures park and remove them and tell the
// others, member data waits for its sender, waiting commands reach the
// character once it exists.
#include "game/character/chr_member_upkeep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "game/ai/hate_manager.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/opc_manager.h"
#include "game/character/testsupport/coop_member_scene.h"
#include "game/data/info_message.h"
#include "game/event/script_globals.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"
#include "game/online/raid_command_mng.h"

namespace {

constexpr uint16_t kHero = 100, kPartner = 200;

class MemberUpkeepTest : public ::testing::Test, public CoopMemberScene {
protected:
  // Member 2 (the second other member) leaves members 0-2: the session drops
  // it, the flow notes it, the upkeep runs; then its one left-message and its
  // operated character's slot are checked.
  void leaveMemberTwo() {
    state.memberMask = 0b0011;
    apply();
    markMemberLeft(2);
    removeLeftMembers();
    ASSERT_EQ(1u, posted().size());
    EXPECT_EQ(kMemberLeftInfo, posted()[0].infoId);
    EXPECT_EQ(nullptr, opc.operatedChrs[1]);
  }
};

TEST_F(MemberUpkeepTest, OtherMembersFillTheSlotsInMemberOrder) {
  struct Case {
    int32_t local;
    int32_t members[3]; // members in slots 0, 1, 2
  } cases[] = {{0, {1, 2, 3}}, {1, {0, 2, 3}}, {2, {0, 1, 3}}, {3, {0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    opc.removeAll();
    share().clear();
    session(c.local, 0b1111);
    for (int32_t m : c.members)
      arrive(m, static_cast<uint16_t>(kHero + m), static_cast<uint16_t>(kPartner + m));
    spawnMemberCharacters();
    for (int32_t k = 0; k < 3; ++k) {
      ASSERT_NE(nullptr, opc.operatedChrs[k]);
      EXPECT_EQ(c.members[k], opc.operatedChrs[k]->getOwnerIndex());
      EXPECT_EQ(kHero + c.members[k], idOf(opc.operatedChrs[k]));
      EXPECT_EQ(kPartner + c.members[k], idOf(opc.partnerChrs[k]));
      EXPECT_TRUE(share().peerRecord(c.members[k])->flags() & CmPeerRecord::kAnnounced);
    }
  }
}

TEST_F(MemberUpkeepTest, ArrivalNeedsARecordAJoinedEntryAndACharacterId) {
  struct Case {
    const char* name;
    bool received;
    bool joined;
    uint16_t ownId;
    uint16_t partnerId;
    bool character;
    bool partner;
    bool announced;
  } cases[] = {
      {"complete", true, true, kHero, kPartner, true, true, true},
      {"no partner", true, true, kHero, 0, true, false, true},
      {"character id 0", true, true, 0, kPartner, false, true, false},
      {"record not received", false, true, kHero, kPartner, false, false, false},
      {"not joined", true, false, kHero, kPartner, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opc.removeAll();
    share().clear();
    posted().clear();
    arrive(1, c.ownId, c.partnerId);
    if (!c.received)
      share().peerRecord(1)->bytes[CmPeerRecord::kFlags] = 0;
    if (!c.joined)
      share().memberEntry(1)->write<uint64_t>(CmMemberEntry::kCondition, 0);
    spawnMemberCharacters();
    EXPECT_EQ(c.character, opc.operatedChrs[0] != nullptr);
    EXPECT_EQ(c.partner, opc.partnerChrs[0] != nullptr);
    EXPECT_EQ(c.announced, (share().peerRecord(1)->flags() & CmPeerRecord::kAnnounced) != 0);
    EXPECT_EQ(c.announced ? 1u : 0u, posted().size());
  }
}

TEST_F(MemberUpkeepTest, AnAnnouncementHappensOncePerMember) {
  session(0, 0b0011);
  arrive(1, kHero, kPartner);
  spawnMemberCharacters();
  spawnMemberCharacters();
  ASSERT_EQ(1u, posted().size());
  EXPECT_EQ(kMemberArrivedInfo, posted()[0].infoId);
  EXPECT_EQ(opc.operatedChrs[0]->getKey(), posted()[0].key);
  EXPECT_EQ(1, getScriptByteVar(kMemberCountByteVar));
  EXPECT_EQ(2u, cmSyncFlags() & 2u); // the first member announced on the host
  ASSERT_EQ(1u, getMetPlayerCount());
  EXPECT_EQ(7001u, getMetPlayers()[0].platformId);
  EXPECT_EQ(0x1235u, getMetPlayers()[0].value);
  EXPECT_STREQ("player1", getMemberNameRecord(1));
}

TEST_F(MemberUpkeepTest, AMemberThatJoinedEarlierIsNotAnnouncedWithAMessage) {
  session(2, 0b0111);
  arrive(0, kHero, 0);
  spawnMemberCharacters();
  EXPECT_NE(nullptr, opc.operatedChrs[0]);
  EXPECT_TRUE(posted().empty()); // member 0 joined before this machine
  EXPECT_TRUE(share().peerRecord(0)->flags() & CmPeerRecord::kAnnounced);
}

TEST_F(MemberUpkeepTest, ADepartureParksRemovesAndTellsTheOthers) {
  session(0, 0b0111);
  auto* chr = new CoopMemberScene::RemoteChr;
  chr->setKey(CChrKey::make(2, 0x80, kHero).value);
  world->addChr(chr, true);
  opc.operatedChrs[1] = chr;
  arrive(2, kHero, 0);
  share().peerRecord(2)->bytes[CmPeerRecord::kFlags] |= CmPeerRecord::kAnnounced;
  share().setMemberSlot(2, 55);
  getMemberWaitingList(2).pushBack(node(command(40, 1, 16)), true);
  buildMemberName(2);
  // Member 2 leaves: the flow notes it and the session drops it.
  state.memberChrs[2] = chr;
  leaveMemberTwo();
  EXPECT_EQ(0, getLeftMemberMask());
  EXPECT_TRUE(getMemberWaitingList(2).isEmpty());
  EXPECT_STREQ("", getMemberNameRecord(2));
  EXPECT_EQ(0, share().peerRecord(2)->flags());
  EXPECT_FALSE(share().memberEntry(2)->isJoined());
  EXPECT_EQ(CCmShareData::kSlotEmpty, share().memberSlot(2));
  EXPECT_EQ(1, getScriptByteVar(kMemberCountByteVar));
  ASSERT_EQ(1u, raid.recordCount);
  EXPECT_EQ(CRaidCommandMngCm::kRecordMemberLeft, raid.records[0].kind);
  EXPECT_EQ(2, raid.records[0].member);
  ASSERT_EQ(1u, wire.packets.size());
  EXPECT_EQ(1, wire.packets[0].member);
  EXPECT_EQ(kCmMemberLeftCommand, wire.packets[0].bytes[0]);
  EXPECT_EQ(2, wire.packets[0].bytes[8]);
}

// Other members' characters answer as the remote side by themselves: the
// operated character (other-player controller) is driven remotely and
// parked, the partner (NPC controller) mirrored remotely and removed. The
// departure deletes the characters it removes from the slots: the hate
// requests that forget them are queued while they still resolve.
TEST_F(MemberUpkeepTest, ADepartureParksBothCharactersOfTheMember) {
  CHateManager hate;
  CHateManager* previousHate = CHateManager::install(&hate);
  session(0, 0b0111);
  // The characters leave the world with the departure; their controllers outlive them.
  static CChrControllerBase operatedCtrl(CChrControllerBase::kKindOtherPlayer);
  static CChrControllerBase partnerCtrl(CChrControllerBase::kKindNpc);
  auto* chr = new CChrObaseCm;
  chr->setKey(CChrKey::make(2, 0x80, kHero).value);
  chr->controller = &operatedCtrl;
  auto* partner = new CChrObaseCm;
  partner->setKey(CChrKey::make(2, 0x80, 300).value);
  partner->controller = &partnerCtrl;
  EXPECT_TRUE(chr->isRemoteSide());
  EXPECT_TRUE(chr->isDrivenRemotely());
  EXPECT_FALSE(chr->isMirroredRemotely());
  EXPECT_TRUE(partner->isMirroredRemotely());
  EXPECT_FALSE(partner->isDrivenRemotely());
  chr->param.param.hp = partner->param.param.hp = 10; // living: the hate requests are taken
  world->addChr(chr, true);
  world->addChr(partner, true);
  opc.operatedChrs[1] = chr;
  opc.partnerChrs[1] = partner;
  arrive(2, kHero, 0);
  share().peerRecord(2)->bytes[CmPeerRecord::kFlags] |= CmPeerRecord::kAnnounced;
  state.memberChrs[2] = chr;
  state.partnerChrs[2] = partner;
  leaveMemberTwo();
  EXPECT_EQ(nullptr, opc.partnerChrs[1]);
  EXPECT_EQ(0, world->count()) << "both characters left the world";
  HATE_REQUEST requests[4];
  ASSERT_EQ(2, hate.copyRequests(requests, 4));
  EXPECT_EQ(20, requests[0].kind);
  EXPECT_EQ(20, requests[1].kind);
  CHateManager::install(previousHate);
}

TEST_F(MemberUpkeepTest, AMemberThatLeavesBeforeItsCharacterOnlyLosesItsRecords) {
  session(0, 0b0011);
  arrive(2, kHero, 0);
  getMemberWaitingList(2).pushBack(node(command(40, 2, 16)), true);
  const uint32_t freeBefore = CCmCmdManager::getInstance()->freeFluidCount();
  markMemberLeft(2);
  removeLeftMembers();
  EXPECT_TRUE(posted().empty());
  EXPECT_TRUE(getMemberWaitingList(2).isEmpty());
  EXPECT_EQ(freeBefore + 1, CCmCmdManager::getInstance()->freeFluidCount());
  EXPECT_FALSE(share().peerRecord(2)->isReceived());
  EXPECT_EQ(0, getLeftMemberMask());
}

TEST_F(MemberUpkeepTest, DeparturesWaitForTheFieldModes) {
  for (uint8_t mode : {0, 1, 4}) {
    chrGameView().gameMainMode = mode;
    markMemberLeft(1);
    removeLeftMembers();
    EXPECT_EQ(2, getLeftMemberMask()) << int(mode);
  }
}

TEST_F(MemberUpkeepTest, MemberDataWaitsForItsSenderToBeAnnounced) {
  session(0, 0b0111);
  std::vector<uint8_t> profile = command(80, 2, 872);
  std::memcpy(profile.data() + 8, &kHero, 2);       // block A: operated id
  std::memcpy(profile.data() + 192 + 20, &kPartner, 2); // block B: partner id
  std::vector<uint8_t> partner = command(55, 2, 688);
  const uint16_t otherPartner = 333;
  std::memcpy(partner.data() + 8 + 20, &otherPartner, 2);
  pushPendingMemberData(node(profile));
  pushPendingMemberData(node(partner));
  processPendingMemberData();
  EXPECT_EQ(2u, getPendingMemberDataList().count());
  EXPECT_EQ(nullptr, opc.operatedChrs[1]);

  share().peerRecord(2)->bytes[CmPeerRecord::kFlags] = CmPeerRecord::kReceived | CmPeerRecord::kAnnounced;
  processPendingMemberData();
  EXPECT_TRUE(getPendingMemberDataList().isEmpty());
  EXPECT_EQ(kHero, idOf(opc.operatedChrs[1]));
  // Command 55 after 80: the partner's block lands in the member's records.
  EXPECT_EQ(otherPartner, share().peerRecord(2)->partnerCharaId());
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize, CCmCmdManager::getInstance()->freeFluidCount());
}

TEST_F(MemberUpkeepTest, MalformedMemberDataIsDropped) {
  for (int32_t m = 0; m < 4; ++m)
    share().peerRecord(m)->bytes[CmPeerRecord::kFlags] = CmPeerRecord::kReceived | CmPeerRecord::kAnnounced;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"80 one byte short", command(80, 1, 871)},
      {"55 one byte short", command(55, 1, 687)},
      {"sender 4", command(80, 4, 872)},
      {"sender -1", command(55, -1, 688)},
      {"header only", command(80, 1, 8)},
      {"89", command(89, 1, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pushPendingMemberData(node(c.bytes));
    processPendingMemberData();
    EXPECT_TRUE(getPendingMemberDataList().isEmpty());
    EXPECT_EQ(nullptr, opc.operatedChrs[0]);
    EXPECT_EQ(0, share().peerRecord(1)->partnerCharaId());
  }
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize, CCmCmdManager::getInstance()->freeFluidCount());
}

TEST_F(MemberUpkeepTest, WaitingCommandsReachTheCharacterOnTheFrameItIsCreated) {
  session(0, 0b0011);
  const uint32_t key = CChrKey::make(1, 0, kHero).value;
  getMemberWaitingList(1).pushBack(node(command(40, 1, 16, key)), true);
  getMemberWaitingList(1).pushBack(node(command(40, 1, 16, CChrKey::make(1, 0, 999).value)), true);
  getMemberWaitingList(1).pushBack(node(command(40, 1, 10)), true); // no room for a key
  deliverMemberCommands();
  EXPECT_EQ(3u, getMemberWaitingList(1).count()); // no character yet

  arrive(1, kHero, 0);
  setCoopUpkeepStarted(true);
  runMemberUpkeep();
  auto* chr = dynamic_cast<CChrObaseCm*>(opc.operatedChrs[0]);
  ASSERT_NE(nullptr, chr);
  EXPECT_TRUE(getMemberWaitingList(1).isEmpty());
  ASSERT_EQ(1u, chr->receivedList().count());
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize - 1, CCmCmdManager::getInstance()->freeFluidCount());
}

TEST_F(MemberUpkeepTest, WaitingCommandsOfAMemberNotConnectedAreReleased) {
  session(0, 0b0001);
  getMemberWaitingList(3).pushBack(node(command(40, 3, 16)), true);
  deliverMemberCommands();
  EXPECT_TRUE(getMemberWaitingList(3).isEmpty());
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize, CCmCmdManager::getInstance()->freeFluidCount());
}

TEST_F(MemberUpkeepTest, TheUpkeepRunsOnlyWhenStartedAndSetUp) {
  arrive(1, kHero, 0);
  struct Case {
    const char* name;
    bool started, setUp, shuttingDown;
    bool spawned;
  } cases[] = {
      {"not started", false, true, false, false},
      {"not set up", true, false, false, false},
      {"shutting down", true, true, true, false},
      {"running", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.matchingSetUp = c.setUp;
    state.shuttingDown = c.shuttingDown;
    apply();
    setCoopUpkeepStarted(c.started);
    runMemberUpkeep();
    EXPECT_EQ(c.spawned, opc.operatedChrs[0] != nullptr);
  }
}

TEST_F(MemberUpkeepTest, ResetEmptiesEveryListAndClearsTheFlags) {
  for (int32_t m = 0; m < 4; ++m)
    getMemberWaitingList(m).pushBack(node(command(40, 1, 16)), true);
  pushPendingMemberData(node(command(80, 1, 872)));
  getSecondPendingList().pushBack(node(command(40, 1, 16)), true);
  buildMemberName(1);
  markMemberLeft(3);
  setCoopUpkeepStarted(true);
  resetCoopCharacterState();
  for (int32_t m = 0; m < 4; ++m)
    EXPECT_TRUE(getMemberWaitingList(m).isEmpty());
  EXPECT_TRUE(getPendingMemberDataList().isEmpty());
  EXPECT_TRUE(getSecondPendingList().isEmpty());
  EXPECT_STREQ("", getMemberMessageLine(1));
  EXPECT_EQ(0, getLeftMemberMask());
  EXPECT_FALSE(isCoopUpkeepStarted());
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize, CCmCmdManager::getInstance()->freeFluidCount());
}

TEST_F(MemberUpkeepTest, MarksFromTwoThreadsAreAllKept) {
  // Marks are read-modify-writes of one word from several threads.
  constexpr int kRounds = 20000;
  std::atomic<bool> go{false};
  std::thread marker([&] {
    while (!go.load())
      ;
    for (int i = 0; i < kRounds; ++i)
      markMemberLeft(1 + (i & 1) * 2);
  });
  go.store(true);
  for (int i = 0; i < kRounds; ++i) {
    markMemberLeft(0);
    markMemberLeft(2);
  }
  marker.join();
  EXPECT_EQ(0b1111, getLeftMemberMask());
}

// A member's record that crossed whole as its member block becomes its peer
// record on the next arrival step: waiting commands for it are dropped and,
// on the authoritative machine, its time record is zeroed.
TEST_F(MemberUpkeepTest, ACompleteMemberBlockIsTakenAsTheMembersRecord) {
  struct Case {
    const char* name;
    int32_t local;
    bool complete;
    bool character;
    bool timeZeroed;
  } cases[] = {
      {"host, block complete", 0, true, true, true},
      {"guest, block complete", 2, true, true, false},
      {"block not arrived", 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opc.removeAll();
    share().clear();
    session(c.local, 0b0111);
    share().memberEntry(1)->write<uint64_t>(CmMemberEntry::kCondition, CmMemberEntry::kJoined);
    std::vector<uint8_t> block(CCmShareData::kMemberBlockSize, 0);
    std::memcpy(block.data(), &kHero, 2);
    std::memcpy(block.data() + CCmShareData::kProfileASize + 20, &kPartner, 2);
    if (c.complete)
      share().storeIncomingMemberBlock(1, block.data());
    getMemberWaitingList(1).pushBack(node(command(27, 1, 24)), true);
    const int32_t other = NetMatching::toOtherIndex(1);
    std::memset(getMemberTimeRecord(other), 0xAB, kMemberTimeRecordSize);
    spawnMemberCharacters();
    EXPECT_EQ(c.complete, share().peerRecord(1)->isReceived());
    EXPECT_FALSE(share().isIncomingBlockComplete(1));
    const CChrBase* chr = opc.findChrOfMember(1);
    EXPECT_EQ(c.character, chr != nullptr);
    EXPECT_EQ(c.character ? kHero : 0, idOf(chr));
    EXPECT_EQ(c.character ? kPartner : 0, idOf(opc.getPartnerChr(1)));
    EXPECT_EQ(c.complete, getMemberWaitingList(1).isEmpty());
    EXPECT_EQ(c.timeZeroed ? 0 : 0xAB, getMemberTimeRecord(other)[0]);
    getMemberWaitingList(1).releaseAll();
  }
}

} // namespace
