// The other members' characters: created from a member's published record
// through character commands, swapped when the member switches, removed when
// the record names none, left alone while inactive, and cleared from their
// slots by the removal listener. This machine is member 0 of members 0-3, so
// member 1 is index 0 among the others.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/character/chr_obase_cm.h"
#include "game/character/chr_spawner.h"
#include "game/character/opc_manager.h"
#include "game/character/testsupport/chr_cmd_fixture.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"

namespace {

constexpr uint16_t kHero = 100, kPartner = 200, kOther = 300;

// A session as member 0 of members 0-3 with a cleared shared state. (The
// co-op command kit's queue names meet the character command ones, so the
// session is installed here directly.)
struct SessionKit {
  SessionKit() {
    state.inSession = true;
    state.isHost = true;
    state.coopFlag = true;
    state.memberMask = 0b1111;
    state.cachedMemberMask = 0b1111;
    state.matchingSetUp = true;
    apply();
    share().clear();
  }
  ~SessionKit() {
    if (CCmShareData* data = GetCmShareData())
      data->clear();
  }
  void apply() {
    scope.reset();
    scope = std::make_unique<CoopGuestScope>(state);
  }
  CCmShareData& share() { return *GetCmShareData(); }
  template <class T>
  void writePeer(int32_t member, uint32_t offset, T value) {
    std::memcpy(share().peerRecord(member)->bytes + offset, &value, sizeof value);
  }
  CoopSessionState state;
  std::unique_ptr<CoopGuestScope> scope;
};

class OpcManagerTest : public ::testing::Test, public ChrCmdFixture {
protected:
  OpcManagerTest() {
    m_previousControllers = CChrCtrlManager::install(&controllers);
    m_previousOpc = COpcManager::install(&opc);
  }
  ~OpcManagerTest() override {
    opc.removeAll();
    COpcManager::install(m_previousOpc);
    CChrCtrlManager::install(m_previousControllers);
  }

  // Member's record: operated id (operated part bytes 0-1), partner id
  // (partner part bytes 20-21, and the peer record's partner id, which the
  // shared state's own writers keep).
  void apply(int32_t member, uint16_t operatedId, uint16_t partnerId) {
    std::vector<uint8_t> operatedPart(COpcManager::kOperatedPartSize, 0);
    std::vector<uint8_t> partnerPart(COpcManager::kPartnerPartSize, 0);
    std::memcpy(operatedPart.data(), &operatedId, 2);
    operatedPart[2] = 0x11; // the creation value
    std::memcpy(partnerPart.data() + 20, &partnerId, 2);
    coop.writePeer<uint16_t>(member, CmPeerRecord::kPartnerCharaId, partnerId);
    opc.applyMemberRecord(member, operatedPart.data(), partnerPart.data());
  }
  static uint16_t idOf(const CChrBase* chr) { return chr != nullptr ? CChrKey{chr->getKey()}.charaId() : 0; }
  static int32_t kindOf(const CChrBase* chr) {
    return chr != nullptr && chr->controller != nullptr ? chr->controller->getKind() : -1;
  }

  SessionKit coop;
  CChrCtrlManager controllers;
  COpcManager opc;

private:
  CChrCtrlManager* m_previousControllers = nullptr;
  COpcManager* m_previousOpc = nullptr;
};

TEST_F(OpcManagerTest, ARecordCreatesTheMembersTwoCharacters) {
  apply(1, kHero, kPartner);
  CChrBase* hero = opc.getOperatedChr(1);
  CChrBase* partner = opc.getPartnerChr(1);
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(partner, nullptr);
  EXPECT_EQ(world->count(), 2);
  EXPECT_EQ(idOf(hero), kHero);
  EXPECT_EQ(idOf(partner), kPartner);
  EXPECT_EQ(hero->getOwnerIndex(), 1);
  EXPECT_EQ(CChrKey{hero->getKey()}.flags() & 0x80, 0x80);
  EXPECT_EQ(kindOf(hero), CChrControllerBase::kKindOtherPlayer);
  EXPECT_EQ(kindOf(partner), CChrControllerBase::kKindNpc);
  auto* obaseHero = dynamic_cast<CChrObaseCm*>(hero);
  auto* obasePartner = dynamic_cast<CChrObaseCm*>(partner);
  ASSERT_NE(obaseHero, nullptr);
  ASSERT_NE(obasePartner, nullptr);
  EXPECT_TRUE(obaseHero->isSyncReplica());
  EXPECT_FALSE(obasePartner->isSyncReplica());
  EXPECT_EQ(obaseHero->operatedState.bytes[64] & 0x04, 0x04); // profile adopted
  EXPECT_EQ(obasePartner->partnerState.bytes[20] & 0x04, 0x04);
  EXPECT_EQ(obaseHero->getMemberLeaderChr(), partner);
  EXPECT_EQ(obasePartner->getMemberLeaderChr(), hero);
  // The operated part is in the peer record at 20-203.
  EXPECT_EQ(coop.share().peerRecord(1)->ownCharaId(), kHero);
  EXPECT_EQ(coop.share().peerRecord(1)->bytes[22], 0x11);
  EXPECT_EQ(opc.findChrOfMember(1), hero);
  EXPECT_EQ(opc.operatedChrs[0], hero);
  // Another member's slot answers nothing for this member.
  EXPECT_EQ(opc.getOperatedChr(2), nullptr);
  {
    SCOPED_TRACE("the same record again changes nothing");
    apply(1, kHero, kPartner);
    EXPECT_EQ(opc.getOperatedChr(1), hero);
    EXPECT_EQ(opc.getPartnerChr(1), partner);
    EXPECT_EQ(world->count(), 2);
  }
}

TEST_F(OpcManagerTest, SwitchingToThePartnerSwapsInsteadOfRecreating) {
  apply(2, kHero, kPartner);
  CChrBase* hero = opc.getOperatedChr(2);
  CChrBase* partner = opc.getPartnerChr(2);
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(partner, nullptr);
  const int32_t controllerCount = controllers.count();
  apply(2, kPartner, kHero);
  EXPECT_EQ(opc.getOperatedChr(2), partner);
  EXPECT_EQ(opc.getPartnerChr(2), hero);
  EXPECT_EQ(world->count(), 2); // nothing removed or created
  EXPECT_EQ(controllers.count(), controllerCount);
  // The other-player controller moved to the new operated character.
  EXPECT_EQ(kindOf(partner), CChrControllerBase::kKindOtherPlayer);
  EXPECT_EQ(kindOf(hero), CChrControllerBase::kKindNpc);
  EXPECT_TRUE(dynamic_cast<CChrObaseCm*>(partner)->isSyncReplica());
  {
    SCOPED_TRACE("a swap needs two different characters");
    opc.partnerChrs[1] = nullptr;
    opc.swapChrs(1);
    EXPECT_EQ(opc.operatedChrs[1], partner);
    opc.partnerChrs[1] = hero;
    opc.swapChrs(3);
    opc.swapChrs(-1);
    EXPECT_EQ(opc.operatedChrs[1], partner);
  }
}

TEST_F(OpcManagerTest, RecordChanges) {
  struct Step {
    uint16_t operatedId;
    uint16_t partnerId;
    uint16_t expectOperated;
    uint16_t expectPartner;
    int32_t expectCount;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"operated id 0 removes the operated character", {{kHero, kPartner, kHero, kPartner, 2}, {0, kPartner, 0, kPartner, 1}}},
      {"partner id 0 removes the partner", {{kHero, kPartner, kHero, kPartner, 2}, {kHero, 0, kHero, 0, 1}}},
      {"a new operated id replaces the character", {{kHero, kPartner, kHero, kPartner, 2}, {kOther, kPartner, kOther, kPartner, 2}}},
      {"a new partner id replaces the partner", {{kHero, kPartner, kHero, kPartner, 2}, {kHero, kOther, kHero, kOther, 2}}},
      {"operated only", {{kHero, 0, kHero, 0, 1}}},
      {"nothing named", {{0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(n++);
      apply(3, s.operatedId, s.partnerId);
      EXPECT_EQ(idOf(opc.getOperatedChr(3)), s.expectOperated);
      EXPECT_EQ(idOf(opc.getPartnerChr(3)), s.expectPartner);
      EXPECT_EQ(world->count(), s.expectCount);
    }
    opc.removeAll();
    EXPECT_EQ(world->count(), 0);
    apply(3, 0, 0);
  }
}

TEST_F(OpcManagerTest, InactiveWritesTheRecordOnly) {
  opc.active = 0;
  apply(1, kHero, kPartner);
  EXPECT_EQ(world->count(), 0);
  EXPECT_EQ(opc.getOperatedChr(1), nullptr);
  EXPECT_EQ(coop.share().peerRecord(1)->ownCharaId(), kHero);
  opc.active = 1;
  apply(1, kHero, kPartner);
  EXPECT_EQ(world->count(), 2);
  opc.active = 0;
  apply(1, kPartner, kHero); // no swap while inactive
  EXPECT_EQ(idOf(opc.getOperatedChr(1)), kHero);
  apply(1, 0, 0); // no removal while inactive
  EXPECT_EQ(world->count(), 2);
}

TEST_F(OpcManagerTest, IndicesThatNameNoOtherMemberAreIgnored) {
  for (int32_t member : {0, 4, -1, 200}) {
    SCOPED_TRACE(member);
    apply(member < 0 || member > 3 ? 1 : member, 0, 0); // keep the peer record readable
    std::vector<uint8_t> operatedPart(COpcManager::kOperatedPartSize, 0);
    std::vector<uint8_t> partnerPart(COpcManager::kPartnerPartSize, 0);
    std::memcpy(operatedPart.data(), &kHero, 2);
    opc.applyMemberRecord(member, operatedPart.data(), partnerPart.data());
    EXPECT_EQ(world->count(), 0);
    EXPECT_EQ(opc.getOperatedChr(member), nullptr);
    EXPECT_EQ(opc.getPartnerChr(member), nullptr);
  }
  EXPECT_EQ(coop.share().peerRecord(0)->ownCharaId(), 0);
}

TEST_F(OpcManagerTest, ARefusedCreationIsRetriedByTheNextRecord) {
  // A character already holding the world's last place refuses the creation.
  for (int32_t i = 0; i < CChrManagerCm::kMaxChrs; ++i)
    addChr(CChrKey::make(0, 0, static_cast<uint16_t>(1000 + i)).value);
  apply(1, kHero, 0);
  EXPECT_EQ(opc.getOperatedChr(1), nullptr);
  CChrSpawner::remove(world.get(), world->findChrByKey(CChrKey::make(0, 0, 1000).value));
  apply(1, kHero, 0);
  EXPECT_EQ(idOf(opc.getOperatedChr(1)), kHero);
}

TEST_F(OpcManagerTest, ARemovedCharacterLeavesItsSlot) {
  apply(1, kHero, kPartner);
  CChrBase* hero = opc.getOperatedChr(1);
  ASSERT_NE(hero, nullptr);
  CChrSpawner::remove(world.get(), world->findChrByKey(hero->getKey()));
  EXPECT_EQ(opc.operatedChrs[0], nullptr);
  EXPECT_NE(opc.partnerChrs[0], nullptr);
  // The next record creates it again.
  apply(1, kHero, kPartner);
  EXPECT_EQ(idOf(opc.getOperatedChr(1)), kHero);
  opc.onChrRemoved(nullptr, 0);
  opc.onChrRemoved(opc.partnerChrs[0], 0);
  EXPECT_EQ(opc.partnerChrs[0], nullptr);
}

TEST_F(OpcManagerTest, DisplayModeReachesTheCharactersWhenItChanges) {
  apply(1, kHero, kPartner);
  CChrBase* hero = opc.getOperatedChr(1);
  CChrBase* partner = opc.getPartnerChr(1);
  hero->displayModeBits = 0x40;
  opc.setDisplayMode(1); // the stored value: nothing
  EXPECT_EQ(hero->displayModeBits, 0x40);
  opc.setDisplayMode(3);
  EXPECT_EQ(opc.displayMode, 3);
  EXPECT_EQ(hero->displayModeBits, partner->displayModeBits);
  EXPECT_NE(hero->displayModeBits, 0x40);
}

TEST_F(OpcManagerTest, PartnersOfAMember) {
  apply(1, kHero, kPartner);
  CChrBase* list[4] = {};
  int32_t count = 0;
  EXPECT_TRUE(opc.collectMemberPartners(1, list, &count, 4));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0], opc.getPartnerChr(1));
  count = 0;
  EXPECT_FALSE(opc.collectMemberPartners(2, list, &count, 4));
  EXPECT_EQ(count, 0);
  count = 4;
  EXPECT_TRUE(opc.collectMemberPartners(1, list, &count, 4)); // full: the partner exists all the same
  EXPECT_EQ(count, 4);
}

TEST_F(OpcManagerTest, WithoutTheSharedStateTheOperatedCharacterIsCharaOne) {
  coop.state.shareData = false;
  coop.apply();
  ASSERT_EQ(GetCmShareData(), nullptr);
  coop.state.shareData = true;
  CChrBase* made = opc.createOperatedChr(1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(idOf(made), 1);
  EXPECT_EQ(opc.createPartnerChr(1), nullptr);
  opc.operatedChrs[0] = made;
  opc.removeOperatedChr(made);
  EXPECT_EQ(world->count(), 0);
  coop.apply();
}

} // namespace
