#include "platform/gfx/device.h"
#include "platform/gfx/device_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

TEST(HeadlessDeviceTest, EqualStateDescriptionsShareOneObjectUntilTheLastRelease) {
  HeadlessDevice device;
  const SamplerDesc sampler{0x15, 1, 1, 1, 0.0f, 1, 1, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 1000.0f};
  SamplerDesc otherSampler = sampler;
  otherSampler.borderColor[3] = 1.0f;
  uint8_t desc[40] = {};
  desc[0] = 3;
  uint8_t otherDesc[40] = {};
  otherDesc[39] = 1;

  // Each kind of state: two equal descriptions, then one differing in a late byte.
  struct Case {
    const char* name;
    std::function<int32_t(uint32_t*)> create;
    std::function<int32_t(uint32_t*)> createOther;
  };
  const Case cases[] = {
      {"sampler", [&](uint32_t* id) { return device.createSamplerState(sampler, id); },
       [&](uint32_t* id) { return device.createSamplerState(otherSampler, id); }},
      {"rasterizer", [&](uint32_t* id) { return device.createState(ResourceKind::RasterizerState, desc, 40, id); },
       [&](uint32_t* id) { return device.createState(ResourceKind::RasterizerState, otherDesc, 40, id); }},
      {"blend", [&](uint32_t* id) { return device.createState(ResourceKind::BlendState, desc, 40, id); },
       [&](uint32_t* id) { return device.createState(ResourceKind::BlendState, desc, 39, id); }},
      {"depth-stencil", [&](uint32_t* id) { return device.createState(ResourceKind::DepthStencilState, desc, 40, id); },
       [&](uint32_t* id) { return device.createState(ResourceKind::DepthStencilState, otherDesc, 40, id); }},
  };
  for (const Case& c : cases) {
    device.clearLog();
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t other = 0;
    ASSERT_EQ(kDeviceOk, c.create(&first)) << c.name;
    ASSERT_EQ(kDeviceOk, c.create(&second)) << c.name;
    ASSERT_EQ(kDeviceOk, c.createOther(&other)) << c.name;
    EXPECT_EQ(first, second) << c.name;
    EXPECT_NE(first, other) << c.name;
    EXPECT_EQ(2u, device.log().size()) << c.name;
    EXPECT_EQ(2u, device.referenceCount(first)) << c.name;
    EXPECT_EQ(2u, device.liveCount()) << c.name;

    device.release(first);
    EXPECT_EQ(2u, device.liveCount()) << c.name << ": one holder remains";
    device.release(second);
    EXPECT_EQ(1u, device.liveCount()) << c.name;
    EXPECT_EQ(0u, device.referenceCount(first)) << c.name;
    device.release(first);  // a stray release of a gone object does nothing
    EXPECT_EQ(1u, device.liveCount()) << c.name;

    // Once gone, an equal description makes a new object.
    uint32_t again = 0;
    ASSERT_EQ(kDeviceOk, c.create(&again)) << c.name;
    EXPECT_NE(first, again) << c.name;
    EXPECT_EQ(3u, device.log().size()) << c.name;
  }

  // The same bytes under different kinds are different objects.
  device.clearLog();
  uint32_t rasterizer = 0;
  uint32_t blend = 0;
  ASSERT_EQ(kDeviceOk, device.createState(ResourceKind::RasterizerState, desc, 40, &rasterizer));
  ASSERT_EQ(kDeviceOk, device.createState(ResourceKind::BlendState, desc, 40, &blend));
  EXPECT_NE(rasterizer, blend);
}

TEST(HeadlessDeviceTest, BuffersTexturesAndShadersAreNeverShared) {
  HeadlessDevice device;
  const uint8_t bytes[16] = {7};
  uint32_t ids[6] = {};
  ASSERT_EQ(kDeviceOk, device.createBuffer(ResourceKind::VertexBuffer, bytes, 16, &ids[0]));
  ASSERT_EQ(kDeviceOk, device.createBuffer(ResourceKind::VertexBuffer, bytes, 16, &ids[1]));
  ASSERT_EQ(kDeviceOk, device.createShader(ResourceKind::PixelShader, bytes, 16, &ids[2]));
  ASSERT_EQ(kDeviceOk, device.createShader(ResourceKind::PixelShader, bytes, 16, &ids[3]));
  const TextureDesc desc{28, 2, 2, 1, 1, 1, 0};
  ASSERT_EQ(kDeviceOk, device.createTexture(ResourceKind::Texture2D, desc, bytes, 16, &ids[4]));
  ASSERT_EQ(kDeviceOk, device.createTexture(ResourceKind::Texture2D, desc, bytes, 16, &ids[5]));
  EXPECT_EQ(6u, device.liveCount());
  for (uint32_t id : ids) {
    EXPECT_EQ(1u, device.referenceCount(id));
  }
}

TEST(HeadlessDeviceTest, DeviceObjectReleasesItsReferenceOnce) {
  HeadlessDevice device;
  ScopedDevice guard(&device);
  const uint8_t desc[8] = {1};
  {
    DeviceObject held;
    ASSERT_EQ(kDeviceOk, device.createState(ResourceKind::BlendState, desc, 8, held.receive()));
    DeviceObject shared;
    ASSERT_EQ(kDeviceOk, device.createState(ResourceKind::BlendState, desc, 8, shared.receive()));
    EXPECT_EQ(held.id(), shared.id());
    EXPECT_EQ(2u, device.referenceCount(held.id()));

    // A copy holds nothing, so the two holders still release twice in all.
    DeviceObject copy(held);
    EXPECT_FALSE(copy.isSet());
    shared = held;
    EXPECT_FALSE(shared.isSet());
    EXPECT_EQ(1u, device.referenceCount(held.id()));

    // Receiving a new object drops the old reference first.
    const uint32_t old = held.id();
    ASSERT_EQ(kDeviceOk, device.createBuffer(ResourceKind::IndexBuffer, desc, 8, held.receive()));
    EXPECT_EQ(0u, device.referenceCount(old));
    EXPECT_EQ(1u, device.liveCount());
  }
  EXPECT_EQ(0u, device.liveCount());

  // Without a device the holder just empties.
  DeviceObject orphan;
  ASSERT_EQ(kDeviceOk, device.createBuffer(ResourceKind::IndexBuffer, desc, 8, orphan.receive()));
  {
    ScopedDevice none(nullptr);
    orphan.reset();
  }
  EXPECT_FALSE(orphan.isSet());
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
