#include "tools/coop_chars_demo/coop_chars_demo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game/battle/chr_key.h"
#include "game/battle/frame_slice.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/chr_game_view.h"
#include "game/character/enemy_manager_cm.h"
#include "game/map/chr_arrangement.h"
#include "game/online/cm_cmd_node.h"
#include "game/online/cm_utils.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/math/math_helpers.h"
#include "tools/tool_args.h"

namespace {

constexpr uint32_t kPlacement = 0x10;
constexpr uint16_t kCharaId = 700;
constexpr uint16_t kHalfNaN = 0x7E00;

uint32_t g_frame = 0;
uint32_t frameCounter() { return g_frame; }

float4 circle(int32_t frame) {
  const float angle = static_cast<float>(frame) * 0.02f;
  return float4{8.0f * std::cos(angle), 0.0f, 8.0f * std::sin(angle), 0.0f};
}

float4 recordPosition(const EnemySyncRecord& r) { return unpackHalf4(r.read<uint64_t>(8) & 0xFFFFFFFFFFFFull); }

std::string formatPosition(const float4& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f,%.2f,%.2f)", static_cast<double>(p.x), static_cast<double>(p.y),
                static_cast<double>(p.z));
  return text;
}

std::string formatEnemy(const CChrEnemyCm& enemy) {
  char text[160];
  std::snprintf(text, sizeof text, " | at %s moving %d status %d/%d", formatPosition(enemy.position).c_str(),
                enemy.moving, enemy.getMainState(), enemy.getMainSubState());
  return text;
}

// The host's record of the replica's enemy at frame: valid, model shown,
// walking the circle; HP going down by one a frame.
EnemySyncRecord hostRecord(uint32_t key, int32_t frame) {
  EnemySyncRecord r;
  std::memset(r.bytes, 0, sizeof r.bytes);
  r.bytes[0] = 2;
  r.write<uint16_t>(2, 64);
  r.write<uint32_t>(4, key);
  const float4 p = circle(frame);
  r.write<uint16_t>(8, floatToHalfBits(p.x));
  r.write<uint16_t>(10, floatToHalfBits(p.y));
  r.write<uint16_t>(12, floatToHalfBits(p.z));
  r.write<uint32_t>(16, kPlacement);
  r.write<uint16_t>(20, floatToHalfBits(0.16f));
  r.write<uint32_t>(32, static_cast<uint32_t>(frame + 1));
  r.write<int64_t>(36, 5000 - frame);
  r.write<uint16_t>(56, 30);
  r.bytes[52] = EnemySyncRecord::kValid;
  r.bytes[53] = CChrEnemyCm::kRecModelShown;
  r.bytes[55] = CChrEnemyCm::kMoveBitWalk;
  if (frame >= 400 && frame <= 402)
    r.write<uint16_t>(8, kHalfNaN);
  return r;
}

// Hands the record to the manager's receive handler as a command 64 from the host.
bool receiveFromHost(CEnemyManagerCm& manager, const EnemySyncRecord& record) {
  const std::vector<uint8_t> bytes =
      makeCmCommand(64, 0, 0, std::vector<uint8_t>(record.bytes, record.bytes + record.length()));
  CCmCmdFluid node;
  node.allocPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  const bool stored = manager.onSyncCommand(&node) != 0 && record.hasFiniteValues();
  node.reset();
  return stored;
}

} // namespace

bool parseCoopCharsDemoArgs(int argc, const char* const* argv, CoopCharsDemoOptions* out, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--role" && i + 1 < argc) {
      const std::string role = argv[++i];
      if (role != "host" && role != "guest") {
        *error = "--role takes host or guest";
        return false;
      }
      out->host = role == "host";
    } else if (arg == "--opc") {
      out->opc = true;
    } else if (arg == "--frames" && i + 1 < argc) {
      if (!parseCount(argv[++i], 1, 100000, &out->frames)) {
        *error = "--frames takes a whole number of 1-100000";
        return false;
      }
    } else {
      *error = "unknown argument: " + arg;
      return false;
    }
  }
  return true;
}

std::string runCoopCharsDemo(const CoopCharsDemoOptions& options) {
  if (options.opc)
    return runOpcDemo(options);
  CoopFixture coop(options.host ? 0 : 1, 0b011);
  chrGameView().currentMapId = 7;
  setFrameCounterSource(&frameCounter);
  CEnemyManagerCm* manager = CEnemyManagerCm::getInstance();
  std::string out;
  {
    ChrArrangement::CChrArrangementSingle slot;
    slot.kind = 1;
    auto enemy = std::make_unique<CChrEnemyCm>();
    enemy->setKeyDefault(CChrKey::make(0, 0, kCharaId).value);
    enemy->spawnRecordId = kPlacement;
    enemy->arrangementSlot = &slot;
    enemy->param.param.hp = 5000;
    enemy->param.param.hpMax = 5000;
    enemy->param.param.level = 30;
    enemy->mainStatus.forceStatus(0, 0, *enemy);
    for (int32_t frame = 0; frame < options.frames && manager != nullptr; ++frame) {
      g_frame = static_cast<uint32_t>(frame);
      char line[256];
      std::snprintf(line, sizeof line, "frame %d", frame);
      out += line;
      if (options.host) {
        enemy->position = circle(frame);
        if (frame % 90 == 89) {
          DamageReport report;
          report.attackerKey = CChrKey::make(1, 0, 2).value;
          report.loss = 120;
          report.flags = DamageReport::kPositiveLoss;
          enemy->applyRemoteDamage(report);
        }
        NetMatching::lockSession();
        enemy->publishSyncState(false);
        NetMatching::unlockSession();
        const EnemySyncRecord& r = manager->localTable().records[0];
        std::snprintf(line, sizeof line, " written seq=%u pos=%s hp=%lld | applied -", r.sequence(),
                      formatPosition(recordPosition(r)).c_str(), static_cast<long long>(r.read<int64_t>(36)));
        out += line;
      } else {
        const bool stored = receiveFromHost(*manager, hostRecord(enemy->getKey(), frame));
        NetMatching::lockSession();
        enemy->receiveSyncState(false);
        NetMatching::unlockSession();
        // A received warp target (command) between the fetch and the apply.
        if (frame == 300)
          enemy->onSyncHook290(float4{-20.0f, 0.0f, 5.0f, 0.0f}, 1.0f, true);
        if (frame == 301)
          enemy->onSyncHook290(float4{}, 0.0f, false);
        enemy->applySyncState(false);
        if (enemy->warpPending != 0)
          enemy->applyWarp();
        const EnemySyncRecord& r = enemy->receivedRecord();
        if (stored)
          std::snprintf(line, sizeof line, " written - | applied seq=%u pos=%s hp=%lld", r.sequence(),
                        formatPosition(enemy->decodedState().position).c_str(),
                        static_cast<long long>(enemy->param.param.hp));
        else
          std::snprintf(line, sizeof line, " written - | applied refused");
        out += line;
      }
      out += formatEnemy(*enemy);
      out += '\n';
    }
  }
  setFrameCounterSource(nullptr);
  CEnemyManagerCm::destroyInstance();
  resetChrGameView();
  return out;
}
