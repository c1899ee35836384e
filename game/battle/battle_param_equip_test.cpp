// The views' equipment sums over items of a real item registry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/battle/battle_param.h"
#include "game/battle/testsupport/battle_calc_record.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/item_create.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/sys_data_loader.h"
#include "game/data/testsupport/game_data_folder.h"
#include "game/data/testsupport/le_record.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "system/testsupport/offs3_builder.h"

using namespace BattleCalc;

namespace {

class ViewEquipmentTest : public GameDataTest {
protected:
  void SetUp() override {
    GameDataTest::SetUp();
    m_chrParam.assign(700, 0);
    setItemParamConstants(m_chrParam.data());
    BattleCalcRecord().plain().publish();
    // Weapons 3/1 and 3/2, armour 25/7 (ability bytes 140-143 on the armour).
    const std::vector<LeRecord> fixes = {LeRecord(212).u16(0, 1).u16(2, 3), LeRecord(212).u16(0, 2).u16(2, 3),
                                         LeRecord(212).u16(0, 7).u16(2, 25).u8(140, 5).u8(141, 9).u8(142, 99).u8(143, 4)};
    const std::vector<uint8_t> table9 =
        Offs3Builder(kOffs3Plain, false).add(leConcat(fixes)).add({}).add({}).build();
    SysPackWriter pack = SysPackWriter::sysPack();
    pack.set(9, table9);
    ASSERT_TRUE(m_data.write("/sys/sys", pack.build()));
    ASSERT_EQ(loadSysData(), kSysTableReady);
    ASSERT_TRUE(buildItemCategoryRegistry());
  }
  void TearDown() override {
    setItemParamConstants(nullptr);
    BattleCalcRecord().publish();
    shutdownSysTables();
    buildItemCategoryRegistry();
    GameDataTest::TearDown();
  }

  static ITEM_DATA item(uint8_t category, int16_t number, int16_t p32, int16_t p34 = 0) {
    ITEM_DATA i{};
    i.category = category;
    i.number = number;
    i.values16[2] = p32;
    i.values16[4] = p34;
    return i;
  }

  std::vector<uint8_t> m_chrParam;
  CChrStatic table;
};

TEST_F(ViewEquipmentTest, AWeaponInTheSecondHandOnly) {
  CChrBase* cell = nullptr;
  CTestChr chr(&cell, 1u << 16);
  chr.withEquipment(1, item(3, 1, 50, 4)).withEquipment(2, item(25, 7, 7, 3));
  const CAtkChara view(chr.ref(), 0);
  EXPECT_EQ(view.hasWeapon, 1);
  EXPECT_EQ(view.hasEquipment, 1);
  EXPECT_EQ(view.fixData[0], nullptr);
  EXPECT_NE(view.fixData[1], nullptr);
  EXPECT_EQ(view.getWeaponAttack(-1), 57.0f);  // mean over the one hand holding a weapon
  EXPECT_EQ(view.getWeaponAttack(0), 7.0f);    // only slots 2-7
  EXPECT_EQ(view.getWeaponAttack(1), 57.0f);
  EXPECT_EQ(view.getEquipParam34Sum(), 7.0f);
  EXPECT_EQ(view.calcAttack(false, false, false, 0, 0), 7.0f);

  chr.withEquipment(0, item(3, 2, 30));
  const CAtkChara both(chr.ref(), 0);
  EXPECT_EQ(both.getWeaponAttack(-1), 47.0f);  // (30 + 50) / 2 + 7
  EXPECT_EQ(both.getWeaponAttack(0), 37.0f);
}

TEST_F(ViewEquipmentTest, ArmourAloneSetsEquipmentAndAbilitiesSumPerPair) {
  CChrBase* cell = nullptr;
  CTestChr chr(&cell, 1u << 16);
  chr.withEquipment(4, item(25, 7, 0, 5)).withEquipment(5, item(25, 99, 0, 100));  // 25/99 has no record
  const CAtkChara view(chr.ref(), 0);
  EXPECT_EQ(view.hasWeapon, 0);
  EXPECT_EQ(view.hasEquipment, 1);
  EXPECT_EQ(view.fixData[5], nullptr);
  EXPECT_EQ(view.getEquipParam34Sum(), 5.0f);  // the slot without a record does not count
  EXPECT_EQ(view.getAbilityValue(5, false, false), 9);
  EXPECT_EQ(view.getAbilityValue(5, true, false), 13);
  EXPECT_EQ(view.getAbilityValue(7, true, false), 4);
  EXPECT_EQ(view.getAbilityValue(7, false, false), 0);
  EXPECT_EQ(view.getAbilityValue(0, true, false), 0);
  // Revised: + (100 revised by 238) - 100.
  CHR_PARAM_REVISE_ENTRY e{};
  e.pair[0].value = 6.0f;
  chr.withRevision(238, e);
  EXPECT_EQ(CAtkChara(chr.ref(), 0).getAbilityValue(5, false, true), 15);
}

} // namespace
