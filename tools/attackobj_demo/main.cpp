// Attack-object demo: runs N objects through the five phase jobs per frame on
// the engine's default pool, prints how often each phase body ran, then
// removes objects at random (some cells taken again by new objects) and
// prints how many of the handles taken before still resolve.
//
//   attackobj_demo [--objects N] [--frames F] [--workers W]
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/framework/worker_count.h"
#include "engine/job/thread_pool.h"
#include "game/battle/atk_obj_base.h"
#include "game/battle/testsupport/atk_obj_stub.h"
#include "game/battle/util_handle.h"

namespace {

std::atomic<int64_t> g_runs[5];

struct DemoTag;

class DemoObj final : public CAtkObjStub {
public:
  DemoObj(DemoObj** cell, int32_t serial) : m_cell(cell), m_serial(serial) { *cell = this; }
  ~DemoObj() override {
    joinJob();
    if (*m_cell == this)
      *m_cell = nullptr;
  }
  float4 getPrevPosition() const override { return m_prev; }
  float4 getRotation() const override { return float4{0.0f, getAngle(), 0.0f, 0.0f}; }
  float4 getPosition() const override { return m_pos; }
  int32_t getSerial() const { return m_serial; }

  void updateMain() override { g_runs[0].fetch_add(1, std::memory_order_relaxed); }
  void updateMove() override {
    m_prev = m_pos;
    m_pos.z += random().getFloat(0.0f, 0.1f);
    g_runs[1].fetch_add(1, std::memory_order_relaxed);
  }
  void updateMapCollision() override { g_runs[2].fetch_add(1, std::memory_order_relaxed); }
  void updateChrCollision() override { g_runs[3].fetch_add(1, std::memory_order_relaxed); }
  void updateLate() override { g_runs[4].fetch_add(1, std::memory_order_relaxed); }

private:
  DemoObj** m_cell;
  int32_t m_serial;
  float4 m_pos{};
  float4 m_prev{};
};

using DemoHandle = TUtilHandle<DemoObj, DemoTag>;

int32_t argValue(int argc, char** argv, const char* name, int32_t fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0)
      return std::max(0, std::atoi(argv[i + 1]));
  return fallback;
}

} // namespace

int main(int argc, char** argv) {
  const int32_t objects = argValue(argc, argv, "--objects", 200);
  const int32_t frames = argValue(argc, argv, "--frames", 600);
  const int32_t workers = argValue(argc, argv, "--workers", 4);
  Radad::PFramework::setWorkerCountSetting(static_cast<uint32_t>(std::max(1, workers)));
  Radad::setThreadPoolStackSizeSetting(0x60000);
  Radad::PThreadPool* pool = Radad::PThreadPool::getDefaultThreadPool();
  if (pool->initialize() != Radad::kResultOk) {
    std::fprintf(stderr, "attackobj_demo: the thread pool does not start\n");
    return 1;
  }

  std::vector<DemoObj*> cells(static_cast<size_t>(objects), nullptr);
  std::vector<std::unique_ptr<DemoObj>> live;
  int32_t nextSerial = 0;
  for (int32_t i = 0; i < objects; ++i)
    live.push_back(std::make_unique<DemoObj>(&cells[static_cast<size_t>(i)], nextSerial++));

  for (int32_t f = 0; f < frames; ++f) {
    for (auto& o : live) o->submitPhase1(pool);
    for (auto& o : live) o->joinPhase1(pool);
    for (auto& o : live) o->submitPhase2(pool);
    for (auto& o : live) o->joinPhase2(pool);
    for (auto& o : live) o->submitPhase3(pool);
    for (auto& o : live) o->joinPhase3(pool);
    for (auto& o : live) o->submitPhase4(pool);
    for (auto& o : live) o->joinPhase4(pool);
    for (auto& o : live) o->submitPhase5(pool);
    for (auto& o : live) o->joinPhase5(pool);
  }
  std::printf("objects %d, frames %d, workers %u\n", objects, frames, pool->workerCount());
  for (int32_t p = 0; p < 5; ++p)
    std::printf("phase %d: %lld\n", p + 1, static_cast<long long>(g_runs[p].load()));

  std::vector<DemoHandle> handles;
  for (int32_t i = 0; i < objects; ++i)
    handles.push_back(DemoHandle{&cells[static_cast<size_t>(i)], {live[static_cast<size_t>(i)]->getSerial()}});
  // Remove about a third; every other removed cell gets a new object.
  sysRand rand(12345u);
  int32_t removed = 0, reused = 0;
  for (int32_t i = 0; i < objects; ++i) {
    if (rand.getInt(0, 2) != 0)
      continue;
    live[static_cast<size_t>(i)].reset();
    ++removed;
    if (removed % 2 == 0) {
      live[static_cast<size_t>(i)] = std::make_unique<DemoObj>(&cells[static_cast<size_t>(i)], nextSerial++);
      ++reused;
    }
  }
  int32_t hits = 0, misses = 0;
  for (const DemoHandle& h : handles)
    (h.get() ? hits : misses) += 1;
  std::printf("removed %d (cells reused %d): handle hits %d, misses %d\n", removed, reused, hits, misses);
  live.clear();
  pool->terminate();
  return hits + misses == objects && misses == removed ? 0 : 1;
}
