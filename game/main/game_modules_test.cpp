#include "game/main/game_modules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/framework/engine_startup.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/namespace.h"

namespace {

// Start-up changes process-wide state for good: it runs in a fresh child
// process, which exits with 0 when the game's modules stand behind the
// engine's, "CustomComponent" before "Map".
int32_t startWithGameModules() {
  registerGameModules();
  if (Radad::initializeEngine() != Radad::kResultOk) {
    std::fprintf(stderr, "start-up failed\n");
    return 1;
  }
  const Radad::PUtility* module = Radad::PUtility::getModuleList();
  for (uint32_t i = 0; i < Radad::kEngineModuleCount && module != nullptr; ++i) {
    module = module->m_next;
  }
  const bool ok = module != nullptr && std::strcmp(module->m_name, "CustomComponent") == 0 &&
                  module->m_next != nullptr && std::strcmp(module->m_next->m_name, "Map") == 0 &&
                  module->m_next->m_next == nullptr;
  // Initialising the modules registered the game's component classes.
  const char* const classes[] = {"GimmickObjectParam", "MAtmosphericComponent", "VesharArtsCompornent",
                                 "MIndoorBoundsComponent", "Test01Component"};
  bool registered = true;
  for (const char* name : classes) {
    const Radad::PClassDescriptor* cls = Radad::classOf(Radad::findClassByName(name));
    if (cls == nullptr || !cls->hasFlags(Radad::kClassReady)) {
      std::fprintf(stderr, "class %s not registered and ready\n", name);
      registered = false;
    }
  }
  Radad::terminateEngine();
  if (!ok) {
    std::fprintf(stderr, "game modules not at the end of the module list\n");
  }
  return ok && registered ? 0 : 1;
}

TEST(GameModulesTest, JoinTheModuleListBehindTheEngineModules) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(startWithGameModules()), ::testing::ExitedWithCode(0), "");
}

} // namespace
