// Reflection of the framework's classes: the application and its viewports,
// the input mapper, the debug-line utility, the motion-controller device, the
// vision trackers, the input map and the game configuration. Registration runs
// once on the main thread at start-up; repeating it does nothing.
#pragma once

namespace Radad::PFramework {

// The classes the application's script-function registration adds, in this
// order: the application ("GetApplicationForScript" and its methods), the
// viewport, the input mapper, the debug utility, then the VR tracker classes.
void registerApplicationScriptClasses();
// The motion-controller device ("setVibration"), the vision trackers and the
// input map (class lookup and namespace only).
void registerFrameworkDeviceClasses();

} // namespace Radad::PFramework

namespace Radad::PGame {

// The game configuration and its two members (the game module's start-up).
void registerGameConfigClass();

} // namespace Radad::PGame
