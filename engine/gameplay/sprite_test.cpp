#include "engine/gameplay/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/gpu/render_resources.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PSprite {
namespace {

class SpriteCollectionTest : public ::testing::Test {
protected:
  // A mapped collection of the capacity, reset.
  void prepare(uint32_t capacity) {
    ASSERT_EQ(collection.reserveSprites(capacity), 0u);
    ASSERT_EQ(collection.map(), 0u);
    ASSERT_EQ(collection.removeAllSprites(), 0u);
  }
  PSpriteCollection collection;
};

TEST_F(SpriteCollectionTest, IdsComeFromZeroUntilFull) {
  prepare(3);
  EXPECT_EQ(collection.addSprite(), 0);
  EXPECT_EQ(collection.addSprite(), 1);
  EXPECT_EQ(collection.addSprite(), 2);
  EXPECT_EQ(collection.addSprite(), -1);
  EXPECT_TRUE(collection.m_changed);
  const PSpriteAttributes& fresh = collection.m_sprites[1];
  EXPECT_EQ(fresh.m_cosPhi, 1.0f);
  EXPECT_EQ(fresh.m_spriteSizeX, 100.0f);
  EXPECT_EQ(fresh.m_depth, -10.0f);
  EXPECT_EQ(fresh.m_alpha, 1.0f);
}

TEST_F(SpriteCollectionTest, RemovingMovesTheLastSlotAndReusesTheId) {
  prepare(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(collection.addSprite(), i);
    ASSERT_EQ(collection.setPosition(static_cast<uint32_t>(i), static_cast<float>(i) * 10.0f, 0.0f), 0u);
  }
  EXPECT_EQ(collection.removeSprite(0), 0u);
  EXPECT_EQ(collection.m_currentSpriteCount, 2u);
  EXPECT_EQ(collection.m_sprites[0].m_posX, 20.0f) << "sprite 2 moved into slot 0";
  EXPECT_EQ(collection.m_indexMap[2], 0u);
  EXPECT_EQ(collection.addSprite(), 0);
}

TEST_F(SpriteCollectionTest, StaleIdsAreNotLiveEvenWhenTheirLinkNamesALiveSlot) {
  prepare(4);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(collection.addSprite(), i);
  }
  ASSERT_EQ(collection.setPosition(3, 33.0f, 0.0f), 0u);
  ASSERT_EQ(collection.removeSprite(1), 0u); // sprite 3 moves to slot 1
  ASSERT_EQ(collection.removeSprite(2), 0u); // id 2's link is now 1, a live slot
  ASSERT_EQ(collection.m_indexMap[2], 1u);
  EXPECT_FALSE(collection.isInCollection(2));
  EXPECT_EQ(collection.setPosition(2, 99.0f, 0.0f), kResultOutOfRange);
  EXPECT_EQ(collection.removeSprite(2), kResultOutOfRange);
  EXPECT_EQ(collection.m_sprites[1].m_posX, 33.0f) << "sprite 3 is untouched";
  EXPECT_TRUE(collection.isInCollection(3));
  // The free list is intact: the two freed ids come back, then the table is full.
  EXPECT_EQ(collection.addSprite(), 2);
  EXPECT_EQ(collection.addSprite(), 1);
  EXPECT_EQ(collection.addSprite(), -1);
}

TEST_F(SpriteCollectionTest, EdgeAnswers) {
  prepare(2);
  struct Case {
    const char* what;
    uint32_t id;
    bool mapped;
    PResult expected;
  };
  ASSERT_EQ(collection.addSprite(), 0);
  const Case cases[] = {
      {"live id", 0, true, 0},
      {"free id", 1, true, kResultOutOfRange},
      {"id at the capacity", 2, true, kResultOutOfRange},
      {"huge id", 0xFFFFFFF0u, true, kResultOutOfRange},
      {"unmapped", 0, false, kResultFailed},
  };
  for (const Case& c : cases) {
    if (!c.mapped) {
      collection.unmap();
    }
    EXPECT_EQ(collection.setRGBA(c.id, 1, 0, 0, 1), c.expected) << c.what;
    EXPECT_EQ(collection.setDepth(c.id, 3.0f), c.expected) << c.what;
    EXPECT_EQ(collection.isInCollection(c.id), c.id == 0) << c.what;
  }
  EXPECT_EQ(collection.removeSprite(0), kResultFailed);
  EXPECT_EQ(collection.addSprite(), -1) << "unmapped";
  collection.map();
  collection.m_nextAvailableSpriteID = 0x80000000u;
  EXPECT_EQ(collection.addSprite(), -2);
}

TEST_F(SpriteCollectionTest, TexelSettersDivideByTheAtlasAndUnmapSortsByDepth) {
  prepare(3);
  PRendering::PTexture2D texture;
  texture.m_width = 256;
  texture.m_height = 128;
  ASSERT_EQ(collection.addSprite(), 0);
  ASSERT_EQ(collection.addSprite(), 1);
  EXPECT_EQ(collection.setSpriteTextureOrigin(0, 64, 64), kResultFailed) << "no atlas texture";
  collection.m_textureAtlas = &texture;
  EXPECT_EQ(collection.setSpriteTextureOrigin(0, 64, 64), 0u);
  EXPECT_EQ(collection.setSpriteTextureSize(0, 128, 32), 0u);
  EXPECT_EQ(collection.m_sprites[0].m_uOrigin, 0.25f);
  EXPECT_EQ(collection.m_sprites[0].m_vOrigin, 0.5f);
  EXPECT_EQ(collection.m_sprites[0].m_textureSizeX, 0.5f);
  EXPECT_EQ(collection.m_sprites[0].m_textureSizeY, 0.25f);
  collection.setDepth(0, 5.0f);
  collection.setDepth(1, 1.0f);
  collection.m_sort = true;
  EXPECT_EQ(collection.unmap(), 0u);
  EXPECT_EQ(collection.m_sprites, nullptr);
  ASSERT_EQ(collection.m_uploadBuffers[0].count(), 2u);
  EXPECT_EQ(collection.m_uploadBuffers[0][0].m_depth, 1.0f);
  EXPECT_EQ(collection.m_uploadBuffers[0][1].m_depth, 5.0f);
  EXPECT_EQ(collection.unmap(), 0u);
  EXPECT_EQ(collection.m_uploadCount, 1u) << "unmapping an unmapped collection uploads nothing";
}

TEST_F(SpriteCollectionTest, GrowingKeepsLiveIdsAndChainsNewOnes) {
  prepare(2);
  ASSERT_EQ(collection.addSprite(), 0);
  ASSERT_EQ(collection.addSprite(), 1);
  ASSERT_EQ(collection.removeSprite(0), 0u);
  ASSERT_EQ(collection.reserveSprites(4), 0u);
  EXPECT_EQ(collection.m_maxSpriteCount, 4u);
  EXPECT_TRUE(collection.isInCollection(1));
  EXPECT_EQ(collection.addSprite(), 0);
  EXPECT_EQ(collection.addSprite(), 2);
  EXPECT_EQ(collection.addSprite(), 3);
  EXPECT_EQ(collection.addSprite(), -1);
}

TEST(SpriteAnimationInfo, NameAndIds) {
  PSpriteAnimationInfo info;
  EXPECT_EQ(info.setName("walk"), 0u);
  EXPECT_STREQ(info.m_name.c_str(), "walk");
  EXPECT_EQ(info.setName(nullptr), 0u);
  EXPECT_EQ(info.m_name.c_str(), nullptr);
  EXPECT_EQ(info.addSubTextureID(4), 0u);
  EXPECT_EQ(info.addSubTextureID(5), 0u);
  EXPECT_EQ(info.getSubTextureCount(), 2u);
  EXPECT_EQ(info.m_subTextureIDs[1], 5u);
}

class AnimatedSpriteTest : public ::testing::Test {
protected:
  void SetUp() override {
    texture.m_width = 200;
    texture.m_height = 100;
    atlas.m_texture = &texture;
    ASSERT_EQ(atlas.m_subTextures.resize(2), 0u);
    atlas.m_subTextures[0].m_uOrigin = 0.25f;
    atlas.m_subTextures[0].m_textureSizeX = 0.25f;
    atlas.m_subTextures[0].m_textureSizeY = 0.5f;
    atlas.m_subTextures[1].m_uOrigin = 0.5f;
    atlas.m_subTextures[1].m_textureSizeX = 0.5f;
    atlas.m_subTextures[1].m_textureSizeY = 0.5f;
    info.m_textureAtlasInfo = &atlas;
    for (uint32_t id : {0u, 1u, 0u, 1u, 0u}) {
      ASSERT_EQ(info.addSubTextureID(id), 0u);
    }
    ASSERT_EQ(collection.reserveSprites(4), 0u);
    ASSERT_EQ(collection.initialise(nullptr), 0u);
    instance.m_spriteCollection = &collection;
    instance.m_spriteAnimInfo = &info;
    instance.m_localToWorldMatrix = &matrix;
  }
  const PSpriteAttributes& sprite() { return collection.m_attributeTable[collection.m_indexMap[instance.m_spriteId]]; }

  PRendering::PTexture2D texture;
  PTextureAtlasInfo atlas;
  PSpriteAnimationInfo info;
  PSpriteCollection collection;
  PWorldMatrix matrix;
  PSpriteAnimationInfoInstance instance;
};

TEST_F(AnimatedSpriteTest, StepsWholeFramesAndDropsTheRemainder) {
  instance.updateAt(10.0);
  EXPECT_EQ(instance.m_frame, 0u);
  EXPECT_EQ(instance.getSpriteID(), 0);
  instance.updateAt(10.1);
  EXPECT_EQ(instance.m_frame, 3u);
  EXPECT_EQ(instance.m_lastStepTime, 10.1);
  instance.updateAt(10.1 + 0.07);
  EXPECT_EQ(instance.m_frame, 0u) << "5 frames wrap";
  EXPECT_EQ(collection.m_sprites, nullptr) << "left unmapped";
}

TEST_F(AnimatedSpriteTest, IntervalsAndTimesThatGiveNoStep) {
  struct Case {
    const char* what;
    float interval;
    double later;
  };
  const Case cases[] = {
      {"interval 0", 0.0f, 11.0},
      {"negative interval", -1.0f, 11.0},
      {"NaN interval", std::numeric_limits<float>::quiet_NaN(), 11.0},
      {"product beyond 32 bits", 1e-9f, 10.0 + 1.0e6},
      {"NaN time", 0.033f, std::numeric_limits<double>::quiet_NaN()},
      {"time going back", 0.033f, 9.0},
  };
  for (const Case& c : cases) {
    instance.m_frame = 1;
    instance.m_interval = c.interval;
    instance.m_lastStepTime = 10.0;
    instance.updateAt(c.later);
    EXPECT_EQ(instance.m_frame, 1u) << c.what;
  }
}

TEST_F(AnimatedSpriteTest, WritesPlacementSizeAndFlippedRectangle) {
  // Scale 2 on x; translation (5, 6, 7).
  matrix.m_matrix[0][3] = 2.0f;
  matrix.m_matrix[2][0] = 5.0f;
  matrix.m_matrix[2][1] = 6.0f;
  matrix.m_matrix[2][2] = 7.0f;
  instance.m_flipX = true;
  instance.writeSprite();
  const PSpriteAttributes& s = sprite();
  EXPECT_EQ(s.m_posX, 5.0f);
  EXPECT_EQ(s.m_posY, 6.0f);
  EXPECT_EQ(s.m_depth, 7.0f);
  EXPECT_EQ(s.m_spriteSizeX, 200.0f * 0.25f * 2.0f);
  EXPECT_EQ(s.m_spriteSizeY, 100.0f * 0.5f);
  EXPECT_EQ(s.m_uOrigin, 0.5f);
  EXPECT_EQ(s.m_textureSizeX, -0.25f);
  EXPECT_EQ(s.m_textureSizeY, 0.5f);
  EXPECT_NEAR(s.m_phi, 0.0f, 1e-6f);
}

TEST_F(AnimatedSpriteTest, RotationRunsCounterClockwise) {
  struct Case {
    float yAxisX;
    float expected;
  };
  const float pi = 3.14159265f;
  for (const Case& c : {Case{-1.0f, pi / 2.0f}, Case{1.0f, 3.0f * pi / 2.0f}}) {
    matrix.m_matrix[0][0] = c.yAxisX; // y axis along -x or +x
    matrix.m_matrix[0][1] = 0.0f;
    matrix.m_matrix[0][3] = 0.0f;     // x axis along y, sign of no matter here
    matrix.m_matrix[1][3] = 1.0f;
    instance.writeSprite();
    EXPECT_NEAR(sprite().m_phi, c.expected, 1e-4f);
  }
  // A y component a hair above 1 is clamped rather than giving NaN.
  matrix.m_matrix[0][0] = 0.0f;
  matrix.m_matrix[0][1] = 1.0000001f;
  instance.writeSprite();
  EXPECT_FALSE(std::isnan(sprite().m_phi));
}

TEST_F(AnimatedSpriteTest, MissingDataIsSkipped) {
  instance.m_spriteAnimInfo = nullptr;
  instance.updateAt(1.0);
  EXPECT_EQ(instance.m_spriteId, kNoSprite);
  instance.m_spriteAnimInfo = &info;
  instance.m_localToWorldMatrix = nullptr;
  instance.updateAt(1.0);
  ASSERT_NE(instance.m_spriteId, kNoSprite) << "the sprite is taken, nothing written";
  EXPECT_EQ(sprite().m_spriteSizeX, 100.0f);
  instance.m_localToWorldMatrix = &matrix;
  info.m_subTextureIDs[0] = 7; // not in the atlas
  instance.writeSprite();
  EXPECT_EQ(sprite().m_spriteSizeX, 100.0f);
  collection.m_initialised = false;
  PSpriteAnimationInfoInstance other = instance;
  other.m_spriteId = kNoSprite;
  other.writeSprite();
  EXPECT_EQ(other.m_spriteId, kNoSprite) << "an uninitialised collection is left alone";
}

} // namespace
} // namespace Radad::PSprite
