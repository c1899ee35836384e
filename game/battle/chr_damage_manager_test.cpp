#include "game/battle/chr_damage_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/os.h"

namespace {

DAMAGE_INFO recordFor(uint16_t charaId, uint16_t skillId = 0) {
  DAMAGE_INFO d;
  d.defenderKey = static_cast<uint32_t>(charaId) << 16 | 0x0001u;
  d.skillId = skillId;
  return d;
}

TEST(ChrDamageManager, RefusesAMissingDefenderAndAFullQueue) {
  CChrDamageManager manager;
  DAMAGE_INFO noDefender;
  noDefender.defenderKey = 0x0000ffffu;  // owner and flags only: chara id 0
  EXPECT_FALSE(manager.pushDamage(noDefender));
  EXPECT_EQ(manager.queuedCount(), 0);
  for (int32_t i = 0; i < CChrDamageManager::kQueueSize; ++i)
    ASSERT_TRUE(manager.pushDamage(recordFor(100, static_cast<uint16_t>(i))));
  EXPECT_FALSE(manager.pushDamage(recordFor(100, 999)));
  ASSERT_EQ(manager.queuedCount(), 64);
  EXPECT_EQ(manager.queued(63).skillId, 63);
  manager.clearQueue();
  EXPECT_EQ(manager.queuedCount(), 0);
  EXPECT_TRUE(manager.pushDamage(recordFor(100)));
}

TEST(ChrDamageManager, TheQueueLockIsTheNamedMutex) {
  CChrDamageManager manager;
  // Holding "damage_sync" from elsewhere keeps a push waiting: the same name
  // opens the same mutex.
  Platform::Os::Mutex* other = Platform::Os::createMutex("damage_sync");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(Platform::Os::lockMutex(other, Platform::Os::kInfinite), Platform::Os::WaitResult::Signaled);
  std::atomic<bool> done{false};
  std::thread pusher([&] {
    manager.pushDamage(recordFor(7));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  Platform::Os::unlockMutex(other);
  pusher.join();
  EXPECT_TRUE(done.load());
  Platform::Os::closeMutex(other);
  EXPECT_EQ(manager.queuedCount(), 1);
}

TEST(ChrDamageManager, InstallAndUninstallOnDestruction) {
  {
    CChrDamageManager manager;
    EXPECT_EQ(CChrDamageManager::install(&manager), nullptr);
    EXPECT_EQ(CChrDamageManager::instance(), &manager);
  }
  EXPECT_EQ(CChrDamageManager::instance(), nullptr);
}

} // namespace
