#include "system/app/static_init.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/tty.h"
#include "platform/store/store.h"
#include "system/app/app_hooks.h"
#include "system/memory/heap.h"
#include "system/platform_services/store_callbacks.h"
#include "system/platform_services/store_platform.h"
#include "system/proc/dev_test_procs.h"
#include "system/proc/sys_proc.h"
#include "system/testsupport/proc_fixture.h"

namespace {

TEST(StaticInit, SystemStartupHooksRegisterTheTestProcsMouseFirst) {
  sysReleaseDevTestProcs();
  sysStaticInit();
  sysStaticInit(); // a second call pushes nothing more
  CaptureTty tty;
  sysRunStartupHooks();

  // The registry lists the newest proc first: the reverse of the run order.
  std::vector<std::string> names;
  for (sysProc* p = sysProc::registryHead(); p != nullptr && names.size() < 4; p = p->registryNext) {
    names.push_back(p->name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"InputTest", "PadTest", "KbTest", "MouseTest"}));
  EXPECT_EQ(tty.output, "****************InputTest Generate********************\n");

  for (const char* name : {"MouseTest", "KbTest", "PadTest", "InputTest"}) {
    sysProc* proc = nullptr;
    for (sysProc* p = sysProc::registryHead(); p != nullptr; p = p->registryNext) {
      if (std::string(p->name) == name) {
        EXPECT_EQ(proc, nullptr) << name << " registered twice";
        proc = p;
      }
    }
    ASSERT_NE(proc, nullptr) << name;
    EXPECT_EQ(proc->stackSize, 0x8000) << name;
    EXPECT_EQ(proc->order, 2) << name;
  }
  // Only InputTest is listed in the proc menu.
  int32_t listed = 0;
  for (sysProc* p = sysProc::categoryHead(0); p != nullptr; p = p->categoryNext) {
    const std::string name = p->name;
    listed += name == "InputTest" ? 1 : 0;
    EXPECT_TRUE(name != "MouseTest" && name != "KbTest" && name != "PadTest") << name;
  }
  EXPECT_EQ(listed, 1);

  // The hooks themselves are in push order InputTest, PadTest, KbTest, MouseTest.
  sysRunStartupHooks(); // registering again makes no second proc
  EXPECT_EQ(tty.output.size(), std::string("****************InputTest Generate********************\n").size());
  sysStaticTerm();
  sysReleaseDevTestProcs();
  EXPECT_EQ(sysSystemStartupHook(4), nullptr);
}

TEST(StaticInit, OverlayContextIsEmptyAtLoadThenMadeInTheHeaps) {
  EXPECT_EQ(sysOverlayContext(), nullptr);
  ASSERT_TRUE(sysMemHeapsReady());
  const size_t freeBefore = sysMemGetFreeTotal(kSysOverlayHeapArea);
  void* context = sysCreateOverlayContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(sysOverlayContext(), context);
  EXPECT_EQ(sysCreateOverlayContext(), context); // made once
  EXPECT_TRUE(sysMemOwns(context));
  EXPECT_EQ(sysMemAreaOf(context), kSysOverlayHeapArea);
  EXPECT_LT(sysMemGetFreeTotal(kSysOverlayHeapArea), freeBefore);
  sysDestroyOverlayContext();
  EXPECT_EQ(sysOverlayContext(), nullptr);
  // Everything it took went back to the heap, and no settings file was written.
  EXPECT_EQ(sysMemGetFreeTotal(kSysOverlayHeapArea), freeBefore);
  EXPECT_FALSE(std::filesystem::exists("imgui.ini"));
  sysDestroyOverlayContext(); // nothing to destroy
}

class StoreCallbacksTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (int32_t id : kSysStoreCallbackIds) {
      sysSetStoreEventHandler(id, nullptr);
    }
    stopStorePlatform();
  }
  Platform::Store::HeadlessStore store;
  Platform::Store::ScopedStore guard{&store};
};

std::vector<int32_t> g_events;

TEST_F(StoreCallbacksTest, EventsRegisteredBeforeStartReachInstalledHandlers) {
  EXPECT_EQ(sysRegisterStoreCallbacks(), kSysStoreCallbackCount);
  EXPECT_EQ(sysRegisterStoreCallbacks(), kSysStoreCallbackCount); // replaces, no double delivery
  EXPECT_FALSE(store.started());
  g_events.clear();
  for (int32_t id : kSysStoreCallbackIds) {
    EXPECT_TRUE(sysSetStoreEventHandler(id, [](int32_t callbackId, const void*) { g_events.push_back(callbackId); }));
  }
  EXPECT_FALSE(sysSetStoreEventHandler(700, nullptr));
  ASSERT_TRUE(startStorePlatform());
  for (int32_t id : kSysStoreCallbackIds) {
    store.postEvent(id);
  }
  store.postEvent(999);
  storeRunCallbacks();
  EXPECT_EQ(g_events, std::vector<int32_t>(std::begin(kSysStoreCallbackIds), std::end(kSysStoreCallbackIds)));
  EXPECT_EQ(g_events, (std::vector<int32_t>{1202, 1203, 333, 304, 101, 103, 102, 152, 331}));
}

TEST_F(StoreCallbacksTest, OverlayEventDrivesOverlayShown) {
  ASSERT_TRUE(startStorePlatform());
  EXPECT_FALSE(platformOverlayShown());
  store.postOverlayActivated(true);
  EXPECT_FALSE(platformOverlayShown()); // not before the pump
  storeRunCallbacks();
  EXPECT_TRUE(platformOverlayShown());
  store.postOverlayActivated(false);
  storeRunCallbacks();
  EXPECT_FALSE(platformOverlayShown());
  store.postOverlayActivated(true);
  storeRunCallbacks();
  stopStorePlatform(); // a stopped platform shows no overlay
  EXPECT_FALSE(platformOverlayShown());
}

} // namespace
