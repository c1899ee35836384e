#include "game/techrec/techrec_job.h"

CTechRecRenderJob* techRecRenderJob() {
  static CTechRecRenderJob job;
  return &job;
}
