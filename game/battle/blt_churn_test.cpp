// Many frames of random creations and removal requests (repeated ones
// included) through the manager's phases and the back job's passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/job/thread_pool.h"
#include "game/battle/blt_base.h"
#include "game/battle/blt_manager.h"
#include "game/battle/testsupport/bullet_builder.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"

namespace {

// The bullet services, skills and an owner with its creation counter.
class BulletChurn : public ::testing::Test {
protected:
  BulletSkills skills;
  CBltRecorder recorder;
  CBltServicesScope services{&recorder};
  std::unique_ptr<CChrStatic> table = std::make_unique<CChrStatic>();
  CChrBase* ownerCell = nullptr;
  CTestChr owner{&ownerCell, CChrKey::make(0, 0, 7).value};
  uint32_t counter = 0;
};

TEST_F(BulletChurn, TenThousandFramesEndWithEveryNodeFree) {
  CBltManager manager;
  Radad::PThreadPool* pool = Radad::PThreadPool::getDefaultThreadPool();
  std::mt19937 random(1234);
  std::vector<BltHandle> fired;
  int32_t refused = 0;

  for (int32_t frame = 0; frame < 10000; ++frame) {
    // The update: phases over the live list.
    manager.submitPhase1(pool);
    manager.joinPhase1(pool);
    manager.submitPhase2(pool);
    manager.joinPhase2(pool);
    manager.submitPhase3(pool);
    manager.joinPhase3(pool);
    manager.updateDrawState();
    manager.submitPhase4(pool);
    manager.joinPhase4(pool);
    manager.submitPhase5(pool);
    manager.joinPhase5(pool);
    // Characters and scripts fire and ask for removals.
    const int32_t creations = static_cast<int32_t>(random() % 4);
    for (int32_t i = 0; i < creations; ++i) {
      BULLET_DESC d = makeBulletDesc(&owner, owner.handle(), nullptr, ChrHandle{}, &counter, BulletSkills::kPlain);
      d.key = BltKey::make(BltKey::kNoId, static_cast<uint8_t>(1 + random() % 3), 0);
      const BltHandle h = manager.createBullet(d);
      if (h.isEmpty()) {
        ++refused;
      } else {
        MOVE_TARGET_PARAM params;
        params.speed = 0.5f;
        h.get()->aim(params, 0);
        fired.push_back(h);
      }
    }
    const int32_t removals = static_cast<int32_t>(random() % 4);
    for (int32_t i = 0; i < removals && !fired.empty(); ++i) {
      const BltHandle& h = fired[random() % fired.size()];
      manager.requestRemove(h);
      if (random() % 4 == 0)
        manager.requestRemove(h);  // asked twice
      if (random() % 8 == 0 && h.get() != nullptr && h.get()->listIndex() >= 0)
        manager.requestRemove(h.get()->getKey());  // a script by key
    }
    if (random() % 500 == 0)
      manager.removeAll(false);
    // The render step's batch: the back job.
    runBulletBackJob(manager);
    // Stale handles go; the rest must still resolve to a claimed bullet.
    std::erase_if(fired, [](const BltHandle& h) { return h.get() == nullptr; });
    ASSERT_LE(manager.pendingCount(), CBltManager::kPendingMax);
    ASSERT_EQ(static_cast<int32_t>(fired.size()), manager.claimedCount());
    for (int32_t i = 0; i < manager.liveCount(); ++i)
      ASSERT_EQ(manager.liveAt(i)->listIndex(), i);
  }
  EXPECT_GT(refused, 0);  // the pool ran full at times and recovered

  manager.removeAll(false);
  manager.removeAll(false);
  manager.linkPendingBullets();
  manager.removeAll(false);
  for (int32_t pass = 0; pass < 3; ++pass)
    runBulletBackJob(manager);
  EXPECT_EQ(manager.claimedCount(), 0);
  EXPECT_EQ(manager.liveCount(), 0);
  EXPECT_EQ(manager.pendingCount(), 0);
  for (const BltHandle& h : fired)
    EXPECT_EQ(h.get(), nullptr);
}

// The manager against a plain model of its nodes over random frames: a
// creation claims the lowest node no bullet holds (and reuses the bullet kept
// there), a link pass appends the bullets claimed since the last one in node
// order (all keys are equal here, so the list shows the link order), and a
// destroyed bullet leaves the list and frees its node.
TEST_F(BulletChurn, NodesAreClaimedLowestFirstAndLinkedInNodeOrder) {
  CBltManager manager;
  std::mt19937 random(777);
  struct Held {
    BltHandle handle;
    CBltBase* bullet = nullptr;
  };
  Held nodes[CBltManager::kNodeCount] = {};
  CBltBase* kept[CBltManager::kNodeCount] = {};
  std::vector<int32_t> claimedSincePass;
  std::vector<CBltBase*> list;  // the model's live list
  for (int32_t frame = 0; frame < 3000; ++frame) {
    // Bursts fill the pool at times.
    const int32_t creations = static_cast<int32_t>(random() % (frame % 200 < 20 ? 12 : 4));
    for (int32_t i = 0; i < creations; ++i) {
      int32_t expected = 0;
      while (expected < CBltManager::kNodeCount && nodes[expected].bullet != nullptr)
        ++expected;
      BULLET_DESC d = makeBulletDesc(&owner, owner.handle(), nullptr, ChrHandle{}, &counter, BulletSkills::kPlain);
      d.key = BltKey::make(5, 1, 0);
      const BltHandle h = manager.createBullet(d);
      if (expected == CBltManager::kNodeCount) {
        ASSERT_TRUE(h.isEmpty()) << "frame " << frame;
        continue;
      }
      int32_t index = -1;
      ASSERT_TRUE(manager.nodeOfAddress(h.slot, &index)) << "frame " << frame;
      ASSERT_EQ(index, expected) << "frame " << frame;
      if (kept[index] != nullptr) {
        EXPECT_EQ(h.get(), kept[index]) << "the bullet kept in the node is used again";
      }
      kept[index] = nullptr;
      nodes[index] = Held{h, h.get()};
      claimedSincePass.push_back(index);
    }
    const int32_t removals = static_cast<int32_t>(random() % 4);
    for (int32_t i = 0; i < removals; ++i) {
      const Held& n = nodes[random() % CBltManager::kNodeCount];
      if (n.bullet != nullptr)
        manager.requestRemove(n.handle);
    }
    runBulletBackJob(manager);
    std::sort(claimedSincePass.begin(), claimedSincePass.end());
    for (int32_t index : claimedSincePass)
      list.push_back(nodes[index].bullet);
    claimedSincePass.clear();
    for (int32_t index = 0; index < CBltManager::kNodeCount; ++index) {
      Held& n = nodes[index];
      if (n.bullet == nullptr || n.handle.get() != nullptr)
        continue;
      std::erase(list, n.bullet);
      if (kept[index] == nullptr)
        kept[index] = n.bullet;  // the manager keeps one destroyed bullet per node
      n = Held{};
    }
    ASSERT_EQ(manager.liveCount(), static_cast<int32_t>(list.size())) << "frame " << frame;
    for (int32_t i = 0; i < manager.liveCount(); ++i)
      ASSERT_EQ(manager.liveAt(i), list[static_cast<size_t>(i)]) << "frame " << frame << " position " << i;
  }
}

// The live list against a plain sorted vector of {key, bullet}, over many
// seeds: keys repeat (small ids, three groups, both flag bytes, unnumbered
// ones the link numbers), a link pass inserts the new bullets in node order
// after the last equal key, destroyed bullets leave. List order, list
// positions and key searches (wildcards included) must agree.
TEST_F(BulletChurn, LiveListMatchesAPlainSortedVector) {
  struct Entry {
    uint32_t key;
    CBltBase* bullet;
    BltHandle handle;
  };
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    CBltManager manager;
    std::mt19937 random(seed);
    std::vector<Entry> model;
    std::vector<BltHandle> claimed(CBltManager::kNodeCount);
    for (int32_t frame = 0; frame < 300; ++frame) {
      std::vector<int32_t> fresh;
      const int32_t creations = static_cast<int32_t>(random() % 6);
      for (int32_t i = 0; i < creations; ++i) {
        BULLET_DESC d = makeBulletDesc(&owner, owner.handle(), nullptr, ChrHandle{}, &counter, BulletSkills::kPlain);
        const uint16_t id = random() % 5 == 0 ? BltKey::kNoId : static_cast<uint16_t>(random() % 6);
        d.key = BltKey::make(id, static_cast<uint8_t>(1 + random() % 3), static_cast<uint8_t>(random() % 2));
        const BltHandle h = manager.createBullet(d);
        int32_t index = -1;
        if (h.isEmpty() || !manager.nodeOfAddress(h.slot, &index))
          continue;
        claimed[static_cast<size_t>(index)] = h;
        fresh.push_back(index);
      }
      const int32_t removals = static_cast<int32_t>(random() % 6);
      for (int32_t i = 0; i < removals; ++i) {
        const BltHandle& h = claimed[random() % claimed.size()];
        if (h.get() != nullptr)
          manager.requestRemove(h);
      }
      runBulletBackJob(manager);
      // The model: destroyed bullets leave, then the new ones in node order.
      std::erase_if(model, [](const Entry& e) { return e.handle.get() == nullptr; });
      std::sort(fresh.begin(), fresh.end());
      for (int32_t index : fresh) {
        CBltBase* bullet = claimed[static_cast<size_t>(index)].get();
        if (bullet == nullptr)
          continue;
        const uint32_t key = bullet->getKey();
        const auto at = std::upper_bound(model.begin(), model.end(), key,
                                         [](uint32_t k, const Entry& e) { return k < e.key; });
        model.insert(at, Entry{key, bullet, claimed[static_cast<size_t>(index)]});
      }
      ASSERT_EQ(manager.liveCount(), static_cast<int32_t>(model.size())) << "seed " << seed << " frame " << frame;
      for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(manager.liveAt(static_cast<int32_t>(i)), model[i].bullet) << "seed " << seed << " frame " << frame;
        ASSERT_EQ(manager.listIndexOf(model[i].bullet), static_cast<int16_t>(i)) << "seed " << seed;
      }
      for (int32_t probe = 0; probe < 4; ++probe) {
        const uint16_t id = random() % 3 == 0 ? BltKey::kNoId : static_cast<uint16_t>(random() % 7);
        const uint32_t key = BltKey::make(id, static_cast<uint8_t>(1 + random() % 3), static_cast<uint8_t>(random() % 2));
        const auto first = std::find_if(model.begin(), model.end(),
                                        [&](const Entry& e) { return BltKey::matches(key, e.key); });
        ASSERT_EQ(manager.findBullet(key), first == model.end() ? nullptr : first->bullet)
            << "seed " << seed << " key " << std::hex << key;
      }
    }
  }
}

TEST_F(BulletChurn, CreationsOnTwoThreadsBesideTheBackJobLeaveEveryNodeFree) {
  const BULLET_DESC record = makeBulletDesc(&owner, owner.handle(), nullptr, ChrHandle{}, &counter, BulletSkills::kPlain);
  CBltManager manager;
  // Two workers fire and at once ask for removal; the back job links and
  // destroys beside them, so destroyed bullets are kept and taken again
  // while other creations claim nodes.
  std::atomic<bool> firing{true};
  std::atomic<int32_t> made{0};
  auto fire = [&] {
    for (int32_t i = 0; i < 3000; ++i) {
      const BltHandle h = manager.createBullet(record);
      if (h.isEmpty())
        continue;
      made.fetch_add(1, std::memory_order_relaxed);
      manager.requestRemove(h);
    }
  };
  std::thread back([&] {
    while (firing.load(std::memory_order_acquire))
      runBulletBackJob(manager);
  });
  std::thread a(fire);
  std::thread b(fire);
  a.join();
  b.join();
  firing.store(false, std::memory_order_release);
  back.join();
  for (int32_t pass = 0; pass < 4; ++pass)
    runBulletBackJob(manager);
  EXPECT_GT(made.load(), 0);
  EXPECT_EQ(manager.claimedCount(), 0);
  EXPECT_EQ(manager.liveCount(), 0);
  EXPECT_EQ(manager.pendingCount(), 0);
  EXPECT_GT(manager.keptBulletCount(), 0);
}

}  // namespace
