#include "platform/gfx/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace Platform::Gfx {
namespace {

TEST(HeadlessDeviceTest, RecordsCreationsInOrder) {
  HeadlessDevice device;
  const uint8_t pixels[16] = {1, 2, 3};
  uint32_t texture = 0;
  ASSERT_EQ(kDeviceOk, device.createTexture(ResourceKind::Texture2D, TextureDesc{28, 2, 2, 1, 1, 1, 0}, pixels, 16,
                                            &texture));
  uint32_t buffer = 0;
  ASSERT_EQ(kDeviceOk, device.createBuffer(ResourceKind::IndexBuffer, pixels, 6, &buffer));
  uint32_t shader = 0;
  ASSERT_EQ(kDeviceOk, device.createShader(ResourceKind::ComputeShader, pixels, 3, &shader));
  EXPECT_EQ(1u, texture);
  EXPECT_EQ(2u, buffer);
  EXPECT_EQ(3u, shader);
  const std::vector<ResourceRecord> log = device.log();
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ(28u, log[0].format);
  EXPECT_EQ(16u, log[0].byteCount);
  EXPECT_EQ(dataHash(pixels, 16), log[0].dataHash);
  EXPECT_NE(dataHash(pixels, 6), log[0].dataHash);
  EXPECT_EQ(6u, log[1].byteCount);
  EXPECT_EQ(ResourceKind::ComputeShader, log[2].kind);
  device.release(buffer);
  device.release(buffer);
  device.release(42);
  EXPECT_EQ(2u, device.liveCount());
}

TEST(HeadlessDeviceTest, RefusalsAndInjectedFailures) {
  HeadlessDevice device;
  uint32_t id = 0;
  EXPECT_EQ(kDeviceInvalidArg, device.createBuffer(ResourceKind::VertexBuffer, nullptr, 0, &id));
  EXPECT_EQ(kDeviceInvalidArg, device.createBuffer(ResourceKind::Texture2D, nullptr, 4, &id));
  EXPECT_EQ(kDeviceInvalidArg,
            device.createTexture(ResourceKind::Texture3D, TextureDesc{28, 4, 4, 0, 1, 1, 0}, nullptr, 0, &id));
  EXPECT_EQ(kDeviceInvalidArg, device.createShader(ResourceKind::PixelShader, nullptr, 0, &id));
  EXPECT_EQ(kDeviceInvalidArg, device.createState(ResourceKind::SamplerState, nullptr, 0, &id));
  device.setFailure(ResourceKind::BlendState, true);
  const uint8_t desc[8] = {};
  EXPECT_EQ(kDeviceFailed, device.createState(ResourceKind::BlendState, desc, 8, &id));
  EXPECT_EQ(kDeviceOk, device.createState(ResourceKind::RasterizerState, desc, 8, &id));
  device.setFailure(ResourceKind::BlendState, false);
  EXPECT_EQ(kDeviceOk, device.createState(ResourceKind::BlendState, desc, 8, &id));
  EXPECT_EQ(2u, device.log().size());
}

TEST(HeadlessDeviceTest, ThreadsCreatingAtOnceGetDistinctIds) {
  HeadlessDevice device;
  constexpr uint32_t kThreads = 4;
  constexpr uint32_t kEach = 50;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&device, &ids, t] {
      const uint8_t bytes[4] = {1, 2, 3, 4};
      for (uint32_t i = 0; i < kEach; ++i) {
        uint32_t id = 0;
        if (device.createBuffer(ResourceKind::VertexBuffer, bytes, 4, &id) == kDeviceOk) {
          ids[t].push_back(id);
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::vector<uint32_t> all;
  for (const auto& list : ids) {
    all.insert(all.end(), list.begin(), list.end());
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(kThreads * kEach, all.size());
  EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
  EXPECT_EQ(kThreads * kEach, device.log().size());
}

TEST(HeadlessDeviceTest, ScopedDeviceInstallsADeviceOrNone) {
  Device* headless = currentDevice();
  ASSERT_NE(nullptr, headless);
  HeadlessDevice mine;
  {
    ScopedDevice guard(&mine);
    EXPECT_EQ(&mine, currentDevice());
    {
      ScopedDevice none(nullptr);
      EXPECT_EQ(nullptr, currentDevice());
    }
    EXPECT_EQ(&mine, currentDevice());
  }
  EXPECT_EQ(headless, currentDevice());
}

} // namespace
} // namespace Platform::Gfx
