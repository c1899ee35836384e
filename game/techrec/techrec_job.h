// The technical-recording module's render job: the application queues it on
// the render-mixing pool every frame while it is armed. Recording does not
// exist yet, so the job is never armed.
#pragma once

#include "system/thread/worker_thread_pool.h"

class CTechRecRenderJob : public Utility::Core::WorkerThreadJob {
public:
  void execute(int /*index*/, int /*indexEnd*/) override {}
  bool armed = false;
};

CTechRecRenderJob* techRecRenderJob();
