#include "game/battle/blt_manager.h"

#include <gtest/gtest.h>

#include "game/battle/testsupport/bullet_test_world.h"

#include <memory>
#include <vector>

#include "game/battle/blt_base.h"
#include "game/battle/testsupport/bullet_builder.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "platform/os/os.h"
#include "system/testsupport/alloc_counter.h"
#include "system/testsupport/seed_clock.h"

namespace {

// A world of one owner and one target with the bullet skills installed.
class BulletWorld : public BulletTestWorld {
protected:
  BulletWorld() : BulletTestWorld(30.0f, 0) {}
  BltHandle fire(uint32_t key, uint16_t skill = BulletSkills::kPlain) {
    BULLET_DESC d = desc(skill);
    d.key = key;
    return manager->createBullet(d);
  }
};

TEST_F(BulletWorld, IdsAreGivenPerGroupAtLinkAndTheLowestFreeOneIsReused) {
  const BltHandle a = fire(BltKey::make(BltKey::kNoId, 1, 0));
  const BltHandle b = fire(BltKey::make(BltKey::kNoId, 1, 0));
  const BltHandle other = fire(BltKey::make(BltKey::kNoId, 2, 0));
  ASSERT_NE(a.get(), nullptr);
  // Claimed but not linked: no id yet, not stepped, not found.
  EXPECT_EQ(BltKey::id(a.get()->getKey()), BltKey::kNoId);
  EXPECT_EQ(manager->liveCount(), 0);
  EXPECT_EQ(a.get()->listIndex(), -1);
  runBulletBackJob(*manager);
  EXPECT_EQ(manager->liveCount(), 3);
  EXPECT_EQ(a.get()->getKey(), BltKey::make(0, 1, 0));
  EXPECT_EQ(b.get()->getKey(), BltKey::make(1, 1, 0));
  EXPECT_EQ(other.get()->getKey(), BltKey::make(0, 2, 0));
  // List order is key order and every list index is its position.
  for (int32_t i = 0; i < manager->liveCount(); ++i)
    EXPECT_EQ(manager->liveAt(i)->listIndex(), i);
  EXPECT_EQ(manager->liveAt(0), a.get());
  EXPECT_EQ(manager->liveAt(2), other.get());

  ASSERT_TRUE(manager->requestRemove(a));
  for (int32_t pass = 0; pass < 3; ++pass)
    runBulletBackJob(*manager);
  EXPECT_EQ(a.get(), nullptr);
  const BltHandle c = fire(BltKey::make(BltKey::kNoId, 1, 0));
  runBulletBackJob(*manager);
  EXPECT_EQ(BltKey::id(c.get()->getKey()), 0);
  EXPECT_EQ(manager->liveAt(0), c.get());
}

struct SearchCase {
  const char* name;
  uint32_t search;
  int32_t expected;  // index into the fired bullets; -1 none
};

TEST_F(BulletWorld, SearchesFollowKeyOrderAndTheWildcardMatchesByGroup) {
  // Fired out of key order: group 2 id 5, group 1 id 3, group 2 id 1.
  const uint32_t keys[] = {BltKey::make(5, 2, 0), BltKey::make(3, 1, 0), BltKey::make(1, 2, 0)};
  BltHandle fired[3];
  for (int32_t i = 0; i < 3; ++i)
    fired[i] = fire(keys[i]);
  runBulletBackJob(*manager);
  const SearchCase cases[] = {
      {"wildcard group 2 finds the lowest key", BltKey::make(BltKey::kNoId, 2, 0), 2},
      {"wildcard group 1", BltKey::make(BltKey::kNoId, 1, 0), 1},
      {"wildcard of an empty group", BltKey::make(BltKey::kNoId, 7, 0), -1},
      {"exact key", BltKey::make(5, 2, 0), 0},
      {"exact key with another flag byte", BltKey::make(5, 2, 1), -1},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    CBltBase* want = c.expected < 0 ? nullptr : fired[c.expected].get();
    EXPECT_EQ(manager->findBullet(c.search), want);
    EXPECT_EQ(manager->findBulletNoLock(c.search), want);
    EXPECT_EQ(manager->findByKey(c.search).get(), want);
    EXPECT_EQ(manager->findBullet(BltKey::id(c.search), BltKey::group(c.search), BltKey::flag(c.search)), want);
  }
  // A packed key in the first argument of the three-part form.
  EXPECT_EQ(manager->findBullet(BltKey::make(3, 1, 0), 9, 9), fired[1].get());
}

TEST_F(BulletWorld, AnEmptyManagerAnswersTheEmptyHandle) {
  EXPECT_TRUE(manager->findByKey(BltKey::make(BltKey::kNoId, 1, 0)).isEmpty());
  EXPECT_TRUE(manager->findByKey(0).isEmpty());
  EXPECT_EQ(manager->findBullet(0), nullptr);
  EXPECT_TRUE(manager->getHandle(nullptr).isEmpty());
  EXPECT_FALSE(manager->requestRemove(BltKey::make(0, 1, 0)));
  // Claimed only: still not searchable.
  fire(BltKey::make(0, 1, 0));
  EXPECT_TRUE(manager->findByKey(BltKey::make(0, 1, 0)).isEmpty());
}

TEST_F(BulletWorld, ARemovedBulletStopsAtOnceAndGoesOnTheThirdPass) {
  const BltHandle h = fire(BltKey::make(BltKey::kNoId, 1, 0));
  runBulletBackJob(*manager);
  CBltBase* bullet = h.get();
  MOVE_TARGET_PARAM params;
  params.speed = 2.0f;
  bullet->aim(params, 0);
  runBulletFrame(*manager);
  const float4 before = bullet->getPosition();
  EXPECT_GT(before.z, 0.0f);

  ASSERT_TRUE(manager->requestRemove(bullet->getKey()));
  EXPECT_EQ(bullet->removalRequested(), 1);
  runBulletFrame(*manager);
  EXPECT_EQ(bullet->getPosition().z, before.z);  // its phases stopped

  const uint8_t expected[] = {2, 3};
  for (uint8_t e : expected) {
    runBulletBackJob(*manager);
    ASSERT_EQ(h.get(), bullet);
    EXPECT_EQ(bullet->removalRequested(), e);
  }
  runBulletBackJob(*manager);
  EXPECT_EQ(h.get(), nullptr);
  EXPECT_EQ(manager->liveCount(), 0);
  EXPECT_EQ(manager->claimedCount(), 0);
  EXPECT_EQ(manager->pendingCount(), 0);
}

TEST_F(BulletWorld, RepeatedRequestsQueueEachBulletOnce) {
  std::vector<BltHandle> handles;
  for (int32_t i = 0; i < CBltManager::kNodeCount; ++i)
    handles.push_back(fire(BltKey::make(BltKey::kNoId, 1, 0)));
  runBulletBackJob(*manager);
  ASSERT_EQ(manager->liveCount(), CBltManager::kNodeCount);
  // A script asking twice, removeAll twice, the owner removal without its flag.
  EXPECT_TRUE(manager->requestRemove(handles[0]));
  EXPECT_TRUE(manager->requestRemove(handles[0].get()->getKey()));
  manager->removeAll(false);
  manager->removeAll(false);
  EXPECT_EQ(manager->pendingCount(), CBltManager::kNodeCount);
  for (int32_t pass = 0; pass < 3; ++pass)
    runBulletBackJob(*manager);
  EXPECT_EQ(manager->claimedCount(), 0);
  EXPECT_EQ(manager->pendingCount(), 0);

}

TEST_F(BulletWorld, AFullQueueRefusesTheRequestAndTheMainPhaseAsksAgain) {
  // 128 queued bullets destroyed directly leave 128 stale entries until the
  // next pass; a new bullet's request then finds the queue full.
  std::vector<BltHandle> handles;
  for (int32_t i = 0; i < CBltManager::kNodeCount; ++i)
    handles.push_back(fire(BltKey::make(BltKey::kNoId, 1, 0)));
  runBulletBackJob(*manager);
  for (const BltHandle& h : handles)
    ASSERT_TRUE(manager->requestRemove(h));
  for (const BltHandle& h : handles)
    manager->destroy(h.get());
  ASSERT_EQ(manager->pendingCount(), CBltManager::kPendingMax);

  const BltHandle late = fire(BltKey::make(BltKey::kNoId, 1, 0));
  manager->linkPendingBullets();
  CBltBase* bullet = late.get();
  EXPECT_FALSE(manager->requestRemove(late));
  EXPECT_EQ(bullet->managerCheck(), 1);
  EXPECT_EQ(bullet->removalRequested(), 0);
  // The next pass drops the stale entries; the main phase asks again.
  manager->processPendingRemovals();
  EXPECT_EQ(manager->pendingCount(), 0);
  bullet->updateMain();
  EXPECT_EQ(bullet->managerCheck(), 0);
  EXPECT_EQ(bullet->removalRequested(), 1);
  EXPECT_EQ(manager->pendingCount(), 1);
  for (int32_t pass = 0; pass < 3; ++pass)
    runBulletBackJob(*manager);
  EXPECT_EQ(late.get(), nullptr);
}

TEST_F(BulletWorld, RemovingAnOwnersBulletsWithoutTheFlagTakesOnePerCall) {
  std::vector<BltHandle> handles;
  for (int32_t i = 0; i < 3; ++i)
    handles.push_back(fire(BltKey::make(BltKey::kNoId, 1, 0)));
  runBulletBackJob(*manager);
  handles[1].get()->setFollowingOwner(true);
  auto requested = [&] {
    int32_t n = 0;
    for (const BltHandle& h : handles)
      n += h.get() != nullptr && h.get()->removalRequested() != 0 ? 1 : 0;
    return n;
  };
  EXPECT_FALSE(manager->removeBulletsOfOwner(owner->handle(), false));
  EXPECT_EQ(requested(), 1);
  EXPECT_NE(handles[0].get()->removalRequested(), 0);
  manager->removeBulletsOfOwner(owner->handle(), false);
  EXPECT_EQ(requested(), 2);
  // Another owner's handle removes nothing.
  manager->removeBulletsOfOwner(target->handle(), false);
  EXPECT_EQ(requested(), 2);

  // With the flag: only those following their owner.
  CBltManager second;
  BULLET_DESC d = desc();
  std::vector<BltHandle> more;
  for (int32_t i = 0; i < 3; ++i)
    more.push_back(second.createBullet(d));
  second.linkPendingBullets();
  more[0].get()->setFollowingOwner(true);
  more[2].get()->setFollowingOwner(true);
  second.removeBulletsOfOwner(owner->handle(), true);
  EXPECT_NE(more[0].get()->removalRequested(), 0);
  EXPECT_EQ(more[1].get()->removalRequested(), 0);
  EXPECT_NE(more[2].get()->removalRequested(), 0);
  // removeAll keeping owner-bound bullets.
  second.removeAll(true);
  EXPECT_NE(more[1].get()->removalRequested(), 0);
}

TEST_F(BulletWorld, AnExhaustedPoolAnswersTheEmptyHandleAndDestroysTheNewBullet) {
  for (int32_t i = 0; i < CBltManager::kNodeCount; ++i)
    ASSERT_FALSE(fire(BltKey::make(BltKey::kNoId, 1, 0)).isEmpty());
  sysTestAllocCounter allocations;
  const BltHandle refused = fire(BltKey::make(BltKey::kNoId, 1, 0));
  EXPECT_TRUE(refused.isEmpty());
  EXPECT_EQ(manager->claimedCount(), CBltManager::kNodeCount);
  if (sysTestAllocCounter::countsOperatorNew()) {
    EXPECT_GT(allocations.newCalls(), 0);
    EXPECT_EQ(allocations.newCalls(), allocations.deleteCalls());
  }
  EXPECT_TRUE(manager->add(nullptr, true).isEmpty());
}

TEST_F(BulletWorld, AHandleOfAReleasedNodeNeverResolvesToALaterBulletThere) {
  const BltHandle first = fire(BltKey::make(BltKey::kNoId, 1, 0));
  runBulletBackJob(*manager);
  CBltBase** cell = first.slot;
  manager->destroy(first.get());
  EXPECT_EQ(first.get(), nullptr);
  const BltHandle second = fire(BltKey::make(BltKey::kNoId, 1, 0));
  ASSERT_EQ(second.slot, cell);  // the same node
  EXPECT_NE(second.serial.value, first.serial.value);
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_NE(second.get(), nullptr);
  int32_t node = -1;
  EXPECT_TRUE(manager->nodeOfAddress(cell, &node));
  EXPECT_EQ(node, 0);
  int32_t outside = 0;
  EXPECT_FALSE(manager->nodeOfAddress(&outside, &node));
}

TEST_F(BulletWorld, ADestroyedBulletsModelLivesUntilTheNextUpdate) {
  recorder.clusterExists = true;
  BULLET_DESC d = desc();
  d.modelCategory = 3;
  d.modelNumber = 7;
  const BltHandle h = manager->createBullet(d);
  ASSERT_NE(h.get(), nullptr);
  ASSERT_NE(h.get()->model(), nullptr);
  runBulletBackJob(*manager);
  manager->requestRemove(h);
  for (int32_t pass = 0; pass < 3; ++pass)
    runBulletBackJob(*manager);
  EXPECT_EQ(h.get(), nullptr);
  // The render step may still draw it.
  EXPECT_EQ(manager->retiredModelCount(), 1);
  manager->joinPhase1(nullptr);
  EXPECT_EQ(manager->retiredModelCount(), 0);
}

// Every member a caller can read, of a bullet used again and of a new one,
// but the serial, which every bullet draws anew.
void expectLikeNew(CBltBase& used, CBltBase& fresh) {
  EXPECT_EQ(used.getKey(), fresh.getKey());
  EXPECT_EQ(used.getPosition(), fresh.getPosition());
  EXPECT_EQ(used.getPrevPosition(), fresh.getPrevPosition());
  EXPECT_EQ(used.getRotation(), fresh.getRotation());
  EXPECT_EQ(used.getScale(), fresh.getScale());
  EXPECT_EQ(used.getHitGroup(), fresh.getHitGroup());
  EXPECT_EQ(used.isHitEnabled(), fresh.isHitEnabled());
  EXPECT_EQ(used.isPositionLocked(), fresh.isPositionLocked());
  EXPECT_EQ(used.getLocalTimeRate(), fresh.getLocalTimeRate());
  EXPECT_EQ(used.isPlayingSkillAction(), fresh.isPlayingSkillAction());
  EXPECT_EQ(used.getPlayingSkillId(), fresh.getPlayingSkillId());
  EXPECT_EQ(used.getSkillActionPlayIdChecked(), fresh.getSkillActionPlayIdChecked());
  EXPECT_EQ(used.getSide(), fresh.getSide());
  EXPECT_EQ(used.isAimingStageTwo(), fresh.isAimingStageTwo());
  EXPECT_EQ(used.getTargetKey(), fresh.getTargetKey());
  EXPECT_EQ(used.ownerKey(), fresh.ownerKey());
  EXPECT_EQ(used.owner(), fresh.owner());
  EXPECT_EQ(used.removalRequested(), fresh.removalRequested());
  EXPECT_EQ(used.managerCheck(), fresh.managerCheck());
  EXPECT_EQ(used.isFollowingOwner(), fresh.isFollowingOwner());
  EXPECT_EQ(used.isDestructible(), fresh.isDestructible());
  EXPECT_EQ(used.model(), nullptr);
  EXPECT_EQ(fresh.model(), nullptr);
  EXPECT_EQ(used.laser() != nullptr, fresh.laser() != nullptr);
  EXPECT_EQ(used.kind(), fresh.kind());
  EXPECT_EQ(used.moveData(), fresh.moveData());
  EXPECT_EQ(used.moveTarget(), fresh.moveTarget());
  EXPECT_EQ(used.groundHeightValue(), fresh.groundHeightValue());
  EXPECT_EQ(used.groundValid(), fresh.groundValid());
  EXPECT_EQ(used.waterBelow(), fresh.waterBelow());
  EXPECT_EQ(used.age(), fresh.age());
  EXPECT_EQ(used.movedDistance(), fresh.movedDistance());
  EXPECT_EQ(used.lastGrazeSamples(), fresh.lastGrazeSamples());
  EXPECT_EQ(used.lastSubSteps(), fresh.lastSubSteps());
  EXPECT_EQ(used.lastReach(), fresh.lastReach());
  // Play ids come from the one recording service, in the order plays start.
  EXPECT_EQ(used.playId() != 0, fresh.playId() != 0);
  EXPECT_EQ(used.playValue(), fresh.playValue());
  EXPECT_EQ(used.loopMask(), fresh.loopMask());
  EXPECT_EQ(used.previewKills(), fresh.previewKills());
  EXPECT_EQ(used.drawCount(), fresh.drawCount());
  EXPECT_EQ(used.phase(), fresh.phase());
  EXPECT_EQ(used.hitGainCount, fresh.hitGainCount);
  EXPECT_EQ(used.kind8SkillCount, fresh.kind8SkillCount);
  EXPECT_EQ(used.random().counter, fresh.random().counter);
  EXPECT_TRUE(used.preview() == fresh.preview());
  for (int32_t i = 0; i < CBltBase::kLoopEffectCount; ++i)
    EXPECT_EQ(used.loopEffect(i), fresh.loopEffect(i)) << "loop effect " << i;
  const CBltBase& u = used;
  const CBltBase& f = fresh;
  for (int32_t i = 0; i < CAtkObjBase::kHitWindowCount; ++i)
    EXPECT_EQ(u.hitData(i), f.hitData(i)) << "window " << i;
  for (int32_t i = 0; i < CAtkObjBase::kQueuedEffectCount; ++i)
    EXPECT_EQ(used.queuedEffect(i), fresh.queuedEffect(i)) << "queued effect " << i;
  EXPECT_EQ(used.queuedReaction(), fresh.queuedReaction());
  EXPECT_EQ(used.queuedDirection(), fresh.queuedDirection());
  for (int32_t i = 0; i < CAtkObjBase::kHitPartMaskCount; ++i)
    ASSERT_EQ(used.hitPartMasks()[i], fresh.hitPartMasks()[i]) << "part mask " << i;
  for (int32_t i = 0; i < CAtkObjBase::kHitCandidateMax; ++i) {
    ASSERT_EQ(used.getHitCandidateBuffer()[i], fresh.getHitCandidateBuffer()[i]) << "candidate " << i;
    ASSERT_EQ(used.remainingCandidates()[i], fresh.remainingCandidates()[i]) << "remaining " << i;
  }
  EXPECT_EQ(used.desc().key, fresh.desc().key);
  EXPECT_EQ(used.desc().kind, fresh.desc().kind);
  EXPECT_EQ(used.desc().position, fresh.desc().position);
  EXPECT_EQ(used.desc().laserKind, fresh.desc().laserKind);
}

TEST_F(BulletWorld, ADestroyedBulletUsedAgainIsLikeANewOne) {
  sysTestSeedClock seed(0x1234);
  // A full life in node 0: a laser, a window that hit, loop effects, the
  // preview armed and stepped, queued items, then removal and destruction.
  BULLET_DESC rich = desc(BulletSkills::kLoopNoPreview);
  rich.laserKind = 2;
  rich.scatterRadius = 1.5f;
  const BltHandle first = manager->createBullet(rich);
  CBltBase* bullet = first.get();
  ASSERT_NE(bullet, nullptr);
  ASSERT_NE(bullet->laser(), nullptr);
  manager->linkPendingBullets();
  MOVE_TARGET_PARAM params;
  params.speed = 0.5f;
  bullet->aim(params, 0);
  bullet->startEffect(100, 1.0f, float4{1, 2, 3, 0}, float4{}, 2.0f, 0, 0, true, 0.0f, 0);
  bullet->setupHitData(&bullet->hitData(2), 0, -1, -1, -1, 30);
  bullet->queuedEffect(1).effectId = 7;
  bullet->queuedReaction().tagWord = 3;
  bullet->hitPartMasks()[5] = 0;
  bullet->armSweep(2.0f);
  bullet->preview().active = 1;
  for (int32_t frame = 0; frame < 4; ++frame)
    runBulletFrame(*manager);
  EXPECT_GT(bullet->age(), 0.0f);
  EXPECT_TRUE(bullet->isHitStateUsed());
  ASSERT_TRUE(manager->requestRemove(first));
  for (int32_t pass = 0; pass < 3; ++pass)
    runBulletBackJob(*manager);
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_EQ(manager->claimedCount(), 0);
  EXPECT_EQ(manager->keptBulletCount(), 1);

  // The next creation takes it from node 0; a new manager builds a new one
  // from the same record under the same counter.
  const BULLET_DESC plain = desc();
  const BltHandle again = manager->createBullet(plain);
  CBltManager other;
  const BltHandle fresh = other.createBullet(plain);
  ASSERT_EQ(again.get(), bullet);
  ASSERT_NE(fresh.get(), nullptr);
  EXPECT_EQ(manager->keptBulletCount(), 0);
  EXPECT_EQ(again.slot, first.slot);
  EXPECT_NE(again.serial.value, first.serial.value);
  EXPECT_EQ(first.get(), nullptr) << "a handle of the first life resolves to nothing";
  EXPECT_FALSE(again.get()->isHitStateUsed());
  expectLikeNew(*again.get(), *fresh.get());

  // And it behaves the same: both fly the same frames.
  manager->linkPendingBullets();
  other.linkPendingBullets();
  again.get()->aim(params, 0);
  fresh.get()->aim(params, 0);
  for (int32_t frame = 0; frame < 5; ++frame) {
    runBulletFrame(*manager);
    runBulletFrame(other);
  }
  EXPECT_GT(again.get()->age(), 0.0f);
  expectLikeNew(*again.get(), *fresh.get());
}

TEST_F(BulletWorld, BulletsAddedFromOutsideAreDeletedNotKept) {
  const BltHandle h = manager->add(new CBltBaseCm(BltKey::make(1, 1, 0), manager.get()), true);
  ASSERT_FALSE(h.isEmpty());
  runBulletBackJob(*manager);
  manager->destroy(h.get());
  EXPECT_EQ(manager->keptBulletCount(), 0);
  // One kept bullet per node: a second destroyed bullet there is deleted.
  const BltHandle a = fire(BltKey::make(BltKey::kNoId, 1, 0));
  const BltHandle b = fire(BltKey::make(BltKey::kNoId, 1, 0));
  runBulletBackJob(*manager);
  manager->destroy(a.get());
  manager->destroy(b.get());
  EXPECT_EQ(manager->keptBulletCount(), 2);
  const BltHandle c = fire(BltKey::make(BltKey::kNoId, 1, 0));
  const BltHandle d = fire(BltKey::make(BltKey::kNoId, 1, 0));
  EXPECT_EQ(manager->keptBulletCount(), 0);
  EXPECT_EQ(c.slot, a.slot);
  EXPECT_EQ(d.slot, b.slot);
}

TEST_F(BulletWorld, RetargetAimsTheBulletAndRemoveAllNowEmptiesEverything) {
  const BltHandle h = fire(BltKey::make(BltKey::kNoId, 1, 0));
  runBulletBackJob(*manager);
  MOVE_TARGET_PARAM params;
  params.speed = 3.0f;
  EXPECT_FALSE(manager->retarget(BltKey::make(9, 9, 0), params, 0, 0, 0, 0));
  EXPECT_TRUE(manager->retarget(h.get()->getKey(), params, 0, 0x10, 77, 0));
  EXPECT_EQ(h.get()->playValue(), 77);
  EXPECT_EQ(h.get()->moveData().flags & 0x410u, 0x410u);
  manager->requestRemove(h);
  manager->removeAllNow();
  EXPECT_EQ(manager->claimedCount(), 0);
  EXPECT_EQ(manager->pendingCount(), 0);
  EXPECT_EQ(manager->liveCount(), 0);
}

// A bullet that follows the list: told of every bullet linked and unlinked.
class ListeningBullet final : public CBltBase {
public:
  using CBltBase::CBltBase;
  bool wantsListNotices() const override { return true; }
  void onBulletAdded(CBltBase*, int32_t index) override { added.push_back(index); }
  void onBulletRemoved(CBltBase*, int32_t index) override { removed.push_back(index); }
  std::vector<int32_t> added, removed;
};

TEST_F(BulletWorld, LiveBulletsAreToldOfBulletsLinkedAndUnlinkedAtTheirListIndex) {
  auto* listener = new ListeningBullet(BltKey::make(5, 1, 0), manager.get());
  ASSERT_FALSE(manager->add(listener, true).isEmpty());
  manager->linkPendingBullets();
  const BltHandle low = fire(BltKey::make(2, 1, 0));
  const BltHandle high = fire(BltKey::make(9, 1, 0));
  manager->linkPendingBullets();
  // Itself at 0, then the low key before it, the high key after both.
  EXPECT_EQ(listener->added, (std::vector<int32_t>{0, 0, 2}));
  EXPECT_EQ(listener->listIndex(), 1);
  manager->destroy(low.get());
  EXPECT_EQ(listener->removed, (std::vector<int32_t>{0}));
  EXPECT_EQ(listener->listIndex(), 0);
  EXPECT_EQ(high.get()->listIndex(), 1);
}

TEST(BulletMutex, IsOneNamedObjectOpenedOnce) {
  openBulletMutex();
  openBulletMutex();
  EXPECT_TRUE(isBulletMutexReady());
  // The registry gives the same object for the name.
  Platform::Os::Mutex* again = Platform::Os::createMutex("Bullete");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Platform::Os::lockMutex(again, 0), Platform::Os::WaitResult::Signaled);
  Platform::Os::unlockMutex(again);
  Platform::Os::closeMutex(again);
}

}  // namespace
