// The render system's frame-level state: the two sets of 15 render pass lists
// (one per frame parity), the render size with its delayed change, the
// render-target set, the system shader cluster table and the screen aspect.
// Pass rendering sorts the lists and draws nothing until the renderer arrives.
#pragma once

#include <cstdint>

namespace Radad {
class sysPCluster;
}

constexpr int32_t kRenderPassCount = 15;
constexpr int32_t kRenderParityCount = 2;
constexpr int32_t kSystemClusterCount = 6;
// Frames between a render size request and the rebuild of the render targets.
constexpr int32_t kRenderSizeDelayFrames = 5;

// One drawable queued on a pass list. The list links entries through `next`;
// the storage belongs to whoever queued them.
struct sysRenderPassEntry {
  sysRenderPassEntry* next;
  uint32_t orderKey;     // lists are drawn in ascending order, equal keys in queue order
  const void* drawable;
  void* ownCluster;      // a cluster the entry holds of its own, detached on reset
};

struct sysRenderPassList {
  sysRenderPassEntry* head;
  sysRenderPassEntry* previousHead; // the head saved by a retaining reset
  int32_t count;
  bool marked;
  bool retaining;
  void* world;                      // the world the entries' own clusters are attached to

  // Queues an entry at the end of the list.
  void append(sysRenderPassEntry* entry);
  // The per-frame reset: saves the head as previous head when the list retains
  // or keepFrame is set, detaches the entries' own clusters, clears count and head.
  void reset(bool keepFrame);
  // Stable sort of the entries by order key.
  void sortByOrderKey();
};

// Detaches a cluster from a world (installed by the scene module; none: nothing to detach).
using sysRenderDetachClusterFn = void (*)(void* world, void* cluster);
void sysRenderSetDetachCluster(sysRenderDetachClusterFn detach);

// Render-system flags the application reads.
struct sysRenderStateFlags {
  bool rebuildingTargets;   // the keep-frame state of a render size change: draw nothing, retain lists
  bool frameFrozen;
  bool fixedStepRequested;  // events ask for a fixed time step
  float requestedStep;      // seconds
};
sysRenderStateFlags& sysRenderState();

// Creates the 2 x 15 pass lists (passes 1, 2 and 11 marked, 11 retaining) and
// the default cameras. A second call does nothing.
void sysRenderStart();
// Destroys the pass lists and the default cameras.
void sysRenderEnd();
bool sysRenderStarted();
// A pass list of a parity, or null before sysRenderStart or out of range.
sysRenderPassList* sysRenderGetPassList(int32_t parity, int32_t pass);
// The parity being drawn now.
int32_t sysRenderParity();
// Flips the parity (once per frame in render); returns the new one.
int32_t sysRenderFlipParity();
// Sorts every pass list of the current parity by order key and draws it.
void sysRenderPasses();

// Creates the render system's buffers and targets at the target size.
void sysRenderCreateTargets();
// Destroys post effects, deferred lighting and render targets.
void sysRenderTeardown();
// Targets that exist now, by name (test read-back).
int32_t sysRenderTargetCount();
const char* sysRenderTargetName(int32_t index);
// Size the targets were built at (1920 x 1080, or 1920 x 1200 for a 16:10 render size).
void sysRenderTargetSize(uint32_t* width, uint32_t* height);

// Sets the render size at once (no delay).
void sysRenderSetSize(uint32_t width, uint32_t height);
void sysRenderGetSize(uint32_t* width, uint32_t* height);
// Asks for a render size change after kRenderSizeDelayFrames frames and enters
// the keep-frame state until it is done.
void sysRenderRequestSize(uint32_t width, uint32_t height);
// Per frame: counts the delay down; when it expires with a change pending the
// size is applied and targets, UI camera and fade screen size rebuilt, and the
// count starts again; when it expires with nothing pending the keep-frame state ends.
void sysRenderPendingSizeStep();
// Frames left on the countdown (0: idle) and whether a change is pending.
int32_t sysRenderPendingFrames();
bool sysRenderSizeChangePending();
// Size of the orthographic UI camera (follows the target size).
void sysRenderUiCameraSize(uint32_t* width, uint32_t* height);

// Screen aspect classes.
constexpr int32_t kAspect16x9 = 0;
constexpr int32_t kAspect16x10 = 1;
constexpr int32_t kAspectOther = 2;
// Classifies a size (or the render size when both pointers are null) by its
// reduced ratio. A 16:10 size given by pointer becomes 1920 x 1200. A zero side is "other".
int32_t getScreenAspect(uint32_t* width = nullptr, uint32_t* height = nullptr);

// The system shader clusters: a table of up to 6 loaded clusters.
// Adds a cluster; its slot, or -1 when the table is full or the cluster null.
int32_t sysAddSystemCluster(Radad::sysPCluster* cluster);
int32_t sysSystemClusterCount();
// Destroys every cluster of the table and clears it.
void sysReleaseSystemClusters();
