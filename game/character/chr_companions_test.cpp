// Small companion records of the character: swept points, revision layer
// copies, counted handles, hit result flags and the model display record.
#include <memory>

#include <gtest/gtest.h>

#include "game/character/chr_base.h"
#include "game/character/chr_companions.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"

namespace {

TEST(ChrCompanions, SweptPointIndexAboveOneGivesTheStart) {
  CColAacSv swept;
  swept.start = float4{1, 2, 3, 0};
  swept.end = float4{4, 5, 6, 0};
  struct Case {
    uint32_t index;
    float x;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 4}, Case{2, 1}, Case{0xFFFFFFFFu, 1}})
    EXPECT_EQ(getSweptPoint(swept, c.index).x, c.x) << c.index;
}

TEST(ChrCompanions, CopyRecordBlockCopiesOneLayerAndFallsBackToLayerZero) {
  auto source = std::make_unique<CChrParamReviseSet>();
  for (int32_t layer = 0; layer < CChrParamReviseSet::kLayerCount; ++layer) {
    source->entry(layer, 0)->pair[0].value = static_cast<float>(100 + layer);
    source->entry(layer, 311)->pair[1].percent = static_cast<float>(200 + layer);
  }
  struct Case {
    int32_t index;
    int32_t layer;
  };
  for (const Case& c : {Case{0, 0}, Case{5, 5}, Case{10, 10}, Case{11, 0}, Case{-1, 0}}) {
    auto dest = std::make_unique<CChrParamReviseSet>();
    copyRecordBlock(dest.get(), *source, c.index);
    for (int32_t layer = 0; layer < CChrParamReviseSet::kLayerCount; ++layer) {
      const bool copied = layer == c.layer;
      EXPECT_EQ(dest->entry(layer, 0)->pair[0].value, copied ? 100.0f + layer : 0.0f) << c.index << " " << layer;
      EXPECT_EQ(dest->entry(layer, 311)->pair[1].percent, copied ? 200.0f + layer : 0.0f) << c.index << " " << layer;
    }
  }
}

TEST(ChrCompanions, AHandleCountsOnlyWhileItsCharacterLivesAndTheCountIsPositive) {
  CChrStatic table;
  CChrBase* cell = nullptr;
  auto chr = std::make_unique<CTestChr>(&cell, 1u << 16);
  const ChrHandle live = chr->handle();
  ASSERT_FALSE(live.isEmpty());
  ChrHandle stale = live;
  stale.serial.value += 1;
  struct Case {
    ChrHandle handle;
    int16_t count;
    bool expected;
  };
  for (const Case& c : {Case{live, 1, true}, Case{live, 0, false}, Case{live, -3, false}, Case{stale, 5, false},
                        Case{ChrHandle{}, 5, false}}) {
    CHR_HANDLE_COUNT_RECORD record;
    record.handle = c.handle;
    record.count = c.count;
    EXPECT_EQ(isHandleAliveWithCount(record), c.expected) << c.handle.serial.value << " " << c.count;
  }
  // Gone once the character is destroyed.
  CHR_HANDLE_COUNT_RECORD record;
  record.handle = live;
  record.count = 1;
  chr.reset();
  EXPECT_FALSE(isHandleAliveWithCount(record));
}

TEST(ChrCompanions, HitResultFlagsReadTheirOwnBitOnly) {
  struct Case {
    HitResultFlag flag;
    bool second;
    uint8_t bit;
  };
  const Case cases[] = {{HitResultFlag::First1, false, 1},  {HitResultFlag::First2, false, 2},
                        {HitResultFlag::First3, false, 3},  {HitResultFlag::First4, false, 4},
                        {HitResultFlag::First5, false, 5},  {HitResultFlag::First6, false, 6},
                        {HitResultFlag::First7, false, 7},  {HitResultFlag::Second0, true, 0},
                        {HitResultFlag::Second2, true, 2},  {HitResultFlag::Second3, true, 3},
                        {HitResultFlag::Second4, true, 4}};
  for (const Case& c : cases) {
    CHR_HIT_RESULT_FLAGS only;
    (c.second ? only.second : only.first) = static_cast<uint8_t>(1u << c.bit);
    CHR_HIT_RESULT_FLAGS allBut{0xFF, 0xFF};
    (c.second ? allBut.second : allBut.first) = static_cast<uint8_t>(~(1u << c.bit));
    EXPECT_TRUE(getHitResultFlag(only, c.flag)) << int(c.flag);
    EXPECT_FALSE(getHitResultFlag(allBut, c.flag)) << int(c.flag);
  }
  // Bit 0 of the first byte and bit 1 of the second are read by none.
  const CHR_HIT_RESULT_FLAGS unread{0x01, 0x02};
  for (const Case& c : cases)
    EXPECT_FALSE(getHitResultFlag(unread, c.flag)) << int(c.flag);
}

TEST(ChrCompanions, DisplayRecordKindQueries) {
  struct Case {
    int32_t kind;  // -1: no attached object
    bool first;
    bool outsideSecond;
  };
  const Case cases[] = {{-1, true, true},  {0, false, true},  {1, true, false},  {4, false, false},
                        {6, false, false}, {10, true, false}, {12, true, false}, {13, false, false},
                        {14, false, true}, {15, true, true},  {16, true, false}, {17, true, true}};
  for (const Case& c : cases) {
    CHR_DISPLAY_ATTACHMENT attachment{c.kind};
    CChrModelDisplayRecord record;
    record.attached = c.kind >= 0 ? &attachment : nullptr;
    EXPECT_EQ(record.isAttachedKindInFirstSet(), c.first) << c.kind;
    EXPECT_EQ(record.isAttachedKindOutsideSecondSet(), c.outsideSecond) << c.kind;
  }
  CChrModelDisplayRecord record;
  record.getDisplay()->kind = 3;
  record.getDisplay()->value = 9;
  record.reset();
  EXPECT_EQ(record.display.kind, -1);
  EXPECT_EQ(record.display.value, 0);
}

} // namespace
