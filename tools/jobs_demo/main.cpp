// Jobs demo: runs one batch of M jobs on a work-stealing pool of N workers and
// prints how the batch was split into ranges, which worker ran each job
// (stolen jobs are marked), and the time of the kick and the wait.
//
//   jobs_demo [workers=4] [jobs=16] [spin=20000] [longJob=-1]
//
// spin is the work per job (loop steps); longJob, when given, names one job
// that does 50 times the work, to show the other workers taking over the rest
// of its range.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/job/thread_pool_work_stealing.h"

namespace {

class DemoJob final : public Radad::PThreadPoolJob {
public:
  Radad::PResult execute(void*, uint32_t, uint32_t workerIndex) override {
    uint64_t value = m_iterations;
    for (uint32_t i = 0; i < m_iterations; ++i)
      value = value * 6364136223846793005ull + 1442695040888963407ull;
    m_result = value;
    m_worker.store(workerIndex, std::memory_order_release);
    return Radad::kResultOk;
  }

  uint32_t m_iterations = 0;
  uint64_t m_result = 0;
  std::atomic<uint32_t> m_worker{0xFFFFFFFFu};
};

uint32_t argument(int argc, char** argv, int index, uint32_t fallback) {
  return argc > index ? static_cast<uint32_t>(std::strtoul(argv[index], nullptr, 10)) : fallback;
}

} // namespace

int main(int argc, char** argv) {
  const uint32_t workers = argument(argc, argv, 1, 4);
  const uint32_t jobCount = argument(argc, argv, 2, 16);
  const uint32_t spin = argument(argc, argv, 3, 20000);
  const int64_t longJob = argc > 4 ? std::strtol(argv[4], nullptr, 10) : -1;
  if (workers == 0 || jobCount == 0) {
    std::fprintf(stderr, "usage: jobs_demo [workers>0] [jobs>0] [spin] [longJob]\n");
    return 2;
  }

  Radad::setThreadPoolStackSizeSetting(0x60000);
  Radad::PThreadPoolWorkStealing pool(workers, jobCount);
  const Radad::PResult result = pool.initialize();
  if (result != Radad::kResultOk) {
    std::fprintf(stderr, "initialize failed: %u\n", result);
    pool.terminate();
    return 1;
  }

  std::vector<DemoJob> jobs(jobCount);
  for (uint32_t i = 0; i < jobCount; ++i)
    jobs[i].m_iterations = static_cast<int64_t>(i) == longJob ? spin * 50 : spin;

  std::printf("%u workers, %u jobs, %u steps per job\n\nranges:\n", workers, jobCount, spin);
  std::vector<uint32_t> owner(jobCount);
  for (uint32_t w = 0; w < workers; ++w) {
    const uint32_t begin = Radad::PThreadPoolWorkStealing::rangeBegin(jobCount, w, workers);
    const uint32_t end = Radad::PThreadPoolWorkStealing::rangeBegin(jobCount, w + 1, workers);
    std::printf("  worker %2u: jobs [%u, %u)  %u job(s)\n", w, begin, end, end - begin);
    for (uint32_t j = begin; j < end; ++j)
      owner[j] = w;
  }

  // The whole batch is appended first; kick starts it and the wait returns
  // when every worker has finished its part.
  for (DemoJob& job : jobs)
    pool.addJob(&job);
  const auto start = std::chrono::steady_clock::now();
  pool.kick();
  pool.waitForJob(&jobs[0]);
  const auto end = std::chrono::steady_clock::now();

  std::printf("\njobs:\n");
  std::vector<uint32_t> perWorker(workers, 0);
  uint32_t stolen = 0;
  for (uint32_t j = 0; j < jobCount; ++j) {
    const uint32_t ran = jobs[j].m_worker.load(std::memory_order_acquire);
    const bool isStolen = ran != owner[j];
    stolen += isStolen ? 1 : 0;
    if (ran < workers)
      ++perWorker[ran];
    std::printf("  job %4u: range of worker %2u, ran on worker %2u%s%s\n", j, owner[j], ran,
                isStolen ? "  (stolen)" : "", static_cast<int64_t>(j) == longJob ? "  [long]" : "");
  }
  std::printf("\nper worker:");
  for (uint32_t w = 0; w < workers; ++w)
    std::printf(" %u", perWorker[w]);
  std::printf("\nstolen: %u of %u\n", stolen, jobCount);
  std::printf("kick + wait: %.1f us\n", std::chrono::duration<double, std::micro>(end - start).count());

  pool.terminate();
  return 0;
}
