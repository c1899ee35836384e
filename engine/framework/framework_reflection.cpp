#include "engine/framework/framework_reflection.h"

#include <cstddef>
#include <new>

#include "engine/framework/application.h"
#include "engine/framework/debug_utils.h"
#include "engine/framework/game_config.h"
#include "engine/framework/input_mapper.h"
#include "engine/framework/vision_trackers.h"
#include "engine/gameplay/sprite.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/render/gpu/effect.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/scene/camera.h"
#include "engine/scene/world_matrix_controller.h"
#include "engine/script/callers.h"
#include "engine/vr/vr_tracker.h"
#include "engine/world/world.h"

namespace Radad {

namespace PFramework {

namespace {

// ---- the application's script interface

PTypedObject getApplicationForScript() {
  PApplication* application = PApplication::getInstance();
  return PTypedObject{application != nullptr ? static_cast<PBase*>(application) : nullptr,
                      &PApplication::staticClassDescriptor()};
}

uint32_t getWidth(PApplication& application) { return application.m_settings.width; }
uint32_t getHeight(PApplication& application) { return application.m_settings.height; }
double getTotalElapsedTime(PApplication& application) { return application.m_totalElapsedTime; }
double getElapsedTime(PApplication& application) { return application.m_elapsedTime; }
int32_t getFrameCount(PApplication& application) { return static_cast<int32_t>(application.m_frameCount); }
const PWorld* getWorld(PApplication& application) { return application.getWorld(); }
// The named action of the mapper's active map: its value (0 without a map
// or such an action), and whether a press is seen for the first time.
float getInput(PApplication& application, const char* name) { return application.m_inputMapper.getInput(name); }
bool getInputToggled(PApplication& application, const char* name) {
  return application.m_inputMapper.getInputToggled(name);
}
PInputMapper& getInputMapper(PApplication& application) { return application.m_inputMapper; }
uint32_t getViewportCount(PApplication& application) { return static_cast<uint32_t>(application.m_viewports.size()); }
// An index at or beyond the count gives nil.
PApplicationViewport* getViewport(PApplication& application, uint32_t index) {
  return index < application.m_viewports.size() ? application.m_viewports[index] : nullptr;
}
void setCamera(PApplication& application, PCameraProjection& camera) { application.setCamera(&camera); }
PDebugUtils* getDebugUtils(PApplication& application) { return application.m_debugUtils; }
uint32_t getRequestedVrTrackedDevices(PApplication& application) { return application.m_vrRequest; }
// Nil without a headset.
PVr::PVrTracker* getVrTracker(PApplication& application) { return application.m_vrTracker; }
void updateCamera(PApplication& application, PWorldMatrixController& controller, float timeStep, float moveScale,
                  float turnScale) {
  application.updateCamera(controller, timeStep, moveScale, turnScale);
}
const char* getPlatformId(PApplication&) { return "D3D11"; }
PSprite::PSpriteCollection* addSpriteCollection(PApplication& application, PRendering::PTexture2D* texture,
                                                PRendering::PMaterial* material, uint32_t capacity, bool sort) {
  return application.addSpriteCollection(texture, material, capacity, sort);
}
void removeSpriteCollection(PApplication& application, PSprite::PSpriteCollection* collection) {
  application.removeSpriteCollection(collection);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerApplication(PClassDescriptor& d) {
  static PClassDataMember physicsWorld(d, PBase::staticClassDescriptor(), "m_physicsWorld",
                                       offsetof(PApplication, m_physicsWorld), kMemberPointer);

  static PFunctionCallerConcrete<decltype(&getApplicationForScript)> forScript(&getApplicationForScript);
  static PClassCallable forScriptRecord;
  d.addFunction(forScriptRecord, "GetApplicationForScript", &forScript);

  static PMethodCallerConcrete<decltype(&getWidth)> width(&getWidth);
  static PMethodCallerConcrete<decltype(&getHeight)> height(&getHeight);
  static PMethodCallerConcrete<decltype(&getTotalElapsedTime)> totalElapsedTime(&getTotalElapsedTime);
  static PMethodCallerConcrete<decltype(&getElapsedTime)> elapsedTime(&getElapsedTime);
  static PMethodCallerConcrete<decltype(&getFrameCount)> frameCount(&getFrameCount);
  static PMethodCallerConcrete<decltype(&getWorld)> world(&getWorld);
  static PMethodCallerConcrete<decltype(&getInput)> input(&getInput);
  static PMethodCallerConcrete<decltype(&getInputToggled)> inputToggled(&getInputToggled);
  static PMethodCallerConcrete<decltype(&getInputMapper)> inputMapper(&getInputMapper);
  static PMethodCallerConcrete<decltype(&getViewportCount)> viewportCount(&getViewportCount);
  static PMethodCallerConcrete<decltype(&getViewport)> viewport(&getViewport);
  static PMethodCallerConcrete<decltype(&setCamera)> camera(&setCamera);
  static PMethodCallerConcrete<decltype(&getDebugUtils)> debugUtils(&getDebugUtils);
  static PMethodCallerConcrete<decltype(&getRequestedVrTrackedDevices)> vrDevices(&getRequestedVrTrackedDevices);
  static PMethodCallerConcrete<decltype(&getVrTracker)> vrTracker(&getVrTracker);
  static PMethodCallerConcrete<decltype(&updateCamera)> cameraUpdate(&updateCamera);
  static PMethodCallerConcrete<decltype(&getPlatformId)> platformId(&getPlatformId);
  static PMethodCallerConcrete<decltype(&addSpriteCollection)> spritesAdd(&addSpriteCollection);
  static PMethodCallerConcrete<decltype(&removeSpriteCollection)> spritesRemove(&removeSpriteCollection);
  static PClassCallable records[19];
  d.addMethod(records[0], "getWidth", &width);
  d.addMethod(records[1], "getHeight", &height);
  d.addMethod(records[2], "getTotalElapsedTime", &totalElapsedTime);
  d.addMethod(records[3], "getElapsedTime", &elapsedTime);
  d.addMethod(records[4], "getFrameCount", &frameCount);
  d.addMethod(records[5], "getWorld", &world);
  d.addMethod(records[6], "getInput", &input);
  d.addMethod(records[7], "getInputToggled", &inputToggled);
  d.addMethod(records[8], "getInputMapper", &inputMapper);
  d.addMethod(records[9], "getViewportCount", &viewportCount);
  d.addMethod(records[10], "getViewport", &viewport);
  d.addMethod(records[11], "setCamera", &camera);
  d.addMethod(records[12], "getDebugUtils", &debugUtils);
  d.addMethod(records[13], "getRequestedVrTrackedDevices", &vrDevices);
  d.addMethod(records[14], "getVrTracker", &vrTracker);
  d.addMethod(records[15], "addSpriteCollection", &spritesAdd);
  d.addMethod(records[16], "removeSpriteCollection", &spritesRemove);
  d.addMethod(records[17], "updateCamera", &cameraUpdate);
  d.addMethod(records[18], "getPlatformId", &platformId);
}

void registerViewport(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&PApplicationViewport::getAspect)> aspect(&PApplicationViewport::getAspect);
  static PMethodCallerConcrete<decltype(&PApplicationViewport::getWidth)> width(&PApplicationViewport::getWidth);
  static PMethodCallerConcrete<decltype(&PApplicationViewport::getHeight)> height(&PApplicationViewport::getHeight);
  static PMethodCallerConcrete<decltype(&PApplicationViewport::getX)> x(&PApplicationViewport::getX);
  static PMethodCallerConcrete<decltype(&PApplicationViewport::getY)> y(&PApplicationViewport::getY);
  static PClassCallable records[5];
  d.addMethod(records[0], "getAspect", &aspect);
  d.addMethod(records[1], "getWidth", &width);
  d.addMethod(records[2], "getHeight", &height);
  d.addMethod(records[3], "getX", &x);
  d.addMethod(records[4], "getY", &y);
}

// A viewport is built for the application the class's default object names:
// the running application; none without one.
bool constructViewport(void* blockStart) {
  PApplication* application = PApplication::getInstance();
  if (application == nullptr) {
    return false;
  }
  ::new (blockStart) PApplicationViewport(*application);
  return true;
}

void registerInputMapper(PClassDescriptor& d) {
  static PClassDataMember inputMap(d, PInputs::PInputMap::staticClassDescriptor(), "m_inputMap",
                                   offsetof(PInputMapper, m_inputMap), kMemberPointer);
  static PMethodCallerConcrete<decltype(&PInputMapper::getMouseX)> mouseX(&PInputMapper::getMouseX);
  static PMethodCallerConcrete<decltype(&PInputMapper::getMouseY)> mouseY(&PInputMapper::getMouseY);
  static PMethodCallerConcrete<decltype(&PInputMapper::getMotionControllerDevice)> motionController(
      &PInputMapper::getMotionControllerDevice);
  static PClassCallable records[3];
  d.addMethod(records[0], "getMouseX", &mouseX);
  d.addMethod(records[1], "getMouseY", &mouseY);
  d.addMethod(records[2], "getMotionControllerDevice", &motionController);
}

void registerDebugUtils(PClassDescriptor& d) {
  static PClassDataMember autoClear(d, PTypeDefault<bool>::getType(), "m_autoClear",
                                    offsetof(PDebugUtils, m_autoClear), 0);
  static PMethodCallerConcrete<decltype(&PDebugUtils::drawLine)> drawLine(&PDebugUtils::drawLine);
  static PMethodCallerConcrete<decltype(&PDebugUtils::clear)> clear(&PDebugUtils::clear);
  static PClassCallable records[2];
  d.addMethod(records[0], "drawLine", &drawLine);
  d.addMethod(records[1], "clear", &clear);
}
#pragma GCC diagnostic pop

void registerMotionController(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&PInputDeviceMotionController::setVibration)> vibration(
      &PInputDeviceMotionController::setVibration);
  static PClassCallable record;
  d.addMethod(record, "setVibration", &vibration);
}

// The application is created by the game, never by the loader or scripts:
// no construction in place, and value reads print the abstract message.
class PApplicationDescriptor final : public PClassDescriptorAbstract<PApplication> {
public:
  PApplicationDescriptor() : PClassDescriptorAbstract("PApplication", registerApplication) {}
};

} // namespace

PApplicationViewport::PApplicationViewport(PApplication& application) : renderer(application.m_renderer) {}

PClassDescriptor& PApplication::staticClassDescriptor() {
  static PApplicationDescriptor d;
  return d;
}

PClassDescriptor& PApplicationViewport::staticClassDescriptor() {
  static PClassDescriptorWithoutDefaultConstructor<PApplicationViewport> d("PApplicationViewport", registerViewport,
                                                                           constructViewport);
  return d;
}

PClassDescriptor& PInputMapper::staticClassDescriptor() {
  static PClassDescriptorConcrete<PInputMapper> d("PInputMapper", registerInputMapper);
  return d;
}

PClassDescriptor& PDebugUtils::staticClassDescriptor() {
  static PClassDescriptorConcrete<PDebugUtils> d("PDebugUtils", registerDebugUtils);
  return d;
}

PClassDescriptor& PInputDeviceMotionController::staticClassDescriptor() {
  static PClassDescriptorWithoutDefaultConstructor<PInputDeviceMotionController> d("PInputDeviceMotionController",
                                                                                   registerMotionController);
  return d;
}

void registerApplicationScriptClasses() {
  PApplication::staticClassDescriptor().registerClass();
  PApplicationViewport::staticClassDescriptor().registerClass();
  PInputMapper::staticClassDescriptor().registerClass();
  PDebugUtils::staticClassDescriptor().registerClass();
  PVr::registerVrTrackerClasses();
}

void registerFrameworkDeviceClasses() {
  PInputDeviceMotionController::staticClassDescriptor().registerClass();
  PVision::PVisionTrackerBase::staticClassDescriptor().registerClass();
  PVision::PVisionTrackerWin32::staticClassDescriptor().registerClass();
  PVision::PVisionTracker::staticClassDescriptor().registerClass();
  PVision::PVisionMoveTrackerBase::staticClassDescriptor().registerClass();
  PVision::PVisionMoveTrackerWin32::staticClassDescriptor().registerClass();
  PVision::PVisionMoveTracker::staticClassDescriptor().registerClass();
  PInputs::PInputMap::staticClassDescriptor().registerClass();
}

} // namespace PFramework


namespace PVision {

PClassDescriptor& PVisionTrackerBase::staticClassDescriptor() {
  static PClassDescriptorAbstract<PVisionTrackerBase> d("PVisionTrackerBase", nullptr);
  return d;
}
PClassDescriptor& PVisionTrackerWin32::staticClassDescriptor() {
  static PClassDescriptorAbstract<PVisionTrackerWin32, PVisionTrackerBase> d("PVisionTrackerWin32", nullptr);
  return d;
}
PClassDescriptor& PVisionTracker::staticClassDescriptor() {
  static PClassDescriptorConcrete<PVisionTracker, PVisionTrackerWin32> d("PVisionTracker", nullptr);
  return d;
}
PClassDescriptor& PVisionMoveTrackerBase::staticClassDescriptor() {
  static PClassDescriptorAbstract<PVisionMoveTrackerBase> d("PVisionMoveTrackerBase", nullptr);
  return d;
}
PClassDescriptor& PVisionMoveTrackerWin32::staticClassDescriptor() {
  static PClassDescriptorAbstract<PVisionMoveTrackerWin32, PVisionMoveTrackerBase> d("PVisionMoveTrackerWin32",
                                                                                      nullptr);
  return d;
}
PClassDescriptor& PVisionMoveTracker::staticClassDescriptor() {
  static PClassDescriptorConcrete<PVisionMoveTracker, PVisionMoveTrackerWin32> d("PVisionMoveTracker", nullptr);
  return d;
}

} // namespace PVision

namespace PGame {

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerGameConfig(PClassDescriptor& d) {
  PClassDescriptor& maps = PClassDescriptorConcrete<PArray<PInputs::PInputMap*>>::getInstance("PArray<PInputMap *>");
  static PClassDataMemberRadadArray inputMaps(d, maps, PInputs::PInputMap::staticClassDescriptor(), "m_inputMaps",
                                              offsetof(PGameConfig, m_inputMaps), kMemberPointer,
                                              sizeof(PInputs::PInputMap*));
  static PClassDataMember inputMap(d, PInputs::PInputMap::staticClassDescriptor(), "m_inputMap",
                                   offsetof(PGameConfig, m_inputMap), kMemberPointer);
}
#pragma GCC diagnostic pop

} // namespace

PClassDescriptor& PGameConfig::staticClassDescriptor() {
  static PClassDescriptorConcrete<PGameConfig> d("PGameConfig", registerGameConfig);
  return d;
}

void registerGameConfigClass() { PGameConfig::staticClassDescriptor().registerClass(); }

} // namespace PGame

} // namespace Radad
