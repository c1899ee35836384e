#include "engine/framework/modules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/framework/utility.h"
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

} // namespace
} // namespace Radad::PSprite
