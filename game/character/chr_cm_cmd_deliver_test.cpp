// Received character commands on their way to the character they name:
// member characters, waiting lists, local characters by chara id, another
// map, member data, raid sync, malformed nodes, the dispatch answers and the
// host's relay, from packet bytes built here at explicit offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/character/chr_cm_cmd_route.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/testsupport/coop_member_scene.h"

namespace {

constexpr uint16_t kHero = 100, kLocalNpc = 500;
constexpr uint32_t kMapId = 0x123;
constexpr uint32_t kHere = 0x40000123u, kElsewhere = 0x40000777u;

class CharaCommandDeliverTest : public ::testing::Test, public CoopMemberScene {
protected:
  CharaCommandDeliverTest() {
    chrGameView().currentMapId = kMapId;
    arrive(1, kHero, 0);
    spawnMemberCharacters();
    memberChr = dynamic_cast<CChrObaseCm*>(opc.operatedChrs[0]);
    localChr = new CChrObaseCm;
    localChr->setKey(CChrKey::make(0, 0, kLocalNpc).value);
    world->addChr(localChr, true);
  }

  // A character command: head with key and placement, then body bytes.
  static std::vector<uint8_t> chrCommand(uint8_t id, int16_t sender, uint32_t key, uint32_t placement,
                                         const std::vector<uint8_t>& body = {}, uint8_t flags = 0x81) {
    std::vector<uint8_t> bytes(16 + body.size(), 0);
    writeCmCmdHeader(bytes.data(), id, flags, sender);
    std::memcpy(bytes.data() + 8, &key, 4);
    std::memcpy(bytes.data() + 12, &placement, 4);
    std::copy(body.begin(), body.end(), bytes.begin() + 16);
    return bytes;
  }
  // A CmCmdPayload {sub-kind, parameter, u16 length, data}; length as given.
  static std::vector<uint8_t> payload(uint8_t subKind, uint16_t length, uint32_t dataBytes) {
    std::vector<uint8_t> bytes(4 + dataBytes, 0xAB);
    bytes[0] = subKind;
    bytes[1] = 0;
    std::memcpy(bytes.data() + 2, &length, 2);
    return bytes;
  }
  static std::vector<uint8_t> raidSync(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> bytes(8 + body.size());
    writeCmCmdHeader(bytes.data(), kCmdRaidSync, 0x89, 1);
    std::copy(body.begin(), body.end(), bytes.begin() + 8);
    return bytes;
  }

  CChrObaseCm* memberChr = nullptr;
  CChrObaseCm* localChr = nullptr;
};

TEST_F(CharaCommandDeliverTest, CommandsReachTheCharacterTheyName) {
  ASSERT_NE(nullptr, memberChr);
  const uint32_t memberKey = CChrKey::make(1, 0, kHero).value;
  const uint32_t localKey = CChrKey::make(0, 0, kLocalNpc).value;
  const uint32_t nobody = CChrKey::make(0, 0, 999).value;
  enum Where { kMember, kLocal, kWaiting2, kNowhere };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int answer;
    Where where;
  } cases[] = {
      {"member's character", chrCommand(3, 1, memberKey, kHere), kRouteTaken, kMember},
      {"member's character, flag bit 7 in the key", chrCommand(3, 1, memberKey | 0x8000, kElsewhere), kRouteTaken,
       kMember},
      {"local character by chara id", chrCommand(17, 1, localKey, kHere), kRouteTaken, kLocal},
      {"local character, no placement", chrCommand(17, 1, localKey, kPlacementNone), kRouteTaken, kLocal},
      {"local character on another map", chrCommand(17, 1, localKey, kElsewhere), kRouteNotTaken, kNowhere},
      {"nobody by that id", chrCommand(17, 1, nobody, kHere), kRouteNotTaken, kNowhere},
      {"not a character command", command(43, 1, 16, memberKey), kRouteNotTaken, kNowhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t memberBefore = memberChr->receivedList().count();
    const uint32_t localBefore = localChr->receivedList().count();
    CCmCmdNode* n = node(c.bytes);
    EXPECT_EQ(c.answer, receiveCharaCommand(n));
    EXPECT_EQ(memberBefore + (c.where == kMember), memberChr->receivedList().count());
    EXPECT_EQ(localBefore + (c.where == kLocal), localChr->receivedList().count());
    if (c.answer == kRouteNotTaken)
      n->process(); // the manager releases what nobody took
  }
}

TEST_F(CharaCommandDeliverTest, ACommandForAMemberWithoutItsCharacterWaitsForIt) {
  // Member 2's record names its character, which is not created yet.
  share().peerRecord(2)->bytes[CmPeerRecord::kFlags] = CmPeerRecord::kReceived;
  share().peerRecord(2)->write<uint16_t>(CmPeerRecord::kOwnCharaId, 222);
  const uint32_t key = CChrKey::make(2, 0, 222).value;
  EXPECT_EQ(kRouteTaken, receiveCharaCommand(node(chrCommand(4, 2, key, kHere))));
  EXPECT_EQ(1u, getMemberWaitingList(2).count());

  share().memberEntry(2)->write<uint64_t>(CmMemberEntry::kCondition, CmMemberEntry::kJoined);
  setCoopUpkeepStarted(true);
  runMemberUpkeep();
  auto* chr = dynamic_cast<CChrObaseCm*>(opc.operatedChrs[1]);
  ASSERT_NE(nullptr, chr);
  EXPECT_TRUE(getMemberWaitingList(2).isEmpty());
  EXPECT_EQ(1u, chr->receivedList().count());
}

TEST_F(CharaCommandDeliverTest, MemberDataGoesToThePendingList) {
  for (uint8_t id : {kCmdPartnerData, kCmdMemberData, kCmdMemberData89}) {
    EXPECT_EQ(kRouteTaken, receiveCharaCommand(node(command(id, 1, 20))));
  }
  EXPECT_EQ(3u, getPendingMemberDataList().count());
  EXPECT_EQ(0u, memberChr->receivedList().count());
}

TEST_F(CharaCommandDeliverTest, MalformedNodesAreDroppedAndReleased) {
  const uint32_t memberKey = CChrKey::make(1, 0, kHero).value;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"head cut at 12 bytes", command(3, 1, 12, memberKey)},
      {"head cut at 15 bytes", command(3, 1, 15, memberKey)},
      {"55 from sender 4", command(kCmdPartnerData, 4, 688)},
      {"80 from sender -2", command(kCmdMemberData, -2, 872)},
      {"54: sub-kind 0 without its value", raidSync(payload(0, 5, 1))},
      {"54: sub-kind 1 without its byte", raidSync(payload(1, 4, 0))},
      {"54: sub-kind 2 with three bytes", raidSync(payload(2, 7, 3))},
      {"54: payload length 2", raidSync(payload(0, 2, 2))},
  };
  const uint32_t before = freeFluid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kRouteDropped, receiveCharaCommand(node(c.bytes)));
    EXPECT_EQ(before, freeFluid());
  }
  EXPECT_EQ(0u, memberChr->receivedList().count());
  EXPECT_TRUE(getPendingMemberDataList().isEmpty());
  EXPECT_EQ(0u, raid.entryCount);
  EXPECT_FALSE(raid.membersUpdated);
}

TEST_F(CharaCommandDeliverTest, RaidSyncFillsTheRaidManager) {
  EXPECT_EQ(kRouteTaken, receiveCharaCommand(node(raidSync({0, 0, 6, 0, 0x34, 0x12}))));
  EXPECT_EQ(kRouteTaken, receiveCharaCommand(node(raidSync({1, 0, 5, 0, 0x77}))));
  EXPECT_EQ(kRouteTaken, receiveCharaCommand(node(raidSync({2, 0, 8, 0, 5, 0, 7, 9}))));
  ASSERT_EQ(2u, raid.entryCount);
  EXPECT_EQ(0, raid.entries[0].kind);
  EXPECT_EQ(0x1234, raid.entries[0].value);
  EXPECT_EQ(1, raid.entries[1].kind);
  EXPECT_EQ(0x77, raid.entries[1].value);
  EXPECT_TRUE(raid.membersUpdated);
  ASSERT_EQ(3u, raid.memberCount);
  EXPECT_EQ(0, raid.members[0].member);
  EXPECT_EQ(2, raid.members[1].member);
  EXPECT_EQ(9, raid.members[2].value);
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize, freeFluid());

  raid.active = false;
  CCmCmdNode* n = node(raidSync({1, 0, 5, 0, 1}));
  EXPECT_EQ(kRouteNotTaken, receiveCharaCommand(n));
  n->process();
  EXPECT_EQ(2u, raid.entryCount);
}

TEST_F(CharaCommandDeliverTest, TheRaidQueueDropsEntriesPastThirtyTwo) {
  for (int i = 0; i < 40; ++i)
    receiveCharaCommand(node(raidSync({1, 0, 5, 0, static_cast<uint8_t>(i)})));
  EXPECT_EQ(CRaidCommandMngCm::kEntryCapacity, raid.entryCount);
  EXPECT_EQ(31, raid.entries[31].value);
}

TEST_F(CharaCommandDeliverTest, DispatchAnswers) {
  const uint32_t memberKey = CChrKey::make(1, 0, kHero).value;
  const uint32_t localKey = CChrKey::make(0, 0, kLocalNpc).value;
  share().setMemberSlot(2, kElsewhere);
  session(0, 0b0111);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int answer;
  } cases[] = {
      {"89", command(kCmdMemberData89, 1, 8), 1},
      {"without the head", command(43, 1, 16, memberKey), 0},
      {"head cut", command(3, 1, 12, memberKey), 0},
      {"relayed copy", chrCommand(3, 1, 0, kElsewhere, {}, 0xA1), 1},
      {"member's character", chrCommand(3, 1, memberKey, kElsewhere), 1},
      {"local character here", chrCommand(3, 1, localKey, kHere), 1},
      {"on member 2's map: forwarded", chrCommand(3, 1, localKey, kElsewhere), 6},
      {"on a map nobody is on", chrCommand(3, 1, localKey, 0x40000999u), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCmCmdNode* n = node(c.bytes);
    EXPECT_EQ(c.answer, dispatchCharaCommand(n));
    n->process();
  }
  {
    SCOPED_TRACE("a guest does not forward");
    session(1, 0b0111);
    CCmCmdNode* n = node(chrCommand(3, 1, localKey, kElsewhere));
    EXPECT_EQ(0, dispatchCharaCommand(n));
    n->process();
  }
  {
    SCOPED_TRACE("the command object's check decides: 26 for a target that does not exist");
    session(0, 0b0111);
    const uint32_t missing = CChrKey::make(0, 0, 4242).value;
    std::vector<uint8_t> body(8, 0);
    std::memcpy(body.data(), &missing, 4);
    CCmCmdNode* n = node(chrCommand(26, 1, memberKey, kHere, body));
    EXPECT_EQ(0, dispatchCharaCommand(n));
    n->process();
  }
}

TEST_F(CharaCommandDeliverTest, TheSessionStartRegistersBothStagesAndTheManagerRoutes) {
  ASSERT_TRUE(startCoopCharaCommands());
  EXPECT_TRUE(isCharaCommandHandlerLinked());
  EXPECT_TRUE(isCoopUpkeepStarted());
  CCmCmdManager& manager = *CCmCmdManager::getInstance();
  const uint32_t memberKey = CChrKey::make(1, 0, kHero).value;
  // A guest's class-4 command reaches the host's copy of its character.
  const std::vector<uint8_t> step = chrCommand(4, 1, memberKey, kHere, payload(7, 8, 4));
  ASSERT_TRUE(manager.onReceive(1, step.data(), static_cast<uint32_t>(step.size())));
  manager.runPass();
  EXPECT_EQ(1u, memberChr->receivedList().count());
  // ...and the host relays it to member 2 and 3 as class 0.
  ASSERT_EQ(2u, wire.packets.size());
  EXPECT_EQ(2, wire.packets[0].member);
  EXPECT_EQ(3, wire.packets[1].member);
  EXPECT_EQ(0x01, wire.packets[0].bytes[1]);
  EXPECT_EQ(step.size(), wire.packets[0].bytes.size());
  // The member-left command clears that member's slot.
  share().setMemberSlot(3, kHere);
  std::vector<uint8_t> left = command(kCmMemberLeftCommand, 0, kCmMemberLeftSize, 3);
  left[1] = 0x01;
  ASSERT_TRUE(manager.onReceive(2, left.data(), static_cast<uint32_t>(left.size())));
  manager.runPass();
  EXPECT_EQ(CCmShareData::kSlotEmpty, share().memberSlot(3));

  resetCoopCharacterState();
  EXPECT_FALSE(isCharaCommandHandlerLinked());
  EXPECT_FALSE(isCoopUpkeepStarted());
}

} // namespace
