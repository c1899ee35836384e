#include "engine/gameplay/particle_utilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace Radad::PParticle {
namespace {

TEST(HashedRandom, PinnedDrawsAndCounterSteps) {
  // Worked out by hand from the hash: u = 0x09449553 for counter 0,
  // 0x20B1B623 for 1, 0x71CABD6F for 2, 0xC467C93F for 0xFFFFFFFF.
  struct Case {
    uint32_t counter;
    float draw;
  };
  const Case cases[] = {{0u, 0.036202747f}, {1u, 0.12771167f}, {2u, 0.44449982f}, {0xFFFFFFFFu, 0.76720864f}};
  for (const Case& c : cases) {
    uint32_t counter = c.counter;
    EXPECT_FLOAT_EQ(hashedRandom(counter), c.draw) << c.counter;
    EXPECT_EQ(counter, c.counter + 1u);
    uint32_t again = c.counter;
    EXPECT_EQ(hashedRandom(again), hashedRandom(counter = c.counter)) << "same counter, same draw";
  }
}

TEST(HashedRandom, BoxUsesThreeDrawsAndColourFour) {
  Vector4 lo;
  Vector4 hi;
  for (int k = 0; k < 4; ++k) {
    lo.m_elements[k] = -1.0f;
    hi.m_elements[k] = 3.0f;
  }
  uint32_t counter = 0;
  const Vector4 box = randomPointInBox(counter, lo, hi);
  EXPECT_EQ(counter, 3u);
  EXPECT_FLOAT_EQ(box.m_elements[0], -1.0f + 4.0f * 0.036202747f);
  EXPECT_FLOAT_EQ(box.m_elements[2], -1.0f + 4.0f * 0.44449982f);
  EXPECT_EQ(box.m_elements[3], 0.0f);
  counter = 0;
  const Vector4 colour = randomVec4InRange(counter, lo, hi);
  EXPECT_EQ(counter, 4u);
  EXPECT_FLOAT_EQ(colour.m_elements[1], -1.0f + 4.0f * 0.12771167f);
}

TEST(AxisAngleRotation, QuarterTurnAboutZ) {
  Matrix3 r;
  Vector3 z;
  z.m_elements[2] = 1.0f;
  axisAngleRotation(r, 1.5707963f, z);
  EXPECT_NEAR(r.m_elements[0], 0.0f, 1e-6f);
  EXPECT_NEAR(r.m_elements[1], 1.0f, 1e-6f) << "x goes to y";
  EXPECT_NEAR(r.m_elements[4], -1.0f, 1e-6f) << "y goes to -x";
  EXPECT_NEAR(r.m_elements[10], 1.0f, 1e-6f);
}

TEST(UnmapCurrentBuffer, Results) {
  PRendering::PMappableResource primary;
  PRendering::PMappableResource staging;
  PRendering::PDynamicBufferSet set;
  set.m_mapped = true;
  EXPECT_EQ(PRendering::unmapCurrentBuffer(set), kResultMissing) << "no records";
  ASSERT_EQ(set.m_records.resize(2), 0u);
  set.m_currentIndex = 2;
  EXPECT_EQ(PRendering::unmapCurrentBuffer(set), 3u);
  set.m_currentIndex = 1;
  EXPECT_EQ(PRendering::unmapCurrentBuffer(set), kResultMissing) << "record without resource";
  set.m_records[1].m_resource = &primary;
  EXPECT_EQ(PRendering::unmapCurrentBuffer(set), kResultMissing) << "staging resource chosen, absent";
  EXPECT_TRUE(set.m_mapped);
  set.m_records[1].m_stagingResource = &staging;
  EXPECT_EQ(PRendering::unmapCurrentBuffer(set), 0u);
  EXPECT_EQ(staging.m_unmapCount, 1u);
  EXPECT_FALSE(set.m_mapped);
  set.m_flags = PRendering::kDynamicBufferPrimary;
  EXPECT_EQ(PRendering::unmapCurrentBuffer(set), 0u);
  EXPECT_EQ(primary.m_unmapCount, 1u);
}

TEST(EmitterCopies, PortionsKeepFieldsAndZeroState) {
  PEmitterInstancePortion source[2];
  for (int i = 0; i < 2; ++i) {
    std::memset(&source[i], 0xAB + i, sizeof(source[i]));
  }
  alignas(PEmitterInstancePortion) unsigned char storage[sizeof(source)];
  auto* copy = reinterpret_cast<PEmitterInstancePortion*>(storage);
  copyEmitterInstancePortions(copy, source, 2);
  EXPECT_EQ(copy[1].m_fields[31], 0xAC);
  EXPECT_EQ(copy[1].m_state[0], 0u);
  EXPECT_EQ(copy[0].m_state[3], 0u);

  PEmitter a;
  PEmitter b;
  a.m_header = 7;
  a.m_trailer = 9;
  ASSERT_EQ(a.m_entries.resize(2), 0u);
  int marker = 0;
  a.m_entries[1].m_meshSource = &marker;
  copyNamedArrayObject(b, a);
  EXPECT_EQ(b.m_header, 7u);
  EXPECT_EQ(b.m_trailer, 9u);
  ASSERT_EQ(b.m_entries.count(), 2u);
  EXPECT_NE(b.m_entries.data(), a.m_entries.data());
  EXPECT_TRUE(emitsFromMesh(b));
  copyNamedArrayObject(a, a);
  EXPECT_EQ(a.m_entries.count(), 2u);
  b.m_entries[1].m_meshSource = nullptr;
  EXPECT_FALSE(emitsFromMesh(b));
}

TEST(EmitterSetUp, MeshOrSingleMaterial) {
  PEmitter emitter;
  PEmitterInstance source(&emitter);
  EXPECT_EQ(source.m_maxParticleCount, 200u);
  PEmitterInstance copy(&emitter);
  EXPECT_EQ(PEmitterInstance::setUpFromMesh(copy, nullptr, nullptr, nullptr, source), kResultNotFound);
  EXPECT_EQ(PEmitterInstance::setUpWithMaterial(copy, nullptr, nullptr, nullptr, source), kResultNotFound);
  auto* material = reinterpret_cast<PRendering::PMaterial*>(&emitter);
  ASSERT_EQ(copy.m_meshInstance.m_materials.append(material), 0u);
  ASSERT_EQ(copy.m_meshInstance.m_materials.append(material), 0u);
  EXPECT_EQ(PEmitterInstance::setUpWithMaterial(copy, nullptr, material, nullptr, source), 0u);
  EXPECT_EQ(copy.m_meshInstance.m_materials.count(), 1u) << "exactly that material";
}

TEST(EmitterList, AddRemoveAndWaitForUpdates) {
  PEmitterList list;
  PEmitterInstance a;
  PEmitterInstance b;
  PEmitterInstance refused;
  refused.m_notAddable = true;
  EXPECT_EQ(PEmitterList::add(list, &a), 0u);
  EXPECT_EQ(PEmitterList::add(list, &a), 0u);
  EXPECT_EQ(PEmitterList::add(list, &refused), kResultOutOfRange);
  EXPECT_EQ(PEmitterList::add(list, &b), 0u);
  EXPECT_EQ(list.count(), 2u);
  EXPECT_EQ(PEmitterList::remove(list, &refused), kResultNotFound);

  list.beginUpdate();
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    EXPECT_EQ(PEmitterList::remove(list, &a), 0u);
    removed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(removed.load()) << "removal waits for the running update";
  list.endUpdate();
  remover.join();
  EXPECT_TRUE(removed.load());
  EXPECT_EQ(list.count(), 1u);
  EXPECT_EQ(list.at(0), &b);
}

} // namespace
} // namespace Radad::PParticle
