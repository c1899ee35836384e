// Character skill demo: a player character with a test controller and two
// enemies. The controller uses a skill from its palette once a second; each
// frame the characters run their skill chain, apply their main-status
// reservations, start and track their plays, and the plays step. A play
// offers its follow-up skill at step 55; after 100 steps it ends.
// Per use the demo prints the main state entered, the play started, the
// steps used, follow-up chains and the character's HP and pools.
//   chr_skill_demo [--frames F]
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/testsupport/test_chr.h"
#include "tools/tool_args.h"

namespace {

constexpr int32_t kPlayLength = 100;
constexpr uint16_t kPalette[] = {101, 102, 103, 104};
constexpr uint16_t kFollowUp = 110;

// The player's controller: one palette skill a second, round robin.
class DemoController final : public CChrControllerBase {
public:
  DemoController() : CChrControllerBase(kKindPlayer) {}
  void onSkillRefused(const SKILL_DATA*, CChrBase&, int32_t paletteCode) override { refusedPalette = paletteCode; }
  void onSkillUsed(const SKILL_DATA* skill, CChrBase&, int32_t) override {
    lastUsed = skill != nullptr ? skill->u16(0) : 0;
    ++usedCount;
  }
  int32_t refusedPalette = -1;
  int32_t next = 0;
  uint16_t lastUsed = 0;
  int32_t usedCount = 0;
};

class DemoChr final : public CSelfHeldTestChr {
public:
  explicit DemoChr(uint16_t charaId) : CSelfHeldTestChr(charaId) {}
};

void addSkill(CSkillDataRegistry& skills, CSaManager& plays, uint16_t id, uint8_t kind, uint16_t followUp) {
  SkillRecord r;
  r.u16(0, id).u8(SkillField::kKind, kind);
  r.u16(SkillField::kPlayActionId, id).u16(SkillField::kPlayValue, 1);
  r.u16(SkillField::kCooldownLength, 30);
  r.addTo(skills, id);
  CSaManager::Action a;
  a.actionId = id;
  a.value = 10;
  a.data.kind = 1;
  a.data.count = followUp != 0 ? 1 : 4;
  a.data.ids[0] = followUp;
  plays.addAction(a);
}

void printPools(const CChrBase& chr) {
  std::printf(" hp %lld/%lld poolA %d/%d", static_cast<long long>(chr.param.param.hp),
              static_cast<long long>(chr.param.param.hpMax), chr.param.param.hp2, chr.param.param.hp2Max);
}

// One frame of a character's skill work, in the frame's order.
void stepChr(CChrBase& chr, int32_t frame) {
  chr.continueSkillChain();
  if (chr.getMainStatusObject() != nullptr)
    chr.getMainStatusObject()->applyReserved(chr);
  chr.updateSkillAction();
  CSaManager* plays = CSaManager::instance();
  CSaPlay* play = chr.skillActionPlayId != 0 ? plays->getPlayById(chr.skillActionPlayId) : nullptr;
  if (play == nullptr)
    return;
  play->step();
  if (play->steps % 20 == 0 && chr.usePlayStep(play->steps / 20 % 4))
    std::printf("frame %d: chr %u uses step %d of play %u\n", frame, chr.getCharaId(), play->steps / 20 % 4,
                chr.skillActionPlayId);
  if (play->steps >= kPlayLength) {
    chr.endSkillActionPlay();
    play->alive = 0;
    chr.requestMainStatus(0, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int32_t frames = 900;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      if (!parseCount(argv[++i], 1, 1000000, &frames)) {
        std::fprintf(stderr, "chr_skill_demo: --frames takes 1 to 1000000\n");
        return 1;
      }
    } else {
      std::fprintf(stderr, "usage: chr_skill_demo [--frames F]\n");
      return 1;
    }
  }

  CSkillDataRegistry skills;
  CSkillDataScope scope(&skills);
  CSaManager plays;
  CSaManager* previousPlays = CSaManager::install(&plays);
  addSkill(skills, plays, 101, 2, kFollowUp);
  addSkill(skills, plays, 102, 8, 0);
  addSkill(skills, plays, 103, 36, 0);
  addSkill(skills, plays, 104, 5, kFollowUp);
  addSkill(skills, plays, kFollowUp, 2, 0);

  DemoController controller;
  std::vector<std::unique_ptr<DemoChr>> chars;
  for (uint16_t id : {1, 200, 201}) {
    chars.push_back(std::make_unique<DemoChr>(id));
    chars.back()->param.param.hp = chars.back()->param.param.hpMax = 1000;
    chars.back()->param.param.hp2 = chars.back()->param.param.hp2Max = 300;
  }
  DemoChr& player = *chars[0];
  player.controller = &controller;

  int32_t uses = 0, chains = 0, refusals = 0;
  for (int32_t frame = 0; frame < frames; ++frame) {
    if (frame % 60 == 0) {
      const uint16_t skill = kPalette[controller.next++ % 4];
      uint8_t flags = 0x07;
      const int32_t paletteCode = 44 + (controller.next - 1) % 4;
      if (player.useSkill(skill, &flags, 0, paletteCode, 6, 0, 0)) {
        ++uses;
        std::printf("frame %d: chr %u uses skill %u: state %d/%d, request %d\n", frame, player.getCharaId(), skill,
                    player.getMainStatusObject()->reserved.state, player.getMainStatusObject()->reserved.subState,
                    player.pendingSkillAction.playId);
      } else {
        ++refusals;
        std::printf("frame %d: chr %u refused skill %u (palette %d)\n", frame, player.getCharaId(), skill,
                    controller.refusedPalette);
      }
    }
    const uint32_t before = player.skillActionPlayId;
    const uint16_t playing = static_cast<uint16_t>(player.getPlayingSkillId());
    const int32_t usedBefore = controller.usedCount;
    for (auto& c : chars)
      stepChr(*c, frame);
    if (controller.usedCount != usedBefore) {
      ++chains;
      std::printf("frame %d: chr %u play %u chains %u -> %u: state %d/%d\n", frame, player.getCharaId(), before,
                  playing, controller.lastUsed, player.getMainState(), player.getMainSubState());
    }
    if (player.skillActionPlayId != before && player.skillActionPlayId != 0) {
      std::printf("frame %d: chr %u play %u started for skill %d;", frame, player.getCharaId(),
                  player.skillActionPlayId, player.getPlayingSkillId());
      printPools(player);
      std::printf("\n");
    }
  }
  std::printf("%d frames: %d uses, %d refused, %d follow-up chains, %d plays running\n", frames, uses, refusals,
              chains, plays.countPlays());
  player.controller = nullptr;
  chars.clear();
  CSaManager::install(previousPlays);
  return 0;
}
