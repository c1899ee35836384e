// RecordingPool: an engine thread pool for tests that records, per job, every
// submit (addJob or addJobLocked), kick and join (waitForJob), then hands the
// call to a real pool: the immediate pool (jobs run inline on the submitting
// thread) or a work-stealing pool of its own (jobs run on workers, for the
// thread-sanitizer runs). Code under test takes it wherever it takes a
// Radad::PThreadPool*.
//
// Recording is guarded by one mutex, so jobs may submit from any thread; the
// event list is read after the work is joined.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/job/thread_pool.h"

class RecordingPool final : public Radad::PThreadPool {
public:
  enum class Mode { Inline, Workers };
  enum class Event : uint8_t { Submit, SubmitLocked, Kick, Join };

  struct Record {
    Event event;
    const Radad::PThreadPoolJob* job;  // null for a kick
    const char* name;                  // the job's name, null for a kick
    int32_t tag = -1;                  // the tagger's answer for the job (-1 without one)
    int32_t frame = 0;                 // frames begun before the event (beginFrame)
  };

  // Inline: an immediate pool. Workers: a work-stealing pool of workerCount
  // workers (at least 2). Initialised at once; check initialized().
  explicit RecordingPool(Mode mode = Mode::Inline, uint32_t workerCount = 2, uint32_t batchCapacity = 256);
  ~RecordingPool() override;

  bool initialized() const { return m_initResult == Radad::kResultOk; }
  Mode mode() const { return m_mode; }

  uint32_t workerMain(Radad::PThreadPoolWorker*) override { return 0; }
  Radad::PResult initialize() override;
  void terminate() override;
  Radad::PResult addJob(Radad::PThreadPoolJob* job) override;
  Radad::PResult addJobLocked(Radad::PThreadPoolJob* job) override;
  void kick() override;
  void waitForJob(Radad::PThreadPoolJob* job) override;

  // A copy of the events so far, in the order they were recorded.
  std::vector<Record> records() const;
  // Events of one kind for one job (a kick counts for every job: pass null).
  int32_t count(Event event, const Radad::PThreadPoolJob* job = nullptr) const;
  // Whether every job submitted was waited for by name after its last submit
  // (a job also finishes when another job of its batch is waited for).
  bool everySubmitJoined() const;
  void clear();
  // Starts the next frame: later events carry the next frame number.
  void beginFrame();

  // Asked for every submit and join (on the calling thread, before the call
  // goes on): a number the record keeps, for example the phase a job carries.
  std::function<int32_t(const Radad::PThreadPoolJob*)> tagger;

private:
  void record(Event event, const Radad::PThreadPoolJob* job);

  Mode m_mode;
  std::unique_ptr<Radad::PThreadPool> m_inner;
  Radad::PResult m_initResult = Radad::kResultOk;
  mutable std::mutex m_lock;
  std::vector<Record> m_records;
  int32_t m_frame = 0;
};
