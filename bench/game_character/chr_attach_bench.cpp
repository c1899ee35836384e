// One frame of attachment requests: 32 pushes from 4 threads (8 each: one
// remove and seven adds), then one drain into the keyed list, beside a
// mutex-protected std::vector of the same records drained with a stable sort
// by op and the same apply. Both run on the same worker threads, released and
// gathered by the same barriers.
#include <barrier>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/testsupport/attach_reference.h"
#include "game/character/testsupport/cell_chr.h"

namespace {

constexpr int32_t kThreads = 4;

// Four workers that each run push(thread index) once per frame.
class Workers {
public:
  explicit Workers(std::function<void(int32_t)> push) : push_(std::move(push)) {
    for (int32_t t = 0; t < kThreads; ++t)
      threads_.emplace_back([this, t] {
        for (;;) {
          start_.arrive_and_wait();
          if (stop_)
            break;
          push_(t);
          done_.arrive_and_wait();
        }
      });
  }
  ~Workers() {
    stop_ = true;
    start_.arrive_and_wait();
    for (std::thread& t : threads_)
      t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  void frame() {
    start_.arrive_and_wait();
    done_.arrive_and_wait();
  }

private:
  std::function<void(int32_t)> push_;
  std::barrier<> start_{kThreads + 1};
  std::barrier<> done_{kThreads + 1};
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

CChrBase::AttachRequest requestOf(int32_t thread, int32_t i) {
  if (i == 0)
    return {CChrBase::kAttachOpRemove, static_cast<uint8_t>(thread % 3), 0xFFFF};
  return {CChrBase::kAttachOpAdd, static_cast<uint8_t>((thread + i) % 3), static_cast<uint16_t>(thread * 8 + i)};
}

void BM_DrainAttachments(benchmark::State& state) {
  const int32_t perThread = static_cast<int32_t>(state.range(0)) / kThreads;
  CCellChr chr;
  Workers workers([&](int32_t t) {
    for (int32_t i = 0; i < perThread; ++i) {
      const CChrBase::AttachRequest r = requestOf(t, i);
      chr.pushAttachmentRequest(r.op, r.key, r.value);
    }
  });
  for (auto _ : state) {
    workers.frame();
    chr.drainAttachmentRequests();
    benchmark::DoNotOptimize(chr.attachListCount);
  }
}
BENCHMARK(BM_DrainAttachments)->Arg(32);

void BM_DrainAttachmentsReference(benchmark::State& state) {
  const int32_t perThread = static_cast<int32_t>(state.range(0)) / kThreads;
  std::mutex mutex;
  std::vector<CChrBase::AttachRequest> pending;
  pending.reserve(64);
  std::vector<CChrBase::AttachEntry> list;
  list.reserve(CChrBase::kAttachListSize);
  Workers workers([&](int32_t t) {
    for (int32_t i = 0; i < perThread; ++i) {
      const CChrBase::AttachRequest r = requestOf(t, i);
      std::lock_guard<std::mutex> lock(mutex);
      pending.push_back(r);
    }
  });
  for (auto _ : state) {
    workers.frame();
    {
      std::lock_guard<std::mutex> lock(mutex);
      applyAttachmentRequestsPlain(pending, list);
      pending.clear();
    }
    benchmark::DoNotOptimize(list.size());
  }
}
BENCHMARK(BM_DrainAttachmentsReference)->Arg(32);

}  // namespace
