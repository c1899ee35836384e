// Bullets on the work-stealing pool beside the back job: the frame runs the
// five phases on the workers, then the back job links and destroys bullets on
// its own thread while the main thread draws the models registered in the
// update, as the render step does. A model freed by the back job while it is
// drawn would be a use after free.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/job/thread_pool.h"
#include "game/battle/blt_base.h"
#include "game/battle/blt_manager.h"
#include "game/battle/skill_data.h"
#include "game/battle/workers/worker_pool.h"

namespace {


TEST(BulletFrameOnWorkers, TheBackJobRunsBesideTheRenderStep) {
  Radad::PThreadPool* pool = sharedWorkerPool();
  ASSERT_NE(pool, nullptr);
  openBulletMutex();
  CSkillDataRegistry registry;
  SKILL_DATA record;
  std::memset(record.bytes, 0, sizeof record.bytes);
  registry.add(1, record);
  CSkillDataScope scope(&registry);
  CBltRecorder recorder;
  recorder.clusterExists = true;
  CBltServicesScope services(&recorder);
  CBltManager manager;
  std::mt19937 random(99);
  std::vector<BltHandle> fired;

  for (int32_t frame = 0; frame < 600; ++frame) {
    // The update.
    manager.submitPhase1(pool);
    pool->kick();
    manager.joinPhase1(pool);
    manager.submitPhase2(pool);
    pool->kick();
    manager.joinPhase2(pool);
    manager.submitPhase3(pool);
    pool->kick();
    manager.joinPhase3(pool);
    manager.updateDrawState();
    manager.submitPhase4(pool);
    pool->kick();
    manager.joinPhase4(pool);
    manager.submitPhase5(pool);
    pool->kick();
    manager.joinPhase5(pool);
    for (uint32_t i = random() % 4; i > 0; --i) {
      BULLET_DESC d;
      initBulletDesc(&d);
      d.key = BltKey::make(BltKey::kNoId, 1, 0);
      d.attackId = 1;
      d.modelCategory = 1;
      d.modelNumber = static_cast<int16_t>(frame & 0x7fff);
      const BltHandle h = manager.createBullet(d);
      if (!h.isEmpty()) {
        MOVE_TARGET_PARAM params;
        params.speed = 0.25f;
        h.get()->aim(params, 0);
        fired.push_back(h);
      }
    }
    for (uint32_t i = random() % 4; i > 0 && !fired.empty(); --i)
      manager.requestRemove(fired[random() % fired.size()]);
    // The models registered for this frame's draw.
    std::vector<const CChrModelBase*> drawn;
    for (int32_t i = 0; i < manager.liveCount(); ++i)
      if (manager.liveAt(i)->model() != nullptr)
        drawn.push_back(manager.liveAt(i)->model());

    // The render step: the back job on another thread, the draw here.
    std::thread backJob([&] {
      manager.linkPendingBullets();
      manager.processPendingRemovals();
    });
    float sum = 0.0f;
    for (const CChrModelBase* model : drawn)
      sum += model->position.z + model->scale.x;
    backJob.join();
    // The render step lasts until its batch is joined: the draw may still read them.
    for (const CChrModelBase* model : drawn)
      sum += model->position.z + model->scale.x;
    EXPECT_GE(sum, 0.0f);
    std::erase_if(fired, [](const BltHandle& h) { return h.get() == nullptr; });
  }
  manager.removeAll(false);
  for (int32_t pass = 0; pass < 3; ++pass) {
    manager.linkPendingBullets();
    manager.processPendingRemovals();
  }
  EXPECT_EQ(manager.claimedCount(), 0);
}

}  // namespace
