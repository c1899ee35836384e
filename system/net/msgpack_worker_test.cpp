#include "system/net/msgpack_worker.h"

#include <gtest/gtest.h>


namespace {

TEST(MsgPackWorker, IdleThreadStopsAndSubmitAlwaysRefuses) {
  CSysMsgPackWorkerThread worker;
  ASSERT_TRUE(worker.startThread());
  EXPECT_STREQ(worker.name(), "MsgPackWork");
  const sysMsgPackRequest request{"body", 4};
  const sysMsgPackRequest empty{nullptr, 0};
  EXPECT_EQ(CSysMsgPackWorkerThread::submit(&worker, &request), -1);
  EXPECT_EQ(CSysMsgPackWorkerThread::submit(&worker, &empty), -1);
  EXPECT_EQ(CSysMsgPackWorkerThread::submit(nullptr, &request), -1); // no process-wide worker
  EXPECT_TRUE(worker.stop());
  EXPECT_FALSE(worker.isStarted());
  EXPECT_TRUE(worker.stop());
}

} // namespace
