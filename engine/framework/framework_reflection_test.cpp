#include "engine/framework/framework_reflection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <lua5.2/lua.hpp>
#include <string>

#include "engine/framework/application.h"
#include "engine/framework/debug_utils.h"
#include "engine/framework/game_config.h"
#include "engine/framework/input_mapper.h"
#include "engine/framework/modules.h"
#include "engine/framework/utility.h"
#include "engine/gameplay/sprite.h"
#include "engine/framework/vision_trackers.h"
#include "engine/inputs/input_map.h"
#include "engine/inputs/input_semantics.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/namespace.h"
#include "engine/scene/world_matrix_controller.h"
#include "engine/script/script_test_state.h"
#include "engine/script/script_test_support.h"
#include "engine/vr/vr_tracker.h"

namespace Radad::PFramework {
namespace {

// A test application: the framework's own object with a known size and two
// viewports; it is never run, so no window or device is made.
class ReflectionTestApp final : public PApplication {
public:
  ReflectionTestApp() {
    m_settings.width = 640;
    m_settings.height = 360;
    m_frameCount = 42;
    m_totalElapsedTime = 0.1;
    m_viewports.push_back(new PApplicationViewport{0, 0, 320, 360});
    m_viewports.push_back(new PApplicationViewport{320, 0, 320, 180});
    m_viewports[1]->aspect = 1.5f;
  }
};

class FrameworkReflectionTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    registerApplicationScriptClasses();
    registerFrameworkDeviceClasses();
    PGame::registerGameConfigClass();
  }
  ScriptTest::ScriptState m_script;
};

TEST_F(FrameworkReflectionTest, ScriptsReachTheRunningApplicationOnlyOnceItExists) {
  ASSERT_EQ(nullptr, PApplication::getInstance());
  EXPECT_EQ("", m_script.run("before = Radad.PApplication.GetApplicationForScript()"));
  lua_getglobal(m_script, "before");
  EXPECT_TRUE(lua_isnil(m_script, -1));
  lua_pop(m_script, 1);

  ReflectionTestApp app;
  EXPECT_EQ("", m_script.run("app = Radad.PApplication.GetApplicationForScript()\n"
                             "w, h, frames = app:getWidth(), app:getHeight(), app:getFrameCount()\n"
                             "total, platform = app:getTotalElapsedTime(), app:getPlatformId()\n"
                             "count, aspect = app:getViewportCount(), app:getViewport(1):getAspect()\n"
                             "vw = app:getViewport(1):getWidth()\n"
                             "typeName = Radad.GetTypeOf(app)"));
  struct Case {
    const char* global;
    double expected;
  } cases[] = {{"w", 640}, {"h", 360}, {"frames", 42}, {"count", 2}, {"aspect", 1.5}, {"vw", 320},
               {"total", static_cast<double>(0.1f)}};
  for (const Case& c : cases) {
    lua_getglobal(m_script, c.global);
    EXPECT_EQ(c.expected, lua_tonumber(m_script, -1)) << c.global;
    lua_pop(m_script, 1);
  }
  lua_getglobal(m_script, "platform");
  EXPECT_STREQ("D3D11", lua_tostring(m_script, -1));
  lua_pop(m_script, 1);

  lua_getglobal(m_script, "app");
  PScripting::PRadadObject* datum = PScripting::testRadadObject(m_script, -1);
  ASSERT_NE(nullptr, datum);
  EXPECT_EQ(&PApplication::staticClassDescriptor(), datum->m_class);
  EXPECT_EQ(static_cast<PBase*>(&app), datum->m_base);
  lua_pop(m_script, 1);

  // The method list in registration order.
  const char* const expected[] = {"getWidth", "getHeight", "getTotalElapsedTime", "getElapsedTime",
                                  "getFrameCount", "getWorld", "getInput", "getInputToggled",
                                  "getInputMapper", "getViewportCount", "getViewport", "setCamera",
                                  "getDebugUtils", "getRequestedVrTrackedDevices", "getVrTracker", "addSpriteCollection",
                                  "removeSpriteCollection", "updateCamera", "getPlatformId"};
  PClassDescriptor& cls = PApplication::staticClassDescriptor();
  size_t index = 0;
  for (auto* link = cls.m_methods.m_next; link != &cls.m_methods; link = link->m_next, ++index) {
    ASSERT_LT(index, std::size(expected));
    EXPECT_STREQ(expected[index], static_cast<PClassCallable*>(link)->m_name);
  }
  EXPECT_EQ(std::size(expected), index);
  EXPECT_TRUE(cls.hasFlags(kClassAbstract));
  EXPECT_EQ(&cls, findClassByName("PApplication"));
}

TEST_F(FrameworkReflectionTest, TheApplicationIsNeverCopiedOrBuiltFromScripts) {
  ReflectionTestApp app;
  ReflectionTestApp other;
  PClassDescriptor& cls = PApplication::staticClassDescriptor();
  ScriptTest::CapturedMessages messages;
  cls.putValueToScriptContext(m_script, static_cast<PApplication*>(&other));
  cls.getValueFromScriptContext(m_script, static_cast<PApplication*>(&app));
  EXPECT_EQ(1, lua_gettop(m_script));
  EXPECT_EQ("PClassDescriptorAbstract::getValueFromScriptContext: Getting a value for an abstract class from the "
            "script context is not supported\n",
            messages.at(3));
  EXPECT_EQ(640u, app.m_settings.width);
  lua_settop(m_script, 0);
  alignas(16) unsigned char raw[64];
  EXPECT_FALSE(cls.constructInPlace(raw));
}

TEST_F(FrameworkReflectionTest, NullResultsAreNilAndTheMapperIsAlwaysAnObject) {
  ReflectionTestApp app;
  EXPECT_EQ("", m_script.run("local app = Radad.PApplication.GetApplicationForScript()\n"
                             "results = {app:getViewport(2) == nil, app:getViewport(7) == nil,\n"
                             "           app:getDebugUtils() == nil, app:getVrTracker() == nil,\n"
                             "           app:getInputMapper() ~= nil, app:getInputMapper():getMouseX() == 0,\n"
                             "           app:getInputMapper():getMotionControllerDevice(0) == nil,\n"
                             "           app:getWorld() ~= nil}"));
  lua_getglobal(m_script, "results");
  for (int i = 1; i <= 8; ++i) {
    lua_rawgeti(m_script, -1, i);
    EXPECT_TRUE(lua_toboolean(m_script, -1)) << "result " << i;
    lua_pop(m_script, 1);
  }
  lua_pop(m_script, 1);
}

TEST_F(FrameworkReflectionTest, ScriptsReadTheWorldAndTheVrTrackerOfTheApplication) {
  ReflectionTestApp app;
  PVr::PVrTracker tracker;
  tracker.m_trackedDeviceCount = 1;
  tracker.m_trackedDevices[0].m_type = 3;
  tracker.m_brightnessWarning = 1;
  app.m_vrTracker = &tracker;
  EXPECT_EQ("", m_script.run("local app = Radad.PApplication.GetApplicationForScript()\n"
                             "world = app:getWorld()\n"
                             "tracker = app:getVrTracker()\n"
                             "count = tracker:getTrackedDeviceCount()\n"
                             "device = tracker:getTrackedDevice(0)\n"
                             "kind = device.m_type\n"
                             "past = tracker:getTrackedDevice(1) == nil\n"
                             "flags = {tracker:needsRecalibration(), tracker:shouldShowBrightnessWarning()}"));
  lua_getglobal(m_script, "world");
  PScripting::PRadadObject* datum = PScripting::testRadadObject(m_script, -1);
  ASSERT_NE(nullptr, datum);
  EXPECT_EQ(static_cast<const PBase*>(app.getWorld()), datum->m_base);
  EXPECT_EQ(&PWorld::staticClassDescriptor(), datum->m_class);
  lua_pop(m_script, 1);
  struct Object {
    const char* global;
    PClassDescriptor* cls;
    const PBase* base;
  } objects[] = {{"tracker", &PVr::PVrTracker::staticClassDescriptor(), static_cast<PBase*>(&tracker)},
                 {"device", &PVr::PVrTrackedDevice::staticClassDescriptor(), &tracker.m_trackedDevices[0]}};
  for (const Object& o : objects) {
    lua_getglobal(m_script, o.global);
    datum = PScripting::testRadadObject(m_script, -1);
    ASSERT_NE(nullptr, datum) << o.global;
    EXPECT_EQ(o.cls, datum->m_class) << o.global;
    EXPECT_EQ(o.base, datum->m_base) << o.global;
    lua_pop(m_script, 1);
  }
  for (const char* global : {"count", "kind"}) {
    lua_getglobal(m_script, global);
    EXPECT_EQ(std::string(global) == "count" ? 1.0 : 3.0, lua_tonumber(m_script, -1)) << global;
    lua_pop(m_script, 1);
  }
  lua_getglobal(m_script, "past");
  EXPECT_TRUE(lua_toboolean(m_script, -1));
  lua_pop(m_script, 1);
  lua_getglobal(m_script, "flags");
  lua_rawgeti(m_script, -1, 1);
  EXPECT_FALSE(lua_toboolean(m_script, -1));
  lua_rawgeti(m_script, -2, 2);
  EXPECT_TRUE(lua_toboolean(m_script, -1));
  lua_pop(m_script, 3);
  app.m_vrTracker = nullptr;
}

TEST_F(FrameworkReflectionTest, VrTrackerClassesRegisterOnceWithTheirMembersAndMethods) {
  for (int i = 0; i < 3; ++i) {
    PVr::registerVrTrackerClasses();
  }
  PClassDescriptor& tracker = PVr::PVrTracker::staticClassDescriptor();
  EXPECT_EQ(&tracker, findClassByName("PVrTracker"));
  EXPECT_TRUE(tracker.hasFlags(kClassNoDefaultConstructor));
  EXPECT_EQ(&PVr::PVrTrackerWin32::staticClassDescriptor(), tracker.m_parent);
  EXPECT_EQ(&PVr::PVrTrackerBase::staticClassDescriptor(), PVr::PVrTrackerWin32::staticClassDescriptor().m_parent);
  EXPECT_TRUE(PVr::PVrTrackerWin32::staticClassDescriptor().hasFlags(kClassNoDefaultConstructor));
  const char* const methods[] = {"getTrackedDeviceCount", "getTrackedDevice", "needsRecalibration",
                                 "shouldShowBrightnessWarning"};
  size_t index = 0;
  for (auto* link = tracker.m_methods.m_next; link != &tracker.m_methods; link = link->m_next, ++index) {
    ASSERT_LT(index, std::size(methods));
    EXPECT_STREQ(methods[index], static_cast<PClassCallable*>(link)->m_name);
  }
  EXPECT_EQ(std::size(methods), index);

  PClassDescriptor& device = PVr::PVrTrackedDevice::staticClassDescriptor();
  EXPECT_EQ(&device, findClassByName("PVrTrackedDevice"));
  EXPECT_FALSE(device.hasFlags(kClassNoDefaultConstructor));
  struct Member {
    const char* name;
    uint32_t flags;
    int32_t offset;
  } members[] = {{"m_type", 0x20, 0}, {"m_worldMatrix", 0, 16}};
  index = 0;
  for (auto* link = device.m_dataMembers.m_next; link != &device.m_dataMembers; link = link->m_next, ++index) {
    ASSERT_LT(index, std::size(members));
    auto* member = static_cast<PClassDataMember*>(link);
    EXPECT_STREQ(members[index].name, member->m_name);
    EXPECT_EQ(members[index].flags, member->m_flags);
    EXPECT_EQ(members[index].offset, member->m_offset);
  }
  EXPECT_EQ(std::size(members), index);
}

// Scripts walk an action's sources: each source comes as a PBase object, its
// kind as the concrete class; an empty slot and the count give nil.
TEST_F(FrameworkReflectionTest, ScriptsReadAnActionsSourcesAndTheirKinds) {
  // The module registers everything once however often it initialises.
  ASSERT_EQ(kResultOk, PInputs::utilityInputs().initialize());
  ASSERT_EQ(kResultOk, PInputs::utilityInputs().initialize());
  PClassDescriptor& actionClass = PInputs::PInputAction::staticClassDescriptor();
  size_t methods = 0;
  for (auto* link = actionClass.m_methods.m_next; link != &actionClass.m_methods; link = link->m_next)
    ++methods;
  EXPECT_EQ(2u, methods);

  PInputs::PInputSourceKey key;
  PInputs::PInputSourceMouseDeltaY deltaY;
  PInputs::PInputAction action;
  action.m_inputSources.append(&key);
  action.m_inputSources.append(nullptr);
  action.m_inputSources.append(&deltaY);
  void* address = &action;
  actionClass.putPointerToScriptContext(m_script, &address);
  lua_setglobal(m_script, "action");
  EXPECT_EQ("", m_script.run("sources, kinds = {}, {}\n"
                             "for i = 0, 3 do\n"
                             "  sources[i + 1] = action:getInputAt(i) or false\n"
                             "  kinds[i + 1] = action:getInputType(i) or false\n"
                             "end"));
  struct Case {
    int index;
    const PBase* source;
    const PClassDescriptor* kind;
  } cases[] = {{0, &key, &PInputs::PInputSourceKey::staticClassDescriptor()},
               {1, nullptr, nullptr},
               {2, &deltaY, &PInputs::PInputSourceMouseDeltaY::staticClassDescriptor()},
               {3, nullptr, nullptr}};
  for (const Case& c : cases) {
    lua_getglobal(m_script, "sources");
    lua_rawgeti(m_script, -1, c.index + 1);
    PScripting::PRadadObject* datum = PScripting::testRadadObject(m_script, -1);
    if (c.source == nullptr) {
      EXPECT_EQ(nullptr, datum) << c.index;
      EXPECT_FALSE(lua_toboolean(m_script, -1)) << c.index;
    } else {
      ASSERT_NE(nullptr, datum) << c.index;
      EXPECT_EQ(c.source, datum->m_base) << c.index;
      EXPECT_EQ(&PBase::staticClassDescriptor(), datum->m_class) << c.index;
    }
    lua_pop(m_script, 2);
    lua_getglobal(m_script, "kinds");
    lua_rawgeti(m_script, -1, c.index + 1);
    datum = PScripting::testRadadObject(m_script, -1);
    if (c.kind == nullptr) {
      EXPECT_EQ(nullptr, datum) << c.index;
    } else {
      ASSERT_NE(nullptr, datum) << c.index;
      EXPECT_EQ(static_cast<const PBase*>(c.kind), datum->m_base) << c.index;
    }
    lua_pop(m_script, 2);
  }
  action.m_inputSources.releaseStorage();
}

TEST_F(FrameworkReflectionTest, ScriptsDriveTheDeveloperCameraWithAController) {
  ReflectionTestApp app;
  PWorldMatrixOrbitController controller;
  void* address = static_cast<PWorldMatrixController*>(&controller);
  PWorldMatrixController::staticClassDescriptor().putPointerToScriptContext(m_script, &address);
  lua_setglobal(m_script, "controller");
  EXPECT_EQ("", m_script.run("Radad.PApplication.GetApplicationForScript():updateCamera(controller, 0.5, 1, 1)"));
  // Anything but a controller is refused.
  EXPECT_NE("", m_script.run("Radad.PApplication.GetApplicationForScript():updateCamera(7, 0.5, 1, 1)"));
}

TEST_F(FrameworkReflectionTest, ScriptsAddAndRemoveSpriteCollections) {
  PSprite::PSpriteCollection::staticClassDescriptor().registerClass();
  ReflectionTestApp app;
  EXPECT_EQ("", m_script.run("app = Radad.PApplication.GetApplicationForScript()\n"
                             "sprites = app:addSpriteCollection(nil, nil, 5, true)\n"
                             "typeName = Radad.GetTypeOf(sprites)\n"
                             "app:removeSpriteCollection(sprites)"));
  ASSERT_NE(nullptr, app.m_cluster);
  lua_getglobal(m_script, "sprites");
  PScripting::PRadadObject* datum = PScripting::testRadadObject(m_script, -1);
  ASSERT_NE(nullptr, datum);
  auto* collection = static_cast<PSprite::PSpriteCollection*>(datum->m_base);
  EXPECT_EQ(5u, collection->m_maxSpriteCount);
  EXPECT_TRUE(collection->m_sort);
  lua_pop(m_script, 1);
  EXPECT_TRUE(app.m_spriteCollections.empty());
  PSprite::utilitySprite().terminate();
}

TEST_F(FrameworkReflectionTest, ADebugUtilityIsNotAnInputMapper) {
  ReflectionTestApp app;
  PDebugUtils utils;
  app.m_debugUtils = &utils;
  const std::string error = m_script.run("local app = Radad.PApplication.GetApplicationForScript()\n"
                                         "local mapper = app:getInputMapper()\n"
                                         "return mapper.getMouseX(app:getDebugUtils())");
  EXPECT_NE(std::string::npos,
            error.find("Object pointer obtained from script was of type \"PDebugUtils\" when an object of type "
                       "\"PInputMapper\" was required.\n"))
      << error;
}

TEST_F(FrameworkReflectionTest, DebugUtilityValuesCopyTheirLines) {
  PClassDescriptor& cls = PDebugUtils::staticClassDescriptor();
  PDebugUtils source;
  const Vector4 a{{}, {1, 2, 3, 9}}, b{{}, {4, 5, 6, 9}}, red{{}, {1, 0, 0, 1}};
  source.drawLine(a, b, red, red);
  source.drawLine(b, a, red, red);
  source.m_autoClear = false;
  PDebugUtils copy;
  copy.drawLine(a, a, red, red);

  cls.putValueToScriptContext(m_script, &source);
  cls.getValueFromScriptContext(m_script, &copy);
  EXPECT_EQ(0, lua_gettop(m_script));
  ASSERT_EQ(2u, copy.lineCount());
  EXPECT_FALSE(copy.m_autoClear);
  EXPECT_NE(source.lines(), copy.lines());
  EXPECT_EQ(1.0f, copy.lines()[0].m_start.m_elements[3]);
  EXPECT_EQ(6.0f, copy.lines()[1].m_start.m_elements[2]);

  // Later lines on either object leave the other alone.
  source.drawLine(a, b, red, red);
  EXPECT_EQ(2u, copy.lineCount());
  copy.drawLine(b, b, red, red);
  copy.drawLine(b, b, red, red);
  EXPECT_EQ(3u, source.lineCount());
  EXPECT_EQ(4u, copy.lineCount());
  EXPECT_EQ(3.0f, source.lines()[2].m_end.m_elements[0] - 1.0f);
  copy.clear();
  EXPECT_EQ(0u, copy.lineCount());
  EXPECT_EQ(nullptr, copy.lines());

  // Construction in place: no lines, auto-clear on.
  alignas(PDebugUtils) unsigned char raw[sizeof(PDebugUtils)];
  std::memset(raw, 0x5a, sizeof raw);
  ASSERT_TRUE(cls.constructInPlace(raw));
  auto* built = reinterpret_cast<PDebugUtils*>(raw);
  EXPECT_EQ(0u, built->lineCount());
  EXPECT_TRUE(built->m_autoClear);
  cls.destructInPlace(static_cast<PBase*>(built));
}

TEST_F(FrameworkReflectionTest, ViewportsAndMotionControllersIgnoreValueReads) {
  ReflectionTestApp app;
  PInputDeviceMotionController controller(1), other(2);
  other.setVibration(200);
  PApplicationViewport& viewport = *app.m_viewports[0];
  PApplicationViewport& second = *app.m_viewports[1];

  struct Case {
    PClassDescriptor* cls;
    void* source;
    void* destination;
  } cases[] = {{&PApplicationViewport::staticClassDescriptor(), &second, &viewport},
               {&PInputDeviceMotionController::staticClassDescriptor(), &other, &controller}};
  for (const Case& c : cases) {
    c.cls->putValueToScriptContext(m_script, c.source);
    c.cls->getValueFromScriptContext(m_script, c.destination);
    EXPECT_EQ(1, lua_gettop(m_script)) << c.cls->m_name;  // left on the stack
    lua_settop(m_script, 0);
    EXPECT_TRUE(c.cls->hasFlags(kClassNoDefaultConstructor));
    EXPECT_FALSE(c.cls->hasFlags(kClassAbstract));
  }
  EXPECT_EQ(320u, viewport.width);
  EXPECT_EQ(1.0f, viewport.aspect);
  EXPECT_EQ(0, controller.m_vibration);

  // The motion controller's PBase part is not at its start: the datum holds the PBase address.
  EXPECT_EQ("", m_script.protectedCall([&](lua_State* state) {
    void* address = &controller;
    PInputDeviceMotionController::staticClassDescriptor().putPointerToScriptContext(state, &address);
    lua_setglobal(state, "controller");
    return 0;
  }));
  EXPECT_EQ("", m_script.run("controller:setVibration(7)"));
  EXPECT_EQ(7, controller.m_vibration);
  EXPECT_TRUE(controller.m_vibrationChanged);
  EXPECT_FALSE(PInputDeviceMotionController::staticClassDescriptor().constructInPlace(nullptr));
}

TEST(FrameworkViewport, ConstructionInPlaceNeedsTheApplication) {
  PClassDescriptor& cls = PApplicationViewport::staticClassDescriptor();
  alignas(PApplicationViewport) unsigned char raw[sizeof(PApplicationViewport)];
  ASSERT_EQ(nullptr, PApplication::getInstance());
  EXPECT_FALSE(cls.constructInPlace(raw));
  PApplication app;
  ASSERT_TRUE(cls.constructInPlace(raw));
  auto* viewport = reinterpret_cast<PApplicationViewport*>(raw);
  EXPECT_EQ(app.m_renderer, viewport->renderer);
  EXPECT_EQ(0u, viewport->width);
  cls.destructInPlace(static_cast<PBase*>(viewport));
}

TEST(FrameworkClasses, InputMapperStartsFollowingTheCursorAndCopiesEveryField) {
  registerApplicationScriptClasses();
  PInputMapper mapper;
  EXPECT_EQ(1, mapper.m_absoluteMode);
  EXPECT_EQ(23u, mapper.m_frameWord);
  EXPECT_EQ(nullptr, mapper.m_inputMap);
  PInputs::PInputMap map;
  mapper.m_inputMap = &map;
  mapper.m_mouseX = 12;
  PInputMapper copy;
  ScriptTest::ScriptState state;
  PInputMapper::staticClassDescriptor().putValueToScriptContext(state, &mapper);
  PInputMapper::staticClassDescriptor().getValueFromScriptContext(state, &copy);
  EXPECT_EQ(&map, copy.m_inputMap);
  EXPECT_EQ(12u, copy.getMouseX());
  PClassDataMember* member = PInputMapper::staticClassDescriptor().findDataMember("m_inputMap");
  ASSERT_NE(nullptr, member);
  EXPECT_EQ(&PInputs::PInputMap::staticClassDescriptor(), member->m_type);
  EXPECT_EQ(kMemberPointer, member->m_flags);
}

TEST(FrameworkClasses, VisionTrackersAndTheGameConfigurationAreNamedClasses) {
  registerFrameworkDeviceClasses();
  PGame::registerGameConfigClass();
  struct Case {
    const char* name;
    PClassDescriptor* cls;
    PClassDescriptor* parent;
    bool abstract;
  } cases[] = {
      {"PVisionTrackerBase", &PVision::PVisionTrackerBase::staticClassDescriptor(), &PBase::staticClassDescriptor(), true},
      {"PVisionTrackerWin32", &PVision::PVisionTrackerWin32::staticClassDescriptor(),
       &PVision::PVisionTrackerBase::staticClassDescriptor(), true},
      {"PVisionTracker", &PVision::PVisionTracker::staticClassDescriptor(),
       &PVision::PVisionTrackerWin32::staticClassDescriptor(), false},
      {"PVisionMoveTrackerBase", &PVision::PVisionMoveTrackerBase::staticClassDescriptor(),
       &PBase::staticClassDescriptor(), true},
      {"PVisionMoveTrackerWin32", &PVision::PVisionMoveTrackerWin32::staticClassDescriptor(),
       &PVision::PVisionMoveTrackerBase::staticClassDescriptor(), true},
      {"PVisionMoveTracker", &PVision::PVisionMoveTracker::staticClassDescriptor(),
       &PVision::PVisionMoveTrackerWin32::staticClassDescriptor(), false},
      {"PInputMap", &PInputs::PInputMap::staticClassDescriptor(), &PBase::staticClassDescriptor(), false},
      {"PGameConfig", &PGame::PGameConfig::staticClassDescriptor(), &PBase::staticClassDescriptor(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cls, findClassByName(c.name)) << c.name;
    EXPECT_EQ(c.parent, c.cls->m_parent) << c.name;
    EXPECT_EQ(c.abstract, c.cls->hasFlags(kClassAbstract)) << c.name;
  }
  PVision::PVisionTracker tracker;
  tracker.m_handle = 5;
  PClassDescriptor& trackerClass = PVision::PVisionTracker::staticClassDescriptor();
  ASSERT_TRUE(trackerClass.constructInPlace(&tracker));
  EXPECT_EQ(0u, tracker.m_handle);
  EXPECT_FALSE(PVision::PVisionTrackerWin32::staticClassDescriptor().constructInPlace(&tracker));
}

TEST(FrameworkClasses, TheGameConfigurationListsInputMapsThroughItsArrayType) {
  PGame::registerGameConfigClass();
  PClassDescriptor& cls = PGame::PGameConfig::staticClassDescriptor();
  PClassDataMember* maps = cls.findDataMember("m_inputMaps");
  PClassDataMember* map = cls.findDataMember("m_inputMap");
  ASSERT_NE(nullptr, maps);
  ASSERT_NE(nullptr, map);
  EXPECT_EQ(map, cls.nextDataMember(maps));
  EXPECT_EQ(kArrayRadad, maps->arrayKind());
  EXPECT_STREQ("PArray<PInputMap *>", maps->m_type->m_name);
  EXPECT_EQ(maps->m_type, findClassByName("PArray<PInputMap *>"));
  EXPECT_EQ(&PInputs::PInputMap::staticClassDescriptor(), maps->asArray()->getElementType());
  EXPECT_TRUE(maps->asArray()->isPointerArray());
  EXPECT_EQ(kMemberPointer, map->m_flags);

  // A value copy keeps the same maps in new storage.
  PInputs::PInputMap first, second;
  PGame::PGameConfig source;
  ASSERT_EQ(kResultOk, source.m_inputMaps.append(&first));
  ASSERT_EQ(kResultOk, source.m_inputMaps.append(&second));
  source.m_inputMap = &second;
  PGame::PGameConfig copy;
  ScriptTest::ScriptState state;
  cls.putValueToScriptContext(state, &source);
  cls.getValueFromScriptContext(state, &copy);
  ASSERT_EQ(2u, copy.m_inputMaps.count());
  EXPECT_NE(source.m_inputMaps.data(), copy.m_inputMaps.data());
  EXPECT_EQ(&first, copy.m_inputMaps[0]);
  EXPECT_EQ(&second, copy.m_inputMaps[1]);
  EXPECT_EQ(&second, copy.m_inputMap);
}

} // namespace
} // namespace Radad::PFramework
