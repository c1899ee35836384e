#include <gtest/gtest.h>

#include "game/battle/chr_key.h"
#include "game/character/chr_upkeep.h"
#include "game/character/testsupport/test_chr.h"

namespace {

TEST(ChrUpkeep, ProximityRenderFlagNeedsANearCharacterAndSpareLoad) {
  struct Case {
    const char* name;
    bool loadBefore;  // the render-load byte going in
    int32_t measure;
    float distanceSq;  // of the one listed character
    bool loadAfter;
    bool flag;
  };
  const Case cases[] = {
      {"set stays set at 80", true, 80, 4.0f, true, true},
      {"clear stays clear at 80", false, 80, 4.0f, false, false},
      {"set stays set at 90", true, 90, 4.0f, true, true},
      {"set clears above 90", true, 91, 4.0f, false, false},
      {"clear is set below 70", false, 69, 4.0f, true, true},
      {"clear stays clear at 70", false, 70, 4.0f, false, false},
      {"exactly 81 is not near", false, 10, 81.0f, true, false},
      {"exactly 0 is not near", false, 10, 0.0f, true, false},
      {"just inside 9 units", false, 10, 80.99f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrManagerCm manager;
    CChrBase* cell = nullptr;
    CTestChr chr(&cell, CChrKey::make(0, 0, 20).value);
    ASSERT_TRUE(manager.insertChr(&chr));
    chr.cameraDistanceSq = 4.0f;
    // Bring the byte to its starting state.
    manager.updateProximityRenderFlag(c.loadBefore ? 0 : 100);
    ASSERT_EQ(manager.renderLoadByte(), c.loadBefore);
    chr.cameraDistanceSq = c.distanceSq;
    chrProximityRenderFlag = !c.flag;
    manager.updateProximityRenderFlag(c.measure);
    EXPECT_EQ(manager.renderLoadByte(), c.loadAfter);
    EXPECT_EQ(chrProximityRenderFlag, c.flag);
  }
  chrProximityRenderFlag = false;
}

TEST(ChrUpkeep, ProximityRenderFlagWithNobodyListedIsClear) {
  CChrManagerCm manager;
  chrProximityRenderFlag = true;
  manager.updateProximityRenderFlag(0);
  EXPECT_TRUE(manager.renderLoadByte());
  EXPECT_FALSE(chrProximityRenderFlag);
}

} // namespace
