// The co-op character manager tells the peers of a change of the operated
// character or of the operated party slot before it changes anything here;
// offline it only changes.
#include <gtest/gtest.h>

#include <memory>

#include "game/battle/chr_key.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"
#include "game/character/chr_roster.h"
#include "game/character/testsupport/test_chr.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

bool s_sendAnswer = true;

class ManagerCmTest : public ::testing::Test {
protected:
  void SetUp() override {
    chrRosterRecord() = ChrRosterRecord{};
    ChrRosterLinks links;
    links.sendMemberCharacterData = [](uint16_t, uint16_t) { return s_sendAnswer; };
    setChrRosterLinks(links);
  }
  void TearDown() override {
    setChrRosterLinks(ChrRosterLinks{});
    chrRosterRecord() = ChrRosterRecord{};
  }
  static std::unique_ptr<CoopFixture> coopFor(bool session) {
    return session ? std::make_unique<CoopFixture>(0, 0b011) : std::make_unique<CoopFixture>();
  }
};

TEST_F(ManagerCmTest, ChangingThePlayerSendsFirstInASession) {
  struct Case {
    const char* name;
    bool session;
    bool sendAnswer;
    int32_t sends;
  };
  const Case cases[] = {
      {"offline: changes without sending", false, true, 0},
      {"in a session: sends, then changes", true, true, 1},
      {"in a session, the send fails: changes all the same", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chrRosterRecord() = ChrRosterRecord{};
    s_sendAnswer = c.sendAnswer;
    std::unique_ptr<CoopFixture> coop = coopFor(c.session);
    ScopedPlayerParty party({1, 2});
    CChrManagerCm manager;
    CSelfHeldTestChr o(1);
    CSelfHeldTestChr n(2);
    ASSERT_TRUE(manager.insertChr(&o));
    ASSERT_TRUE(manager.insertChr(&n));
    CChrControllerBase player(CChrControllerBase::kKindPlayer);
    player.attach(CChrManagerCm::handleOf(&o));
    manager.playerController = &player;
    manager.setPlayer(&o);

    EXPECT_FALSE(manager.changePlayerChr(CChrManagerCm::handleOf(&n)));  // the result code 0
    EXPECT_EQ(manager.getPlayerChr(), &n);
    EXPECT_EQ(chrRosterRecord().memberCharacterSends, c.sends);
    if (c.sends != 0) {
      EXPECT_EQ(chrRosterRecord().lastMemberCharaId, 2);     // the new character
      EXPECT_EQ(chrRosterRecord().lastMemberPartnerId, 1);   // the one it replaces
    }
    manager.playerController = nullptr;
    player.detach();
    if (n.controller == &player)
      n.controller = nullptr;
    manager.removeChr(&n);
    manager.removeChr(&o);
  }
  s_sendAnswer = true;
}

TEST_F(ManagerCmTest, PartySlotChangeSendsThePartnerFirstInASession) {
  struct Case {
    const char* name;
    bool session;
    uint16_t charaId;  // 0: a null character
    int32_t sends;
    uint8_t operatedSlot;
  };
  const Case cases[] = {
      {"offline: the slot changes, nothing sent", false, 3, 0, 1},
      {"in a session: sent, then the slot changes", true, 3, 1, 1},
      {"in a session, null character: nothing at all", true, 0, 0, 0},
      {"in a session, not in the party: sent, slot unchanged", true, 40, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chrRosterRecord() = ChrRosterRecord{};
    std::unique_ptr<CoopFixture> coop = coopFor(c.session);
    ScopedPlayerParty party({2, 3});
    party.party().operatedSlot = 0;
    CChrManagerCm manager;
    std::unique_ptr<CSelfHeldTestChr> chr = c.charaId != 0 ? std::make_unique<CSelfHeldTestChr>(c.charaId) : nullptr;
    if (chr != nullptr) {
      ASSERT_TRUE(manager.insertChr(chr.get()));
    }
    manager.onPartySlotChanged(chr.get());
    EXPECT_EQ(chrRosterRecord().partnerSends, c.sends);
    if (c.sends != 0) {
      EXPECT_EQ(chrRosterRecord().lastPartnerId, c.charaId);
    }
    EXPECT_EQ(party.party().operatedSlot, c.operatedSlot);
    if (chr != nullptr)
      manager.removeChr(chr.get());
  }
}

} // namespace
