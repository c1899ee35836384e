// The game data's test kit: the recording pool and the held completions of
// the data folder.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "game/data/sys_tables.h"
#include "game/data/testsupport/game_data_folder.h"
#include "game/data/testsupport/recording_pool.h"
#include "platform/os/os.h"
#include "system/file/sys_file.h"
#include "system/memory/heap.h"

namespace {

class NoteJob : public Radad::PThreadPoolJob {
public:
  explicit NoteJob(const char* name) { m_name = name; }
  Radad::PResult execute(void*, uint32_t, uint32_t) override {
    m_thread = std::this_thread::get_id();
    m_runs.fetch_add(1, std::memory_order_acq_rel);
    return Radad::kResultOk;
  }
  std::atomic<int32_t> m_runs{0};
  std::thread::id m_thread;
};

TEST(RecordingPoolTest, RecordsSubmitKickAndJoinPerJobAndRunsTheJobs) {
  for (RecordingPool::Mode mode : {RecordingPool::Mode::Inline, RecordingPool::Mode::Workers}) {
    const bool inlineMode = mode == RecordingPool::Mode::Inline;
    SCOPED_TRACE(inlineMode ? "inline" : "workers");
    RecordingPool pool(mode, 3);
    ASSERT_TRUE(pool.initialized());
    Radad::PThreadPool& engineView = pool;  // code under test sees an engine pool
    NoteJob first("first");
    NoteJob second("second");
    NoteJob third("third");
    ASSERT_EQ(engineView.addJob(&first), Radad::kResultOk);
    ASSERT_EQ(engineView.addJob(&second), Radad::kResultOk);
    engineView.kick();
    engineView.waitForJob(&first);
    ASSERT_EQ(engineView.addJobLocked(&third), Radad::kResultOk);
    engineView.waitForJob(&third);
    engineView.waitForJob(&second);

    EXPECT_EQ(first.m_runs.load(), 1);
    EXPECT_EQ(second.m_runs.load(), 1);
    EXPECT_EQ(third.m_runs.load(), 1);
    if (inlineMode) {
      EXPECT_EQ(first.m_thread, std::this_thread::get_id());
    }
    const std::vector<RecordingPool::Record> records = pool.records();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].event, RecordingPool::Event::Submit);
    EXPECT_STREQ(records[0].name, "first");
    EXPECT_EQ(records[2].event, RecordingPool::Event::Kick);
    EXPECT_EQ(records[2].job, nullptr);
    EXPECT_EQ(records[3].event, RecordingPool::Event::Join);
    EXPECT_EQ(records[4].event, RecordingPool::Event::SubmitLocked);
    EXPECT_EQ(records[4].job, &third);
    EXPECT_EQ(pool.count(RecordingPool::Event::Join, &second), 1);
    EXPECT_EQ(pool.count(RecordingPool::Event::Submit), 2);
    EXPECT_EQ(pool.count(RecordingPool::Event::Kick), 1);
    EXPECT_TRUE(pool.everySubmitJoined());

    // A job submitted again and not waited for shows.
    ASSERT_EQ(engineView.addJob(&first), Radad::kResultOk);
    EXPECT_FALSE(pool.everySubmitJoined());
    engineView.waitForJob(&first);
    EXPECT_TRUE(pool.everySubmitJoined());
    pool.clear();
    EXPECT_TRUE(pool.records().empty());
  }
}

TEST(RecordingPoolTest, WorkersRunManyJobsFromSeveralSubmitters) {
  RecordingPool pool(RecordingPool::Mode::Workers, 4);
  ASSERT_TRUE(pool.initialized());
  std::vector<std::unique_ptr<NoteJob>> jobs;
  for (int32_t i = 0; i < 64; ++i) {
    jobs.push_back(std::make_unique<NoteJob>("many"));
  }
  std::thread helper([&] {
    for (size_t i = 32; i < jobs.size(); ++i) {
      pool.addJobLocked(jobs[i].get());
    }
  });
  for (size_t i = 0; i < 32; ++i) {
    pool.addJobLocked(jobs[i].get());
  }
  helper.join();
  for (auto& job : jobs) {
    pool.waitForJob(job.get());
  }
  for (auto& job : jobs) {
    EXPECT_EQ(job->m_runs.load(), 1);
  }
  EXPECT_EQ(pool.count(RecordingPool::Event::SubmitLocked), 64);
  EXPECT_EQ(pool.count(RecordingPool::Event::Join), 64);
}

class HeldCompletionTest : public GameDataTest {};

TEST_F(HeldCompletionTest, AHeldFileFinishesOnlyAfterItsFrames) {
  ASSERT_TRUE(m_data.write("/sys/held.bin", {1, 2, 3, 4}));
  m_data.holdCompletion("/sys/held.bin", 6);
  CSysFile* files = CSysFile::instance();
  ASSERT_NE(files, nullptr);
  void* data = nullptr;
  const int32_t id = files->requestLoad(&data, "/sys/held.bin", 0, 0, 16);
  ASSERT_GE(id, 0);
  const int32_t start = m_data.frame();
  int32_t size = 0;
  int32_t result = -1;
  int32_t polls = 0;
  while (files->pollRequest(id, false, &size, &result)) {
    m_data.nextFrame();
    Platform::Os::sleepMs(1);
    ASSERT_LT(++polls, 100000);
  }
  EXPECT_GE(m_data.frame() - start, 6);
  EXPECT_EQ(result, kSysFileResultOk);
  EXPECT_EQ(size, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(data)[3], 4);
  sysMemFree(data);

  // A sleeping wait is never held: it would wait for frames that never come.
  void* again = nullptr;
  EXPECT_EQ(files->loadSync(&again, "/sys/held.bin", 0, 0, 16), 4);
  sysMemFree(again);
  // Another path is not held.
  ASSERT_TRUE(m_data.write("/sys/free.bin", {9}));
  const int32_t freeId = files->requestLoad(&again, "/sys/free.bin", 0, 0, 16);
  const int32_t freeStart = m_data.frame();
  while (files->pollRequest(freeId, false, &size, &result)) {
    Platform::Os::sleepMs(1);
  }
  EXPECT_EQ(m_data.frame(), freeStart);
  sysMemFree(again);
}

TEST_F(HeldCompletionTest, TheSysDataLoadWaitsForAHeldPack) {
  ASSERT_TRUE(m_data.writeMinimalDataSet());
  m_data.holdCompletion("/sys/sys", 20);
  const int32_t start = m_data.frame();
  EXPECT_EQ(loadSysData(), kSysTableReady);
  EXPECT_GE(m_data.frame() - start, 20);
}

} // namespace
