#include "effect_runtime/core/effect_system.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "effect_runtime/device/graphics_device.h"

namespace {

// Counts what goes through it; can refuse.
class CountingAllocator final : public EffectAllocator {
public:
  void* allocate(std::size_t size, std::size_t alignment) override {
    if (refuse) {
      return nullptr;
    }
    ++allocations;
    lastSize = size;
    return std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) / 16 * 16);
  }
  void release(void* pointer) override {
    ++releases;
    std::free(pointer);
  }
  bool refuse = false;
  int32_t allocations = 0;
  int32_t releases = 0;
  std::size_t lastSize = 0;
};

TEST(EffectHeaderTest, OnlyTheMatchingVersionAndSizesPass) {
  EXPECT_TRUE(EffectHeaderCheck(EffectCurrentHeader()));
  struct Case {
    const char* what;
    int32_t index; // -1: the version word
    uint32_t value;
  };
  const Case cases[] = {
      {"older version", -1, 0x102001}, {"short size", 0, 1},  {"int size", 1, 8},
      {"wide size", 2, 4},             {"vector size", 3, 12}, {"last size", 4, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectHeader header = EffectCurrentHeader();
    if (c.index < 0) {
      header.version = c.value;
    } else {
      header.typeSizes[c.index] = c.value;
    }
    EXPECT_FALSE(EffectHeaderCheck(header));
  }
}

class EffectSystemTest : public ::testing::Test {
protected:
  void TearDown() override {
    EffectSystemEnd();
    EffectSetAllocator(nullptr);
  }
  CountingAllocator allocator;
};

TEST_F(EffectSystemTest, StartNeedsAnAllocatorAndAPositiveCount) {
  EXPECT_FALSE(EffectSystemStart(128));
  EffectSetAllocator(&allocator);
  EXPECT_FALSE(EffectSystemStart(0));
  allocator.refuse = true;
  EXPECT_FALSE(EffectSystemStart(128));
  EXPECT_FALSE(EffectSystemStarted());
  allocator.refuse = false;
  ASSERT_TRUE(EffectSystemStart(128));
  EXPECT_EQ(EffectSystemCapacity(), 128);
  EXPECT_FALSE(EffectSystemStart(128)); // already started
  EXPECT_EQ(allocator.allocations, 1);
}

TEST_F(EffectSystemTest, EndFreesThroughTheAllocatorThatStartedIt) {
  EffectSetAllocator(&allocator);
  ASSERT_TRUE(EffectSystemStart(128));
  CountingAllocator other;
  EffectSetAllocator(&other);
  EffectSystemEnd();
  EXPECT_EQ(allocator.releases, 1);
  EXPECT_EQ(other.releases, 0);
  EXPECT_FALSE(EffectSystemStarted());
  EffectSystemEnd(); // nothing left to end
  EXPECT_EQ(allocator.releases, 1);
}

TEST_F(EffectSystemTest, GraphicsDeviceKeepsItsDeviceAndComesFromTheAllocator) {
  int device = 0;
  int context = 0;
  EXPECT_EQ(createEffectGraphicsDevice(nullptr, &device, &context), nullptr);
  EffectGraphicsDevice* graphics = createEffectGraphicsDevice(&allocator, &device, &context);
  ASSERT_NE(graphics, nullptr);
  EXPECT_EQ(graphics->device, &device);
  EXPECT_EQ(graphics->immediateContext, &context);
  EXPECT_EQ(allocator.allocations, 1);
  destroyEffectGraphicsDevice(graphics);
  EXPECT_EQ(allocator.releases, 1);
  destroyEffectGraphicsDevice(nullptr);
}

} // namespace
