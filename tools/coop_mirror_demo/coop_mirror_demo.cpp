#include "tools/coop_mirror_demo/coop_mirror_demo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "game/battle/chr_key.h"
#include "game/character/chr_controller_opc.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_member_status.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/chr_player_cm.h"
#include "game/character/enemy_manager_cm.h"
#include "game/map/chr_arrangement.h"
#include "game/online/testsupport/coop_fixture.h"
#include "tools/tool_args.h"

namespace {

constexpr uint16_t kCharaId = 1;
constexpr uint32_t kMapId = 7, kOtherMapId = 8;
constexpr int32_t kCycle = 300, kLadderStart = 240;
constexpr float kDegrees = 180.0f / 3.14159265f;

std::string formatPosition(const float4& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f,%.2f,%.2f)", static_cast<double>(p.x), static_cast<double>(p.y),
                static_cast<double>(p.z));
  return text;
}

// The scripted player character at frame f of its 300-frame cycle: walk
// along x (0-59), turn on the spot (60-89), run along z (90-119), a 20-unit
// jump (120), stand (121-239; its member is on another map 180-209) and
// climb a ladder (240-299).
struct Script {
  float4 position{};
  float yaw = 0.0f;
  uint8_t moveState = 0;
  bool away = false;
  bool ladder = false;
};

Script scriptAt(int32_t frame) {
  const int32_t f = frame % kCycle;
  Script s;
  const float walked = 0.1f * static_cast<float>(std::min(f, 60));
  const float turned = 3.0f / kDegrees * static_cast<float>(std::clamp(f - 60, 0, 30));
  const float ran = 0.2f * static_cast<float>(std::clamp(f - 90, 0, 30));
  s.position = float4{walked + (f >= 120 ? 20.0f : 0.0f), 0.0f, ran, 0.0f};
  s.yaw = turned;
  s.moveState = f < 60 ? 8 : f >= 90 && f < 120 ? 1 : 0;
  s.away = f >= 180 && f < 210;
  if (f >= kLadderStart) {
    s.ladder = true;
    s.position.y = 0.05f * static_cast<float>(f - kLadderStart);
  }
  return s;
}

ChrHandle cellHandle(CChrBase** cell) {
  ChrHandle h;
  h.slot = cell;
  h.serial.value = 0;
  return h;
}

std::string stepBits(uint32_t steps) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", steps);
  return text;
}

} // namespace

bool parseCoopMirrorDemoArgs(int argc, const char* const* argv, CoopMirrorDemoOptions* out, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--enemy") {
      out->enemy = true;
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

std::string runCoopMirrorDemo(const CoopMirrorDemoOptions& options) {
  CoopFixture coop(0, 0b011);
  chrGameView().currentMapId = kMapId;
  resetMemberStatusPublishing();
  ObaseGimmickTable& gimmicks = obaseGimmicks();
  const ObaseGimmickTable savedGimmicks = gimmicks;
  gimmicks.ladders[0].used = 1;
  gimmicks.ladders[0].length = 3.0f;

  std::string out;
  {
    // Member 0's character on this machine, played by the local player.
    CChrControllerBase input(CChrControllerBase::kKindPlayer);
    CChrBaseCm player;
    CHR_PARAM_SETTING setting{};
    setting.bytes[CChrBaseCm::kParamNetworkByte] = 1;  // a networked character: it publishes
    player.setting = &setting;
    player.setKey(CChrKey::make(0, 0x80, kCharaId).value);
    player.controller = &input;
    player.mainStatus.setStatusSet(StatusSet::make(0, 0));
    player.moveStatus.setStatusSet(StatusSet::make(0, 0));

    // Member 1's copy of it, driven by the other-player controller.
    CChrObaseCm follower;
    CChrBase* cell = &follower;
    follower.setKey(CChrKey::make(1, 0x80, kCharaId).value);
    CChrControllerOpc opc;
    opc.attach(cellHandle(&cell));
    follower.mainStatus.setStatusSet(StatusSet::make(0, 0));
    follower.moveStatus.setStatusSet(StatusSet::make(0, 0));
    follower.copyMemberProfileA();

    for (int32_t frame = 0; frame < options.frames; ++frame) {
      const Script s = scriptAt(frame);
      player.position = s.position;
      player.resolvedPosition = s.position;
      player.yaw = s.yaw;
      player.moveStatus.setStatusSet(StatusSet::make(s.moveState, 0));
      if (s.ladder) {
        player.ladderStatus.setStatusSet(StatusSet::make(2, 0));
        player.ladderStatus.ladderId = 0;
      } else {
        player.ladderStatus.setStatusSet(StatusSet::make(StatusSet::kNone, StatusSet::kNone));
        player.ladderStatus.ladderId = 0xFFFF;
      }
      player.publishSyncState(true);

      // The peer's publication arrives: entry 0 copied into entry 1 (on
      // another map while its member is away).
      CmMemberEntry* entry = coop.share().memberEntry(1);
      std::memcpy(entry->bytes, coop.share().memberEntry(0)->bytes, CmMemberEntry::kSize);
      if (s.away)
        entry->write<uint32_t>(CmMemberEntry::kPlacement, (kOtherMapId & 0x0FFFFFFFu) | 0x40000000u);

      // Stepping onto the ladder adopts the member's profile again, so the
      // follower warps onto it and takes the ladder.
      if (frame % kCycle == kLadderStart)
        follower.copyMemberProfileA();
      follower.receiveSyncState(true);
      follower.applySyncState(false);
      opc.update(follower);
      // The statuses take their reserved pairs (the character's late step).
      follower.applyReservedStatuses();

      const CChrStatusMove& move = follower.moveStatus;
      const CChrStatusLadder& ladder = follower.ladderStatus;
      char line[512];
      std::snprintf(line, sizeof line,
                    "frame %d src=%s yaw=%d mode=0x%02X | opc=%s warp=%s walk=%d main=%d steps=%s | move=%d req=%d/%d "
                    "ladder=%d req=%d/%d\n",
                    frame, formatPosition(s.position).c_str(), static_cast<int>(std::lround(s.yaw * kDegrees)),
                    entry->bytes[CmMemberEntry::kMode], formatPosition(follower.position).c_str(),
                    follower.warpPending != 0 ? formatPosition(follower.warpPosition).c_str() : "-", follower.moving,
                    follower.getMainState(), stepBits(follower.appliedSteps).c_str(),
                    move.current.state == StatusSet::kNone ? -1 : move.current.state, move.moveRequest.count,
                    move.moveRequest.mode, ladder.current.state == StatusSet::kNone ? -1 : ladder.current.state,
                    ladder.moveRequest.count, ladder.moveRequest.mode);
      out += line;
      // The warp lands before the next frame (no world runs the move step).
      if (follower.warpPending != 0) {
        follower.position = follower.warpPosition;
        follower.resolvedPosition = follower.warpPosition;
        follower.warpPending = 0;
      }
    }
    opc.detach();
    player.controller = nullptr;
    player.setting = nullptr;
  }
  gimmicks = savedGimmicks;
  resetMemberStatusPublishing();
  resetChrGameView();
  return out;
}

namespace {

// One enemy action of the demo: its name and the call.
struct EnemyAction {
  const char* name;
  std::function<int32_t(CChrEnemyCm&)> run;
};

std::vector<EnemyAction> enemyActions() {
  const float4 at{1.0f, 0.0f, 1.0f, 0.0f};
  static const uint8_t effect[10] = {1, 2, 3};
  return {
      {"holy charge admission", [](CChrEnemyCm& e) { return e.canHolyCharge(1, 0); }},
      {"holy charge start", [](CChrEnemyCm& e) { return e.startHolyChargeSynced(1, 5, 1, false) ? 1 : 0; }},
      {"skill use", [](CChrEnemyCm& e) { return e.useSkillSynced(77, 2, false) ? 1 : 0; }},
      {"attack effect", [](CChrEnemyCm& e) { return e.sendAttackEffectEvent(effect, sizeof effect); }},
      {"posture", [](CChrEnemyCm& e) { return e.sendPostureEvent(0, true, false); }},
      {"move event", [at](CChrEnemyCm& e) { return e.sendMoveEvent(2, at, nullptr); }},
      {"hate value", [](CChrEnemyCm& e) {
         e.sendHateValueEvent(2.5f, 1);
         return 0;
       }},
      {"hate position", [at](CChrEnemyCm& e) {
         e.sendHatePositionEvent(at, 1);
         return 0;
       }},
      {"target", [](CChrEnemyCm& e) { return e.sendTargetEvent(CChrKey::make(0, 0, 1).value, 0x40000007u) ? 1 : 0; }},
      {"target release", [](CChrEnemyCm& e) { return e.sendTargetReleaseEvent() ? 1 : 0; }},
      {"position sync", [](CChrEnemyCm& e) { return e.stagePositionSync(); }},
      {"pending gain report", [](CChrEnemyCm& e) {
         e.reportPendingGainSynced(false);
         return 0;
       }},
  };
}

std::string queuedKinds(CChrEnemyCm& enemy) {
  std::string text;
  for (uint32_t i = 0; i < enemy.stateQueue().getCount(); ++i) {
    const CCmCmdNode* node = enemy.stateQueue().at(i);
    text += " " + std::to_string(node->payload != nullptr && node->size > 16 ? node->payload[16] : 0);
  }
  return text.empty() ? " -" : text;
}

std::string sentIds(const CoopRecordingWire& wire, size_t from) {
  std::string text;
  const std::vector<CoopRecordingWire::Sent> sent = wire.sent();
  for (size_t i = from; i < sent.size(); ++i)
    text += " " + std::to_string(sent[i].bytes[0]);
  return text.empty() ? " -" : text;
}

// The enemy of a role: a sync target of map 7.
class DemoEnemy {
public:
  explicit DemoEnemy(uint16_t id) {
    slot.kind = 1;
    enemy.setKey(CChrKey::make(0, 0, id).value);
    enemy.arrangementSlot = &slot;
    enemy.param.param.hp = 1000;
    enemy.param.param.hpMax = 1000;
    enemy.position = float4{4.0f, 1.0f, -2.0f, 0.0f};
  }
  ~DemoEnemy() { enemy.arrangementSlot = nullptr; }
  ChrArrangement::CChrArrangementSingle slot;
  CChrEnemyCm enemy;
};

// Runs action on enemy as member local (0 host: the source; 1 guest: a replica).
std::string runAs(int32_t local, CChrEnemyCm& enemy, const EnemyAction& action) {
  CoopFixture coop(local, 0b011);
  coop.manager();
  const int32_t result = action.run(enemy);
  char head[64];
  std::snprintf(head, sizeof head, "answer %d events", result);
  return head + queuedKinds(enemy) + " sent" + sentIds(coop.wire, 0);
}

} // namespace

std::string runEnemyMirrorDemo(const CoopMirrorDemoOptions& options) {
  chrGameView().currentMapId = kMapId;
  const std::vector<EnemyAction> actions = enemyActions();
  std::string out;
  {
    DemoEnemy source(600);
    DemoEnemy replica(600);
    for (int32_t frame = 0; frame < options.frames; ++frame) {
      const EnemyAction& action = actions[static_cast<size_t>(frame) % actions.size()];
      out += "frame " + std::to_string(frame) + " " + action.name + " | source " + runAs(0, source.enemy, action) +
             " | replica " + runAs(1, replica.enemy, action) + "\n";
    }
  }
  CEnemyManagerCm::destroyInstance();
  resetChrGameView();
  return out;
}
