#include "game/battle/util_handle.h"

#include <memory>

#include <gtest/gtest.h>

#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "system/testsupport/alloc_counter.h"

namespace {

// A character whose holder cell lives outside it, as the character layer keeps them.
struct Registered {
  std::unique_ptr<CChrBase> chr;
  int32_t index = -1;
  ChrHandle handle;
};

class ChrHandleTest : public ::testing::Test {
protected:
  CChrBase* cells[8] = {};

  Registered make(CChrStatic* table, int32_t cell, uint32_t key, int32_t peer) {
    Registered r;
    r.chr = std::make_unique<CChrBase>();
    r.chr->holderCell = &cells[cell];
    cells[cell] = r.chr.get();
    r.index = table != nullptr ? table->registerChr(r.chr.get(), key, peer) : -1;
    r.handle.slot = &cells[cell];
    r.handle.serial.value = table != nullptr ? table->handleSerial(r.index) : 5;
    return r;
  }
};

TEST_F(ChrHandleTest, ResolutionCases) {
  auto table = std::make_unique<CChrStatic>();
  ASSERT_EQ(table.get(), CChrStatic::instance());
  Registered a = make(table.get(), 0, 0x000c0000u, 0);
  EXPECT_EQ(a.chr.get(), a.handle.get());
  EXPECT_TRUE(a.handle.isAlive());

  // Serial -1 misses even though the cell holds a live character.
  ChrHandle noSerial = a.handle;
  noSerial.serial.value = -1;
  EXPECT_EQ(nullptr, noSerial.get());
  EXPECT_FALSE(noSerial.isAlive());
  EXPECT_EQ(nullptr, ChrHandle{}.get());

  // The character leaves its slot and another takes the same slot and cell: new serial.
  table->releaseChr(a.index, table->slot(a.index)->serial);
  auto other = std::make_unique<CChrBase>();
  cells[0] = other.get();
  const int32_t reused = table->registerChr(other.get(), 0x000d0000u, 0);
  ASSERT_EQ(a.index, reused);
  EXPECT_EQ(nullptr, a.handle.get());
  const ChrHandle fresh{&cells[0], {table->handleSerial(reused)}};
  EXPECT_EQ(other.get(), fresh.get());

  // test() runs any predicate, false for an empty cell.
  int32_t calls = 0;
  EXPECT_TRUE(fresh.test([&](const CChrBase* c, TUtilSerial<CChrSerial> s) {
    ++calls;
    return c == other.get() && s.value == fresh.serial.value;
  }));
  cells[0] = nullptr;
  EXPECT_FALSE(fresh.test([&](const CChrBase*, TUtilSerial<CChrSerial>) { return ++calls, true; }));
  EXPECT_EQ(1, calls);
}

TEST_F(ChrHandleTest, WithoutTheTableEveryNonEmptyCellResolves) {
  ASSERT_EQ(nullptr, CChrStatic::instance());
  Registered a = make(nullptr, 1, 0, 0);
  a.handle.serial.value = 12345;  // any serial
  EXPECT_EQ(a.chr.get(), a.handle.get());
  {
    auto table = std::make_unique<CChrStatic>();
    EXPECT_EQ(nullptr, a.handle.get());  // unknown to the table
  }
  EXPECT_EQ(nullptr, CChrStatic::instance());  // torn down
  EXPECT_EQ(a.chr.get(), a.handle.get());
  // A destroyed character clears its cell: the handle misses instead of
  // reaching freed memory, table or no table.
  a.chr.reset();
  EXPECT_EQ(nullptr, cells[1]);
  EXPECT_EQ(nullptr, a.handle.get());
}

TEST_F(ChrHandleTest, DestroyedCharacterClearsOnlyItsOwnCell) {
  auto table = std::make_unique<CChrStatic>();
  Registered a = make(table.get(), 2, 0x00010000u, 0);
  auto replacement = std::make_unique<CChrBase>();
  cells[2] = replacement.get();  // the cell already moved on
  a.chr.reset();
  EXPECT_EQ(replacement.get(), cells[2]);
}

TEST_F(ChrHandleTest, KeysAndReferences) {
  auto table = std::make_unique<CChrStatic>();
  Registered a = make(table.get(), 3, CChrKey::make(2, 0x40, 12).value, 2);
  const ChrHandleWithKey withKey = a.handle.copyWithKey();
  EXPECT_EQ(a.handle.slot, withKey.handle.slot);
  EXPECT_EQ(CChrKey::make(2, 0x40, 12).value, withKey.key.value);
  ChrHandle stale = a.handle;
  stale.serial.value += 1 << CChrStatic::kSlotBits;
  EXPECT_EQ(0u, stale.copyWithKey().key.value);
  EXPECT_EQ(stale.slot, stale.copyWithKey().handle.slot);

  const ChrRef ref = resolveChrRef(a.handle);
  EXPECT_EQ(a.chr.get(), ref.resolved);
  EXPECT_TRUE(ref.handle.isEmpty());
  EXPECT_EQ(-1, ref.handle.serial.value);
  EXPECT_EQ(nullptr, resolveChrRef(stale).resolved);

  // A bare chara id takes the owner the table knows.
  EXPECT_EQ(CChrKey::make(2, 0, 12).value, makeChrKey(12).value);
  EXPECT_EQ(CChrKey::make(0, 0, 13).value, makeChrKey(13).value);
}

TEST(ChrKey, MakeAndCompare) {
  ASSERT_EQ(nullptr, CChrStatic::instance());
  EXPECT_EQ(0u, makeChrKey(0).value);
  EXPECT_TRUE(makeChrKey(0).isEmpty());
  const CChrKey packed = CChrKey::make(1, 0x40, 12);
  EXPECT_EQ(packed.value, makeChrKey(packed.value).value);
  EXPECT_EQ(12u, makeChrKey(12).value >> 16);

  const CChrKey owner2 = CChrKey::make(2, 0, 12);
  struct Case {
    CChrKey key;
    uint32_t value;
    bool differentFromValue;
  } cases[] = {
      {owner2, 12, false},                                  // a bare id compares only the chara id
      {owner2, 13, true},
      {owner2, CChrKey::make(2, 0, 12).value, false},
      {owner2, CChrKey::make(1, 0, 12).value, true},        // owner differs
      {owner2, CChrKey::make(2, 0x40, 12).value, true},     // bit 6 differs
      {owner2, CChrKey::make(2, 0xbf, 12).value, false},    // every other flag bit ignored
      {CChrKey::make(0, 0x40, 0), 0, false},                // chara id only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.differentFromValue, isChrKeyDifferentFromValue(c.key, c.value)) << std::hex << c.key.value << " " << c.value;
    EXPECT_EQ(!c.differentFromValue, isChrKeyEqualToValue(c.key, c.value));
  }
  EXPECT_FALSE(isChrKeyDifferent(CChrKey::make(3, 0x81, 7), CChrKey::make(3, 0x02, 7)));
  EXPECT_TRUE(isChrKeyDifferent(CChrKey::make(3, 0x40, 7), CChrKey::make(3, 0x00, 7)));
  EXPECT_TRUE(isChrKeyEqual(CChrKey::make(3, 0x81, 7), CChrKey::make(3, 0x3f, 7).value));
  EXPECT_FALSE(isChrKeyEqual(CChrKey::make(3, 0, 7), CChrKey::make(4, 0, 7).value));
  EXPECT_TRUE(CChrKey::make(0, 0xbf, 0).isEmpty());
  EXPECT_FALSE(CChrKey::make(0, 0x40, 0).isEmpty());
}

// A bullet-like object: the generic handle compares its own serial.
struct SerialObject {
  int32_t serial = 0;
  int32_t getSerial() const { return serial; }
};
struct SerialObjectTag;

TEST(UtilHandle, ObjectsCarryingTheirSerial) {
  SerialObject object{41};
  SerialObject* cell = &object;
  TUtilHandle<SerialObject, SerialObjectTag> h{&cell, {41}};
  EXPECT_EQ(&object, h.get());
  object.serial = 42;
  EXPECT_EQ(nullptr, h.get());
  EXPECT_TRUE(h.checkSerial([](const SerialObject* o, TUtilSerial<SerialObjectTag> s) { return o->serial == s.value + 1; }));
  cell = nullptr;
  EXPECT_EQ(nullptr, h.get());
  h.clear();
  EXPECT_TRUE(h.isEmpty());
}

TEST(UtilHandle, ResolvingAllocatesNothing) {
  auto table = std::make_unique<CChrStatic>();
  CChrBase chr;
  CChrBase* cell = &chr;
  const ChrHandle h{&cell, {table->handleSerial(table->registerChr(&chr, 0x00050000u, 0))}};
  ASSERT_TRUE(sysTestAllocCounter::countsOperatorNew());
  const sysTestAllocCounter counter;
  int32_t hits = 0;
  for (int i = 0; i < 100; ++i) hits += h.get() != nullptr ? 1 : 0;
  EXPECT_EQ(100, hits);
  EXPECT_EQ(0, counter.newCalls());
  EXPECT_EQ(0, counter.heapAllocations());
}

} // namespace
