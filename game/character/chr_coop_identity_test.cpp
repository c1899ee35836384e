// Keys across peers: presence, resolution, member summaries and agreement.
#include "game/character/chr_coop_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/character/chr_game_view.h"
#include "game/character/testsupport/chr_query_scene.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

uint32_t key(uint8_t owner, uint8_t flags, uint16_t id) { return CChrKey::make(owner, flags, id).value; }

// The host (member 0) with guests 1 and 2 in a world of characters: the
// player, member 1's character and partner, an arranged boss that owns two
// minions, a villager on this map.
class CoopIdentityTest : public ::testing::Test {
protected:
  void SetUp() override {
    world.install({chrParamRecord(1), chrParamRecord(12), chrParamRecord(13), chrParamRecord(14).u8(21, 0),
                   chrParamRecord(19998), chrParamRecord(20001), chrParamRecord(20002), chrParamRecord(30)});
    // The old scene restores the managers it replaced before the new one installs its own.
    scene.reset();
    scene = std::make_unique<CChrQueryScene>(
        std::vector<ChrQueryPlacement>{{"player", 1, 0, 0, 0, 1, 0, false, -1, 100, 100, 0},
                                       {"m1", 12, 0, 0, 0, 1, 1, false, -1, 300, 400},
                                       {"m1partner", 13, 0, 0, 0, 1, 1},
                                       {"boss", 20001, 0, 0, 0, 2, 0},
                                       {"minionA", 20002, 0, 0, 0, 2, 0},
                                       {"minionB", 20002, 0, 0, 0, 2, 0},
                                       {"villager", 30, 0, 0, 0, 1, 0}});
    chrGameView().chrManager = &scene->manager;
    chrGameView().currentMapId = 7;
    coop.state.memberChrs[1] = scene->get("m1");
    coop.state.partnerChrs[1] = scene->get("m1partner");
    coop.apply();
    coop.joinMember(0, 1, 0, kHere);
    coop.joinMember(1, 12, 13, kHere);
    coop.joinMember(2, 22, 0, kHere);
    coop.writePeer<uint16_t>(1, 14, 13); // the eighth party slot
    coop.writePeer<uint16_t>(1, 2, 14);
  }
  void TearDown() override {
    resetChrGameView();
    resetAgreementLatch();
  }
  std::string name(const CChrBase* chr) const { return chr != nullptr ? scene->nameOf(chr) : "null"; }

  static constexpr uint32_t kHere = 0x40000007; // map 7's placement value
  ChrWorldScope world;
  CoopFixture coop{0, 0b0111};
  std::unique_ptr<CChrQueryScene> scene;
};

TEST_F(CoopIdentityTest, PlacementIds) {
  struct Case {
    uint32_t mapId;
    uint32_t placement;
  };
  for (const Case c : {Case{7, 0x40000007}, Case{0x1234567F, 0x4234567F}, Case{0x0FFFFFFF, 0x4FFFFFFF},
                       Case{0x40000003, 0x40000003}, Case{0x80000003, 0x80000003}})
    EXPECT_EQ(c.placement, makeMapPlacementId(c.mapId)) << std::hex << c.mapId;
  EXPECT_EQ(kHere, getCurrentMapPlacementId());
  EXPECT_TRUE(isArrangementPlacement(5));
  EXPECT_FALSE(isArrangementPlacement(0));
  EXPECT_FALSE(isArrangementPlacement(kHere));
  EXPECT_FALSE(isArrangementPlacement(kPlacementNone));
}

TEST_F(CoopIdentityTest, KeyPresence) {
  struct Case {
    uint32_t key;
    uint32_t mask;
    bool present;
    bool inParty;
  };
  const Case cases[] = {
      {key(1, 0, 12), 0, true, false},
      {key(1, 0xC0, 12), 0, true, false},     // flags take no part
      {key(1, 0, 13), 0, false, true},        // the eighth party slot
      {key(1, 0, 14), 0, false, false},       // party slot 1, but no records (byte 21)
      {key(0, 0, 1), 0, false, false},        // this machine under the default mask
      {key(0, 0, 1), 0b0001, true, false},    // asked for explicitly
      {key(2, 0, 12), 0, false, false},       // member 2 plays another character
      {key(3, 0, 12), 0, false, false},       // not a member
      {key(3, 0, 12), 0b1000, false, false},  // no received record
      {key(1, 0, 50001), 0, false, false},    // role id
      {key(1, 0, 55000), 0, false, false},    // condition id
      {key(1, 0, 19998), 0, false, false},
      {key(7, 0, 12), 0xFF, false, false},    // owner outside 0-3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key << " mask " << c.mask);
    EXPECT_EQ(c.present, isChrKeyOfPresentPeer(c.key, c.mask));
    EXPECT_EQ(c.inParty, isChrKeyInPeerParty(c.key, c.mask));
  }
  // 19998 stays absent even when a member names it as its own character.
  coop.writePeer<uint16_t>(2, CmPeerRecord::kOwnCharaId, 19998);
  EXPECT_FALSE(isChrKeyOfPresentPeer(key(2, 0, 19998), 0));
  // A record that was not received hides the member.
  coop.writePeer<uint8_t>(1, CmPeerRecord::kFlags, 0);
  EXPECT_FALSE(isChrKeyOfPresentPeer(key(1, 0, 12), 0));
}

TEST_F(CoopIdentityTest, PeerInfoOfAKey) {
  std::snprintf(coop.state.memberInfo[1].name, sizeof coop.state.memberInfo[1].name, "second");
  coop.apply();
  const NetMatching::MemberInfo* info = getPeerInfoOfChrKey(key(1, 0, 12));
  ASSERT_NE(nullptr, info);
  EXPECT_STREQ("second", info->name);
  EXPECT_EQ(nullptr, getPeerInfoOfChrKey(key(1, 0, 13)));
  EXPECT_EQ(nullptr, getPeerInfoOfChrKey(key(0, 0, 1)));
}

// Arrangement slots of the test: placement 5 placed the boss.
ChrArrangement::CChrArrangementSingle g_slot;
ChrArrangement::CChrArrangementSingle* findSlot(uint32_t placement, uint32_t /*key*/) {
  return placement == 5 ? &g_slot : nullptr;
}

TEST_F(CoopIdentityTest, ResolveChrKey) {
  g_slot.character = scene->get("boss");
  chrGameView().findArrangementSlot = findSlot;
  CChrBase* boss = scene->get("boss");
  boss->carriedChrs.chrs[0] = scene->get("minionA")->handle();
  boss->carriedChrs.chrs[1] = scene->get("minionB")->handle();
  struct Case {
    uint32_t key;
    uint32_t placement;
    const char* expected;
  };
  const Case cases[] = {
      {key(1, 0x80, 12), 0x40000099, "m1"},         // a member's character, wherever placed
      {key(1, 0x80, 13), kHere, "m1partner"},       // the manager, member 1's partner
      {key(0, 0, 20001), 5, "boss"},                // the arrangement slot's character
      {key(0, 0, 20002), 5, "null"},                // no carried entry: an arrangement placement stops here
      {key(0, 0, 30), kPlacementNone, "villager"},  // no placement: straight to the manager
      {key(0, 0, 30), kHere, "villager"},
      {key(0, 0, 30), 0x40000008, "null"},          // placed on another map
      {key(0, 0, 30), 6, "null"},                   // an arrangement record of nothing here
      {key(0, 0, 31), kPlacementNone, "null"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, name(resolveChrKey(c.key, c.placement))) << std::hex << c.key << " " << c.placement;
  // Carrying an entry, the boss's owned characters are searched: the last match wins.
  boss->carriedChrs.count = 2;
  boss->carriedChrs.entries[1].first = 3;
  EXPECT_EQ("minionB", name(resolveChrKey(key(0, 0, 20002), 5)));
  boss->carriedChrs.entries[1].first = 0xFFFF; // empty again
  EXPECT_EQ("null", name(resolveChrKey(key(0, 0, 20002), 5)));
  g_slot.character = nullptr;
}

TEST_F(CoopIdentityTest, LocalKeyAndMemberKeys) {
  CmShareReadBlock* block = getCmShareDataForRead();
  block->playerCharaId = 1;
  EXPECT_EQ(key(0, 0, 1), getLocalChrKey());
  EXPECT_EQ(key(1, 0, 12), makeMemberChrKey(1));
  EXPECT_EQ(key(2, 0, 22), makeMemberChrKey(2));
  EXPECT_EQ(0u, makeMemberChrKey(0)); // this machine
  EXPECT_EQ(0u, makeMemberChrKey(3));
  EXPECT_TRUE(isMemberReady(1, true));
  coop.writeEntry<uint64_t>(1, CmMemberEntry::kCondition, 0);
  EXPECT_TRUE(isMemberRecordValid(1));
  EXPECT_FALSE(isMemberReady(1, true));
}

TEST_F(CoopIdentityTest, MemberSummaries) {
  // Member 1: live characters. Member 2: published values, no partner.
  scene->get("m1")->withLevel(31).withGaugePair(65536 + 5, 65536 + 9);
  coop.writeEntry<uint32_t>(2, CmMemberEntry::kValue, 44);
  coop.writeEntry<int64_t>(2, CmMemberEntry::kHp, 1234567890123);
  coop.writeEntry<int64_t>(2, CmMemberEntry::kMaxHp, 2234567890123);
  coop.writeEntry<uint16_t>(2, CmMemberEntry::kWord52, 52);
  coop.writeEntry<uint16_t>(2, CmMemberEntry::kWord54, 54);

  CmMemberSummary s{};
  ASSERT_TRUE(fillMemberSummary(&s, 1));
  EXPECT_EQ(key(1, 0x80, 12), s.chr.key);
  EXPECT_EQ(31u, s.chr.value);
  EXPECT_EQ(300, int64_t{s.chr.hp});
  EXPECT_EQ(400, int64_t{s.chr.maxHp});
  EXPECT_EQ(5, s.chr.words[0]); // low halves of the gauge pair
  EXPECT_EQ(9, s.chr.words[1]);
  EXPECT_EQ(key(1, 0x80, 13), s.partner.key);
  EXPECT_EQ(100, int64_t{s.partner.hp});

  ASSERT_TRUE(fillMemberSummary(&s, 2));
  EXPECT_EQ(key(2, 0x80, 22), s.chr.key);
  EXPECT_EQ(44u, s.chr.value);
  EXPECT_EQ(1234567890123, int64_t{s.chr.hp});
  EXPECT_EQ(2234567890123, int64_t{s.chr.maxHp});
  EXPECT_EQ(52, s.chr.words[0]);
  EXPECT_EQ(54, s.chr.words[1]);
  EXPECT_EQ(0u, s.partner.key);

  // Member 2's values marked unusable: the cache (member 2 is other index 1).
  coop.writeEntry<uint32_t>(2, CmMemberEntry::kState, 1u << 13);
  CmMemberSummary* cache = getMemberSummaryCache(1);
  cache->chr = CmMemberSummaryHalf{key(2, 0x80, 22), 9, 77, 88, {1, 2}};
  ASSERT_TRUE(fillMemberSummary(&s, 2));
  EXPECT_EQ(0u, s.chr.value);
  EXPECT_EQ(77, int64_t{s.chr.hp});
  EXPECT_EQ(88, int64_t{s.chr.maxHp});
  EXPECT_EQ(2, s.chr.words[1]);
  // A cache half without a chara id leaves the values empty.
  cache->chr.key = key(2, 0x80, 0);
  ASSERT_TRUE(fillMemberSummary(&s, 2));
  EXPECT_EQ(0, int64_t{s.chr.hp});
  *cache = CmMemberSummary{};
  EXPECT_EQ(getMemberSummaryCache(0), getMemberSummaryCache(5));

  // Not ready or without an operated character: false and cleared.
  s.chr.hp = 5;
  EXPECT_FALSE(fillMemberSummary(&s, 3));
  EXPECT_EQ(0, int64_t{s.chr.hp});
  coop.writeEntry<uint16_t>(2, CmMemberEntry::kCharaId, 0);
  EXPECT_FALSE(fillMemberSummary(&s, 2));

  CmMemberSummary all[4];
  EXPECT_EQ(1, collectMemberSummaries(all, 4));
  EXPECT_EQ(key(1, 0x80, 12), all[0].chr.key);
  coop.writeEntry<uint16_t>(2, CmMemberEntry::kCharaId, 22);
  EXPECT_EQ(2, collectMemberSummaries(all, 4));
  EXPECT_EQ(1, collectMemberSummaries(all, 1));
}

TEST_F(CoopIdentityTest, MemberChrEntries) {
  coop.writeEntry<uint32_t>(1, 0, 0xA1B2C3D4);
  coop.writeEntry<uint16_t>(1, 4, 4);
  coop.writeEntry<uint16_t>(1, 6, 6);
  coop.writeEntry<uint64_t>(1, CmMemberEntry::kCondition, CmMemberEntry::kJoined | 1ull << 41);
  CmMemberChrEntry entries[4];
  ASSERT_EQ(2, collectMemberChrEntries(entries));
  EXPECT_EQ(0xA1B2C3D4u, entries[0].word0);
  EXPECT_EQ(4, entries[0].words[0]);
  EXPECT_EQ(6, entries[0].words[1]);
  EXPECT_EQ(kHere, entries[0].placement);
  EXPECT_EQ(key(1, 0x80, 12), entries[0].chr.key.value);
  EXPECT_EQ(scene->get("m1"), entries[0].chr.handle.get());
  EXPECT_EQ(1, entries[0].cond41);
  // Member 2's character is not in this world: an empty handle.
  EXPECT_EQ(key(2, 0x80, 22), entries[1].chr.key.value);
  EXPECT_TRUE(entries[1].chr.handle.isEmpty());
  EXPECT_EQ(0, entries[1].cond41);
}

TEST_F(CoopIdentityTest, MemberConditions) {
  coop.writeEntry<uint64_t>(1, CmMemberEntry::kCondition, CmMemberEntry::kJoined | 1ull << 42 | 1ull << 38);
  static uint8_t info[88] = {};
  chrGameView().findMapInfo = [](uint32_t mapId) -> const uint8_t* { return mapId == 7 ? info : nullptr; };
  info[77] = 1;
  EXPECT_TRUE(isMemberCond42(0));
  EXPECT_TRUE(isMemberCond42(1));
  EXPECT_FALSE(isMemberCond42(2));
  EXPECT_FALSE(isMemberCond42(3));
  EXPECT_EQ(0b0011u, getMembersCond42());
  // Loading another map outside the field mode: that map's record decides.
  chrGameView().loadingMapId = 8;
  chrGameView().gameMainMode = 2;
  EXPECT_FALSE(isMemberCond42(0));
  chrGameView().gameMainMode = 3;
  EXPECT_TRUE(isMemberCond42(0));

  // Condition 38: every member, this one included.
  EXPECT_FALSE(isAllMembersCond38());
  coop.writeEntry<uint64_t>(0, CmMemberEntry::kCondition, CmMemberEntry::kJoined | 1ull << 38);
  EXPECT_FALSE(isAllMembersCond38()); // member 2 lacks it
  coop.writeEntry<uint64_t>(2, CmMemberEntry::kCondition, CmMemberEntry::kJoined | 1ull << 38);
  EXPECT_TRUE(isAllMembersCond38());
  EXPECT_FALSE(isAllMembersCond34());
  chrGameView().worldExists = false;
  EXPECT_FALSE(isAllMembersCond38());
}

TEST_F(CoopIdentityTest, AgreementOfAllMembers) {
  CTestChr* player = scene->get("player");
  CTestChr* m1 = scene->get("m1");
  // Member 2 has no character: its bit is never answered.
  m1->syncAnswer = 1;
  EXPECT_FALSE(isAgreedByAllMembers(player, true, false));
  EXPECT_FALSE(isAgreedByAllMembers(player, false, false));
  coop.state.memberMask = 0b0011;
  coop.apply();
  EXPECT_TRUE(isAgreedByAllMembers(scene->get("villager"), true, false));
  m1->syncAnswer = 0;
  EXPECT_FALSE(isAgreedByAllMembers(scene->get("villager"), true, false));
}

TEST_F(CoopIdentityTest, AgreementAloneNeedsAPlayerControllerAndLatches) {
  CoopFixture alone;
  CTestChr* player = scene->get("player");
  EXPECT_FALSE(isAgreedByAllMembers(scene->get("villager"), true, true));
  EXPECT_TRUE(isAgreedByAllMembers(player, true, false));
  EXPECT_FALSE(isAgreedByAllMembers(scene->get("villager"), true, false)); // not latched
  EXPECT_TRUE(isAgreedByAllMembers(player, true, true));
  EXPECT_TRUE(isAgreedByAllMembers(scene->get("villager"), false, false)); // latched
  resetAgreementLatch();
  EXPECT_FALSE(isAgreedByAllMembers(scene->get("villager"), true, false));
}

} // namespace

namespace {

TEST_F(CoopIdentityTest, MemberDisplayNames) {
  coop.share().setLocalName(u"Host\u00e9");
  const char16_t typed[] = u"Typed";
  std::memcpy(coop.share().peerRecord(1)->bytes + CmPeerRecord::kTypedName, typed, sizeof typed);
  char name[64];
  EXPECT_EQ(7, getMemberDisplayName(0, name, sizeof name));
  EXPECT_STREQ("Host\xc3\xa9", name);
  // Online play allowed: the profile name (no message table here: empty).
  EXPECT_EQ(1, getMemberDisplayName(1, name, sizeof name));
  EXPECT_STREQ("", name);
  coop.state.onlineAllowed = false;
  coop.apply();
  EXPECT_EQ(6, getMemberDisplayName(1, name, sizeof name));
  EXPECT_STREQ("Typed", name);
  // Cut to the capacity, always terminated.
  EXPECT_EQ(3, getMemberDisplayName(1, name, 4));
  EXPECT_STREQ("Typ", name);
  EXPECT_EQ(0, getMemberDisplayName(4, name, sizeof name));
  EXPECT_EQ(0, getMemberDisplayName(1, nullptr, 8));
}

} // namespace
