#include "game/map/gimmick_mng.h"

#include <gtest/gtest.h>

namespace {

TEST(GimmickAreaSet, FindsAreasHoldingThePointInOrderUpToTheMaximum) {
  Gimmick::CGimmickAreaSet set;
  for (int32_t i = 0; i < 7; ++i)
    ASSERT_TRUE(set.addArea(float4{1.0f, 1.0f, 1.0f, 0.0f}, float4{-1.0f, -1.0f, -1.0f, 0.0f}, i, 100 + i));
  ASSERT_TRUE(set.addArea(float4{5.0f, 0.0f, 5.0f, 0.0f}, float4{6.0f, 1.0f, 6.0f, 0.0f}, 50, -1));

  Gimmick::GIMMICK_AREA_RECORD records[5];
  int32_t count = -1;
  Gimmick::findGimmickAreasAt(&set, float4{1.0f, 0.0f, -1.0f, 1.0f}, records, 5, &count);
  ASSERT_EQ(count, 5) << "faces count as inside; at most the maximum";
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(records[i].areaIds[0], i);
    EXPECT_EQ(records[i].areaIds[1], 100 + i);
    EXPECT_EQ(records[i].kind, 3);
    EXPECT_EQ(records[i].tail, -1);
  }
  Gimmick::findGimmickAreasAt(&set, float4{5.5f, 0.5f, 5.5f, 1.0f}, records, 5, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(records[0].areaIds[0], 50);
  Gimmick::findGimmickAreasAt(&set, float4{3.0f, 0.0f, 3.0f, 1.0f}, records, 5, &count);
  EXPECT_EQ(count, 0);
  Gimmick::findGimmickAreasAt(nullptr, float4{}, records, 5, &count);
  EXPECT_EQ(count, 0) << "no area set";
}

TEST(GimmickAreaSet, AnAreaIdFilterAcceptsWildcardsOrTheSameId) {
  struct Case {
    int32_t filter, id;
    bool accepted;
  };
  const Case cases[] = {{-1, 5, true}, {-7, 5, true}, {5, -1, true}, {5, -3, true},
                        {5, 5, true},  {5, 6, false}, {0, 0, true},  {0, 1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(Gimmick::acceptsAreaId(c.filter, c.id), c.accepted) << c.filter << " " << c.id;
}

TEST(GimmickMng, QueuesEventsUpToItsCapacityAndPlacementKeepsTheCheckedCharacters) {
  Gimmick::CGimmickMng manager;
  Gimmick::GIMMICK_EVENT event;
  for (int32_t i = 0; i < Gimmick::CGimmickMng::kEventCapacity; ++i) {
    event.areaIds[0] = i;
    ASSERT_TRUE(manager.post(event));
  }
  EXPECT_FALSE(manager.post(event)) << "a full queue refuses";
  EXPECT_EQ(manager.eventCount(), Gimmick::CGimmickMng::kEventCapacity);
  EXPECT_EQ(manager.event(3).areaIds[0], 3);
  EXPECT_EQ(manager.event(-1).areaIds[0], -1) << "out of range reads an empty event";
  Gimmick::postGimmickEvent(nullptr, event);

  CPlacementMng placement;
  const CChrBase* chr = reinterpret_cast<const CChrBase*>(&placement);
  updatePlacementContacts(&placement, chr);
  updatePlacementContacts(nullptr, chr);
  ASSERT_EQ(placement.checkCount(), 1);
  EXPECT_EQ(placement.checked(0), chr);
  EXPECT_EQ(placement.checked(1), nullptr);
}

} // namespace
