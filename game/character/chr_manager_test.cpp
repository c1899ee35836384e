#include "game/character/chr_manager.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/job/thread_pool_immediate.h"
#include "game/character/chr_static.h"

namespace {

class CountingChr final : public CChrBase {
public:
  void updatePre() override { order[count++] = 0; }
  void updateMain() override { order[count++] = 1; }
  void updateMove() override { order[count++] = 2; }
  void updateMapCollision() override { order[count++] = 3; }
  void updateChrCollision() override { order[count++] = 4; }
  void updateLate() override { order[count++] = 5; }
  int32_t order[16] = {};
  int32_t count = 0;
};

TEST(ChrManager, ListKeepsOrderAndCharactersLeaveOnDestruction) {
  CChrManagerCm manager;
  CountingChr a, b;
  {
    CountingChr c;
    EXPECT_TRUE(manager.insertChr(&a));
    EXPECT_TRUE(manager.insertChr(&c));
    EXPECT_TRUE(manager.insertChr(&b));
    EXPECT_FALSE(manager.insertChr(&b)); // already listed
    manager.setPlayer(&c);
    EXPECT_EQ(manager.count(), 3);
  }
  EXPECT_EQ(manager.count(), 2);
  EXPECT_EQ(manager.getPlayer(), nullptr);
  EXPECT_EQ(manager.first(), &a);
  EXPECT_EQ(CChrManagerCm::next(&a), &b);
  EXPECT_EQ(CChrManagerCm::next(&b), nullptr);
  manager.removeChr(&a);
  EXPECT_EQ(manager.first(), &b);
  CChrManagerCm other;
  EXPECT_FALSE(other.insertChr(&a));  // its node in manager still holds it
  manager.releaseChr(&a);
  EXPECT_TRUE(other.insertChr(&a));
}

#ifndef NDEBUG
// A phase may not start while the previous phase's jobs are still out: phase
// 4 reads what every phase 3 resolved, phase 5 what every phase 4 committed.
void runOnTwoCharacters(void (*run)(CChrManagerCm&, Radad::PThreadPool*)) {
  Radad::PThreadPoolImmediate pool;
  (void)pool.initialize();
  CChrManagerCm manager;
  CountingChr player;
  CountingChr other;
  manager.insertChr(&player);
  manager.insertChr(&other);
  manager.setPlayer(&player);
  run(manager, &pool);
}

TEST(ChrManagerDeathTest, PhasesStartOnlyAfterThePreviousWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*run)(CChrManagerCm&, Radad::PThreadPool*);
  };
  const Case cases[] = {
      {"phase 4 before phase 3's wait",
       [](CChrManagerCm& m, Radad::PThreadPool* pool) {
         m.startPhase3(pool);
         m.startPhase4(pool);
       }},
      {"phase 5 after only the player's phase 4 was joined",
       [](CChrManagerCm& m, Radad::PThreadPool* pool) {
         m.startPhase4(pool);
         m.waitPhase4(true);
         m.startPhase5(pool);
       }},
      {"phase 3 before phase 2's wait",
       [](CChrManagerCm& m, Radad::PThreadPool* pool) {
         m.startPhase2(pool);
         m.startPhase3(pool);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(runOnTwoCharacters(c.run), "a phase starts");
  }
}
#endif

TEST(ChrManager, PhaseOneSplitsOnKeyFlagBitSix) {
  Radad::PThreadPoolImmediate pool;
  ASSERT_EQ(pool.initialize(), Radad::kResultOk);
  CChrManagerCm manager;
  CountingChr early, late;
  late.keyFlags = 1u << CChrBase::kKeyFlagLatePhase1;
  manager.insertChr(&early);
  manager.insertChr(&late);
  manager.startFrameUpdate(&pool, true);
  EXPECT_EQ(early.count, 1);
  EXPECT_EQ(late.count, 0);
  manager.startPhase1Late(&pool);
  EXPECT_EQ(late.count, 1);
  manager.waitPhase1(&pool);
  manager.startPreUpdate(&pool);
  manager.waitPreUpdate(&pool);
  for (auto [start, wait] : {std::pair{&CChrManagerCm::startPhase2, &CChrManagerCm::waitPhase2},
                             std::pair{&CChrManagerCm::startPhase3, &CChrManagerCm::waitPhase3}}) {
    (manager.*start)(&pool);
    (manager.*wait)(&pool);
  }
  manager.startPhase4(&pool);
  manager.waitPhase4(true);
  manager.waitPhase4(false);
  manager.startPhase5(&pool);
  manager.waitPhase5(&pool);
  const int32_t expected[] = {1, 0, 2, 3, 4, 5};
  ASSERT_EQ(early.count, 6);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(early.order[i], expected[i]);
    EXPECT_EQ(late.order[i], expected[i]);
  }
  EXPECT_EQ(early.jobPhase(), 0);
  pool.terminate();
}

TEST(ChrStatic, HandlesMissOnceTheSlotIsFreedOrReused) {
  CChrStatic table;
  CountingChr a, b;
  EXPECT_EQ(table.registerChr(nullptr, 1, 0), -1);
  const int32_t ia = table.registerChr(&a, 0x40u, 2);
  ASSERT_EQ(ia, 0);
  const uint32_t serialA = table.slot(ia)->serial;
  EXPECT_EQ(table.resolve(ia, serialA), &a);
  EXPECT_EQ(table.slot(ia)->ownerPeer, 2);
  table.releaseChr(ia, serialA + 1); // wrong serial: kept
  EXPECT_EQ(table.count(), 1);
  table.releaseChr(ia, serialA);
  EXPECT_EQ(table.resolve(ia, serialA), nullptr);
  const int32_t ib = table.registerChr(&b, 0x41u, 0);
  EXPECT_EQ(ib, ia);
  EXPECT_EQ(table.resolve(ib, serialA), nullptr);
  EXPECT_EQ(table.resolve(ib, table.slot(ib)->serial), &b);
  EXPECT_EQ(table.resolve(-1, 1), nullptr);
  EXPECT_EQ(table.resolve(CChrStatic::kSlotCount, 1), nullptr);
  for (int32_t i = 1; i < CChrStatic::kSlotCount; ++i)
    ASSERT_GE(table.registerChr(&a, 0, 0), 0);
  EXPECT_EQ(table.registerChr(&a, 0, 0), -1);
}

// The serial check reads a copy of each slot's character and handle serial;
// under random registrations and releases it answers as the slots do.
TEST(ChrStatic, SerialCheckAgreesWithTheSlotsUnderChurn) {
  CChrStatic table;
  constexpr int32_t kChrs = 40;
  std::vector<CountingChr> chrs(kChrs);
  std::vector<int32_t> slotOf(kChrs, -1);
  std::vector<int32_t> taken;  // every handle serial ever given out
  std::mt19937 rng(23);
  const auto plain = [&](const CChrBase* chr, int32_t serial) {
    const CChrStaticSlot* s = table.slot(serial & (CChrStatic::kSlotCount - 1));
    const int32_t stored = static_cast<int32_t>((s->serial & 0x3fffffu) << CChrStatic::kSlotBits);
    return s->chr == chr && stored == (serial & ~(CChrStatic::kSlotCount - 1)) && chr != nullptr;
  };
  for (int32_t round = 0; round < 3000; ++round) {
    const int32_t c = static_cast<int32_t>(rng() % kChrs);
    if (slotOf[c] < 0) {
      slotOf[c] = table.registerChr(&chrs[c], 0x10000u * static_cast<uint32_t>(c + 1), 0);
      ASSERT_GE(slotOf[c], 0);
      taken.push_back(table.handleSerial(slotOf[c]));
    } else if (rng() % 3 == 0) {
      table.releaseChr(slotOf[c], table.slot(slotOf[c])->serial);
      slotOf[c] = -1;
    }
    for (int32_t q = 0; q < 8; ++q) {
      const CChrBase* chr = rng() % 8 == 0 ? nullptr : &chrs[rng() % kChrs];
      int32_t serial = taken[rng() % taken.size()];
      switch (rng() % 4) {
        case 0: serial = static_cast<int32_t>(rng()); break;  // negative half the time
        case 1: serial = -1; break;
        default: break;
      }
      ASSERT_EQ(table.checkSerial(chr, serial), plain(chr, serial)) << round << " " << serial;
      if (chr != nullptr) {
        ASSERT_EQ(table.holdsSerial(chr, serial), plain(chr, serial)) << round << " " << serial;
      }
    }
  }
}

TEST(ChrManager, KeyLookupsWalkTheListAndTheIndexFollowsRebuildsAndRemovals) {
  CChrManagerCm manager;
  CountingChr a, b, c;
  CChrBase* chars[3] = {&a, &b, &c};
  for (int32_t i = 0; i < 3; ++i) {
    chars[i]->chrKey = static_cast<uint32_t>(30 - 10 * i) << 16;
    chars[i]->serial = 100 + i;
    manager.insertChr(chars[i]);
  }
  const ChrHandle h = manager.findChrByKey(10u << 16);
  EXPECT_TRUE(manager.isOwnSlot(h.slot));
  EXPECT_EQ(*h.slot, &c);
  EXPECT_EQ(h.serial.value, 102);
  EXPECT_EQ(manager.findIndexedChr(10u << 16), nullptr);  // not indexed before a rebuild
  manager.rebuildIndex();
  EXPECT_EQ(manager.findIndexedChr(10u << 16), &c);
  manager.removeChr(&c);
  EXPECT_TRUE(manager.findChrByKey(10u << 16).isEmpty());
  EXPECT_EQ(manager.findIndexedChr(10u << 16), nullptr);
  EXPECT_EQ(*manager.findChrByKey(30u << 16).slot, &a);
  EXPECT_EQ(manager.findIndexedChr(30u << 16), &a);
}

} // namespace
