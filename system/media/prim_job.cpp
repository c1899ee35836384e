#include "system/media/prim_job.h"

CSysPrimJob::CSysPrimJob() = default;
CSysPrimJob::~CSysPrimJob() = default;

bool CSysPrimJob::createResources() {
  m_resourcesCreated = true;
  return true;
}

void CSysPrimJob::frameStep() { ++m_frameSteps; }

void CSysPrimJob::releaseScene() { ++m_sceneReleases; }
