// The character manager as a registry: list order and renumbering, handles,
// key lookups, owner numbers, releases, listeners, the index and its
// reservation test, the navigation window and the frame steps around the
// phase jobs (phase-4 sounds, draw states, camera lock, co-op steps).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/job/thread_pool_immediate.h"
#include "game/battle/change_hooks.h"
#include "game/character/chr_bond_hooks.h"
#include "game/character/chr_list.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/character/enemy_manager_cm.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/online/coop_host_copy.h"
#include "system/media/sound3d_table.h"

namespace {

// A test character: key (chara id, owner, flag bit 6) with its priority
// word, and phase bodies that record which ran and on which thread.
class RegistryChr : public CChrBase {
public:
  RegistryChr(uint16_t charaId, uint8_t owner = 0, bool flag = false) { setKeyOf(charaId, owner, flag); }
  ~RegistryChr() override { waitJob(); }
  void setKeyOf(uint16_t charaId, uint8_t owner, bool flag) {
    setKeyDefault(CChrKey::make(owner, flag ? CChrKey::kIdentityFlag : 0, charaId).value);
    if (flag)
      keyFlags |= 1u << kKeyFlagLatePhase1;
  }
  void updateMain() override { record(1); }
  void updateMove() override { record(2); }
  void updateMapCollision() override { record(3); }
  void updateChrCollision() override { record(4); }
  void updateLate() override { record(5); }
  void updateDrawState() override { ++drawStates; }
  void onChrInserted(CChrBase* chr, int16_t index) override {
    inserted.push_back(index);
    CChrBase::onChrInserted(chr, index);
  }
  void onChrRemoved(CChrBase* removed, int16_t index) override {
    removedAt.push_back(index);
    CChrBase::onChrRemoved(removed, index);
  }
  void record(int32_t phase) {
    ++runs[phase];
    threads[phase] = std::this_thread::get_id();
  }
  int32_t runs[6] = {};
  std::thread::id threads[6];
  int32_t drawStates = 0;
  std::vector<int16_t> inserted, removedAt;
};

std::vector<uint16_t> listedIds(const CChrManagerCm& m) {
  std::vector<uint16_t> ids;
  for (int32_t i = 0; i < m.count(); ++i) {
    ids.push_back(m.at(i)->getCharaId());
    EXPECT_EQ(m.at(i)->managerIndex, i) << "list index of position " << i;
    EXPECT_EQ(m.at(i)->hitSlot, i) << "hit-set bit of position " << i;
  }
  return ids;
}

struct KeySpec {
  uint16_t id;
  uint8_t owner;
  bool flag;
};

TEST(ChrRegistry, AddAndRemoveKeepThePriorityOrderAndRenumber) {
  struct Case {
    const char* name;
    std::vector<KeySpec> adds;
    int32_t removeAt;  // position to remove after the adds (-1: none)
    std::vector<uint16_t> order;
  };
  const Case cases[] = {
      {"ascending chara ids", {{30, 0, false}, {10, 0, false}, {20, 0, false}}, -1, {10, 20, 30}},
      {"same priority in arrival order", {{5, 0, false}, {7, 0, false}, {5, 0, false}, {5, 0, false}}, -1, {5, 5, 5, 7}},
      {"keyless characters last", {{0, 0, false}, {9, 0, false}, {0, 1, false}, {3, 0, false}}, -1, {3, 9, 0, 0}},
      {"flag bit 6 sorts after every clear key", {{2, 0, true}, {50, 0, false}, {1, 0, true}}, -1, {50, 1, 2}},
      {"removal renumbers from 0", {{1, 0, false}, {2, 0, false}, {3, 0, false}, {4, 0, false}}, 1, {1, 3, 4}},
      {"removing the last", {{1, 0, false}, {2, 0, false}}, 1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrManagerCm manager;
    std::vector<std::unique_ptr<RegistryChr>> chars;
    for (const KeySpec& k : c.adds) {
      chars.push_back(std::make_unique<RegistryChr>(k.id, k.owner, k.flag));
      EXPECT_TRUE(manager.insertChr(chars.back().get()));
    }
    if (c.removeAt >= 0) {
      CChrBase* gone = manager.at(c.removeAt);
      EXPECT_EQ(manager.removeChr(gone), c.removeAt);
      EXPECT_EQ(gone->managerIndex, -1);
      EXPECT_EQ(gone->hitSlot, -1);
      EXPECT_TRUE(gone->selfHandle.isEmpty());
    }
    EXPECT_EQ(listedIds(manager), c.order);
    // The table is the list: next() walks the same order.
    int32_t walked = 0;
    for (CChrBase* chr = manager.first(); chr != nullptr; chr = CChrManagerCm::next(chr))
      EXPECT_EQ(chr, manager.at(walked++));
    EXPECT_EQ(walked, manager.count());
  }
  // Arrival order among equal keys is the order the characters came in.
  CChrManagerCm manager;
  RegistryChr first(5), second(5);
  manager.insertChr(&first);
  manager.insertChr(&second);
  EXPECT_EQ(manager.at(0), &first);
  EXPECT_EQ(manager.at(1), &second);
  EXPECT_EQ(first.inserted, (std::vector<int16_t>{1}));  // told of the second one only
}

TEST(ChrRegistry, TheSixtyFifthAddFailsAndChangesNothing) {
  CChrManagerCm manager;
  std::vector<std::unique_ptr<RegistryChr>> chars;
  for (int32_t i = 0; i < CChrManagerCm::kMaxChrs; ++i) {
    chars.push_back(std::make_unique<RegistryChr>(static_cast<uint16_t>(100 - i)));
    ASSERT_TRUE(manager.insertChr(chars.back().get()));
  }
  const std::vector<uint16_t> before = listedIds(manager);
  RegistryChr extra(1);
  const ChrHandle h = manager.addChr(&extra);
  EXPECT_TRUE(h.isEmpty());
  EXPECT_EQ(h.slot, nullptr);
  EXPECT_EQ(extra.managerIndex, -1);
  EXPECT_EQ(listedIds(manager), before);
  EXPECT_TRUE(manager.addChr(nullptr).isEmpty());
  EXPECT_TRUE(manager.addChr(chars[3].get()).isEmpty());  // already listed
  EXPECT_EQ(manager.count(), CChrManagerCm::kMaxChrs);
  // A release frees a node for it.
  manager.releaseChr(chars[10].get());
  EXPECT_FALSE(manager.addChr(&extra).slot == nullptr);
  EXPECT_EQ(manager.at(0), &extra);
}

TEST(ChrRegistry, HandlesNameTheNodesSlotAndPassTheSerialCheck) {
  CChrManagerCm manager;
  RegistryChr a(10), b(20);
  const ChrHandle ha = manager.addChr(&a);
  ASSERT_FALSE(ha.isEmpty());  // no slot table: the check passes
  EXPECT_TRUE(manager.isOwnSlot(ha.slot));
  EXPECT_EQ(*ha.slot, &a);
  EXPECT_EQ(ha.serial.value, static_cast<int32_t>(a.getChrSerial()));
  EXPECT_EQ(a.selfHandle.slot, ha.slot);
  EXPECT_TRUE(manager.hasSerial(ha.serial.value));
  CChrBase* outside = &b;
  EXPECT_FALSE(manager.isOwnSlot(&outside));
  EXPECT_FALSE(manager.isOwnSlot(nullptr));
  EXPECT_FALSE(manager.isOwnSlot(reinterpret_cast<CChrBase* const*>(reinterpret_cast<const char*>(ha.slot) + 1)));

  {
    // With the slot table: a character without a handle serial takes an
    // entry while it holds its node; one with a serial the table refuses
    // gets an empty handle but is listed all the same.
    CChrStatic table;
    const ChrHandle hb = manager.addChr(&b);
    ASSERT_FALSE(hb.isEmpty());
    EXPECT_EQ(hb.get(), &b);
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(table.getChrKey(&b), b.getKey());
    manager.releaseChr(&b);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(b.serial, -1);
    EXPECT_EQ(hb.get(), nullptr);

    b.serial = 12345;  // a serial the table never gave
    EXPECT_TRUE(manager.addChr(&b).isEmpty());
    EXPECT_TRUE(manager.isListed(&b));
    EXPECT_TRUE(b.selfHandle.isEmpty());
    EXPECT_EQ(table.count(), 0);
    manager.releaseChr(&b);
    b.serial = -1;

    const int32_t slot = table.registerChr(&b, b.getKey(), 0);
    b.serial = table.handleSerial(slot);
    const ChrHandle registered = manager.addChr(&b);
    EXPECT_EQ(registered.get(), &b);
    manager.releaseChr(&b);
    EXPECT_EQ(table.count(), 1);  // its own entry stays
    table.releaseChr(slot, table.slot(slot)->serial);
    b.serial = -1;
  }

  // The player's handle is emptied with its removal.
  manager.setPlayer(&a);
  EXPECT_EQ(manager.getPlayerChr(), &a);
  manager.setKeptHandle(2, a.selfHandle);
  manager.removeChr(&a);
  EXPECT_EQ(manager.getPlayerChr(), nullptr);
  EXPECT_TRUE(manager.keptHandle(2).isEmpty());
  EXPECT_EQ(a.getChrSerial(), 0xFFFFFFFFu);
}

TEST(ChrRegistry, KeyLookupsWithAnyOwnerAndWithAFixedOwner) {
  CChrManagerCm manager;
  RegistryChr p2(100, 2), p1(100, 1), flagged(200, 0, true), plain(200, 0), other(300, 3);
  EXPECT_TRUE(manager.findChrByKey(CChrKey::make(0xFF, 0, 100).value).isEmpty());  // empty manager
  EXPECT_EQ(manager.findChrById(CChrKey::make(0xFF, 0, 100).value), nullptr);
  for (RegistryChr* c : {&p2, &p1, &flagged, &plain, &other})
    manager.insertChr(c);
  struct Case {
    uint32_t key;
    const CChrBase* found;
  };
  const Case cases[] = {
      {CChrKey::make(0xFF, 0, 100).value, &p1},  // any owner: the first listed (owner 1 sorts first)
      {CChrKey::make(1, 0, 100).value, &p1},
      {CChrKey::make(2, 0, 100).value, &p2},
      {CChrKey::make(3, 0, 100).value, nullptr},
      {CChrKey::make(0, 0x40, 200).value, &flagged},
      {CChrKey::make(0, 0x00, 200).value, &plain},
      {CChrKey::make(0, 0x80, 200).value, &plain},  // only flag bit 6 is identity
      {CChrKey::make(0xFF, 0x40, 300).value, &other},
      {CChrKey::make(0, 0, 300).value, nullptr},
      {CChrKey::make(0xFF, 0, 999).value, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key);
    EXPECT_EQ(manager.findChrById(c.key), c.found);
    EXPECT_EQ(manager.findChr(c.key), c.found);
    const ChrHandle h = manager.findChrByKey(c.key);
    EXPECT_EQ(h.slot != nullptr ? *h.slot : nullptr, c.found);
  }
  // Parts: an id below 0x10000 with owner and flag; a packed key as it is.
  EXPECT_EQ(manager.findChrByIdParts(100, 1, false), &p1);
  EXPECT_EQ(manager.findChrByIdParts(200, 0, true), &flagged);
  EXPECT_EQ(manager.findChrByIdParts(CChrKey::make(3, 0, 300).value, 0, true), &other);
  EXPECT_EQ(*manager.findChrByKeyParts(100, 0xFF, false).slot, &p1);
  manager.rebuildIndex();
  EXPECT_EQ(manager.findIndexedChrParts(200, 0, true), &flagged);

  // The array form and the predicates.
  CChrBase* items[] = {nullptr, &p1, &plain};
  EXPECT_EQ(findChrByKeyInArray(items, items + 3, CChrKey::make(1, 0, 100).value), items + 1);
  EXPECT_EQ(findChrByKeyInArray(items, items + 3, CChrKey::make(9, 0, 100).value), items + 3);
  EXPECT_FALSE(isChrKeyMatch(nullptr, 0));
  EXPECT_FALSE(isChrIdMatch(nullptr, 0));
  EXPECT_FALSE(isChrSerialMatch(nullptr, -1));
  EXPECT_TRUE(isPriorityBelow(nullptr, &p1));
  EXPECT_FALSE(isPriorityBelow(&p1, nullptr));
  EXPECT_TRUE(isPriorityBelow(&p1, &plain));
  EXPECT_FALSE(isPriorityBelow(&plain, &p1));
}

// The grouped key walk answers as the plain walk over the list does.
TEST(ChrRegistry, KeyLookupAgreesWithThePlainWalk) {
  std::mt19937 rng(38);
  for (int32_t round = 0; round < 40; ++round) {
    CChrManagerCm manager;
    std::vector<std::unique_ptr<RegistryChr>> chars;
    const int32_t n = static_cast<int32_t>(rng() % (CChrManagerCm::kMaxChrs + 1));
    for (int32_t i = 0; i < n; ++i) {
      chars.push_back(std::make_unique<RegistryChr>(static_cast<uint16_t>(rng() % 12), static_cast<uint8_t>(rng() % 3),
                                                    rng() % 4 == 0));
      manager.insertChr(chars.back().get());
    }
    for (int32_t q = 0; q < 200; ++q) {
      const uint8_t owner = rng() % 5 == 0 ? 0xFF : static_cast<uint8_t>(rng() % 3);
      const uint32_t key = CChrKey::make(owner, static_cast<uint8_t>(rng() % 256), static_cast<uint16_t>(rng() % 13)).value;
      CChrBase* plain = nullptr;
      for (int32_t i = 0; i < manager.count() && plain == nullptr; ++i)
        if (isChrLookupMatch(manager.at(i), key))
          plain = manager.at(i);
      ASSERT_EQ(manager.findChrById(key), plain) << round << " " << std::hex << key;
    }
  }
}

// A handle found by key names the node's slot: it stops resolving once the
// character is destroyed while listed.
TEST(ChrRegistry, AHandleFoundByKeyMissesOnceTheCharacterIsGone) {
  CChrManagerCm manager;
  RegistryChr a(30), b(10);
  auto c = std::make_unique<RegistryChr>(20);
  for (RegistryChr* x : {&a, &b, c.get()})
    manager.insertChr(x);
  const ChrHandle h = manager.findChrByKey(CChrKey::make(0, 0, 20).value);
  EXPECT_EQ(h.get(), c.get());
  EXPECT_TRUE(manager.findChrByKey(CChrKey::make(0, 0, 21).value).isEmpty());
  EXPECT_EQ(manager.findChr(CChrKey::make(0, 0, 10).value), &b);
  c.reset();
  EXPECT_EQ(h.get(), nullptr);
  EXPECT_EQ(manager.findChr(CChrKey::make(0, 0, 20).value), nullptr);
  EXPECT_EQ(listedIds(manager), (std::vector<uint16_t>{10, 30}));
}

// The hit path splits the index by key flag bit 6 by bisection: the list
// order keeps the two groups apart whatever the arrival order.
TEST(ChrRegistry, TheIndexSplitsIntoTheTwoKeyFlagGroups) {
  std::mt19937 rng(6);
  for (int32_t round = 0; round < 20; ++round) {
    CChrManagerCm manager;
    std::vector<std::unique_ptr<RegistryChr>> chars;
    const int32_t n = static_cast<int32_t>(rng() % (CChrManagerCm::kMaxChrs + 1));
    int32_t flagged = 0;
    for (int32_t i = 0; i < n; ++i) {
      const bool flag = rng() % 3 == 0;
      flagged += flag ? 1 : 0;
      chars.push_back(std::make_unique<RegistryChr>(static_cast<uint16_t>(1 + rng() % 500), 0, flag));
      manager.insertChr(chars.back().get());
    }
    manager.rebuildIndex();
    ASSERT_EQ(manager.indexCount(), n);
    const auto clear = equalRangeChrsByFlag(manager.indexData(), manager.indexCount(), false);
    const auto set = equalRangeChrsByFlag(manager.indexData(), manager.indexCount(), true);
    EXPECT_EQ(clear, (std::pair<int32_t, int32_t>{0, n - flagged})) << round;
    EXPECT_EQ(set, (std::pair<int32_t, int32_t>{n - flagged, n})) << round;
    for (int32_t i = 0; i < n; ++i)
      EXPECT_EQ(manager.indexAt(i)->isKeyFlagSet(), i >= n - flagged) << round << " " << i;
  }
}

TEST(ChrRegistry, ChooseFreeOwnerNumberSkipsTheTakenRun) {
  CChrManagerCm manager;
  std::vector<std::unique_ptr<RegistryChr>> chars;
  for (uint8_t owner : {0, 1, 2, 4})
    chars.push_back(std::make_unique<RegistryChr>(500, owner));
  chars.push_back(std::make_unique<RegistryChr>(500, 5, true));  // flag bit 6: not counted
  chars.push_back(std::make_unique<RegistryChr>(501, 3));         // another chara id
  for (auto& c : chars)
    manager.insertChr(c.get());
  struct Case {
    int32_t requested;
    int32_t chosen;
  };
  for (const Case c : {Case{1, 3}, Case{3, 3}, Case{0, 3}, Case{4, 5}, Case{5, 5}, Case{2, 3}}) {
    int32_t number = c.requested;
    EXPECT_EQ(manager.chooseFreeOwnerNumber(&number, CChrKey::make(7, 0, 500).value), nullptr);
    EXPECT_EQ(number, c.chosen) << c.requested;
  }

  // Past 127: the character with exactly the key, else the key's owner byte.
  CChrManagerCm full;
  std::vector<std::unique_ptr<RegistryChr>> high;
  for (int32_t owner = 120; owner <= 127; ++owner) {
    high.push_back(std::make_unique<RegistryChr>(600, static_cast<uint8_t>(owner)));
    full.insertChr(high.back().get());
  }
  int32_t number = 121;
  EXPECT_EQ(full.chooseFreeOwnerNumber(&number, CChrKey::make(125, 0, 600).value), high[5].get());
  EXPECT_EQ(number, 121);
  number = 121;
  EXPECT_EQ(full.chooseFreeOwnerNumber(&number, CChrKey::make(9, 0, 600).value), nullptr);
  EXPECT_EQ(number, 9);
}

TEST(ChrRegistry, ReleaseFreesTheNodeAndDeletesOwnedCharacters) {
  CChrManagerCm manager;
  EXPECT_FALSE(manager.releaseChr(nullptr));

  // Removed first: no longer listed, but its node still holds it until the release.
  RegistryChr kept(1);
  const ChrHandle h = manager.addChr(&kept);
  manager.removeChr(&kept);
  EXPECT_FALSE(manager.isListed(&kept));
  EXPECT_EQ(*h.slot, &kept);
  EXPECT_TRUE(manager.releaseChr(&kept));
  EXPECT_EQ(*h.slot, nullptr);
  EXPECT_TRUE(manager.node(0).isFree());
  EXPECT_EQ(manager.node(0).flags, 0);

  // An owned character is deleted by its release (the sanitizer sees a leak or a double free otherwise).
  auto* owned = new RegistryChr(2);
  const ChrHandle ho = manager.addChr(owned, true);
  EXPECT_EQ(manager.node(0).flags & CChrManagerCm::CChrObjNode::kFlagOwned, 1);
  EXPECT_TRUE(manager.releaseChr(owned));
  EXPECT_EQ(*ho.slot, nullptr);
  EXPECT_EQ(manager.count(), 0);

  // A character destroyed while listed leaves and frees its node.
  {
    RegistryChr brief(3);
    manager.insertChr(&brief);
  }
  EXPECT_EQ(manager.count(), 0);
  EXPECT_TRUE(manager.node(0).isFree());

  // The manager's destruction deletes what it owns.
  auto* left = new CChrManagerCm;
  left->addChr(new RegistryChr(4), true);
  delete left;
}

TEST(ChrRegistry, RemovalTellsTheOthersThenTheListenersWithTheListIndex) {
  CChrManagerCm manager;
  RegistryChr a(1), b(2), c(3);
  for (RegistryChr* x : {&a, &b, &c})
    manager.insertChr(x);
  struct Seen {
    std::vector<std::pair<CChrBase*, int16_t>> calls;
    TChrRejectListenerNode node;
  };
  Seen first, second;
  for (Seen* s : {&first, &second}) {
    s->node.bind(s, [](void* owner, CChrBase* removed, int16_t index) {
      static_cast<Seen*>(owner)->calls.emplace_back(removed, index);
    });
    ASSERT_TRUE(s->node.attach(&manager.rejectListeners()));
  }
  manager.removeChr(&b);
  EXPECT_EQ(first.calls, (std::vector<std::pair<CChrBase*, int16_t>>{{&b, 1}}));
  EXPECT_EQ(second.calls, first.calls);
  EXPECT_EQ(a.removedAt, (std::vector<int16_t>{1}));
  EXPECT_EQ(c.removedAt, (std::vector<int16_t>{1}));
  EXPECT_TRUE(b.removedAt.empty());
  manager.removeRejectListener(&first.node);
  EXPECT_FALSE(first.node.isAttached());
  manager.removeChr(&b);  // not listed: nobody is told
  EXPECT_EQ(second.calls.size(), 1u);
  manager.removeChr(&c);
  EXPECT_EQ(second.calls.back(), (std::pair<CChrBase*, int16_t>{&c, 1}));
  EXPECT_EQ(first.calls.size(), 1u);
}

TEST(ChrRegistry, TheManagerRegistersItsChangeHooksOnce) {
  CChrManagerCm manager;
  const auto holds = [](const auto& table, auto fn) {
    for (int32_t i = 0; i < table.count(); ++i)
      if (table.at(i) == fn)
        return true;
    return false;
  };
  EXPECT_TRUE(holds(skillStyleHooks(), &CChrManagerCm::onSkillPaletteStyleChanged));
  EXPECT_TRUE(holds(skillLearnedHooks(), &CChrManagerCm::onChrSkillLearned));
  EXPECT_TRUE(holds(bondGaugeHooks(), &CChrManagerCm::onChrBondGaugeChanged));
  // Managers built again list each hook once: a change calls it once.
  const int32_t styleCount = skillStyleHooks().count(), bondCount = bondGaugeHooks().count();
  for (int32_t i = 0; i < 5; ++i)
    CChrManagerCm another;
  EXPECT_EQ(skillStyleHooks().count(), styleCount);
  EXPECT_EQ(bondGaugeHooks().count(), bondCount);
  int32_t learned = 0;
  for (int32_t i = 0; i < skillLearnedHooks().count(); ++i)
    learned += skillLearnedHooks().at(i) == &CChrManagerCm::onChrSkillLearned ? 1 : 0;
  EXPECT_EQ(learned, 1);
  TChangeHookTable<SkillStyleHook> local;
  static int32_t calls = 0;
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(local.append([](uint16_t, int32_t) { ++calls; }), i < 4);
  EXPECT_FALSE(local.append(nullptr));
  TChangeHookTable<SkillStyleHook> once;
  const SkillStyleHook hook = [](uint16_t, int32_t) {};
  EXPECT_TRUE(once.appendOnce(hook));
  EXPECT_TRUE(once.appendOnce(hook));
  EXPECT_EQ(once.count(), 1);
  local.call(uint16_t{1}, 2);
  EXPECT_EQ(calls, 4);
}

TEST(ChrRegistry, TheIndexLeavesOutReservedCharacters) {
  CChrManagerCm manager;
  CChrControllerBase playerControl(CChrControllerBase::kKindPlayer), npcControl(CChrControllerBase::kKindNpc);
  RegistryChr player(1), queued(2), commanded(3), npc(4), bare(5);
  player.controller = &playerControl;
  npc.controller = &npcControl;
  for (RegistryChr* x : {&player, &queued, &commanded, &npc, &bare})
    manager.insertChr(x);
  const auto indexed = [&] {
    std::vector<uint16_t> ids;
    for (int32_t i = 0; i < manager.indexCount(); ++i)
      ids.push_back(manager.indexAt(i)->getCharaId());
    return ids;
  };
  manager.rebuildIndex();
  EXPECT_EQ(indexed(), (std::vector<uint16_t>{1, 2, 3, 4, 5}));
  bool hold = false;
  manager.reservationTests().loaderQueued = [&](const CChrBase* c) { return c == &queued; };
  manager.reservationTests().commandPending = [&](const CChrBase* c) { return c == &commanded; };
  manager.reservationTests().globalHold = [&] { return hold; };
  manager.rebuildIndex();
  EXPECT_EQ(indexed(), (std::vector<uint16_t>{1, 4, 5}));
  hold = true;  // only characters driven by the player controller kind stay
  manager.rebuildIndex();
  EXPECT_EQ(indexed(), (std::vector<uint16_t>{1}));
}

TEST(ChrRegistry, PointerArraysAndOrderings) {
  RegistryChr a(1), b(2), c(3), d(4), e(5), f(6);
  CChrBase* items[8] = {&a, &b, &c, &d, &e, &f};
  EXPECT_EQ(findChrPointer(items, 6, &e), 4);
  EXPECT_EQ(findChrPointer(items, 6, &a), 0);
  EXPECT_EQ(findChrPointer(items, 6, nullptr), 6);
  EXPECT_EQ(findChrPointer(items, 3, &e), 3);
  EXPECT_EQ(eraseChrPtrRange(items, 6, 1, 3), 4);
  EXPECT_EQ(items[1], &d);
  EXPECT_EQ(items[3], &f);
  EXPECT_EQ(items[4], nullptr);
  EXPECT_EQ(eraseChrPtrRange(items, 4, 2, 2), 4);
  EXPECT_EQ(eraseChrPtrRange(items, 4, 3, 10), 3);
  TCountedArray<CChrBase*, 64> array;
  array.count = 5;
  clearChrPtrArray64(array);
  EXPECT_EQ(array.count, 0);

  // equalRangeChrsByFlag: no entry with the bit gives an empty range at the group boundary.
  CChrBase* sorted[] = {nullptr, &a, &b};
  EXPECT_EQ(equalRangeChrsByFlag(sorted, 3, true), (std::pair<int32_t, int32_t>{3, 3}));
  EXPECT_EQ(equalRangeChrsByFlag(sorted, 3, false), (std::pair<int32_t, int32_t>{0, 3}));

  CAiTracer t1(false), t2(false);
  t1.orderValue = 9;
  t2.orderValue = -4;
  a.aiUnit = &t1;
  c.aiUnit = &t2;
  CChrBase* tracers[] = {&a, &b, &c};
  sortChrsByTracerValue(tracers, 3);
  EXPECT_EQ(tracers[0], &c);  // -4, then 0 (no tracer), then 9
  EXPECT_EQ(tracers[1], &b);
  EXPECT_EQ(tracers[2], &a);
  a.aiUnit = c.aiUnit = nullptr;
  a.creationNumber = 30;
  b.creationNumber = 10;
  c.creationNumber = 20;
  CChrBase* created[] = {&a, &b, &c};
  sortChrsByCreationSeq(created, 3);
  EXPECT_EQ(created[0], &b);
  EXPECT_EQ(created[2], &a);
}

// ---- Frame steps ------------------------------------------------------------

class RegistryFrame : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(pool.initialize(), Radad::kResultOk); }
  void TearDown() override {
    chars.clear();
    pool.terminate();
  }
  RegistryChr& add(uint16_t id, bool flag = false) {
    chars.push_back(std::make_unique<RegistryChr>(id, 0, flag));
    EXPECT_TRUE(manager.insertChr(chars.back().get()));
    return *chars.back();
  }
  void frame() {
    manager.startFrameUpdate(&pool, true);
    manager.startPhase1Late(&pool);
    manager.waitPhase1(&pool);
    manager.submitModelJobs(&pool);
    manager.resetModelSets();
    manager.waitModelJobs(&pool);
    manager.startPhase2(&pool);
    manager.waitPhase2(&pool);
    manager.startPhase3(&pool);
    manager.waitPhase3(&pool);
    manager.postUpdate();
    manager.startPhase4(&pool);
    manager.waitPhase4Of(manager.getPlayerChr());
    manager.waitPhase4(false);
    manager.startPhase5(&pool);
    manager.waitPhase5(&pool);
    manager.rebuildIndex();
  }
  std::vector<int32_t> marked() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < manager.count(); ++i)
      if (manager.at(i)->windowMark != 0)
        out.push_back(i);
    return out;
  }

  Radad::PThreadPoolImmediate pool;
  CChrManagerCm manager;
  std::vector<std::unique_ptr<RegistryChr>> chars;
};

TEST_F(RegistryFrame, TheNavigationWindowMarksFiveAndWraps) {
  struct Case {
    int32_t count;
    int32_t start;
    std::vector<int32_t> marks;
    int32_t next;
  };
  const Case cases[] = {
      {3, 2, {0, 1, 2}, 1},             // 2, then the wrapped 0 and 1
      {0, 4, {}, 4},                    // no characters: the start stays
      {12, 10, {0, 1, 2, 10, 11}, 3},
      {12, 0, {0, 1, 2, 3, 4}, 5},
      {7, 5, {0, 1, 2, 5, 6}, 3},
      {2, 0, {0, 1}, 1},
      {6, 9, {0, 1, 2, 3, 4, 5}, 2},   // a start past the end still covers the list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " from " << c.start);
    chars.clear();
    for (int32_t i = 0; i < c.count; ++i)
      add(static_cast<uint16_t>(i + 1));
    manager.setWindowStart(c.start);
    manager.startFrameUpdate(&pool, false);
    manager.waitPhase1(&pool);
    EXPECT_EQ(marked(), c.marks);
    EXPECT_EQ(manager.windowStart(), c.next);
  }
}

TEST_F(RegistryFrame, AddsAndRemovesBelowTheWindowStartMoveIt) {
  for (uint16_t id : {10, 20, 30, 40})
    add(id);
  manager.setWindowStart(2);
  RegistryChr& early = add(5);  // position 0: below the start
  EXPECT_EQ(manager.windowStart(), 3);
  add(50);  // position 5: above it
  EXPECT_EQ(manager.windowStart(), 3);
  manager.removeChr(&early);
  EXPECT_EQ(manager.windowStart(), 2);
  manager.removeChr(manager.at(3));
  EXPECT_EQ(manager.windowStart(), 2);
}

TEST_F(RegistryFrame, KeyFlagCharactersSkipTheFrameStartButRunPhasesTwoToFive) {
  RegistryChr& plain = add(1);
  RegistryChr& keyed = add(2, true);
  manager.startFrameUpdate(&pool, true);
  EXPECT_EQ(plain.runs[1], 1);
  EXPECT_EQ(keyed.runs[1], 0);
  manager.waitPhase1(&pool);
  manager.startPhase2(&pool);
  manager.waitPhase2(&pool);
  manager.startPhase3(&pool);
  manager.waitPhase3(&pool);
  manager.startPhase4(&pool);
  manager.waitPhase4(true);
  manager.waitPhase4(false);
  manager.startPhase5(&pool);
  manager.waitPhase5(&pool);
  for (int32_t p = 2; p <= 5; ++p) {
    EXPECT_EQ(keyed.runs[p], 1) << p;
    EXPECT_EQ(plain.runs[p], 1) << p;
  }
  EXPECT_EQ(keyed.runs[1], 0);
  EXPECT_EQ(keyed.jobPhase(), 0);
}

TEST_F(RegistryFrame, PhaseFourWaitForgetsRemovedSoundsAndMovesTheOthersSources) {
  CSound3dTable table;
  table.sources[0].playbackId = 9;
  table.sources[3].playbackId = 9;
  table.sources[5].playbackId = 7;
  table.sources[6].playbackId = 11;
  table.statusQuery = [](uint32_t id) { return id == 7 ? CSound3dTable::kStatusRemoved : CSound3dTable::kStatusPlaying; };
  CSound3dTable::setInstance(&table);
  RegistryChr& chr = add(1);
  RegistryChr& quiet = add(2);
  chr.position = float4{1.0f, 2.0f, 3.0f, 1.0f};
  chr.soundPlaybackIds[0] = 7;
  chr.soundPlaybackIds[4] = 9;
  manager.startPhase4(&pool);
  manager.waitPhase4Of(nullptr);  // nothing
  manager.waitPhase4Of(&chr);
  manager.waitPhase4Of(&quiet);  // no sounds: only its join
  manager.waitPhase4(false);
  EXPECT_EQ(chr.soundPlaybackIds[0], CChrBase::kNoPlayback);
  EXPECT_EQ(chr.soundPlaybackIds[4], 9u);
  for (int32_t s : {0, 3}) {
    EXPECT_EQ(table.sources[s].updateFlags, CSound3dSource::kUpdatePosition) << s;
    EXPECT_EQ(table.sources[s].position[0], 1.0f);
    EXPECT_EQ(table.sources[s].position[2], 3.0f);
  }
  for (int32_t s : {1, 5, 6})
    EXPECT_EQ(table.sources[s].updateFlags, 0u) << s;
  EXPECT_EQ(chr.runs[4], 1);
  EXPECT_EQ(quiet.jobPhase(), 0);
  CSound3dTable::setInstance(nullptr);
}

TEST_F(RegistryFrame, PostUpdateDrawsByTheDrawModeAndLocksTheCamera) {
  RegistryChr& a = add(1);
  RegistryChr& b = add(2);
  RegistryChr& c = add(3);
  struct Case {
    bool active;
    int32_t state, subState;
    int32_t a, b, c;  // draw-state calls
  };
  const Case cases[] = {
      {false, 8, 0, 1, 1, 1},
      {true, 8, 0, 0, 1, 0},    // focus: b
      {true, 9, 254, 1, 0, 1},  // pair: a and c
      {true, 9, 9, 1, 0, 1},
      {true, 9, 3, 1, 1, 1},    // another sub-state: everyone
      {true, 4, 0, 1, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.active << " " << k.state << " " << k.subState);
    a.drawStates = b.drawStates = c.drawStates = 0;
    manager.drawMode.active = k.active;
    manager.drawMode.state = k.state;
    manager.drawMode.subState = k.subState;
    manager.drawMode.focus = b.selfHandle;
    manager.drawMode.pair[0] = a.selfHandle;
    manager.drawMode.pair[1] = c.selfHandle;
    manager.postUpdate();
    EXPECT_EQ(a.drawStates, k.a);
    EXPECT_EQ(b.drawStates, k.b);
    EXPECT_EQ(c.drawStates, k.c);
  }
  manager.drawMode.active = false;

  // The camera's lock follows the player's target while the lock-on holds.
  CChrControllerBase control(CChrControllerBase::kKindPlayer);
  a.controller = &control;
  a.position = float4{0.0f, 0.0f, 0.0f, 1.0f};
  b.position = float4{3.0f, 1.0f, 3.0f, 1.0f};
  a.setTargetHandle(b.selfHandle);
  manager.setPlayer(&a);
  manager.cameraLock.exists = true;
  manager.postUpdate();
  EXPECT_EQ(manager.cameraLock.recomputes, 0);  // lock-on off
  control.lockOn = 1;
  manager.postUpdate();
  EXPECT_EQ(manager.cameraLock.recomputes, 1);
  EXPECT_EQ(manager.cameraLock.point.y, 1.0f);
  EXPECT_NEAR(manager.cameraLock.yaw, 0.78539816f, 1e-6f);
  manager.cameraLock.exists = false;
  manager.postUpdate();
  EXPECT_EQ(manager.cameraLock.recomputes, 1);
  a.controller = nullptr;
}

// A synchronised character: records the co-op steps and whether the session lock was held.
class SyncChr final : public RegistryChr {
public:
  using RegistryChr::RegistryChr;
  bool isSynchronised() const override { return true; }
  void receiveSyncState(bool) override { steps.push_back(NetMatching::isSessionLocked() ? 'R' : 'r'); }
  void applySyncState(bool) override { steps.push_back(NetMatching::isSessionLocked() ? 'A' : 'a'); }
  void publishSyncState(bool) override { steps.push_back(NetMatching::isSessionLocked() ? 'P' : 'p'); }
  std::string steps;
};

TEST_F(RegistryFrame, CoopStepsRunOnlyWhileTheSessionIsReady) {
  SyncChr sync(1);
  RegistryChr& plain = add(2);
  manager.insertChr(&sync);
  frame();
  EXPECT_EQ(sync.steps, "");  // no matching thread, not ready
  {
    CoopSessionState state;
    state.inSession = true;
    state.matchingThread = true;
    state.cmReady = true;
    CoopGuestScope scope(state);
    frame();
    // Received under the lock, applied after it, published under it at phase 5.
    EXPECT_EQ(sync.steps, "RaP");
    state.cmReady = false;
    CoopGuestScope notReady(state);
    frame();
    EXPECT_EQ(sync.steps, "RaP");
  }
  EXPECT_EQ(plain.runs[5], 3);
  manager.releaseChr(&sync);
}

// A synchronised enemy that writes its sync record at the phase-5 start.
class PublishingEnemy final : public RegistryChr {
public:
  using RegistryChr::RegistryChr;
  bool isSynchronised() const override { return true; }
  void publishSyncState(bool) override {
    EnemySyncRecord record;
    record.write<uint32_t>(EnemySyncRecord::kKey, getKey());
    record.write<uint32_t>(EnemySyncRecord::kPlacement, getPlacementId());
    record.bytes[EnemySyncRecord::kStateA] = EnemySyncRecord::kValid;
    CEnemyManagerCm::getInstance()->updateLocalRecord(record, false);
  }
};

TEST_F(RegistryFrame, Phase5ClearsTheRecordsOfEnemiesNoLongerListed) {
  const CEnemyManagerCm* enemies = CEnemyManagerCm::getInstance();
  PublishingEnemy kept(20001), gone(20002);
  manager.insertChr(&kept);
  manager.insertChr(&gone);
  CoopSessionState state;
  state.inSession = true;
  state.cmReady = true;
  CoopGuestScope scope(state);
  frame();
  const EnemySyncTable& table = enemies->localTable();
  ASSERT_EQ(table.count, 2);
  EXPECT_TRUE(table.records[0].isValid() && table.records[1].isValid());
  manager.releaseChr(&gone);
  frame();
  ASSERT_EQ(table.count, 2) << "records stay until overwritten or evicted";
  EXPECT_TRUE(table.records[0].isValid());
  EXPECT_FALSE(table.records[1].isValid());
  manager.releaseChr(&kept);
  CEnemyManagerCm::destroyInstance();
}

// Workers run the bodies: 64 characters, five phases, 1,000 frames; every
// body writes its own character only, and each character's phases run in
// order once a frame (the thread-sanitizer run checks the hand-overs).
class OrderedChr final : public CChrBase {
public:
  ~OrderedChr() override { waitJob(); }
  void updateMain() override { step(1); }
  void updateMove() override { step(2); }
  void updateMapCollision() override { step(3); }
  void updateChrCollision() override { step(4); }
  void updateLate() override { step(5); }
  void step(int32_t phase) {
    if (last != phase - 1 && !(last == 5 && phase == 1))
      ++outOfOrder;
    last = phase;
    ++runs[phase];
  }
  int32_t last = 0;
  int32_t outOfOrder = 0;
  int32_t runs[6] = {};
};

TEST(ChrRegistryThreads, SixtyFourCharactersRunFivePhasesForAThousandFrames) {
  RecordingPool pool(RecordingPool::Mode::Workers, 2);
  ASSERT_TRUE(pool.initialized());
  CChrManagerCm manager;
  std::vector<std::unique_ptr<OrderedChr>> chars;
  for (int32_t i = 0; i < CChrManagerCm::kMaxChrs; ++i) {
    chars.push_back(std::make_unique<OrderedChr>());
    chars.back()->setKeyDefault(CChrKey::make(0, 0, static_cast<uint16_t>(i + 1)).value);
    ASSERT_TRUE(manager.insertChr(chars.back().get()));
  }
  manager.setPlayer(chars[17].get());
  constexpr int32_t kFrames = 1000;
  for (int32_t f = 0; f < kFrames; ++f) {
    pool.clear();
    manager.startFrameUpdate(&pool, true);
    pool.kick();
    manager.waitPhase1(&pool);
    manager.startPhase2(&pool);
    pool.kick();
    manager.waitPhase2(&pool);
    manager.startPhase3(&pool);
    pool.kick();
    manager.waitPhase3(&pool);
    manager.startPhase4(&pool);
    pool.kick();
    manager.waitPhase4Of(manager.getPlayerChr());
    manager.waitPhase4(false);
    manager.startPhase5(&pool);
    pool.kick();
    manager.waitPhase5(&pool);
  }
  for (const auto& chr : chars) {
    EXPECT_EQ(chr->outOfOrder, 0);
    for (int32_t p = 1; p <= 5; ++p)
      EXPECT_EQ(chr->runs[p], kFrames) << p;
    EXPECT_EQ(chr->jobPhase(), 0);
  }
  // Over 1,000 frames the window went round the list: 5 a frame.
  EXPECT_EQ(manager.windowStart(), (kFrames * CChrManagerCm::kWindowSize) % CChrManagerCm::kMaxChrs);
}

} // namespace
