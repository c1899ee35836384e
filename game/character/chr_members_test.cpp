// Sides through the owner, co-op identity, the member list and its queries,
// attaching, following, reviving members and passing the level on.
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/member_bind.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/members_fixture.h"
#include "game/ui/hud_notices.h"

namespace {

using MemberEntry = CChrBase::MemberEntry;

class Members : public MembersFixture {};

TEST_F(Members, SideFollowsTheOwnerAndSwapsUnderCondition140) {
  struct Case {
    int32_t side;
    bool ownerSwap, memberSwap, raw;
    int32_t memberSide, ownerSide, memberNoOwner;
  };
  // The member's own side is 5 throughout: it never shows while it has an owner.
  const Case cases[] = {
      {1, false, false, false, 1, 1, 5},
      {1, false, true, false, 1, 1, 5},  // the swap is the owner's, not the member's
      {1, true, false, false, 2, 2, 5},
      {2, true, false, false, 1, 1, 5},
      {1, true, false, true, 1, 1, 5},   // raw never swaps
      {3, true, false, false, 3, 3, 5},  // other sides as stored
  };
  for (const Case& c : cases) {
    SetUp();
    owner().side = c.side;
    member(0).side = 5;
    owner().setCondition(140, c.ownerSwap);
    member(0).setCondition(140, c.memberSwap);
    EXPECT_EQ(member(0).getSide(c.raw), c.memberSide) << c.side << c.ownerSwap << c.memberSwap << c.raw;
    EXPECT_EQ(owner().getSide(c.raw), c.ownerSide);
    EXPECT_EQ(member(0).getSideNoOwner(), c.memberNoOwner);
  }
  // Without an owner the member swaps its own side.
  member(1).ownerHandle.clear();
  member(1).side = 1;
  member(1).setCondition(140, true);
  EXPECT_EQ(member(1).getSide(), 2);
  EXPECT_EQ(member(1).getSide(true), 1);
}

TEST_F(Members, CoopIdentityTakesTheArrangementIdOrTheAreaPlacement) {
  struct Case {
    uint32_t spawnId, mapId, expect;
  };
  const Case cases[] = {
      {0, 0x00000123u, 0x40000123u},
      {0, 0x1ABCDEF0u, 0x4ABCDEF0u},
      {0, 0x80000001u, 0x80000001u},  // top bits set: as is
      {0, 0x40000002u, 0x40000002u},
      {0, 0x0FFFFFFFu, 0x4FFFFFFFu},  // no area record
      {77, 0x00000123u, 77},
  };
  for (const Case& c : cases) {
    chrGameView().currentMapId = c.mapId;
    owner().spawnRecordId = c.spawnId;
    uint32_t id = 1;
    owner().getCoopIdentity(&id);
    EXPECT_EQ(id, c.expect) << std::hex << c.mapId;
    // A member answers as its owner does, down the chain.
    member(0).spawnRecordId = 999;
    uint32_t memberId = 0;
    EXPECT_EQ(member(0).getArrangementId(&memberId), &memberId);
    EXPECT_EQ(memberId, c.spawnId);
  }
  chrGameView().currentMapId = 0x0FFFFFFF;
}

TEST_F(Members, ArrangementFlagIsTheRootsSlot) {
  EXPECT_FALSE(member(0).isArrangementFlagged());
  ChrArrangement::CChrArrangementSingle ownerSlot, memberSlot;
  memberSlot.flagByte = 1;
  member(0).arrangementSlot = &memberSlot;
  owner().arrangementSlot = &ownerSlot;
  EXPECT_FALSE(member(0).isArrangementFlagged());
  ownerSlot.flagByte = 1;
  EXPECT_TRUE(member(0).isArrangementFlagged());
  member(0).ownerHandle.clear();
  owner().arrangementSlot = nullptr;
  EXPECT_TRUE(member(0).isArrangementFlagged());
  member(0).arrangementSlot = nullptr;
}

TEST_F(Members, AttachWithoutEntryStoresTheDefaults) {
  CMemberTestChr loose(90);
  ASSERT_TRUE(CChrBase::attachToOwner(&loose, &owner(), nullptr, 5));
  const CChrBase::MemberLink& link = loose.getMemberLink();
  EXPECT_EQ(loose.getOwner(), &owner());
  EXPECT_EQ(link.entry.attachId, -1);
  EXPECT_EQ(link.entry.group, -1);
  EXPECT_EQ(link.entry.breakEffect, -1);
  EXPECT_EQ(link.entry.byte13, 100);
  EXPECT_EQ(link.entry.value24, -1);
  EXPECT_EQ(link.group, nullptr);
  EXPECT_EQ(link.attachPoint, -1);
  EXPECT_EQ(link.index, 5);
  EXPECT_FALSE(link.attached());

  // An entry in group 1 points at the owner's group record 1.
  MemberEntry entry;
  entry.present = 1;
  entry.group = 1;
  entry.flagA = 1;
  entry.flagB = 0;
  ASSERT_TRUE(CChrBase::attachToOwner(&loose, &owner(), &entry, 2));
  EXPECT_EQ(loose.getMemberLink().group, owner().groupTable + 1);
  EXPECT_TRUE(loose.isMemberFlagA());
  EXPECT_FALSE(loose.isMemberFlagB());
}

TEST_F(Members, RefusedAttachChangesNothing) {
  CMemberTestChr loose(91);
  MemberEntry entry;
  entry.present = 1;
  entry.group = 0;
  setMemberAttachRefusal(true);
  EXPECT_FALSE(CChrBase::attachToOwner(&loose, &owner(), &entry, 3));
  setMemberAttachRefusal(false);
  EXPECT_EQ(loose.getOwner(), nullptr);
  EXPECT_EQ(loose.getMemberLink().entry.present, 0);
  EXPECT_EQ(loose.getMemberLink().index, 0);
}

TEST_F(Members, DetachResetsTheLinkAndClearsTheHandle) {
  owner().position = float4{4.0f, 0.0f, 5.0f, 1.0f};
  owner().yaw = 1.25f;
  CChrBase::detachMember(&owner(), &member(1));
  EXPECT_EQ(owner().getMember(1), nullptr);
  EXPECT_EQ(member(1).getOwner(), nullptr);
  EXPECT_EQ(member(1).getMemberLink().entry.attachId, -1);
  EXPECT_EQ(member(1).getMemberLink().word, -1);
  EXPECT_FLOAT_EQ(member(1).yaw, 1.25f);
  EXPECT_EQ(owner().getMember(0), &member(0));
  // A character that is not a member is left alone.
  CMemberTestChr stranger(92);
  CChrBase::detachMember(&owner(), &stranger);
  EXPECT_EQ(owner().getMember(0), &member(0));
}

TEST_F(Members, MemberQueries) {
  EXPECT_EQ(owner().getMember(8), nullptr);
  EXPECT_EQ(owner().getMember(-1), nullptr);
  EXPECT_TRUE(owner().isMember(&member(2)));
  EXPECT_FALSE(owner().isMember(&owner()));
  member(2).settingRecord.bytes[731] = 4;
  member(1).settingRecord.bytes[731] = 4;
  EXPECT_EQ(owner().findMemberByRole(4), &member(1));  // index order
  EXPECT_EQ(owner().findMemberByRole(6), nullptr);
  // A character without member entries has no members.
  CMemberTestChr lone(93);
  lone.children[0] = handleOf(member(0));
  EXPECT_FALSE(lone.isMember(&member(0)));
}

TEST_F(Members, MemberDownStates) {
  struct Case {
    bool owned;
    uint8_t state, sub;
    int64_t hp;
    bool down;
  };
  const Case cases[] = {
      {true, 0, 0, 100, false},   {true, 0, 0, 0, true},      {true, 7, 254, 100, true},
      {true, 0xFF, 255, 100, true}, {true, 7, 7, 100, true},  {true, 7, 1, 100, false},
      {true, 3, 254, 100, false}, {false, 7, 254, 0, false},  // no owner: never a down member
  };
  for (const Case& c : cases) {
    CMemberTestChr m(94);
    if (c.owned)
      m.ownerHandle = handleOf(owner());
    m.mainStatus.forceStatus(c.state, c.sub, m);
    m.param.param.hp = c.hp;
    EXPECT_EQ(CChrBase::isMemberDown(&m), c.down) << int(c.state) << "/" << int(c.sub) << " hp " << c.hp;
  }
  EXPECT_FALSE(CChrBase::isMemberDown(nullptr));
}

TEST_F(Members, RequiredMembersDown) {
  // Member 2 is the required one.
  EXPECT_FALSE(owner().areRequiredMembersDown());
  member(0).param.param.hp = 0;
  EXPECT_FALSE(owner().areRequiredMembersDown());
  member(2).param.param.hp = 0;
  EXPECT_TRUE(owner().areRequiredMembersDown());
  CMemberTestChr lone(95);
  EXPECT_TRUE(lone.areRequiredMembersDown());
}

TEST_F(Members, FollowPlacesTheMemberByTheOwnersTransform) {
  owner().position = float4{1.0f, 2.0f, 3.0f, 1.0f};
  owner().yaw = 1.5707964f;
  owner().scale = 2.0f;
  member(0).memberLink.localOffset = float4{1.0f, 0.5f, 0.0f, 1.0f};
  member(0).followOwner();
  EXPECT_NEAR(member(0).resolvedPosition.x, 1.0f, 1e-5f);
  EXPECT_NEAR(member(0).resolvedPosition.y, 3.0f, 1e-5f);
  EXPECT_NEAR(member(0).resolvedPosition.z, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(member(0).yaw, owner().yaw);
  // Without an owner nothing moves.
  member(1).ownerHandle.clear();
  member(1).resolvedPosition = float4{7.0f, 7.0f, 7.0f, 1.0f};
  member(1).followOwner();
  EXPECT_FLOAT_EQ(member(1).resolvedPosition.x, 7.0f);
}

using MembersRevive = MembersFixture;

TEST_F(MembersRevive, FortyPercentReviveAndTheRevivedBit) {
  struct Case {
    int64_t maxHp;
    int64_t expectHp;
    bool reported;
  };
  const Case cases[] = {{1000, 399, false}, {10, 3, false}, {1, 0, true}, {3, 0, false}};
  for (const Case& c : cases) {
    SetUp();
    ChrArrangement::CChrArrangementSingle slot;
    slot.keepState = true;
    owner().arrangementSlot = &slot;
    CMemberTestChr& m = member(1);
    m.param.param.hpMax = c.maxHp;
    m.param.param.hp = 0;
    m.reviveAtFortyPercent = 1;
    m.downStateFlags = 0x3;
    m.repopCount.set(0.0f);
    m.reviveAsMember();
    EXPECT_EQ(m.getHp(), c.expectHp) << c.maxHp;
    EXPECT_EQ(!lines().empty(), c.reported) << c.maxHp;
    EXPECT_EQ(m.reviveAtFortyPercent, 0);
    EXPECT_EQ(slot.memberPercents[1], 40);
    EXPECT_EQ(m.downStateFlags, 0x1);
    EXPECT_EQ(m.repopCount.count, CChrRepopCnt::kOff);
    EXPECT_EQ(owner().revivedMembers.load(), 0x2u);
    owner().arrangementSlot = nullptr;
  }
}

TEST_F(MembersRevive, MemberIndexOfEightOrMoreSetsNoBit) {
  for (uint8_t index : {uint8_t{8}, uint8_t{31}, uint8_t{200}}) {
    owner().revivedMembers.store(0);
    member(0).memberLink.index = index;
    member(0).repopCount.set(0.0f);
    member(0).reviveAsMember();
    EXPECT_EQ(owner().revivedMembers.load(), 0u) << int(index);
    EXPECT_EQ(member(0).repopCount.count, 0.0f);  // left running
  }
}

TEST_F(MembersRevive, EightMembersRevivingAtOnceSetEightBits) {
  std::vector<std::unique_ptr<CMemberTestChr>> many;
  for (int32_t i = 0; i < 8; ++i) {
    many.push_back(std::make_unique<CMemberTestChr>(static_cast<uint16_t>(60 + i)));
    many.back()->ownerHandle = handleOf(owner());
    many.back()->memberLink.index = static_cast<uint8_t>(i);
    many.back()->param.param.hpMax = 100;
  }
  for (int32_t round = 0; round < 20; ++round) {
    owner().revivedMembers.store(0);
    std::vector<std::thread> threads;
    for (auto& m : many)
      threads.emplace_back([chr = m.get()] { chr->reviveAsMember(); });
    for (std::thread& t : threads)
      t.join();
    ASSERT_EQ(owner().revivedMembers.load(), 0xFFu) << round;
  }
}

TEST_F(Members, LevelPassesToMembersOfACategory3Owner) {
  CHudNoticeService hud;
  CHudNoticeService* previous = CHudNoticeService::install(&hud);
  owner().settingRecord.bytes[22] = 3;
  owner().param.param.level = 12;
  owner().memberLevel = 10;
  member(1).param.param.hp = 0;  // not living: skipped
  owner().passLevelToMembers();
  EXPECT_EQ(member(0).getLevel(), 12);
  EXPECT_NE(member(1).getLevel(), 12);
  EXPECT_EQ(member(2).getLevel(), 12);
  EXPECT_EQ(owner().memberLevel, 12);
  ASSERT_EQ(hud.memberLevelNoticeCount(), 1);
  EXPECT_EQ(hud.lastMemberLevelNotice().charaId, owner().getCharaId());
  EXPECT_TRUE(hud.lastMemberLevelNotice().rose);
  // Unchanged: nothing more; lower: a notice that it did not rise.
  owner().passLevelToMembers();
  EXPECT_EQ(hud.memberLevelNoticeCount(), 1);
  owner().param.param.level = 5;
  owner().passLevelToMembers();
  EXPECT_EQ(hud.memberLevelNoticeCount(), 2);
  EXPECT_FALSE(hud.lastMemberLevelNotice().rose);
  // Other categories pass nothing.
  owner().settingRecord.bytes[22] = 2;
  owner().param.param.level = 30;
  owner().passLevelToMembers();
  EXPECT_EQ(owner().memberLevel, 5);
  CHudNoticeService::install(previous);
}

}  // namespace
