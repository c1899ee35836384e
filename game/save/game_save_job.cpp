#include "game/save/game_save_job.h"

#include "system/mt/mt.h"

namespace {

constexpr int32_t kStackSize = 0x8000;
constexpr int32_t kPriority = 128;

struct SaveJobState {
  int32_t id = -1;
  int32_t frames = 1;
  int32_t scriptResult = 0;
  int32_t result = 0;
  int32_t slot = 0;
  int32_t started[3] = {0, 0, 0};
  GameSaveJobStart last;
};
SaveJobState g_job;

// The job's body: its frames, then its result.
void saveJobMain(MTCB* block) {
  const int32_t frames = block->result[0];
  for (int32_t i = 0; i < frames; ++i) {
    MtWait(1);
  }
  g_job.result = block->result[1];
  if (g_job.id == block->id) {
    g_job.id = -1;
  }
}

void endRunningJob() {
  if (g_job.id >= 0 && MtGetList(0) != nullptr && MtFind(g_job.id) != nullptr) {
    MtKill(g_job.id);
  }
  g_job.id = -1;
}

int32_t startJob(const GameSaveJobStart& start, const char* name) {
  endRunningJob();
  g_job.last = start;
  ++g_job.started[start.kind == 2 ? 2 : 1];
  MTCB* block = MtGetList(0) != nullptr ? MtCreate(saveJobMain, name, kStackSize, kPriority, 0, -1) : nullptr;
  if (block == nullptr) {
    // Without a micro-thread the job has nothing to wait on: it ends now.
    g_job.result = g_job.scriptResult;
    return -1;
  }
  block->result[0] = g_job.frames;
  block->result[1] = g_job.scriptResult;
  g_job.id = block->id;
  return block->id;
}

} // namespace

int32_t startGameSave(int32_t counter, int32_t reason, int32_t writeMapData) {
  GameSaveJobStart start;
  start.kind = 1;
  start.counter = counter;
  start.reason = reason;
  start.writeMapData = writeMapData;
  return startJob(start, "Save");
}

int32_t startGameLoad(int32_t slot, bool /*flag1*/, bool /*flag2*/, bool /*flag3*/) {
  GameSaveJobStart start;
  start.kind = 2;
  start.slot = slot;
  return startJob(start, "Load");
}

bool gameSaveJobRunning() {
  if (g_job.id < 0) {
    return false;
  }
  if (MtGetList(0) == nullptr || MtFind(g_job.id) == nullptr) {
    g_job.id = -1;
    return false;
  }
  return true;
}

int32_t gameSaveJobId() { return gameSaveJobRunning() ? g_job.id : -1; }
int32_t gameSaveJobResult() { return g_job.result; }

void setGameSaveJobScript(int32_t frames, int32_t result) {
  g_job.frames = frames < 0 ? 0 : frames;
  g_job.scriptResult = result;
}

const GameSaveJobStart& lastGameSaveJob() { return g_job.last; }
int32_t gameSaveJobsStarted(int32_t kind) { return kind == 1 || kind == 2 ? g_job.started[kind] : 0; }
int32_t gameSaveSlot() { return g_job.slot; }
void setGameSaveSlot(int32_t slot) { g_job.slot = slot; }

void resetGameSaveJobs() {
  endRunningJob();
  g_job = SaveJobState{};
}
