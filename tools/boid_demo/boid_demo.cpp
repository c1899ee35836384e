#include "tools/boid_demo/boid_demo.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "game/character/chr_boid.h"

namespace {

constexpr int32_t kTrailDelay = 30;
constexpr float kSpeed = 0.1f;
constexpr float kLeaderRadius = 10.0f;

float4 leaderAt(int32_t frame) {
  const float a = static_cast<float>(frame) * kSpeed / kLeaderRadius;
  return float4{kLeaderRadius * std::sin(a), 0.0f, kLeaderRadius * std::cos(a) - kLeaderRadius, 0.0f};
}

float distanceXZ(const float4& a, const float4& b) { return std::hypot(a.x - b.x, a.z - b.z); }

struct Follower {
  int32_t slot = -1;
  float4 position{};
  float4 previous{};
  float4 direction{0.0f, 0.0f, 1.0f, 0.0f};
  float yaw = 0.0f;
};

}  // namespace

std::vector<BoidDemoReport> runBoidDemo(int32_t followers, int32_t frames, bool joinEachFrame) {
  std::vector<BoidDemoReport> reports;
  Utility::Core::WorkerThreadPool pool(256);
  if (!pool.create("BoidDemoWorker", 0))
    return reports;
  {
    auto manager = std::make_unique<CUpdateBoidVecMng>(&pool);
    std::vector<Follower> team(static_cast<size_t>(followers));
    for (int32_t i = 0; i < followers; ++i) {
      Follower& f = team[static_cast<size_t>(i)];
      f.slot = claimBoidSlot(manager.get());
      f.position = f.previous = float4{static_cast<float>(i % 6) - 2.5f, 0.0f, -2.0f - static_cast<float>(i / 6), 0.0f};
    }
    BoidDemoReport current;
    std::vector<BoidVecNs::CUpdateBoidVec::Neighbour> mates(static_cast<size_t>(followers));
    for (int32_t frame = 1; frame <= frames; ++frame) {
      const float4 leader = leaderAt(frame), leaderBefore = leaderAt(frame - 1);
      const float4 trail = leaderAt(frame > kTrailDelay ? frame - kTrailDelay : 0);
      const float4 group{leader.x - leaderBefore.x, 0.0f, leader.z - leaderBefore.z, 0.0f};
      for (size_t i = 0; i < team.size(); ++i) {
        Follower& f = team[i];
        float4 dir;
        if (f.slot < 0) {
          ++current.withoutSlot;
          f.direction = float4{trail.x - f.position.x, 0.0f, trail.z - f.position.z, 0.0f};
        } else if (readBoidSteering(manager.get(), f.slot, &dir)) {
          f.direction = dir;
          ++current.reads;
        }
        BoidFollowerInputs in;
        in.mode = BoidVecNs::CUpdateBoidVec::kModeFlock;
        in.ownPosition = f.position;
        in.ownYaw = f.yaw;
        in.targetPoint = trail;
        in.separationRadius = 1.2f;
        in.cohesionRadius = 4.0f;
        in.arrivalRadius = 3.0f;
        in.groupMovement = group;
        in.elapsedTime = 1.0f;
        int32_t n = 0;
        for (size_t j = 0; j < team.size() && n < BoidVecNs::CUpdateBoidVec::kNeighbourMax; ++j)
          if (j != i)
            mates[static_cast<size_t>(n++)] = BoidVecNs::CUpdateBoidVec::Neighbour{team[j].position, team[j].previous};
        in.neighbours = mates.data();
        in.neighbourCount = n;
        if (f.slot >= 0 && !requestBoidSteering(manager.get(), f.slot, in))
          ++current.skips;
      }
      // Walk toward the steering point at the leader's speed.
      for (Follower& f : team) {
        f.previous = f.position;
        const float4 aim = boidSteerPoint(f.position, f.direction);
        const float d = distanceXZ(aim, f.position);
        if (d > 0.0001f) {
          const float step = std::fmin(kSpeed, d);
          f.position.x += (aim.x - f.position.x) / d * step;
          f.position.z += (aim.z - f.position.z) / d * step;
          f.yaw = std::atan2(aim.x - f.position.x, aim.z - f.position.z);
        }
      }
      manager->armPass();
      manager->execute(nullptr, 0, 0);
      if (joinEachFrame)
        pool.waitBatch();
      if (frame % 60 == 0 || frame == frames) {
        float sum = 0.0f, spacing = 1e30f;
        for (size_t i = 0; i < team.size(); ++i) {
          sum += distanceXZ(team[i].position, leader);
          for (size_t j = i + 1; j < team.size(); ++j)
            spacing = std::fmin(spacing, distanceXZ(team[i].position, team[j].position));
        }
        current.frame = frame;
        current.meanToLeader = team.empty() ? 0.0f : sum / static_cast<float>(team.size());
        current.minSpacing = team.size() < 2 ? 0.0f : spacing;
        reports.push_back(current);
        current = BoidDemoReport{};
      }
    }
    pool.waitBatch();
    for (Follower& f : team)
      releaseBoidSlot(manager.get(), &f.slot);
  }
  pool.destroy();
  return reports;
}

std::string formatBoidReport(const BoidDemoReport& r) {
  char line[200];
  std::snprintf(line, sizeof line, "frame %d to-leader %.3f min-spacing %.3f steered %d skipped %d no-slot %d\n", r.frame,
                r.meanToLeader, r.minSpacing, r.reads, r.skips, r.withoutSlot);
  return line;
}
