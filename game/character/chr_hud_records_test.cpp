// A character's HUD record groups: bound to the character and its key, then
// advanced by the time scale while bound.
#include <memory>

#include <gtest/gtest.h>

#include "game/character/chr_base.h"
#include "game/character/chr_hud_records.h"

namespace {

TEST(ChrHudRecords, BindingTakesTheHandleAndKeyAndOnlyBoundGroupsAdvance) {
  auto chr = std::make_unique<CChrBase>();
  CChrBase* cell = chr.get();
  chr->selfHandle.slot = &cell;
  chr->selfHandle.serial.value = 5;
  CChrHudRecordGroup* groups = chr->hudRecords;
  initHudRecords(groups, CChrBase::kHudRecordGroups - 2, 0x70001u, chr.get());
  EXPECT_EQ(groups[0].elementId, 0);
  EXPECT_EQ(groups[17].elementId, 17);
  EXPECT_EQ(groups[17].state, 1);
  EXPECT_EQ(groups[17].key, 0x70001u);
  EXPECT_EQ(groups[17].handle.get(), chr.get());
  EXPECT_EQ(groups[18].state, 0) << "past the count nothing is bound";

  updateHudRecords(groups, CChrBase::kHudRecordGroups, 0.5f);
  updateHudRecords(groups, CChrBase::kHudRecordGroups, 1.5f);
  EXPECT_EQ(groups[3].value, 2.0f);
  EXPECT_EQ(groups[18].value, 0.0f);

  initHudRecords(groups, CChrBase::kHudRecordGroups, 0x70001u, nullptr);
  EXPECT_EQ(groups[3].elementId, -1);
  EXPECT_EQ(groups[3].key, 0u);
  EXPECT_TRUE(groups[3].handle.isEmpty());
  updateHudRecords(groups, CChrBase::kHudRecordGroups, 1.0f);
  EXPECT_EQ(groups[3].value, 0.0f);
  // Null records are ignored.
  initHudRecords(nullptr, 4, 1u, chr.get());
  updateHudRecords(nullptr, 4, 1.0f);
}

} // namespace
