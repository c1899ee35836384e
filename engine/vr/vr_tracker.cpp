#include "engine/vr/vr_tracker.h"

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/vr/hmd_device.h"

namespace Radad::PVr {

namespace {

// The member flag of an enumeration stored as a 32-bit integer.
constexpr uint32_t kMemberEnumeration = 0x20;

uint32_t trackedDeviceCount(PVrTracker& tracker) { return tracker.getTrackedDeviceCount(); }
// Null (nil for scripts) at or past the count.
PVrTrackedDevice* trackedDevice(PVrTracker& tracker, uint32_t index) {
  return index < tracker.getTrackedDeviceCount() ? &tracker.getTrackedDevice(index) : nullptr;
}
bool needsRecalibration(PVrTracker& tracker) { return tracker.needsRecalibration(); }
bool shouldShowBrightnessWarning(PVrTracker& tracker) { return tracker.shouldShowBrightnessWarning(); }

void registerTracker(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&trackedDeviceCount)> count(&trackedDeviceCount);
  static PMethodCallerConcrete<decltype(&trackedDevice)> device(&trackedDevice);
  static PMethodCallerConcrete<decltype(&needsRecalibration)> recalibration(&needsRecalibration);
  static PMethodCallerConcrete<decltype(&shouldShowBrightnessWarning)> brightness(&shouldShowBrightnessWarning);
  static PClassCallable records[4];
  d.addMethod(records[0], "getTrackedDeviceCount", &count);
  d.addMethod(records[1], "getTrackedDevice", &device);
  d.addMethod(records[2], "needsRecalibration", &recalibration);
  d.addMethod(records[3], "shouldShowBrightnessWarning", &brightness);
}

void registerTrackedDevice(PClassDescriptor& d) {
  static PClassDataMember type(d, PTypeDefault<PInt32>::getType(), "m_type",
                               compiledMemberOffset(&PVrTrackedDevice::m_type), kMemberEnumeration);
  static PClassDataMember matrix(d, PClassDescriptorWrapper<PMatrix4>::getInstance(), "m_worldMatrix",
                                 compiledMemberOffset(&PVrTrackedDevice::m_worldMatrix), 0);
}

} // namespace

PVrTracker::~PVrTracker() {
  if (m_headset != nullptr && m_headset->m_vrTracker == this)
    m_headset->m_vrTracker = nullptr;
}

PClassDescriptor& PVrTrackedDevice::staticClassDescriptor() {
  static PClassDescriptorConcrete<PVrTrackedDevice> d("PVrTrackedDevice", registerTrackedDevice);
  return d;
}

PClassDescriptor& PVrTrackerBase::staticClassDescriptor() {
  static PClassDescriptorAbstract<PVrTrackerBase> d("PVrTrackerBase", nullptr);
  return d;
}

PClassDescriptor& PVrTrackerWin32::staticClassDescriptor() {
  static PClassDescriptorWithoutDefaultConstructor<PVrTrackerWin32, PVrTrackerBase> d("PVrTrackerWin32", nullptr);
  return d;
}

PClassDescriptor& PVrTracker::staticClassDescriptor() {
  static PClassDescriptorWithoutDefaultConstructor<PVrTracker, PVrTrackerWin32> d("PVrTracker", registerTracker);
  return d;
}

void registerVrTrackerClasses() {
  PVrTrackerBase::staticClassDescriptor().registerClass();
  PVrTrackerWin32::staticClassDescriptor().registerClass();
  PVrTracker::staticClassDescriptor().registerClass();
  PVrTrackedDevice::staticClassDescriptor().registerClass();
}

} // namespace Radad::PVr
