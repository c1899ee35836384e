// The game main's loop jobs: nine small per-frame jobs that run on the
// render-mixing worker pool during the render step, after the frame update,
// so their work never holds up the game-main micro-thread.
#pragma once

#include <cstddef>

#include "engine/job/thread_pool.h"
#include "system/thread/worker_thread_pool.h"

// A loop job is both an engine job (named "Job") and a worker-pool job; each
// kind overrides only the worker-pool execute. The engine-job entry runs the
// same body.
class CGmLoopJob_Base : public Radad::PThreadPoolJob, public Utility::Core::WorkerThreadJob {
public:
  CGmLoopJob_Base() = default;
  ~CGmLoopJob_Base() override = default;
  Radad::PResult execute(void* scratch, uint32_t scratchSize, uint32_t workerIndex) final;
  using Utility::Core::WorkerThreadJob::execute;
};

class CGmLoopJob_NetUpdate final : public CGmLoopJob_Base {
public:
  void execute(int index, int indexEnd) override;
};
class CGmLoopJob_BlurUpdate final : public CGmLoopJob_Base {
public:
  void execute(int index, int indexEnd) override;
};
class CGmLoopJob_TrEnvUpdate final : public CGmLoopJob_Base {
public:
  void execute(int index, int indexEnd) override;
};
class CGmLoopJob_CommuCheck final : public CGmLoopJob_Base {
public:
  void execute(int, int) override {}
};
class CGmLoopJob_LoadChrSndPack final : public CGmLoopJob_Base {
public:
  void execute(int index, int indexEnd) override;
};
class CGmLoopJob_ChrNpcRejectCreate final : public CGmLoopJob_Base {
public:
  void execute(int index, int indexEnd) override;
};
class CGmLoopJob_TeamRejectCreate final : public CGmLoopJob_Base {
public:
  void execute(int index, int indexEnd) override;
};
class CGmLoopJob_TrCreateUpdateState final : public CGmLoopJob_Base {
public:
  void execute(int index, int indexEnd) override;
};
class CGmLoopJob_UiArDigestReserve final : public CGmLoopJob_Base {
public:
  void execute(int index, int indexEnd) override;
};

// Loop job indices.
enum GameLoopJobIndex : int {
  kLoopJobNetUpdate,
  kLoopJobBlurUpdate,
  kLoopJobTrEnvUpdate,
  kLoopJobCommuCheck,
  kLoopJobLoadChrSndPack,
  kLoopJobChrNpcRejectCreate,
  kLoopJobTeamRejectCreate,
  kLoopJobTrCreateUpdateState,
  kLoopJobUiArDigestReserve,
};

// Where createLoopJobs takes the jobs' memory: null (the default) means the
// system heap. A hook hands out C-heap or system-heap memory (the jobs are
// released with sysMemRelease), or null to refuse.
using GameLoopJobAlloc = void* (*)(size_t size);
void setGameLoopJobAllocHook(GameLoopJobAlloc alloc);

// Pushes a loop job to the pool unless it is missing or still queued from an
// earlier push (a job is in one batch at a time).
void pushGameLoopJob(Utility::Core::WorkerThreadPool* pool, CGmLoopJob_Base* job);
