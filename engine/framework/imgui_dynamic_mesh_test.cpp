#include "engine/framework/imgui_dynamic_mesh.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tty.h"
#include "engine/renderer/render_thread.h"

namespace Radad::PFramework::PImGuiInternal {
namespace {

using Radad::PRendering::PRenderThread;
using Radad::PRendering::PScissorRect;

// A frame of draw lists built in code, without an ImGui context.
struct Frame {
  std::vector<std::unique_ptr<ImDrawList>> lists;
  std::vector<ImDrawList*> pointers;
  ImDrawData data;

  ImDrawList& addList(uint32_t vertexCount, const std::vector<ImDrawIdx>& indices) {
    lists.push_back(std::make_unique<ImDrawList>(nullptr));
    ImDrawList& list = *lists.back();
    for (uint32_t v = 0; v < vertexCount; ++v) {
      ImDrawVert vertex;
      vertex.pos = ImVec2(static_cast<float>(v), static_cast<float>(v) + 0.5f);
      vertex.uv = ImVec2(0.25f * static_cast<float>(v), 0.75f);
      vertex.col = IM_COL32(255, 0, 51, 128);
      list.VtxBuffer.push_back(vertex);
    }
    for (ImDrawIdx index : indices)
      list.IdxBuffer.push_back(index);
    return list;
  }
  static void addCommand(ImDrawList& list, uint32_t elements, ImVec4 clip, ImTextureID texture) {
    ImDrawCmd command;
    command.ElemCount = elements;
    command.ClipRect = clip;
    command.TextureId = texture;
    list.CmdBuffer.push_back(command);
  }
  ImDrawData* finish() {
    pointers.clear();
    data.Clear();
    for (auto& list : lists) {
      pointers.push_back(list.get());
      data.TotalVtxCount += list->VtxBuffer.Size;
      data.TotalIdxCount += list->IdxBuffer.Size;
    }
    data.Valid = true;
    data.CmdLists = pointers.data();
    data.CmdListsCount = static_cast<int>(pointers.size());
    return &data;
  }
};

uint32_t u32At(const uint8_t* block, uint32_t offset) {
  uint32_t value;
  std::memcpy(&value, block + offset, 4);
  return value;
}

// The two lists of 4 and 6 vertices: packed totals, commands, vertices and
// indices offset by the vertices before each list, all inside the block.
TEST(ImGuiDynamicMeshTest, PacksTwoListsIntoOneVertexRange) {
  Frame frame;
  ImDrawList& first = frame.addList(4, {0, 1, 2, 0, 2, 3});
  Frame::addCommand(first, 6, ImVec4(1.5f, 2.5f, 100.0f, 50.0f), reinterpret_cast<ImTextureID>(0x1234));
  ImDrawList& second = frame.addList(6, {0, 1, 2, 3, 4, 5, 5, 4, 0});
  Frame::addCommand(second, 3, ImVec4(0, 0, 10, 10), nullptr);
  Frame::addCommand(second, 6, ImVec4(5, 5, 20, 20), nullptr);
  PImGuiDynamicMeshInstance instance(frame.finish());

  const uint32_t size = instance.getDataSize();
  EXPECT_EQ(size, 32u + 3 * 48 + 10 * 20 + 15 * 2);
  // A guard past the block catches any write beyond the size answered.
  std::vector<uint8_t> block(size + 16, 0xEE);
  ASSERT_EQ(instance.writeData(block.data()), 0u);
  for (uint32_t i = size; i < block.size(); ++i)
    ASSERT_EQ(block[i], 0xEE) << i;

  EXPECT_EQ(u32At(block.data(), 16), 10u);
  EXPECT_EQ(u32At(block.data(), 20), 15u);
  EXPECT_EQ(u32At(block.data(), 24), 3u);
  PImGuiCommand command;
  std::memcpy(&command, block.data() + 32, sizeof(command));
  EXPECT_EQ(command.m_elementCount, 6u);
  EXPECT_EQ(command.m_clip[0], 1.5f);
  EXPECT_EQ(command.m_clip[3], 50.0f);
  EXPECT_EQ(command.m_texture, 0x1234u);
  EXPECT_EQ(command.m_callback, 0u);
  std::memcpy(&command, block.data() + 32 + 2 * 48, sizeof(command));
  EXPECT_EQ(command.m_elementCount, 6u);
  EXPECT_EQ(command.m_clip[0], 5.0f);

  const uint8_t* vertices = block.data() + 32 + 3 * 48;
  PImGuiVertex vertex;
  std::memcpy(&vertex, vertices + 5 * 20, sizeof(vertex));  // the second list's vertex 1
  EXPECT_EQ(vertex.m_x, 1.0f);
  EXPECT_EQ(vertex.m_y, 1.5f);
  EXPECT_EQ(vertex.m_u, 0.25f);
  EXPECT_EQ(vertex.m_v, 0.75f);
  EXPECT_EQ(vertex.m_rgba[0], 255u);
  EXPECT_EQ(vertex.m_rgba[2], 51u);
  EXPECT_EQ(vertex.m_rgba[3], 128u);

  const uint8_t* indexBytes = vertices + 10 * 20;
  std::vector<uint16_t> indices(15);
  std::memcpy(indices.data(), indexBytes, 30);
  const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 4};
  EXPECT_EQ(indices, expected);
  EXPECT_EQ(indexBytes + 30, block.data() + size);  // the last index ends the block
}

TEST(ImGuiDynamicMeshTest, EmptyFramesAndMissingBlocks) {
  Frame noIndices;
  noIndices.addList(3, {});
  Frame::addCommand(*noIndices.lists.back(), 0, ImVec4(0, 0, 1, 1), nullptr);
  PImGuiDynamicMeshInstance empty(noIndices.finish());
  EXPECT_EQ(empty.getDataSize(), 0u);
  EXPECT_EQ(empty.writeData(nullptr), 1u);

  ImGuiContext* context = ImGui::CreateContext();
  PImGuiDynamicMeshInstance current;  // no frame rendered: no draw data
  EXPECT_EQ(current.getDataSize(), 0u);
  uint8_t block[64];
  EXPECT_EQ(current.writeData(block), 21u);
  ImGui::DestroyContext(context);

  PImGuiDynamicMesh mesh;
  Radad::PRendering::PRenderTargetInfo target{1280, 720, nullptr};
  EXPECT_FALSE(mesh.draw(target, nullptr));
}

struct TtyCapture : PTTYCallback {
  std::string text;
  uint32_t messages = 0;
  TtyCapture() { ttySetCallback(this); }
  ~TtyCapture() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t level, const char* message) override {
    if (level == 1) {
      text += message;
      ++messages;
    }
    return 0;
  }
  bool isLevelEnabled(uint32_t) override { return true; }
};

// 16-bit indices address 65,535 vertices: a larger frame packs and draws
// nothing instead of wrapping, and says so once.
TEST(ImGuiDynamicMeshTest, FrameOfMoreThan65535VerticesIsNotPacked) {
  TtyCapture capture;
  Frame frame;
  ImDrawList& first = frame.addList(40000, {0, 1, 2});
  Frame::addCommand(first, 3, ImVec4(0, 0, 10, 10), nullptr);
  ImDrawList& second = frame.addList(25536, {0, 1, 2});
  Frame::addCommand(second, 3, ImVec4(0, 0, 10, 10), nullptr);
  PImGuiDynamicMeshInstance instance(frame.finish());
  EXPECT_EQ(instance.getDataSize(), 0u);
  std::vector<uint8_t> block(64, 0xEE);
  EXPECT_EQ(instance.writeData(block.data()), 5u);
  EXPECT_EQ(block[16], 0xEE);
  EXPECT_EQ(instance.getDataSize(), 0u);
  EXPECT_LE(capture.messages, 1u);  // once per process (an earlier test may have said it)

  Frame fits;
  ImDrawList& list = fits.addList(65535, {0, 1, 65534});
  Frame::addCommand(list, 3, ImVec4(0, 0, 10, 10), nullptr);
  PImGuiDynamicMeshInstance largest(fits.finish());
  EXPECT_EQ(largest.getDataSize(), 32u + 48 + 65535 * 20 + 6);
}

TEST(ImGuiDynamicMeshTest, ClipCoordinatesTruncateExplicitly) {
  struct Case {
    float value;
    int32_t want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{12.7f, 12},           {-3.9f, -3},
                        {0.0f, 0},             {2147483520.0f, 2147483520},
                        {2147483648.0f, INT32_MIN}, {3e9f, INT32_MIN},
                        {-2147483648.0f, INT32_MIN}, {-3e9f, INT32_MIN},
                        {nan, INT32_MIN},      {std::numeric_limits<float>::infinity(), INT32_MIN}};
  for (const Case& c : cases)
    EXPECT_EQ(truncateClip(c.value), c.want) << c.value;

  struct ScissorCase {
    float clip[4];
    int32_t reference;
    PScissorRect want;
  };
  const ScissorCase scissors[] = {
      // Inside the window, full-window viewport (reference = height).
      {{10.9f, 20.2f, 300.5f, 400.0f}, 720, {10, 20, 300, 400}},
      // Reaching outside the window: clamped to 0 .. size - 1.
      {{-50.0f, -20.0f, 5000.0f, 3000.0f}, 720, {0, 0, 1279, 719}},
      // NaN and out-of-range values become the smallest integer, then 0.
      {{nan, 10.0f, 3e9f, nan}, 720, {0, 10, 0, 0}},
      // A viewport whose top is 100 pixels below the window's top.
      {{0.0f, 0.0f, 100.0f, 50.0f}, 620, {0, -100, 100, -50}},
  };
  for (const ScissorCase& c : scissors) {
    const PScissorRect rect = scissorFor(c.clip, 1280, 720, c.reference);
    EXPECT_EQ(rect.left, c.want.left);
    EXPECT_EQ(rect.top, c.want.top);
    EXPECT_EQ(rect.right, c.want.right);
    EXPECT_EQ(rect.bottom, c.want.bottom);
  }
}

struct FormatTable : Radad::PRendering::PMaterialState {
  uint32_t textureFormat(const void* texture) const override { return texture == reinterpret_cast<void*>(8) ? 8 : 28; }
};

// Streams from the packed block, then the draw through the renderer and the
// render thread: one scissor, blend state and texture per command.
TEST(ImGuiDynamicMeshTest, FillsStreamsAndDrawsEachCommand) {
  Frame frame;
  ImDrawList& list = frame.addList(3, {0, 1, 2, 2, 1, 0});
  Frame::addCommand(list, 3, ImVec4(-5, -5, 2000, 2000), reinterpret_cast<ImTextureID>(8));
  Frame::addCommand(list, 3, ImVec4(10, 20, 30, 40), reinterpret_cast<ImTextureID>(16));
  PImGuiDynamicMeshInstance instance(frame.finish());
  std::vector<uint8_t> block(instance.getDataSize());
  ASSERT_EQ(instance.writeData(block.data()), 0u);

  PImGuiDynamicMesh mesh;
  Radad::PGeometry::PDynamicStream streams[3] = {
      {nullptr, 0, kPositionStride, 0, 0}, {nullptr, 0, kColourStride, 0, 0}, {nullptr, 0, kTexCoordStride, 0, 0}};
  uint32_t indexCount = 0;
  ASSERT_EQ(mesh.prepareStreams(block.data(), streams, 3, &indexCount), 0u);
  EXPECT_EQ(indexCount, 6u);
  EXPECT_EQ(streams[0].m_byteSize, 32u);  // 3 x 8 rounded up to 16
  EXPECT_EQ(streams[1].m_byteSize, 48u);
  EXPECT_EQ(streams[2].m_count, 3u);
  EXPECT_EQ(streams[2].m_mark, 4u);

  alignas(16) float positions[8] = {};
  alignas(16) float colours[12] = {};
  alignas(16) float texCoords[8] = {};
  uint16_t indices[6] = {};
  streams[0].m_data = reinterpret_cast<uint8_t*>(positions);
  streams[1].m_data = reinterpret_cast<uint8_t*>(colours);
  Radad::PGeometry::PDynamicIndices indexBuffer{indices, 0};
  EXPECT_EQ(mesh.fillStreams(block.data(), streams, 3, &indexBuffer), 1u);  // a stream is missing
  streams[2].m_data = reinterpret_cast<uint8_t*>(texCoords);
  uint32_t stored = 0;
  ASSERT_EQ(mesh.fillStreamsAndCount(block.data(), streams, 3, &indexBuffer, &stored), 0u);
  EXPECT_EQ(stored, 6u);
  EXPECT_EQ(positions[4], 2.0f);
  EXPECT_EQ(positions[5], 2.5f);
  EXPECT_FLOAT_EQ(colours[4], 1.0f);
  EXPECT_FLOAT_EQ(colours[6], 0.2f);
  EXPECT_FLOAT_EQ(colours[7], 128.0f / 255.0f);
  EXPECT_EQ(texCoords[2], 0.25f);
  EXPECT_EQ(indices[3], 2u);
  EXPECT_EQ(currentDrawData(), block.data());

  struct ThreadGuard {
    ~ThreadGuard() { PRenderThread::getInstance().stop(); }
  } threadGuard;
  ASSERT_EQ(PRenderThread::getInstance().start(), 0u);
  std::vector<uint8_t> commandArea(16 * 4096), dataArea(16 * 4096);
  Radad::PRendering::PRenderer renderer;
  ASSERT_EQ(renderer.createSemaphore(), 0u);
  ASSERT_EQ(renderer.init(commandArea.data(), commandArea.size(), dataArea.data(), dataArea.size(), 16), 0u);
  ASSERT_EQ(renderer.setViewport(0, 0, 1280, 720), 0u);

  FormatTable formats;
  Radad::PRendering::setAlphaBlendingEnabled(false);
  ASSERT_TRUE(mesh.draw({1280, 720, &renderer}, &formats));
  EXPECT_EQ(currentDrawData(), nullptr);
  EXPECT_FALSE(mesh.draw({1280, 720, &renderer}, &formats));
  ASSERT_EQ(renderer.flush(), 0u);
  PRenderThread::getInstance().flush();
  Radad::PRendering::PRenderStatistics stats = renderer.statistics();
  EXPECT_EQ(stats.drawCalls, 2u);
  EXPECT_EQ(stats.indicesDrawn, 6u);
  EXPECT_EQ(stats.lastBlendState, 4u);
  EXPECT_EQ(stats.lastSampler, 57u);
  EXPECT_EQ(stats.lastScissor.left, 10);
  EXPECT_EQ(stats.lastScissor.top, 20);
  EXPECT_EQ(stats.lastScissor.right, 30);
  EXPECT_EQ(stats.lastScissor.bottom, 40);
  // Viewport, 2 scissors, one blend state (unchanged for the second), 2 textures, 2 draws.
  EXPECT_EQ(stats.commandsExecuted, 8u);

  // With alpha blending on: state 35; the first command's format-8 texture gets sampler 42.
  Radad::PRendering::setAlphaBlendingEnabled(true);
  ASSERT_EQ(mesh.fillStreams(block.data(), streams, 3, &indexBuffer), 0u);
  Frame single;
  ImDrawList& only = single.addList(3, {0, 1, 2});
  Frame::addCommand(only, 3, ImVec4(0, 0, 1, 1), reinterpret_cast<ImTextureID>(8));
  PImGuiDynamicMeshInstance singleInstance(single.finish());
  std::vector<uint8_t> singleBlock(singleInstance.getDataSize());
  ASSERT_EQ(singleInstance.writeData(singleBlock.data()), 0u);
  ASSERT_EQ(mesh.fillStreams(singleBlock.data(), streams, 3, &indexBuffer), 0u);
  ASSERT_TRUE(mesh.draw({1280, 720, &renderer}, &formats));
  ASSERT_EQ(renderer.flush(), 0u);
  PRenderThread::getInstance().flush();
  stats = renderer.statistics();
  EXPECT_EQ(stats.lastBlendState, 35u);
  EXPECT_EQ(stats.lastSampler, 42u);
  EXPECT_EQ(stats.drawCalls, 3u);
  renderer.terminate();
}

} // namespace
} // namespace Radad::PFramework::PImGuiInternal
