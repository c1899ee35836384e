#include "engine/framework/framework_routines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/cluster/cluster.h"
#include "engine/container/array.h"
#include "engine/framework/framework_reflection.h"
#include "engine/framework/input_mapper.h"
#include "engine/framework/modules.h"
#include "engine/memory/allocation.h"

namespace Radad::PFramework {
namespace {

TEST(RecordedInputTable, KeepsItsFramesOnlyWhenTheCountIsUnchanged) {
  PRecordedInputTable& table = recordedInputTable();
  ASSERT_EQ(kResultOk, resizeRecordedInputTable(3));
  ASSERT_EQ(3, table.m_count);
  ASSERT_NE(nullptr, table.m_frames);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(table.m_frames) % 8);
  table.m_frames[2].m_bytes[151] = 0x7e;
  PRecordedInputFrame* const first = table.m_frames;

  ASSERT_EQ(kResultOk, resizeRecordedInputTable(3));
  EXPECT_EQ(first, table.m_frames);
  EXPECT_EQ(0x7e, table.m_frames[2].m_bytes[151]);

  ASSERT_EQ(kResultOk, resizeRecordedInputTable(5));
  EXPECT_EQ(5, table.m_count);
  ASSERT_EQ(kResultOk, resizeRecordedInputTable(0));
  EXPECT_EQ(0, table.m_count);
  EXPECT_EQ(nullptr, table.m_frames);

  // Storage the table does not own (negative count) is replaced, never freed.
  static PRecordedInputFrame loaded[2];
  table.m_frames = loaded;
  table.m_count = -2;
  ASSERT_EQ(kResultOk, resizeRecordedInputTable(2));
  EXPECT_NE(loaded, table.m_frames);
  EXPECT_EQ(2, table.m_count);
  ASSERT_EQ(kResultOk, resizeRecordedInputTable(0));
}

TEST(ArrayStorageReset, FreesOnlyOwnedStorageThatIsReplaced) {
  struct Case {
    bool owned;
    bool sameStorage;
  } cases[] = {{true, false}, {true, true}, {false, false}};
  static uint8_t borrowed[4];
  for (const Case& c : cases) {
    void* block = c.owned ? engineAllocate(16, 8, -1) : borrowed;
    void* elements = block;
    uint32_t countWord = c.owned ? 4u : (4u | kBorrowedStorageBit);
    void* replacement = c.sameStorage ? block : nullptr;
    resetArrayStorage(&elements, &countWord, replacement);
    EXPECT_EQ(replacement, elements);
    EXPECT_EQ(0u, countWord);
    if (c.owned && c.sameStorage) {
      engineFree(block);  // kept, as it is the new storage
    }
  }
}

TEST(OccluderGeometryModule, TerminationEmptiesEveryClusterOfItsChain) {
  auto& module = static_cast<POccluderGeometry::PUtilityOccluderGeometry&>(POccluderGeometry::utilityOccluderGeometry());
  EXPECT_STREQ("OccluderGeometry", module.m_name);
  EXPECT_EQ(kResultOk, module.terminate());  // no chain yet

  registerFrameworkDeviceClasses();
  PClassDescriptor& cls = PInputs::PInputMap::staticClassDescriptor();
  PCluster first;
  auto* second = new PCluster;  // the chain's owner deletes it
  first.appendToChain(second);
  ASSERT_NE(nullptr, first.createObjects(2, &cls, 0));
  ASSERT_NE(nullptr, second->createObjects(1, &cls, 0));
  module.m_staticClusters = &first;
  EXPECT_EQ(kResultOk, module.terminate());
  module.m_staticClusters = nullptr;
  EXPECT_EQ(nullptr, first.firstList());
  EXPECT_EQ(nullptr, second->firstList());
}

} // namespace
} // namespace Radad::PFramework
