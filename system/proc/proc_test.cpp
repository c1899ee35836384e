#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/os.h"
#include "system/mt/mt.h"
#include "system/proc/init_proc.h"
#include "system/proc/proc_manager.h"
#include "system/proc/proc_menu.h"
#include "system/proc/sys_proc.h"
#include "system/testsupport/proc_fixture.h"

namespace {

// A proc that switches to `to` (when set) and ends, or with `stay` runs until stopped.
class TestProc : public sysProc {
public:
  TestProc(const char* name, const char* to = nullptr, bool listed = false, int32_t category = 0, int32_t order = 0)
      : sysProc(name, 0x4000, listed, category, order), m_to(to) {}
  void run(MTCB* block) override {
    ++runs;
    block->result[0] = runs;
    block->result[3] = 77;
    if (m_to != nullptr) {
      sysProcManager::changeProc(m_to);
    }
    while (stay && !isStopped()) {
      MtWait(0);
    }
  }
  int32_t runs = 0;
  bool stay = false;

private:
  const char* m_to;
};

class ProcTest : public ::testing::Test {
protected:
  void SetUp() override {
    MtInit();
    sysProcMenu::setShownCategory(0);
    sysProcMenu::setCursor(0);
    sysProcMenu::setPadReader(nullptr);
    sysProcMenu::setStopActivityHook(nullptr);
  }
  void TearDown() override {
    sysTestReleaseMicroThreads();
    sysProcMenu::setPadReader(nullptr);
    sysProcMenu::setStopActivityHook(nullptr);
  }
  void rounds(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      MtWait(0);
    }
  }
};

TEST_F(ProcTest, ConstructionRegistersNewestFirstAndSortsCategories) {
  TestProc x("X", nullptr, true, 2, 5);
  TestProc y("Y", nullptr, true, 2, 5);
  TestProc z("Z", nullptr, true, 2, 1);
  TestProc w("W", nullptr, true, 9, 0);
  TestProc hidden("H", nullptr, false, 2, 0);

  std::vector<std::string> registry;
  for (sysProc* p = sysProc::registryHead(); p != nullptr; p = p->registryNext) {
    registry.push_back(p->name);
  }
  EXPECT_EQ(registry, (std::vector<std::string>{"H", "W", "Z", "Y", "X"}));

  std::vector<std::string> category2;
  for (sysProc* p = sysProc::categoryHead(2); p != nullptr; p = p->categoryNext) {
    category2.push_back(p->name);
  }
  EXPECT_EQ(category2, (std::vector<std::string>{"Z", "X", "Y"}));
  EXPECT_EQ(sysProc::categoryHead(7), &w);
  EXPECT_EQ(sysProc::categoryHead(8), nullptr);
  EXPECT_EQ(x.mtId, -1);
  EXPECT_EQ(x.mtFlags, 0);
  EXPECT_EQ(x.stackSize, 0x4000);
  EXPECT_EQ(sysProcManager::findProc("Y"), &y);
  EXPECT_EQ(sysProcManager::findProc("y"), nullptr);
  EXPECT_EQ(sysProcManager::findProc(nullptr), nullptr);
}

TEST_F(ProcTest, DestroyedProcsLeaveTheLists) {
  {
    TestProc gone("Gone", nullptr, true, 3, 0);
    EXPECT_EQ(sysProcManager::findProc("Gone"), &gone);
  }
  EXPECT_EQ(sysProcManager::findProc("Gone"), nullptr);
  EXPECT_EQ(sysProc::categoryHead(3), nullptr);
}

TEST_F(ProcTest, ManagerStartsInitProcWhichSwitchesToTheMenu) {
  CInitProc init;
  sysProcMenu menu;
  EXPECT_STREQ(init.name, "InitProc");
  EXPECT_EQ(init.stackSize, 0x4000);
  EXPECT_EQ(init.order, 0x100000);
  EXPECT_EQ(menu.stackSize, 4096);
  static int32_t stops = 0;
  stops = 0;
  sysProcMenu::setStopActivityHook([] { ++stops; });

  sysProcManager manager(sysProcManager::findProc("InitProc"));
  ASSERT_EQ(sysProcManager::instance(), &manager);
  MTCB* block = MtFind(manager.mtId);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block->longName, "ProcManager");
  EXPECT_EQ(block->priority, 26);
  EXPECT_EQ(block->flags, kMtAlive | kMtExempt);
  EXPECT_GE(Platform::Os::fiberStackSize(block->fiber), 32768u);

  rounds(1);
  EXPECT_EQ(sysProcManager::getCurrentName(), nullptr); // InitProc ran and ended
  EXPECT_TRUE(sysProcManager::wasPrevious("InitProc"));
  rounds(1);
  EXPECT_STREQ(sysProcManager::getCurrentName(), "ProcMenu");
  EXPECT_STREQ(sysProcManager::getPreviousName(), "InitProc");
  EXPECT_EQ(stops, 1);
  MTCB* menuBlock = MtFind(menu.mtId);
  ASSERT_NE(menuBlock, nullptr);
  EXPECT_EQ(menuBlock->priority, 128);
  rounds(3);
  EXPECT_STREQ(sysProcManager::getCurrentName(), "ProcMenu");
  EXPECT_EQ(stops, 1);
}

TEST_F(ProcTest, TheStartHookSeesEveryProcStarted) {
  static std::vector<std::string> started;
  started.clear();
  sysProcManager::setStartHook([](const sysProc* proc) { started.emplace_back(proc->name); });
  TestProc third("Third");
  TestProc second("Second", "Third");
  TestProc first("First", "Second");
  {
    sysProcManager manager(&first);
    rounds(8);
  }
  sysProcManager::setStartHook(nullptr);
  // "Third" ends without a successor and is started again.
  ASSERT_GE(started.size(), 3u);
  EXPECT_EQ(started[0], "First");
  EXPECT_EQ(started[1], "Second");
  EXPECT_EQ(started[2], "Third");
}

TEST_F(ProcTest, ProcReturningWithoutChangeIsStartedAgain) {
  TestProc again("Again");
  sysProcManager manager(&again);
  rounds(4);
  EXPECT_EQ(again.runs, 4);
  EXPECT_TRUE(sysProcManager::wasPrevious("Again"));
  EXPECT_FALSE(sysProcManager::wasPrevious("Other"));
  EXPECT_EQ(manager.result[0], 4);
  EXPECT_EQ(manager.result[3], 77);
  EXPECT_EQ(again.mtId, -1);
}

TEST_F(ProcTest, FiveChangesKeepFourAndChangeBackWalksNewestFirst) {
  TestProc a("A", "B");
  TestProc b("B", "C");
  TestProc c("C", "D");
  TestProc d("D", "E");
  TestProc e("E", "F");
  TestProc f("F");
  f.stay = true;
  sysProcManager manager(&a);
  rounds(10);
  EXPECT_STREQ(sysProcManager::getCurrentName(), "F");
  EXPECT_EQ(manager.historyCount, 4);
  EXPECT_EQ(manager.history[0], &b);
  EXPECT_EQ(manager.history[3], &e);

  std::vector<sysProc*> back;
  for (int32_t i = 0; i < 5; ++i) {
    sysProcManager::changeProcBack();
    back.push_back(manager.next);
  }
  EXPECT_EQ(back, (std::vector<sysProc*>{&e, &d, &c, &b, nullptr}));
  EXPECT_EQ(manager.historyCount, 0);
}

TEST_F(ProcTest, UnknownNameLeavesNoProcRunning) {
  TestProc a("A", "Missing");
  TestProc b("B");
  sysProcManager manager(&a);
  rounds(4);
  EXPECT_EQ(a.runs, 1);
  EXPECT_EQ(sysProcManager::getCurrentName(), nullptr);
  EXPECT_EQ(manager.next, nullptr);
  EXPECT_EQ(manager.historyCount, 1);
  sysProcManager::changeProc("B");
  rounds(1);
  EXPECT_EQ(b.runs, 1);
}

TEST_F(ProcTest, SecondManagerIsInertAndDestructionKillsTheCurrentProc) {
  TestProc a("A");
  a.stay = true;
  auto manager = std::make_unique<sysProcManager>(&a);
  sysProcManager second(&a);
  EXPECT_EQ(second.mtId, -1);
  EXPECT_EQ(sysProcManager::instance(), manager.get());
  rounds(1);
  const int32_t procId = a.mtId;
  const int32_t managerId = manager->mtId;
  ASSERT_NE(MtFind(procId), nullptr);
  manager.reset();
  EXPECT_EQ(MtFind(procId), nullptr);
  EXPECT_EQ(MtFind(managerId), nullptr);
  EXPECT_EQ(a.mtId, -1);
  EXPECT_EQ(sysProcManager::instance(), nullptr);
  // Without a manager, changes do nothing.
  sysProcManager::changeProc("A");
  sysProcManager::changeProcBack();
  EXPECT_EQ(sysProcManager::getCurrentName(), nullptr);
}

// Pad script of the menu test: one entry per round; the reader also notes the
// menu state it finds, which is the result of the previous entry.
struct PadStep {
  uint32_t repeat;
  uint32_t trigger;
};
std::vector<PadStep> g_script;
std::vector<std::pair<int32_t, int32_t>> g_seen; // (category, cursor)

void scriptedPad(uint32_t* repeat, uint32_t* trigger) {
  g_seen.emplace_back(sysProcMenu::shownCategory(), sysProcMenu::cursor());
  const std::size_t i = g_seen.size() - 1;
  *repeat = i < g_script.size() ? g_script[i].repeat : 0;
  *trigger = i < g_script.size() ? g_script[i].trigger : 0;
}

TEST_F(ProcTest, MenuCursorWrapsAndCategoryChangeResetsIt) {
  TestProc p0("P0", nullptr, true, 0, 0);
  TestProc p1("P1", nullptr, true, 0, 1);
  TestProc p2("P2", nullptr, true, 0, 2);
  p2.stay = true;
  TestProc q("Q", nullptr, true, 1, 0);
  sysProcMenu menu;
  g_seen.clear();
  g_script = {
      {kProcMenuPadUp, 0},         // 0 -> 2 (wraps to the last)
      {kProcMenuPadDown, 0},       // 2 -> 0 (wraps to the first)
      {kProcMenuPadDown, 0},       // 0 -> 1
      {kProcMenuPadNext, 0},       // category 1, cursor 0
      {kProcMenuPadPrev, 0},       // category 0, cursor 0
      {kProcMenuPadPrev, 0},       // category 7 (empty)
      {kProcMenuPadUp, kProcMenuPadChoose}, // empty: neither moves nor chooses
      {kProcMenuPadNext, 0},       // category 0
      {kProcMenuPadUp | kProcMenuPadNext, kProcMenuPadChoose}, // only the first bit found acts: up -> 2
      {0, kProcMenuPadChoose},     // chooses P2
  };
  sysProcMenu::setPadReader(scriptedPad);
  sysProcManager manager(&menu);
  rounds(12);
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {0, 0}, {0, 2}, {0, 0}, {0, 1}, {1, 0}, {0, 0}, {7, 0}, {7, 0}, {0, 0}, {0, 2},
  };
  EXPECT_EQ(g_seen, expected);
  EXPECT_STREQ(sysProcManager::getCurrentName(), "P2");
  EXPECT_EQ(p2.runs, 1);
  EXPECT_TRUE(sysProcManager::wasPrevious("ProcMenu"));
}

TEST_F(ProcTest, MenuClampsTheKeptStateWhenItStarts) {
  TestProc p0("P0", nullptr, true, 0, 0);
  TestProc p1("P1", nullptr, true, 0, 1);
  sysProcMenu menu;
  struct Case {
    int32_t category, cursor, wantCategory, wantCursor;
  };
  const Case cases[] = {{-1, 0, 7, 0}, {8, 0, 0, 0}, {0, -1, 0, 1}, {0, 2, 0, 0}, {0, 1, 0, 1}};
  for (const Case& c : cases) {
    sysProcMenu::setShownCategory(c.category);
    sysProcMenu::setCursor(c.cursor);
    g_seen.clear();
    g_script = {{0, 0}};
    sysProcMenu::setPadReader(scriptedPad);
    ASSERT_TRUE(menu.start("ProcMenu", menu.stackSize, 128));
    rounds(1);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], std::make_pair(c.wantCategory, c.wantCursor)) << c.category << " " << c.cursor;
    menu.kill();
  }
}

} // namespace
