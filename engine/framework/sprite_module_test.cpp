#include "engine/framework/modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/framework/application.h"
#include "engine/framework/utility.h"
#include "engine/gameplay/sprite.h"
#include "engine/render/mesh.h"
#include "platform/gfx/device.h"

namespace Radad::PSprite {
namespace {

constexpr float kQuad[4][2] = {{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
constexpr uint16_t kIndices[4] = {0, 1, 2, 3};

// Each case starts and ends with the sprite module terminated, so the quad is
// built from nothing.
class SpriteQuadTest : public ::testing::Test {
protected:
  SpriteQuadTest() { utilitySprite().terminate(); }
  ~SpriteQuadTest() override { utilitySprite().terminate(); }

  // Checks the quad's layout and the contents of the current buffer of each ring.
  static void expectQuad(PGeometry::PMesh* mesh) {
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(1u, mesh->segmentCount());
    PGeometry::PMeshSegment& segment = *mesh->segment(0);
    EXPECT_EQ(PGeometry::kPrimitiveTriangleStrip, segment.m_primitiveType);
    ASSERT_EQ(1u, segment.m_vertexBlockCount);
    PGeometry::PVertexDataBlock& vertices = segment.m_vertexBlocks[0];
    EXPECT_EQ(8u, vertices.m_block.m_elementSize);
    EXPECT_EQ(4u, vertices.m_block.m_elementCount);
    EXPECT_EQ(32u, vertices.m_block.m_byteSize);
    ASSERT_EQ(1u, vertices.m_streamCount);
    EXPECT_EQ(PGeometry::kDataTypeFloat2, vertices.m_streams[0].m_format);
    EXPECT_EQ(0u, vertices.m_streams[0].m_offset);
    EXPECT_EQ(1u, vertices.m_streams[0].m_count);
    EXPECT_FALSE(vertices.m_block.m_ring.isMapped());
    const uint8_t* vertexData = vertices.m_block.m_ring.buffer(vertices.m_block.m_ring.current());
    ASSERT_NE(nullptr, vertexData);
    EXPECT_EQ(0, std::memcmp(vertexData, kQuad, sizeof(kQuad)));

    PGeometry::PIndexDataBlock& indices = segment.m_indexData;
    EXPECT_EQ(4u, indices.m_indexCount);
    EXPECT_EQ(PGeometry::PIndexDataBlock::kIndexType16, indices.m_indexType);
    EXPECT_EQ(8u, indices.m_byteSize);
    EXPECT_FALSE(indices.m_ring.isMapped());
    const uint8_t* indexData = indices.m_ring.buffer(indices.m_ring.current());
    ASSERT_NE(nullptr, indexData);
    EXPECT_EQ(0, std::memcmp(indexData, kIndices, sizeof(kIndices)));
  }

  Platform::Gfx::HeadlessDevice device;
  Platform::Gfx::ScopedDevice deviceGuard{&device};
};

TEST_F(SpriteQuadTest, RequestsShareOneMeshAndWriteTheNextRingBuffers) {
  PGeometry::PMesh* first = getSpriteQuadMesh();
  expectQuad(first);
  PGeometry::PMeshSegment& segment = *first->segment(0);
  const uint32_t vertexRing = segment.m_vertexBlocks[0].m_block.m_ring.current();
  const uint32_t indexRing = segment.m_indexData.m_ring.current();
  EXPECT_EQ(0u, vertexRing);
  EXPECT_EQ(0u, indexRing);
  const PGeometry::PVertexDataBlock* blocks = segment.m_vertexBlocks.get();

  // A second collection's request rewrites the same quad into the next
  // buffer of each ring, in the same mesh and blocks.
  PGeometry::PMesh* second = getSpriteQuadMesh();
  EXPECT_EQ(first, second);
  expectQuad(second);
  EXPECT_EQ(blocks, second->segment(0)->m_vertexBlocks.get());
  const uint32_t count = segment.m_vertexBlocks[0].m_block.m_ring.count();
  EXPECT_EQ((vertexRing + 1) % count, segment.m_vertexBlocks[0].m_block.m_ring.current());
  EXPECT_EQ((indexRing + 1) % segment.m_indexData.m_ring.count(), segment.m_indexData.m_ring.current());

  // The rings wrap back to their first buffer.
  for (uint32_t i = 1; i < count; ++i) {
    getSpriteQuadMesh();
  }
  EXPECT_EQ(vertexRing, segment.m_vertexBlocks[0].m_block.m_ring.current());
  expectQuad(first);
}

TEST_F(SpriteQuadTest, TerminateFreesTheQuadAndTheNextRequestBuildsItAgain) {
  PGeometry::PMesh* mesh = getSpriteQuadMesh();
  ASSERT_NE(nullptr, mesh);
  getSpriteQuadMesh();
  EXPECT_EQ(0, utilitySprite().terminate());
  EXPECT_EQ(0u, mesh->segmentCount());

  PGeometry::PMesh* rebuilt = getSpriteQuadMesh();
  EXPECT_EQ(mesh, rebuilt);
  expectQuad(rebuilt);
  EXPECT_EQ(0u, rebuilt->segment(0)->m_vertexBlocks[0].m_block.m_ring.current());
  EXPECT_EQ(0u, rebuilt->segment(0)->m_indexData.m_ring.current());
}

TEST_F(SpriteQuadTest, WithoutADeviceTheQuadIsDescribedButHasNoBuffers) {
  Platform::Gfx::ScopedDevice none(nullptr);
  PGeometry::PMesh* mesh = getSpriteQuadMesh();
  ASSERT_NE(nullptr, mesh);
  ASSERT_EQ(1u, mesh->segmentCount());
  PGeometry::PMeshSegment& segment = *mesh->segment(0);
  EXPECT_EQ(32u, segment.m_vertexBlocks[0].m_block.m_byteSize);
  EXPECT_EQ(8u, segment.m_indexData.m_byteSize);
  EXPECT_FALSE(segment.m_vertexBlocks[0].m_block.m_ring.exists());
  EXPECT_FALSE(segment.m_indexData.m_ring.exists());
  EXPECT_FALSE(segment.m_indexData.m_ring.isMapped());
}

TEST_F(SpriteQuadTest, ApplicationCollectionsShareTheQuadAndRemovalEmptiesThem) {
  PFramework::PApplication app;
  auto* texture = reinterpret_cast<PRendering::PTexture2D*>(0x1000);
  auto* material = reinterpret_cast<PRendering::PMaterial*>(0x2000);
  PSpriteCollection* first = app.addSpriteCollection(texture, material, 8, true);
  PSpriteCollection* second = app.addSpriteCollection(nullptr, nullptr, 3, false);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(nullptr, app.m_cluster);
  EXPECT_EQ((std::vector<PSpriteCollection*>{first, second}), app.m_spriteCollections);
  EXPECT_EQ(first->m_mesh, second->m_mesh);
  expectQuad(first->m_mesh);
  // The second collection's quad went into the next buffer of each ring.
  EXPECT_EQ(1u, first->m_mesh->segment(0)->m_indexData.m_ring.current());
  EXPECT_EQ(texture, first->m_textureAtlas);
  EXPECT_EQ(material, first->m_material);
  EXPECT_TRUE(first->m_sort);
  EXPECT_FALSE(second->m_sort);
  EXPECT_EQ(8u, first->m_maxSpriteCount);
  EXPECT_EQ(3u, second->m_maxSpriteCount);
  EXPECT_TRUE(first->m_initialised);

  ASSERT_EQ(kResultOk, first->map());
  ASSERT_GE(first->addSprite(), 0);
  ASSERT_GE(first->addSprite(), 0);
  ASSERT_EQ(2u, first->m_currentSpriteCount);
  app.removeSpriteCollection(first);
  EXPECT_EQ((std::vector<PSpriteCollection*>{second}), app.m_spriteCollections);
  EXPECT_EQ(0u, first->m_currentSpriteCount);
  EXPECT_EQ(0u, first->m_nextAvailableSpriteID);
  for (uint32_t i = 0; i < first->m_maxSpriteCount; ++i) {
    EXPECT_EQ(i + 1, first->m_indexMap[i]);
    EXPECT_EQ(kNoSprite, first->m_slotToId[i]);
  }
  // Removing it again, or null, changes nothing.
  app.removeSpriteCollection(first);
  app.removeSpriteCollection(nullptr);
  EXPECT_EQ(1u, app.m_spriteCollections.size());
  // The collection stays in the application's cluster, usable.
  EXPECT_GE(first->addSprite(), 0);
}

} // namespace
} // namespace Radad::PSprite
