// Character skill demo: a player character with a test controller and two
// enemies. The controller uses a skill from its palette once a second; each
// frame the characters run their skill chain, apply their main-status
// reservations, start and track their plays, and the plays step. A play
// offers its follow-up skill at step 55; after 100 steps it ends.
// Per use the demo prints the action state code, the permission and the
// priorities, the main state entered, the costs paid, the play started, the
// steps used, follow-up chains and the character's HP and pools. The demo
// refills the pools by 20 and 10 a second, less than the uses take, so some
// uses are refused for their costs. With --levels every use grants the
// player experience (a level per 100) and the demo prints each level-up with
// the messages it posted (2005: the level, 2008: the level-up points).
//   chr_skill_demo [--frames F] [--levels]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_records.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/game_constants.h"
#include "game/data/info_message.h"
#include "game/data/message_table.h"
#include "game/ui/info_panels.h"
#include "system/testsupport/offs3_builder.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/act_cancel_fixture.h"
#include "game/data/testsupport/installed_tables.h"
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
  r.u16(SkillField::kGaugeCost, 40).u16(SkillField::kPointCost, 25);
  r.u8(SkillField::kPriority, static_cast<uint8_t>(10 + kind)).u8(SkillField::kResistance, 3);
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
  std::printf(" hp %lld/%lld poolA %d/%d poolB %d/%d", static_cast<long long>(chr.param.param.hp),
              static_cast<long long>(chr.param.param.hpMax), chr.param.param.hp2, chr.param.param.hp2Max,
              chr.param.param.poolB, chr.param.param.poolBMax);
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

// Experience rule of the demo: a level per 100 experience, from level 1.
void levelPerHundred(int32_t gain, int32_t* experience, int32_t* level) {
  *experience += gain;
  *level = std::min(1 + *experience / 100, getLevelCap());
}

// The level messages' texts (700, 701) and info records (2005, 2008) that
// write them into the history panel.
struct LevelMessages {
  LevelMessages() {
    Offs3Builder builder(kOffs3Plain, true);
    for (const auto& [id, text] : std::map<int32_t, std::string>{{700, "level {0}"}, {701, "points {0}"}}) {
      std::vector<uint8_t> bytes = offs3Bytes(text);
      bytes.push_back(0);
      builder.add(id, std::move(bytes));
    }
    texts = builder.build();
    publishMessageTable(texts.data(), static_cast<int64_t>(texts.size()));
    auto record = [](uint32_t id, int32_t textId) {
      return LeRecord(36).u32(0, id).i32(4, textId).i32(8, -1).i32(12, 0).i32(16, -1).i32(20, -1).u32(28,
                                                                                                    kInfoHistory);
    };
    info = leConcat({record(2005, 700), record(2008, 701)});
    sysTableState = kSysTableReady;
    sysTableData[kInfoMsgTable] = info.data();
    sysTableSize[kInfoMsgTable] = static_cast<int32_t>(info.size());
    setLogHistoryPanel(&history);
  }
  ~LevelMessages() {
    setLogHistoryPanel(nullptr);
    sysTableData[kInfoMsgTable] = nullptr;
    sysTableSize[kInfoMsgTable] = 0;
    publishMessageTable(nullptr, 0);
  }
  std::vector<uint8_t> texts;
  std::vector<uint8_t> info;
  CLogHistoryPanel history;
};

}  // namespace

int main(int argc, char** argv) {
  int32_t frames = 900;
  bool levels = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--levels") == 0) {
      levels = true;
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      if (!parseCount(argv[++i], 1, 1000000, &frames)) {
        std::fprintf(stderr, "chr_skill_demo: --frames takes 1 to 1000000\n");
        return 1;
      }
    } else {
      std::fprintf(stderr, "usage: chr_skill_demo [--frames F] [--levels]\n");
      return 1;
    }
  }

  CSkillDataRegistry skills;
  CSkillDataScope scope(&skills);
  // The world scope first: it starts with empty sys tables.
  ChrWorldScope world;
  // Every action kind may start over every action state (permission 1).
  InstalledSysTables tables;
  std::vector<LeRecord> rows;
  for (int16_t kind = 0; kind <= 12; ++kind)
    rows.push_back(actCancelRow(kind, 1));
  tables.set(kActCancelTable, leConcat(rows));
  CSaManager plays;
  CSaManager* previousPlays = CSaManager::install(&plays);
  addSkill(skills, plays, 101, 2, kFollowUp);
  addSkill(skills, plays, 102, 8, 0);
  addSkill(skills, plays, 103, 36, 0);
  addSkill(skills, plays, 104, 5, kFollowUp);
  addSkill(skills, plays, kFollowUp, 2, 0);

  std::unique_ptr<LevelMessages> messages;
  if (levels) {
    ChrRecordHooks hooks;
    hooks.experienceRule0 = levelPerHundred;
    setChrRecordHooks(hooks);
    world.install({chrParamRecord(1, 0, 0).u8(33, 1)});
    resetChrProgressSection(&world.section());
    messages = std::make_unique<LevelMessages>();
    gameConstants().levelUpPointFactor = 2.0f;
    gameConstants().levelUpPointBase = 3.5f;
    gameConstants().levelUpPointCap = 100;
  }

  DemoController controller;
  std::vector<std::unique_ptr<DemoChr>> chars;
  for (uint16_t id : {1, 200, 201}) {
    chars.push_back(std::make_unique<DemoChr>(id));
    chars.back()->param.param.hp = chars.back()->param.param.hpMax = 1000;
    chars.back()->param.param.hp2 = chars.back()->param.param.hp2Max = 300;
    chars.back()->param.param.poolB = chars.back()->param.param.poolBMax = 200;
  }
  DemoChr& player = *chars[0];
  player.controller = &controller;
  if (levels) {
    // A growing humanoid of the local party.
    player.side = CChrBase::kSideParty;
    player.humanModel = true;
    player.charaDataEntry = 1;
    player.dataGrowth = 1;
    player.dataKind = 1;
    player.setLevel(1, 0);
  }
  size_t shownMessages = 0;

  int32_t uses = 0, chains = 0, refusals = 0;
  for (int32_t frame = 0; frame < frames; ++frame) {
    if (frame % 60 == 0) {
      CHR_PARAM& p = player.param.param;
      p.hp2 = std::min(p.hp2 + 20, p.hp2Max);
      p.poolB = std::min(p.poolB + 10, p.poolBMax);
      const uint16_t skill = kPalette[controller.next++ % 4];
      // Pay both costs, refuse when short, start the cool-down.
      uint8_t flags = CChrBase::kCostGauge | CChrBase::kCostPoint | 0x04 | CChrBase::kCostGaugeCheck |
                      CChrBase::kCostPointCheck;
      const int32_t paletteCode = 44 + (controller.next - 1) % 4;
      const SKILL_DATA* record = findSkillData(skill);
      const int32_t code = player.getActionStateCode(4);
      const bool permitted = player.checkSkillUse(4, &skill, false, nullptr, false);
      const int32_t poolA = player.param.param.hp2, poolB = player.param.param.poolB;
      std::printf("frame %d: chr %u skill %u: state code %d, permission %s, priority %u, resistance %u\n", frame,
                  player.getCharaId(), skill, code, permitted ? "yes" : "no", record->u8(SkillField::kPriority),
                  record->u8(SkillField::kResistance));
      if (player.useSkill(skill, &flags, 0, paletteCode, 6, 0, 0)) {
        ++uses;
        std::printf("frame %d: chr %u uses skill %u: state %d/%d, costs %d and %d, request %d\n", frame,
                    player.getCharaId(), skill, player.getMainStatusObject()->reserved.state,
                    player.getMainStatusObject()->reserved.subState, poolA - player.param.param.hp2,
                    poolB - player.param.param.poolB, player.pendingSkillAction.playId);
        if (levels) {
          const uint16_t before = player.getLevel();
          player.gainExperience(60, 0);
          if (player.getLevel() != before)
            std::printf("frame %d: chr %u level %u -> %u\n", frame, player.getCharaId(), before, player.getLevel());
          const std::vector<std::string>& lines = messages->history.entries();
          for (; shownMessages < lines.size(); ++shownMessages)
            std::printf("frame %d: message \"%s\"\n", frame, lines[shownMessages].c_str());
        }
      } else {
        ++refusals;
        std::printf("frame %d: chr %u refused skill %u (palette %d);", frame, player.getCharaId(), skill,
                    controller.refusedPalette);
        printPools(player);
        std::printf("\n");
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
  if (levels)
    std::printf("level %u, experience %d\n", player.getLevel(), player.param.param.experience);
  player.controller = nullptr;
  chars.clear();
  setChrRecordHooks(ChrRecordHooks{});
  CSaManager::install(previousPlays);
  return 0;
}
