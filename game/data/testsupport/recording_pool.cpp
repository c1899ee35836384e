#include "game/data/testsupport/recording_pool.h"

#include <map>

#include "engine/job/thread_pool_immediate.h"
#include "engine/job/thread_pool_work_stealing.h"

namespace {
constexpr uint32_t kWorkerStack = 0x60000;
} // namespace

RecordingPool::RecordingPool(Mode mode, uint32_t workerCount, uint32_t batchCapacity) : m_mode(mode) {
  if (mode == Mode::Inline) {
    m_inner = std::make_unique<Radad::PThreadPoolImmediate>();
  } else {
    m_inner = std::make_unique<Radad::PThreadPoolWorkStealing>(workerCount < 2 ? 2 : workerCount, batchCapacity);
  }
  // Workers get the stack engine start-up gives them (sanitized jobs need it);
  // the process-wide setting is restored at once.
  const uint32_t stack = Radad::getThreadPoolStackSizeSetting();
  if (stack < kWorkerStack) {
    Radad::setThreadPoolStackSizeSetting(kWorkerStack);
  }
  m_initResult = m_inner->initialize();
  Radad::setThreadPoolStackSizeSetting(stack);
}

RecordingPool::~RecordingPool() { m_inner->terminate(); }

Radad::PResult RecordingPool::initialize() {
  m_initResult = m_inner->initialize();
  return m_initResult;
}

void RecordingPool::terminate() { m_inner->terminate(); }

Radad::PResult RecordingPool::addJob(Radad::PThreadPoolJob* job) {
  record(Event::Submit, job);
  return m_inner->addJob(job);
}

Radad::PResult RecordingPool::addJobLocked(Radad::PThreadPoolJob* job) {
  record(Event::SubmitLocked, job);
  return m_inner->addJobLocked(job);
}

void RecordingPool::kick() {
  record(Event::Kick, nullptr);
  m_inner->kick();
}

void RecordingPool::waitForJob(Radad::PThreadPoolJob* job) {
  record(Event::Join, job);
  m_inner->waitForJob(job);
}

void RecordingPool::record(Event event, const Radad::PThreadPoolJob* job) {
  const int32_t tag = tagger && job != nullptr ? tagger(job) : -1;
  std::lock_guard<std::mutex> guard(m_lock);
  m_records.push_back({event, job, job != nullptr ? job->m_name : nullptr, tag, m_frame});
}

void RecordingPool::beginFrame() {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_frame;
}

std::vector<RecordingPool::Record> RecordingPool::records() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_records;
}

int32_t RecordingPool::count(Event event, const Radad::PThreadPoolJob* job) const {
  std::lock_guard<std::mutex> guard(m_lock);
  int32_t n = 0;
  for (const Record& r : m_records) {
    if (r.event == event && (job == nullptr || r.job == job)) {
      ++n;
    }
  }
  return n;
}

bool RecordingPool::everySubmitJoined() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::map<const Radad::PThreadPoolJob*, bool> open;
  for (const Record& r : m_records) {
    if (r.event == Event::Submit || r.event == Event::SubmitLocked) {
      open[r.job] = true;
    } else if (r.event == Event::Join) {
      open[r.job] = false;
    }
  }
  for (const auto& [job, pending] : open) {
    if (pending) {
      return false;
    }
  }
  return true;
}

void RecordingPool::clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_records.clear();
}
