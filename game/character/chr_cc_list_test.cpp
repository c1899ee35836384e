#include "game/character/chr_cc_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/character/chr_base.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"

namespace {

// Packs parts end to end into a block.
std::vector<uint8_t> pack(std::initializer_list<const CChrCcObj*> parts) {
  uint32_t size = 0;
  for (const CChrCcObj* p : parts)
    size += p->packedSize();
  std::vector<uint8_t> block(size);
  uint8_t* at = block.data();
  for (const CChrCcObj* p : parts)
    at = p->write(at);
  EXPECT_EQ(at, block.data() + size);
  return block;
}

std::vector<CChrCcNode*> order(const CChrCcList& list) {
  std::vector<CChrCcNode*> v;
  for (CChrCcNode* n = list.first; n != nullptr; n = n->next)
    v.push_back(n);
  return v;
}

TEST(ChrCcList, AddKeepsPriorityOrderWithTiesInInsertionOrder) {
  CChrCcList list;
  CChrCcNode n[5];
  const int8_t priorities[5] = {2, 0, 2, -1, 0};
  for (int32_t i = 0; i < 5; ++i) {
    n[i].priority = priorities[i];
    EXPECT_TRUE(list.addFilter(&n[i], i % 2 == 0));
  }
  EXPECT_FALSE(list.addFilter(nullptr, false));
  EXPECT_EQ(order(list), (std::vector<CChrCcNode*>{&n[3], &n[1], &n[4], &n[0], &n[2]}));
  EXPECT_EQ(list.last, &n[2]);
  list.removeFilter(&n[1], true);
  list.removeFilter(&n[1], true);  // not in the list: nothing
  EXPECT_EQ(order(list), (std::vector<CChrCcNode*>{&n[3], &n[4], &n[0], &n[2]}));
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(n[1].list, nullptr);
}

TEST(ChrCcList, EndingTellsEveryNodeAndUnlinksThem) {
  struct Noted : CChrCcNode {
    void onListEnd() override { ++ends; }
    int32_t ends = 0;
  };
  Noted a, b;
  {
    CChrCcList list;
    list.addFilter(&a, false);
    list.addFilter(&b, false);
  }
  EXPECT_EQ(a.ends, 1);
  EXPECT_EQ(b.ends, 1);
  EXPECT_EQ(a.list, nullptr);
  EXPECT_EQ(b.next, nullptr);
}

int32_t countCalls(CChrCcNode*, uintptr_t user) {
  ++*reinterpret_cast<int32_t*>(user);
  return 0;
}

// Update steps of one node: kind 3 is met at once (no world), kind 7 (no
// routine) waits, a node without a block fails.
TEST(ChrCcList, UpdateMeetsFailsAndTimesOut) {
  CChrCcObjChrSort sort;
  const std::vector<uint8_t> block = pack({&sort});
  struct Case {
    std::string name;
    int8_t kind;
    bool withBlock;
    float timer;
    uint8_t mask;
    int32_t category;
    int32_t steps;
    // After the steps: state, end reason, still listed, callbacks.
    uint8_t state;
    uint8_t reason;
    bool listed;
    int32_t calls;
  };
  const std::vector<Case> cases = {
      {"met: callback once, still listed", 3, true, -1.0f, 1, -1, 1, CChrCcNode::kMet, 0, true, 1},
      {"met: removed at the next update", 3, true, -1.0f, 1, -1, 2, CChrCcNode::kMet, 0, false, 1},
      {"failure: removed at once", 3, false, -1.0f, 1, -1, 1, CChrCcNode::kEnded, CChrCcNode::kFailed, false, 0},
      {"mask 0: removed", 3, true, -1.0f, 0, -1, 1, CChrCcNode::kRunning, 0, false, 0},
      {"other category: skipped", 3, true, -1.0f, 1u << 3, 2, 3, CChrCcNode::kRunning, 0, true, 0},
      {"its category runs", 3, true, -1.0f, 1u << 3, 3, 1, CChrCcNode::kMet, 0, true, 1},
      {"negative timer never times out", 7, true, -0.0001f, 1, -1, 50, CChrCcNode::kRunning, 0, true, 0},
      {"timer runs out", 7, true, 0.25f, 1, -1, 3, CChrCcNode::kEnded, CChrCcNode::kTimedOut, true, 0},
      {"timer not yet out", 7, true, 0.35f, 1, -1, 3, CChrCcNode::kRunning, 0, true, 0},
      {"timed out: removed next update", 7, true, 0.25f, 1, -1, 4, CChrCcNode::kEnded, CChrCcNode::kTimedOut,
       false, 0},
  };
  for (const Case& c : cases) {
    CChrCcList list;
    CChrCcNode node;
    int32_t calls = 0;
    node.checkKind = c.kind;
    node.params = c.withBlock ? block.data() : nullptr;
    node.timer = c.timer;
    node.categoryMask = c.mask;
    node.callback = countCalls;
    node.user = reinterpret_cast<uintptr_t>(&calls);
    list.addFilter(&node, false);
    for (int32_t s = 0; s < c.steps; ++s)
      list.update(0.1f, c.category);
    EXPECT_EQ(node.state, c.state) << c.name;
    EXPECT_EQ(node.endReason, c.reason) << c.name;
    EXPECT_EQ(node.list == &list, c.listed) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
    if (c.timer == 0.25f && node.state == CChrCcNode::kEnded) {
      EXPECT_EQ(node.timer, 0.0f) << c.name;
    }
  }
  EXPECT_EQ(chrCcEndCallback(nullptr, 0), 0xFF);
}

TEST(ChrCcParts, PackedFormsReadBackAndTheSortArraysPointInsideTheBlock) {
  const uint32_t ids[3] = {55984, 59013, 56124};
  const uint64_t values[3] = {1, 0x1122334455667788ull, 3};
  ChrCcObjChrSort s;
  s.mode = 5;
  s.capacity = 65;
  s.ids = ids;
  s.n = 3;
  s.values = values;
  const CChrCcObjChrSort sort(s);
  ChrCcObjChrSight sightValue;
  sightValue.radius = 7.5f;
  sightValue.halfAngleDegrees = 45;
  sightValue.above = 3;
  sightValue.below = -2;
  const CChrCcObjChrSight sight(sightValue);
  EXPECT_EQ(sort.packedSize(), 56u + 36u);
  const std::vector<uint8_t> block = pack({&sort, &sight});
  ASSERT_EQ(block.size(), 56u + 36u + 24u);

  CChrCcObjChrSort sortBack;
  CChrCcObjChrSight sightBack;
  const uint8_t* end = sightBack.read(sortBack.read(block.data()));
  EXPECT_EQ(end, block.data() + block.size());
  EXPECT_EQ(sortBack.value.word, 4u);
  EXPECT_EQ(sortBack.value.mode, 5u);
  EXPECT_EQ(sortBack.value.capacity, 65u);
  ASSERT_EQ(sortBack.value.n, 3u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(sortBack.value.ids), block.data() + 56);
  EXPECT_EQ(sortBack.value.values, block.data() + 68);
  EXPECT_EQ(sortBack.value.ids[1], 59013u);
  EXPECT_EQ(sortBack.value.value(1), 0x1122334455667788ull);
  EXPECT_EQ(sightBack.value.radius, 7.5f);
  EXPECT_EQ(sightBack.value.halfAngleDegrees, 45);
  EXPECT_EQ(sightBack.value.below, -2);

  // No ids: both array fields null.
  const CChrCcObjChrSort empty;
  const std::vector<uint8_t> e = pack({&empty});
  CChrCcObjChrSort emptyBack;
  emptyBack.read(e.data());
  EXPECT_EQ(emptyBack.value.ids, nullptr);
  EXPECT_EQ(emptyBack.value.values, nullptr);
}

// ---- Check kinds over a scripted world

class ChrCcCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    world.select = [](const ChrCcObjChrSort& args) {
      ChrCcSelection s;
      s.count = static_cast<int32_t>(g_pool.size());
      s.chrs = args.out != nullptr ? args.out : new CAtkObjBase*[g_pool.size() + 1];
      s.owned = args.out == nullptr;
      for (size_t i = 0; i < g_pool.size(); ++i)
        s.chrs[i] = g_pool[i];
      ++g_selections;
      return s;
    };
    world.modelSegmentTest = [](const CChrBase* chr, const float4&, const float4&) { return chr == g_modelHit; };
    world.worldSegmentTest = [](float4* hit, const float4& start, const float4& end, uint32_t f0, uint32_t f1,
                                int32_t mode) {
      g_segment[0] = start;
      g_segment[1] = end;
      g_filters[0] = f0;
      g_filters[1] = f1;
      g_mode = mode;
      *hit = float4{1.0f, 2.0f, 3.0f, 1.0f};
      return g_worldHits;
    };
    setChrCcWorld(&world);
    g_pool.clear();
    g_selections = 0;
    g_modelHit = nullptr;
    g_worldHits = false;
  }
  void TearDown() override { setChrCcWorld(nullptr); }

  CTestChr& make(float x, float z, float yaw = 0.0f) {
    cells.push_back(std::make_unique<CChrBase*>(nullptr));
    chars.push_back(std::make_unique<CTestChr>(cells.back().get(), static_cast<uint32_t>(chars.size() + 1) << 16));
    CTestChr& c = *chars.back();
    c.position = float4{x, 0.0f, z, 1.0f};
    c.yaw = yaw;
    *cells.back() = &c;
    return c;
  }
  ChrHandle handleOf(CTestChr& c) {
    ChrHandle h;
    h.slot = cells[static_cast<size_t>(c.getCharaId() - 1)].get();
    h.serial.value = 0;
    return h;
  }
  int32_t run(int8_t kind, const std::vector<uint8_t>& block, int32_t category = 1) {
    node = std::make_unique<CChrCcNode>();
    node->checkKind = kind;
    node->params = block.data();
    return runChrCcCheck(*node, category);
  }

  static inline std::vector<CAtkObjBase*> g_pool;
  static inline int32_t g_selections = 0;
  static inline const CChrBase* g_modelHit = nullptr;
  static inline bool g_worldHits = false;
  static inline float4 g_segment[2] = {};
  static inline uint32_t g_filters[2] = {};
  static inline int32_t g_mode = 0;

  ChrCcWorld world;
  std::unique_ptr<CChrCcNode> node;
  std::vector<std::unique_ptr<CChrBase*>> cells;
  std::vector<std::unique_ptr<CTestChr>> chars;
};

TEST_F(ChrCcCheckTest, SightAndRoundKeepTheCharactersInTheirFan) {
  CTestChr& viewer = make(0.0f, 0.0f);
  CTestChr& ahead = make(0.0f, 3.0f);
  CTestChr& behind = make(0.0f, -3.0f);
  g_pool = {&ahead, &behind};
  const CChrCcObjChrSort sort;
  ChrCcObjChrSight s;
  s.viewer = handleOf(viewer);
  s.radius = 5.0f;
  s.halfAngleDegrees = 30;
  s.above = 5;
  s.below = -5;
  const CChrCcObjChrSight sight(s);
  const std::vector<uint8_t> block = pack({&sort, &sight});
  EXPECT_EQ(run(0, block, 1), 1);
  ASSERT_EQ(node->resultCount, 1u);
  EXPECT_EQ(node->resultChrs()[0], &ahead);
  EXPECT_EQ(node->resultOwned, 1);
  // Any other category fails without selecting.
  g_selections = 0;
  EXPECT_EQ(run(0, block, 0), -1);
  EXPECT_EQ(g_selections, 0);
  // Nobody in the fan.
  g_pool = {&behind};
  EXPECT_EQ(run(0, block, 1), -1);
  EXPECT_EQ(node->resultCount, 0u);

  // Round: every side within the radius.
  ChrCcObjChrRound r;
  r.centre = handleOf(viewer);
  r.radius = 3.0f;
  r.above = 1;
  r.below = -1;
  const CChrCcObjChrRound round(r);
  g_pool = {&ahead, &behind};
  EXPECT_EQ(run(1, pack({&sort, &round})), 1);
  EXPECT_EQ(node->resultCount, 2u);
  r.radius = 2.0f;
  EXPECT_EQ(run(1, pack({&sort, &round})), 1);
  const CChrCcObjChrRound small(r);
  EXPECT_EQ(run(1, pack({&sort, &small})), -1);

  // Without a world both answer 1.
  setChrCcWorld(nullptr);
  EXPECT_EQ(run(0, block, 1), 1);
  EXPECT_EQ(run(1, pack({&sort, &small})), 1);
}

TEST_F(ChrCcCheckTest, SegmentSelectionAndSightKinds) {
  CTestChr& viewer = make(0.0f, 0.0f);
  CTestChr& a = make(0.0f, 3.0f);
  CTestChr& b = make(2.0f, 3.0f);
  g_pool = {&a, &b};
  const CChrCcObjChrSort sort;
  const CChrCcObjSegment segment;
  // Kind 2: the first character the segment hits; 1 either way.
  g_modelHit = &b;
  EXPECT_EQ(run(2, pack({&sort, &segment})), 1);
  EXPECT_EQ(node->resultChr(), &b);
  g_modelHit = nullptr;
  EXPECT_EQ(run(2, pack({&sort, &segment})), 1);
  EXPECT_EQ(node->resultChr(), nullptr);
  // Kind 3: selects and answers 1.
  g_selections = 0;
  EXPECT_EQ(run(3, pack({&sort})), 1);
  EXPECT_EQ(g_selections, 1);
  // Kind 4: an empty selection answers 1, any other -1.
  ChrCcObjChr c;
  c.chr = handleOf(viewer);
  const CChrCcObjChr chr(c);
  ChrCcObjChrSight s;
  s.viewer = handleOf(viewer);
  s.radius = 5.0f;
  s.halfAngleDegrees = 90;
  const CChrCcObjChrSight sight(s);
  EXPECT_EQ(run(4, pack({&chr, &sort, &sight})), -1);
  g_pool.clear();
  EXPECT_EQ(run(4, pack({&chr, &sort, &sight})), 1);
}

TEST_F(ChrCcCheckTest, WorldSegmentRunsBetweenTheTwoCharacters) {
  CTestChr& from = make(0.0f, 0.0f);
  CTestChr& to = make(0.0f, 10.0f);
  ChrCcObjChrToChrCylinder p;
  p.chr = handleOf(from);
  p.second = &to;
  p.filter0 = 7;
  p.filter1 = 9;
  p.heightOffset = 1.5f;
  p.pullBack = 2.0f;
  const CChrCcObjChrToChrCylinder part(p);
  g_worldHits = true;
  EXPECT_EQ(run(5, pack({&part})), 1);
  ASSERT_NE(node->resultPoint(), nullptr);
  EXPECT_EQ(node->resultPoint()->y, 2.0f);
  EXPECT_EQ(g_segment[0].y, 1.5f);
  EXPECT_FLOAT_EQ(g_segment[1].z, 8.0f);
  EXPECT_EQ(g_filters[0], 7u);
  EXPECT_EQ(g_filters[1], 9u);
  EXPECT_EQ(g_mode, 2);
  // Without a hit: 1, no point.
  g_worldHits = false;
  EXPECT_EQ(run(5, pack({&part})), 1);
  EXPECT_EQ(node->resultPoint(), nullptr);
  // A pull-back below 0.0001 leaves the end.
  p.pullBack = 0.00005f;
  const CChrCcObjChrToChrCylinder near(p);
  EXPECT_EQ(run(5, pack({&near})), 1);
  EXPECT_EQ(g_segment[1].z, 10.0f);
  // An empty first handle or second reference fails.
  p.second = nullptr;
  const CChrCcObjChrToChrCylinder noSecond(p);
  EXPECT_EQ(run(5, pack({&noSecond})), -1);
  p.second = &to;
  p.chr.clear();
  const CChrCcObjChrToChrCylinder noFirst(p);
  EXPECT_EQ(run(5, pack({&noFirst})), -1);
}

} // namespace
