// The system primitive job: its primitive resources ("Prim Clear"), its
// per-frame step and its release at scene exit.
#pragma once

#include <cstdint>

class CSysPrimJob {
public:
  CSysPrimJob();
  ~CSysPrimJob();
  CSysPrimJob(const CSysPrimJob&) = delete;
  CSysPrimJob& operator=(const CSysPrimJob&) = delete;

  // Creates the primitive resources ("Prim Clear").
  bool createResources();
  // Per-frame step.
  void frameStep();
  // Releases the scene's primitive resources.
  void releaseScene();

  bool resourcesCreated() const { return m_resourcesCreated; }
  const char* resourceName() const { return "Prim Clear"; }
  uint32_t frameSteps() const { return m_frameSteps; }
  uint32_t sceneReleases() const { return m_sceneReleases; }

private:
  bool m_resourcesCreated = false;
  uint32_t m_frameSteps = 0;
  uint32_t m_sceneReleases = 0;
};
