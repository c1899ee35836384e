#include "system/app/teardown.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "system/memory/heap.h"
#include "system/testsupport/heap_fixture.h"
#include "system/thread/sys_semaphore.h"

namespace {

constexpr int32_t kArea = 0;

class RecordingRouter : public sysPhysicsMemoryRouter {
public:
  void release(void* memory, uint32_t size) override {
    released.push_back(memory);
    sizes.push_back(size);
  }
  std::vector<void*> released;
  std::vector<uint32_t> sizes;
};

TEST(MemoryRules, SystemHeapAndSizedReleaseReturnHeapBlocksAndCHeapBlocks) {
  for (sysMemoryRule rule : {sysMemoryRule::SystemHeap, sysMemoryRule::SizedRelease}) {
    const std::size_t before = sysMemGetFreeTotal(kArea);
    void* block = sysMemAlloc(200, 16, kArea, 0);
    ASSERT_NE(block, nullptr);
    ASSERT_LT(sysMemGetFreeTotal(kArea), before);
    sysReleaseObjectMemory(block, rule, 200);
    EXPECT_EQ(sysMemGetFreeTotal(kArea), before);
    EXPECT_TRUE(sysMemCheckArea(kArea));
    // Memory taken before the heaps existed goes back to the C heap (ASan checks the pairing).
    sysReleaseObjectMemory(std::malloc(32), rule, 32);
  }
  sysReleaseObjectMemory(nullptr, sysMemoryRule::SystemHeap, 8);
}

TEST(MemoryRules, PhysicsRuleUsesTheThreadRouterThenTheGlobalOneThenTheHeap) {
  RecordingRouter global;
  RecordingRouter own;
  int32_t object[4];
  struct Case {
    sysPhysicsMemoryRouter* thread;
    sysPhysicsMemoryRouter* global;
    uint16_t recorded;
    RecordingRouter* expectedRouter;
    uint32_t expectedSize;
  };
  const Case cases[] = {
      {&own, &global, 48, &own, 48},
      {nullptr, &global, 48, &global, 48},
      {nullptr, &global, kSysPhysicsSizeOfClass, &global, 96}, // 0xffff: the class size
      {&own, nullptr, 0, &own, 0},
  };
  for (const Case& c : cases) {
    own.released.clear();
    own.sizes.clear();
    global.released.clear();
    global.sizes.clear();
    sysSetThreadPhysicsRouter(c.thread);
    sysSetPhysicsGlobalRouter(c.global);
    sysReleaseObjectMemory(object, sysMemoryRule::PhysicsKit, 96, c.recorded);
    ASSERT_EQ(c.expectedRouter->released.size(), 1u);
    EXPECT_EQ(c.expectedRouter->released[0], object);
    EXPECT_EQ(c.expectedRouter->sizes[0], c.expectedSize);
    EXPECT_EQ(own.released.size() + global.released.size(), 1u);
  }
  // The thread's router belongs to its thread only.
  sysSetThreadPhysicsRouter(&own);
  sysSetPhysicsGlobalRouter(&global);
  own.released.clear();
  global.released.clear();
  std::thread other([&] { sysReleaseObjectMemory(object, sysMemoryRule::PhysicsKit, 96, 16); });
  other.join();
  EXPECT_EQ(own.released.size(), 0u);
  EXPECT_EQ(global.released.size(), 1u);

  // Without a kit the physics rule returns heap memory to the heaps.
  sysSetThreadPhysicsRouter(nullptr);
  sysSetPhysicsGlobalRouter(nullptr);
  const std::size_t before = sysMemGetFreeTotal(kArea);
  void* block = sysMemAlloc(64, 16, kArea, 0);
  ASSERT_NE(block, nullptr);
  sysReleaseObjectMemory(block, sysMemoryRule::PhysicsKit, 64, 64);
  EXPECT_EQ(sysMemGetFreeTotal(kArea), before);
}

// A static object destroyed at process end frees into the heaps: they are
// never released, so the free succeeds and the process ends cleanly.
TEST(MemoryRulesDeathTest, StaticObjectsFreeIntoTheHeapsAtProcessEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct Holder {
          void* block = sysMemAlloc(128, 16, kArea, 0);
          ~Holder() {
            sysReleaseObjectMemory(block, sysMemoryRule::SystemHeap, 128);
            std::_Exit(sysMemCheckArea(kArea) ? 7 : 8);
          }
        };
        static Holder holder;
        std::exit(0);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(SortedPtrArray, InsertKeepsKeyOrderAndPutsEqualKeysAfter) {
  char keys[8];
  sysSortedRecord records[6] = {
      {&keys[5], 1.0f}, {&keys[1], 2.0f}, {&keys[3], 3.0f}, {&keys[3], 4.0f}, {&keys[7], 5.0f}, {&keys[0], 6.0f},
  };
  sysSortedRecord* storage[5] = {};
  sysSortedPtrArray array(storage, 5);
  for (sysSortedRecord& r : records) {
    EXPECT_EQ(array.hasRoom(), array.count() < 5);
    array.insert(&r); // the sixth finds the array full and is ignored
  }
  ASSERT_EQ(array.count(), 5);
  const sysSortedRecord* expected[5] = {&records[1], &records[2], &records[3], &records[0], &records[4]};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(array.at(i), expected[i]) << i;
  }
  EXPECT_FALSE(array.hasRoom());

  EXPECT_EQ(array.find(&keys[1]), 0);
  EXPECT_EQ(array.find(&keys[5]), 3);
  EXPECT_EQ(array.find(&keys[7]), 4);
  const int32_t three = array.find(&keys[3]);
  EXPECT_TRUE(three == 1 || three == 2);
  EXPECT_EQ(array.find(&keys[2]), -1); // inside the range, absent
  EXPECT_EQ(array.find(&keys[0]), -1); // below the range
  EXPECT_EQ(array.find(&keys[7] + 1), -1);

  EXPECT_EQ(array.removeAt(-1), &records[4]);
  EXPECT_EQ(array.removeAt(0), &records[1]);
  EXPECT_EQ(array.removeAt(3), nullptr);
  EXPECT_EQ(array.count(), 3);
  EXPECT_EQ(array.at(0), &records[2]);
  EXPECT_EQ(array.at(2), &records[0]);
}

TEST(SortedPtrArray, SmallestValueScansEveryEntry) {
  char keys[16];
  sysSortedRecord records[11];
  sysSortedRecord* storage[11] = {};
  sysSortedPtrArray array(storage, 11);
  EXPECT_EQ(array.indexOfSmallest(), 0); // empty
  EXPECT_EQ(array.find(&keys[0]), -1);
  EXPECT_EQ(array.removeAt(-1), nullptr);
  for (int32_t i = 0; i < 11; ++i) {
    records[i] = {&keys[i], 100.0f - static_cast<float>(i)};
    array.insert(&records[i]);
  }
  // The smallest in each position: the first, inside a block of four, in the tail.
  for (int32_t where : {0, 3, 6, 10}) {
    const float saved = records[where].value;
    records[where].value = -5.0f;
    EXPECT_EQ(array.indexOfSmallest(), where) << where;
    records[where].value = saved;
  }
  EXPECT_EQ(array.indexOfSmallest(), 10);
  sysSortedRecord* one[1];
  sysSortedPtrArray single(one, 1);
  single.insert(&records[0]);
  EXPECT_EQ(single.indexOfSmallest(), 0);
}

TEST(DefaultRecords, RoomSettingsAndPhysicsParameters) {
  const sysRoomSettings room = sysDefaultRoomSettings();
  const int32_t fields[8] = {1, 0, 0, 256, 4, 0, 2, 1};
  EXPECT_EQ(std::memcmp(room.fields, fields, sizeof fields), 0);
  EXPECT_STREQ(room.name, "RoomNameDefault");
  EXPECT_EQ(room.name[63], '\0');

  int32_t descriptor = 0;
  const sysPhysicsParams params = sysDefaultPhysicsParams(&descriptor);
  EXPECT_EQ(params.scale[0], 1.0f);
  EXPECT_EQ(params.scale2[3], 1.0f);
  EXPECT_EQ(params.gravity[0], 0.0f);
  EXPECT_EQ(params.gravity[1], -19.6f);
  EXPECT_EQ(params.rotation[0], 0.0f);
  EXPECT_EQ(params.rotation[3], 1.0f);
  EXPECT_EQ(params.rotation2[3], 1.0f);
  const float constants[6] = {10.0f, 60.0f, 1.5f, 0.8f, 0.6f, 5.0f};
  EXPECT_EQ(std::memcmp(params.constants, constants, sizeof constants), 0);
  EXPECT_EQ(params.classDescriptor, &descriptor);
  EXPECT_EQ(params.id, -1);
}

TEST(SemaphoreSignal, PostsItsCountOnlyWhenTheSemaphoreExists) {
  EXPECT_FALSE(sysSignalSemaphore(nullptr, 1));
  sysSemaphore semaphore;
  EXPECT_FALSE(sysSignalSemaphore(&semaphore, 1));
  ASSERT_TRUE(semaphore.create(0, 8));
  EXPECT_TRUE(sysSignalSemaphore(&semaphore, 3));
  EXPECT_TRUE(semaphore.wait(3)); // would block for good without the three posts
  semaphore.close();
}

std::vector<std::u16string> g_markers;

TEST(ProfileMarkers, BeginWidensTheNameAndEndCloses) {
  g_markers.clear();
  sysProfileBeginCallback("depth copy"); // no sink: nothing
  sysProfileMarkerSink sink;
  sink.begin = [](const char16_t* name) { g_markers.emplace_back(name); };
  sink.end = [] { g_markers.emplace_back(u"<end>"); };
  sysSetProfileMarkerSink(sink);
  sysProfileBeginCallback("depth copy");
  sysProfileEndCallback();
  sysProfileBeginCallback(std::string(300, 'x').c_str());
  sysSetProfileMarkerSink(sysProfileMarkerSink{});
  ASSERT_EQ(g_markers.size(), 3u);
  EXPECT_EQ(g_markers[0], u"depth copy");
  EXPECT_EQ(g_markers[1], u"<end>");
  EXPECT_EQ(g_markers[2].size(), 255u);
}

} // namespace
