#include "game/battle/hit_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/battle/hit_skill.h"
#include "game/battle/testsupport/atk_obj_stub.h"
#include "game/battle/testsupport/skill_record.h"

namespace {

// An attacker whose queries the tests set.
class CWindowAtk final : public CAtkObjStub {
public:
  float4 getPosition() const override { return position; }
  float4 getPrevPosition() const override { return prevPosition; }
  float getAngle() const override { return yaw; }
  float getScale() const override { return scale; }
  bool isCharacter() const override { return character; }
  int32_t getHeldItemId() const override { return heldSkill; }
  bool hasCondition(int32_t id) const override { return conditions.count(id) != 0; }
  bool isActionRestricted() const override { return restricted; }
  float calcSkillValue(float value, int32_t) const override { return value * 2.0f; }
  float getCategoryTimeScale5() const override { return timeScale5; }
  bool getRelatedChr(uint8_t selector, CAtkObjBase** out, bool) const override {
    *out = relatedFor(selector);
    return (selector & 0x12u) != 0;
  }
  bool getRelatedChrForHit(uint8_t selector, CAtkObjBase** out, bool flag) const override {
    return getRelatedChr(selector, out, flag);
  }
  void resetHitData(ATTACK_HIT_DATA* window) override {
    ++resets;
    CAtkObjStub::resetHitData(window);
  }
  CAtkObjBase* relatedFor(uint8_t selector) const { return (selector & 0x12u) != 0 ? related : nullptr; }

  float4 position{};
  float4 prevPosition{};
  float yaw = 0.0f;
  float scale = 1.0f;
  bool character = true;
  int32_t heldSkill = 0;
  std::set<int32_t> conditions;
  bool restricted = false;
  float timeScale5 = 1.0f;
  CAtkObjBase* related = nullptr;
  int32_t resets = 0;
};

class HitWindow : public ::testing::Test {
protected:
  void SetUp() override {
    SkillRecord().hitCount(3).u8(HitSkillField::kTargetMode, 2).addTo(skills, 500);
    atk.heldSkill = 500;
  }

  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  static HIT_WINDOW_REQUEST box(int32_t tag, int32_t frames) {
    HIT_WINDOW_REQUEST r;
    r.shapeKind = kHitShapeBox;
    r.tag = tag;
    r.frames = frames;
    r.wordA = 11;
    r.wordB = 22;
    r.boxSide = 0.5f;
    r.boxForward = 1.0f;
    r.boxLength = 3.0f;
    r.boxWidth = 2.0f;
    r.yawOffset = 15;
    r.top = 2.0f;
    r.bottom = -1.0f;
    return r;
  }

  CWindowAtk atk;
};

TEST_F(HitWindow, OpeningStoresTheSkillTagTimeAndScaledShape) {
  atk.scale = 2.0f;
  HIT_WINDOW_REQUEST r = box(2, 30);
  r.selector = 0x08;
  ASSERT_TRUE(atk.startHitWindow(r));
  const ATTACK_HIT_DATA& w = atk.hitData(0);
  EXPECT_EQ(w.skillId, 500);
  EXPECT_EQ(w.tag, 2);
  EXPECT_EQ(w.time, 30.0f);
  EXPECT_EQ(w.lastHit, 1);
  EXPECT_EQ(w.targetMode, 2);
  EXPECT_EQ(w.wordA, 11);
  EXPECT_EQ(w.wordB, 22);
  EXPECT_EQ(w.pending, 1);
  EXPECT_EQ(w.selector, 0);
  EXPECT_EQ(w.shapeKind, kHitShapeBox);
  EXPECT_EQ(w.s1, 4.0f);
  EXPECT_EQ(w.s2, -2.0f);
  EXPECT_EQ(w.s3, 1.0f);
  EXPECT_EQ(w.s4, 2.0f);
  EXPECT_EQ(w.s5, 6.0f);
  EXPECT_EQ(w.s6, 4.0f);
  EXPECT_EQ(w.s7, 15);
  EXPECT_EQ(w.shapeByte, 1);
  EXPECT_EQ(w.anchorAngle, kHitAnchorFollow);
  EXPECT_EQ(w.armedTag, -1);  // not armed until its reaction amendment
}

TEST_F(HitWindow, BoxLengthUnscaledWithSelectorBit2AndWidthRevisedWhenRestricted) {
  atk.scale = 2.0f;
  atk.restricted = true;
  HIT_WINDOW_REQUEST r = box(0, 10);
  r.selector = 0x04;
  ASSERT_TRUE(atk.startHitWindow(r));
  EXPECT_EQ(atk.hitData(0).s5, 3.0f);
  EXPECT_EQ(atk.hitData(0).s6, 8.0f);  // 2 revised to 4, scaled to 8
  EXPECT_EQ(atk.hitData(0).lastHit, 0);
}

TEST_F(HitWindow, FanAndRingValues) {
  ASSERT_TRUE(atk.startHitWindowFan(1, -1, -1, -1, 20, 30, 2.0f, 0.0f, 0, 1.5f, 4.0f, 90, -10));
  const ATTACK_HIT_DATA& fan = atk.hitData(0);
  EXPECT_EQ(fan.shapeKind, kHitShapeFan);
  EXPECT_EQ(fan.s3, 30.0f);
  EXPECT_EQ(fan.s4, 1.5f);
  EXPECT_EQ(fan.s5, 4.0f);
  EXPECT_EQ(fan.s6, 90.0f);
  EXPECT_EQ(fan.s7, -10);
  HIT_WINDOW_REQUEST ring;
  ring.shapeKind = kHitShapeRing;
  ring.tag = 0;
  ring.frames = 5;
  ring.centreDistance = 1.0f;
  ring.ringCentreYaw = 45;
  ring.ringOuter = 6.0f;
  ring.ringInner = 2.0f;
  ASSERT_TRUE(atk.startHitWindow(ring));
  const ATTACK_HIT_DATA& w = atk.hitData(1);
  EXPECT_EQ(w.s3, 1.0f);
  EXPECT_EQ(w.s4, 45.0f);
  EXPECT_EQ(w.s5, 6.0f);
  EXPECT_EQ(w.s6, 2.0f);
}

TEST_F(HitWindow, RefusalsAndTheEmptySelector) {
  // Tag at the hit count.
  EXPECT_FALSE(atk.startHitWindow(box(3, 10)));
  EXPECT_FALSE(atk.hitData(0).isLive());
  // Without a record the built-in default has one hit.
  atk.heldSkill = 77;
  EXPECT_FALSE(atk.startHitWindow(box(1, 10)));
  EXPECT_TRUE(atk.startHitWindow(box(0, 10)));
  EXPECT_EQ(atk.hitData(0).targetMode, 1);
  // A selector that names a related character that is absent opens nothing
  // and answers true.
  HIT_WINDOW_REQUEST r = box(0, 10);
  r.selector = 0x02;
  EXPECT_TRUE(atk.startHitWindow(r));
  EXPECT_FALSE(atk.hitData(1).isLive());
}

TEST_F(HitWindow, AReusedPendingWindowKeepsItsNewSkill) {
  for (int32_t i = 0; i < 6; ++i)
    ASSERT_TRUE(atk.startHitWindow(box(0, 10)));
  // All six live: nothing free.
  EXPECT_FALSE(atk.startHitWindow(box(0, 10)));
  // Window 3 ran out but is still pending (opened this frame).
  atk.hitData(3).time = 0.0f;
  atk.hitData(3).hitSet = 0xf0;
  atk.hitData(3).armedTag = 0;
  atk.heldSkill = 0;  // a new skill: the built-in default
  const int32_t resetsBefore = atk.resets;
  ASSERT_TRUE(atk.startHitWindow(box(0, 25)));
  const ATTACK_HIT_DATA& w = atk.hitData(3);
  EXPECT_EQ(atk.resets, resetsBefore + 1);
  EXPECT_EQ(w.skillId, 0);
  EXPECT_EQ(w.time, 25.0f);
  EXPECT_EQ(w.pending, 1);
  EXPECT_EQ(w.shapeKind, kHitShapeBox);
  EXPECT_EQ(w.hitSet, 0u);
  EXPECT_EQ(w.armedTag, -1);
}

TEST_F(HitWindow, AnAmendmentQueuedEarlyArmsTheWindowAtTheNextUpkeep) {
  HIT_REACTION_AMEND amend;
  amend.reaction[0] = 5;
  amend.reaction[1] = 6;
  amend.tagWord = 1;
  amend.targetMask = 1;
  amend.extra1 = 7;
  amend.extra2 = 8;
  amend.extra3 = 900;
  amend.flag = 3;
  // No window yet: the command queues it.
  EXPECT_FALSE(atk.applyReactionAmend(amend));
  atk.queuedReaction() = amend;
  ASSERT_TRUE(atk.startHitWindow(box(1, 10)));
  EXPECT_EQ(atk.hitData(0).armedTag, -1);
  atk.conditions.insert(219);
  atk.updateHitWindows(1.0f);
  const ATTACK_HIT_DATA& w = atk.hitData(0);
  EXPECT_EQ(w.armedTag, 1);
  EXPECT_EQ(w.reaction[0], 5);
  EXPECT_EQ(w.reaction[1], 6);
  EXPECT_EQ(w.reactionExtras[0], 1);
  EXPECT_EQ(w.reactionExtras[2], 7);
  EXPECT_EQ(w.reactionExtras[3], 8);
  EXPECT_EQ(w.reactionExtra3, 900);
  EXPECT_EQ(w.reactionFlag, 3);
  EXPECT_EQ(w.targetMask, 1);
  EXPECT_EQ(w.targetMode, 2);
  EXPECT_EQ(atk.queuedReaction().tagWord, -1);
  EXPECT_EQ(w.time, 9.0f);
}

TEST_F(HitWindow, QueuedEffectsAndDirectionsGoToEveryLiveWindowWithTheTag) {
  ASSERT_TRUE(atk.startHitWindow(box(1, 10)));
  ASSERT_TRUE(atk.startHitWindow(box(1, 10)));
  ASSERT_TRUE(atk.startHitWindow(box(2, 10)));
  atk.hitData(0).effects[0].effectId = 3;  // first slot taken
  HIT_EFFECT_ENTRY& e = atk.queuedEffect(2);
  e.effectId = 44;
  e.tag = 1;
  HIT_DIRECTION_AMEND& d = atk.queuedDirection();
  d.kind = 2;
  d.tag = 2;
  d.direction[0] = 1.0f;
  atk.updateHitWindows(0.5f);
  EXPECT_EQ(atk.hitData(0).effects[1].effectId, 44);
  EXPECT_EQ(atk.hitData(1).effects[0].effectId, 44);
  EXPECT_EQ(atk.hitData(2).effects[0].effectId, -1);
  EXPECT_EQ(atk.queuedEffect(2).effectId, -1);
  EXPECT_EQ(atk.hitData(2).directionKind, 2);
  EXPECT_EQ(atk.hitData(2).direction[0], 1.0f);
  EXPECT_EQ(atk.hitData(0).directionKind, 0xff);
  EXPECT_EQ(atk.queuedDirection().kind, 0xff);
  // A direction whose kind is above 3 stays queued.
  atk.queuedDirection().kind = 4;
  atk.queuedDirection().tag = 1;
  atk.updateHitWindows(0.5f);
  EXPECT_EQ(atk.queuedDirection().kind, 4);
  EXPECT_EQ(atk.hitData(0).directionKind, 0xff);
}

TEST_F(HitWindow, AgingAndEnding) {
  atk.timeScale5 = 0.5f;
  ASSERT_TRUE(atk.startHitWindow(box(0, 2)));
  atk.processHitWindows(CAtkObjBase::kHitReach);  // clears pending
  atk.updateHitWindows(2.0f);
  EXPECT_EQ(atk.hitData(0).time, 1.0f);
  atk.updateHitWindows(2.0f);
  EXPECT_FALSE(atk.hitData(0).isLive());
  EXPECT_EQ(atk.hitData(0).skillId, 0);  // reset
}

TEST_F(HitWindow, AZeroFrameWindowLivesForOnePhase5) {
  ASSERT_TRUE(atk.startHitWindow(box(0, 0)));
  EXPECT_TRUE(atk.hitData(0).isLive());
  atk.updateHitWindows(1.0f);  // pending: aged below 0 but kept
  EXPECT_TRUE(atk.hitData(0).isLive());
  EXPECT_EQ(atk.hitData(0).shapeKind, kHitShapeBox);
  atk.processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_FALSE(atk.hitData(0).isLive());
  EXPECT_EQ(atk.hitData(0).shapeKind, 0);
}

TEST_F(HitWindow, ShiftOnlyTouchesLiveWindows) {
  ASSERT_TRUE(atk.startHitWindow(box(0, 10)));
  atk.hitData(0).hitSet = 0b1010;
  atk.hitData(4).hitSet = 0b1010;  // a free window's leftover bits are not maintained
  atk.shiftHitSets(2, false);
  EXPECT_EQ(atk.hitData(0).hitSet, 0b0110u);
  EXPECT_EQ(atk.hitData(4).hitSet, 0b1010u);
}

TEST_F(HitWindow, HitOriginOfEachShape) {
  atk.position = float4{10.0f, 1.0f, 20.0f, 0.0f};
  atk.prevPosition = atk.position;
  atk.yaw = 0.0f;
  ATTACK_HIT_DATA w;
  w.shapeKind = kHitShapeBox;
  w.s1 = 3.0f;
  w.s2 = 1.0f;
  w.s3 = 1.0f;  // side
  w.s4 = 2.0f;  // forward
  w.s5 = 4.0f;  // length
  w.s7 = 0;
  const float4 fallback{0.0f, 9.0f, 0.0f, 0.0f};
  float4 o{};
  atk.computeHitOrigin(&o, w, fallback, nullptr);
  EXPECT_NEAR(o.x, 11.0f, 1e-5f);
  EXPECT_NEAR(o.z, 24.0f, 1e-5f);  // centre 22, far end 26
  EXPECT_EQ(o.y, 2.0f);            // mid height as stored
  w.shapeKind = kHitShapeFan;
  w.s3 = 90.0f;  // centre yaw
  w.s4 = 2.0f;   // centre distance
  atk.computeHitOrigin(&o, w, fallback, nullptr);
  EXPECT_NEAR(o.x, 12.0f, 1e-5f);
  EXPECT_NEAR(o.z, 20.0f, 1e-5f);
  w.shapeKind = kHitShapeRing;
  w.s3 = 3.0f;    // centre distance
  w.s4 = 180.0f;  // centre yaw
  atk.computeHitOrigin(&o, w, fallback, nullptr);
  EXPECT_NEAR(o.x, 10.0f, 1e-5f);
  EXPECT_NEAR(o.z, 17.0f, 1e-5f);
  w.shapeKind = kHitShapeNone;
  atk.computeHitOrigin(&o, w, fallback, nullptr);
  EXPECT_EQ(o.y, 9.0f);
  EXPECT_EQ(o.x, 0.0f);
}

TEST_F(HitWindow, PlacementFollowsTheMoveAnchorOrRelatedCharacter) {
  atk.position = float4{0.0f, 0.0f, 10.0f, 0.0f};
  atk.prevPosition = float4{0.0f, 0.0f, 6.0f, 0.0f};
  atk.yaw = 0.5f;
  ATTACK_HIT_DATA w;
  float4 p{};
  float yaw = 0.0f;
  atk.placeHitShape(&p, &yaw, w, nullptr, 0, 3.0f, 0);
  EXPECT_NEAR(p.z, 7.0f, 1e-5f);  // 3 back along the move
  EXPECT_EQ(yaw, 0.5f);
  w.anchorAngle = 1.25f;
  w.anchor[0] = 5.0f;
  w.anchor[1] = 6.0f;
  w.anchor[2] = 7.0f;
  atk.placeHitShape(&p, &yaw, w, nullptr, 0, 3.0f, 0);
  EXPECT_EQ(p.x, 5.0f);
  EXPECT_EQ(p.z, 7.0f);
  EXPECT_EQ(yaw, 1.25f);
  CWindowAtk other;
  other.position = float4{-4.0f, 0.0f, 0.0f, 0.0f};
  other.prevPosition = float4{-4.0f, 0.0f, -2.0f, 0.0f};
  other.yaw = -1.0f;
  atk.placeHitShape(&p, &yaw, w, &other, 0x02, 1.0f, 0);
  EXPECT_NEAR(p.x, -4.0f, 1e-5f);
  EXPECT_NEAR(p.z, -1.0f, 1e-5f);
  EXPECT_EQ(yaw, -1.0f);
}

TEST_F(HitWindow, ShapeFillersRefuseAnAbsentRelatedCharacter) {
  ATTACK_HIT_DATA shape;
  EXPECT_FALSE(setHitShapeBox(&atk, &shape, 0, 0, 1, 1, 0, 1, 0, 0x10));
  EXPECT_FALSE(setHitShapeFan(&atk, &shape, 0, 0, 1, 90, 1, 0, 0, 0x02));
  EXPECT_FALSE(setHitShapeRing(&atk, &shape, 0, 0, 1, 0, 1, 0, 0x12));
  // Selector bit 0 anchors the shape on the related character.
  CWindowAtk other;
  other.position = float4{3.0f, 4.0f, 5.0f, 0.0f};
  other.yaw = 0.75f;
  atk.related = &other;
  ASSERT_TRUE(setHitShapeRing(&atk, &shape, 0, 0, 1, 0, 1, 0, 0x03));
  EXPECT_EQ(shape.anchor[0], 3.0f);
  EXPECT_EQ(shape.anchor[2], 5.0f);
  EXPECT_EQ(shape.anchorAngle, 0.75f);
  // Not understood: the attacker itself when it is a character.
  atk.position = float4{1.0f, 2.0f, 3.0f, 0.0f};
  atk.yaw = 0.25f;
  ASSERT_TRUE(setHitShapeRing(&atk, &shape, 0, 0, 1, 0, 1, 0, 0x01));
  EXPECT_EQ(shape.anchor[1], 2.0f);
  EXPECT_EQ(shape.anchorAngle, 0.25f);
}

} // namespace
