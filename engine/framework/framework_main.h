// The application driver: turns the command line into arguments, lets the
// application boot (slot 7), reads the framework's options, prepares the
// optional headset, starts the engine, creates the window, starts the
// application and then owns the main loop: pump window messages, switch the
// headset output when asked, pace frames while the frame limiter is on and
// run one frame whenever no message waits. Everything here runs on the main
// thread; the pump hooks are called from waits on the main thread only.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad::PVr {
class PHmdDevice;
}

namespace Radad::PFramework {

struct PApplicationSettings;

// ---- the VR output record's two headsets
// The headset in use (null while the output is on the monitor): the driver's
// slot, which the engine's VR record points at once the loop state exists.
PVr::PHmdDevice* hmdDeviceInUse();
void setHmdDeviceInUse(PVr::PHmdDevice* device);
// The initialised headset (null when none).
PVr::PHmdDevice* activeHmdDevice();
void setActiveHmdDevice(PVr::PHmdDevice* device);

// ---- command-line settings (written by parseCommandLineArgument)
extern const char* scriptPath;   // "script=": application script to run
extern const char* logPath;      // "log=": input log to write
extern const char* inputPath;    // "input=": input log to play back
extern float fixedTimestep;      // "timestep=": seconds; 0 is real time
extern int32_t hostWindow;       // "host=": the hosting window's handle
extern bool hostGiven;           // the window is embedded in hostWindow
extern int32_t testNumber;       // "testNum=": inserted into screenshot names
extern bool inputDeviceRescanRequested; // set by the window when a device arrives

// ---- engine-wide values the loop reads
extern bool frameLimiterEnabled; // pace frames (the game's graphics settings)
extern uint32_t presentInterval; // the pacing period is presentInterval / 60 s
extern uint32_t processorCount;  // shared with the job system
extern bool renderContextStarted; // set when the application starts running
// Stops the application object's constructor from preparing the engine
// modules itself (tests that construct many applications).
extern bool utilitiesDisabled;

// The driver's three flags.
struct PDriverOptions {
  bool helpRequested = false;
  bool noVr = false;
  bool forceVr = false;
};

// The loop state, on the driver's stack; the window keeps it as its user data.
struct PFrameworkLoopState {
  PApplicationSettings* settings = nullptr;
  void* deviceContext = nullptr;
  bool inPump = false;
  double lastFrameMark = 0.0;
  double loopStartTime = -1.0; // negative: not yet taken
};

// Reads one argument (the program path included) into the options and the
// settings; an argument not starting with "-" or "/" is ignored.
void parseCommandLineArgument(PDriverOptions* options, const char* argument, PApplicationSettings* settings);
// Prints the three usage lines for the program path.
void printUsage(const char* programPath);
// Clears the command-line settings (tests).
void resetCommandLineSettings();

// Loop state for the settings; creates the headset device when bit 0 of the
// application's VR request word is set.
void constructLoopState(PFrameworkLoopState* state, PApplicationSettings* settings);
// Creates the window and runs the application's start-up: run's result, or
// 9 when the window cannot be made.
PResult startApplication(PFrameworkLoopState* state, char** arguments, int32_t count);
// Per-iteration work before a frame: headset switch, device rescan, device
// polling, updateInputs.
PResult idleUpdate();
// The two pump hooks: handle waiting messages (all, or at most one) with the
// in-pump flag set, never WM_QUIT.
int32_t pumpAllMessages(void* loopState);
int32_t pumpOneMessage(void* loopState);
// Paces the next frame: a busy wait until presentInterval / 60 s have passed
// since the previous frame mark.
void paceFrame(PFrameworkLoopState* state);
// Runs the main loop until WM_QUIT. Returns the process exit code: 0 for a
// normal end, 1 when the loop was ended by a failing frame or input result
// (other than the normal ends: 17, 9 of a stopped application).
int32_t runMainLoop(PFrameworkLoopState* state);
// Destroys the active headset device, terminates the engine and releases the
// graphics device; 0.
PResult releaseGraphics();

// The driver over the application instance and the program's arguments:
// 0 (boot refused or help shown), 1 (start-up failed) or the main loop's exit code.
int32_t frameworkMain(int32_t argc, char** argv);

} // namespace Radad::PFramework
