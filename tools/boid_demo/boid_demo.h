// A team following its leader with flock steering, as boid_demo prints it: the
// leader walks a circle, each follower asks for a steering direction every
// frame (toward the leader's trail point, among its team mates) and walks
// toward its position plus three times the last finished direction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BoidDemoReport {
  int32_t frame = 0;
  float meanToLeader = 0.0f;  // mean horizontal distance of the followers to the leader
  float minSpacing = 0.0f;    // the smallest distance between two followers
  int32_t reads = 0;          // finished directions taken since the last report
  int32_t skips = 0;          // refills skipped while an entry was still busy
  int32_t withoutSlot = 0;    // followers steering straight at the trail point
};

// Runs frames frames with followers followers (their entry jobs on a worker
// pool; joinEachFrame waits for them every frame, which makes the run
// repeatable). A report every 60 frames and one for the last frame.
std::vector<BoidDemoReport> runBoidDemo(int32_t followers, int32_t frames, bool joinEachFrame);

std::string formatBoidReport(const BoidDemoReport& report);
