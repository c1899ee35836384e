// The field's interaction hooks: the player's controller only records that
// the interaction button was pressed near a character, a gimmick, a gathering
// point or an area; once per frame in field mode the pre-update turns those
// requests into events here. A refused interaction turns the player toward
// its enemy with a message and a sound, then stays silent for 120 frames.
#include "game/main/field_interaction.h"

#include <cctype>

#include "game/data/sys_tables.h"
#include "game/main/game_periphery.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "system/file/offs3.h"

namespace {

constexpr float kFixedFrameStep = 1.0f;
constexpr float kRefusalCooldown = 120.0f;
constexpr float kGatheringCooldown = 10.0f;
constexpr int32_t kRefusalMessage = 12021;
constexpr int32_t kSystemSoundRefused = -4;
constexpr int32_t kTriggerKindReaction = 8;
constexpr int32_t kTriggerKindApproach = 11;
constexpr int32_t kTriggerKindGimmick = 12;
constexpr int32_t kTriggerKindTalk = 22;
constexpr int32_t kQuestEventTalk = 4;
constexpr int32_t kQuestEventGimmick = 5;
constexpr uint32_t kTriggerFlagCoop = 0x20;
constexpr int32_t kCoopCommandEvent = 2;
constexpr int32_t kGatheringKindPoint = 5;
constexpr int32_t kTalkCountLimit = 4;
constexpr int32_t kGenericTalkSection = 90000;
constexpr int32_t kTalkTriggerTable = 61;
constexpr int32_t kAreaScriptLimit = 50;
constexpr int32_t kAreaNameMax = 8;
constexpr int32_t kRefusalReactionFrames = 120;
constexpr int32_t kCallEventChapter = 3, kCallEventNumber = 1000;
constexpr int32_t kQuestTalkParameter = 0x30000;
constexpr int32_t kGimmickGateMaps[] = {520010, 520020, 520030, 520040, 520050};
constexpr char kAreaScriptPrefix[] = "MCScript_";
constexpr size_t kAreaScriptDigits = 4;

enum : uint8_t { kRequestIdle = 0, kRequestSet = 1, kRequestTaken = 2, kRequestDone = 3 };

// An event of start kind 0 or 3 runs.
bool keptEventRuns(CGamePeriphery* p) {
  if (!p->eventScriptRunning()) {
    return false;
  }
  const int32_t kind = p->runningEventStartKind();
  return kind == 0 || kind == 3;
}

// The decimal number in text[0..count) as atoi reads it (blanks, a sign,
// digits), never looking past count characters.
int32_t parseBoundedDecimal(const char* text, size_t count) {
  size_t i = 0;
  while (i < count && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
    ++i;
  }
  bool negative = false;
  if (i < count && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int32_t value = 0;
  for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// The event number of a talk event's name "%02d_%04d": chapter × 10000 +
// number, each part 0 when it is not all digits.
int32_t talkEventNumber(const std::string& name) {
  const auto digits = [&](size_t from, size_t count) {
    if (name.size() < from + count) {
      return 0;
    }
    int32_t value = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (name[i] < '0' || name[i] > '9') {
        return 0;
      }
      value = value * 10 + (name[i] - '0');
    }
    return value;
  };
  return digits(0, 2) * 10000 + digits(3, 4);
}

// Loads the talk trigger section of id with a kind and checks it once; true
// when a kept event runs afterwards. Nothing before the tables are loaded.
bool runTalkSection(CGamePeriphery* p, int32_t id, int32_t kind) {
  if (sysTableState != kSysTableReady || sysTableData[kTalkTriggerTable] == nullptr ||
      sysTableSize[kTalkTriggerTable] <= 0) {
    return false;
  }
  const COffs3 sections(sysTableData[kTalkTriggerTable], sysTableSize[kTalkTriggerTable]);
  const int32_t index = sections.findIndexById(id);
  const uint8_t* section = index >= 0 ? sections.getByIndex(index, true) : nullptr;
  if (section == nullptr) {
    return false;
  }
  p->runTalkTriggerTable(kind, section, sections.getSize(index, true));
  return keptEventRuns(p);
}

} // namespace

int32_t areaScriptNumber(const std::string& name) {
  constexpr size_t prefix = sizeof(kAreaScriptPrefix) - 1;
  if (name.compare(0, prefix, kAreaScriptPrefix) != 0 || name.size() < prefix + kAreaScriptDigits) {
    return -1;
  }
  return parseBoundedDecimal(name.c_str() + prefix, kAreaScriptDigits);
}

bool CGameMain::canInteract(int32_t chara) const {
  return chara != 0 && !gamePeriphery()->isTeamInCombat(chara) && interactionCooldown <= 0.0f;
}

void CGameMain::refuseInteraction(int32_t chara) {
  if (interactionCooldown > 0.0f) {
    return;
  }
  CGamePeriphery* p = gamePeriphery();
  const int32_t target = p->findTopHateTarget(chara);
  if (target != 0 && !p->eventScriptRunning()) {
    p->turnToward(chara, target);
    p->postInfoMessage(kRefusalMessage, target);
  }
  p->playSe(kSystemSoundRefused);
  interactionCooldown = kRefusalCooldown;
}

void CGameMain::updateFieldInteraction() {
  CGamePeriphery* p = gamePeriphery();
  if (keptEventRuns(p) || !p->isPlayerIdleForEvent()) {
    return;
  }
  // 1.
  interactionCooldown = interactionCooldown - kFixedFrameStep > 0.0f ? interactionCooldown - kFixedFrameStep : 0.0f;
  // 2.
  const int32_t player = p->playerChara();
  if (player == 0) {
    return;
  }
  if (const FinishArtsState* arts = p->finishArts(); arts != nullptr && arts->active != 0 && arts->actingChara == player) {
    return;
  }
  if (!p->fieldUiReady()) {
    return;
  }
  PlayerInteractionRecord* record = p->playerInteraction();
  if (record == nullptr) {
    return;
  }
  const int32_t mapId = getFirstMapId();
  // 3. The gimmick request.
  if (record->gimmickRequest != 0) {
    if (!p->checkEventTriggers(kTriggerKindGimmick, record->gimmickId, record->gimmickKind, nullptr)) {
      bool actionRan = false;
      if (std::vector<GimmickTriggerGroup>* groups = p->gimmickTriggerGroups()) {
        for (const GimmickTriggerGroup& group : *groups) {
          const bool typeMatches = group.type == record->gimmickType &&
                                   (group.type != 11 || group.subId == record->gimmickSubId);
          const bool idMatches = group.id < 0 || group.id == record->gimmickId;
          const bool kindMatches = group.kind < 0 || group.kind == record->gimmickKind;
          if (!typeMatches || !idMatches || !kindMatches) {
            continue;
          }
          bool pass = true;
          for (int32_t condition : group.conditions) {
            pass = pass && p->gimmickCondition(condition);
          }
          if (pass) {
            p->runGimmickAction(group.action);
            actionRan = true;
          }
        }
      }
      if (actionRan) {
        p->rebuildMapIcons(mode == kModeFadeIn || mode == kModeField);
      }
    }
    bool gateMap = false;
    for (int32_t id : kGimmickGateMaps) {
      gateMap = gateMap || id == mapId;
    }
    if (gateMap) {
      if (p->gimmickEntryClosed(record->gimmickId)) {
        return;
      }
      p->postQuestEvent(kQuestEventGimmick, record->gimmickId, record->gimmickKind, 0);
    } else if (!canInteract(player)) {
      refuseInteraction(player);
    } else {
      p->postQuestEvent(kQuestEventGimmick, record->gimmickId, record->gimmickKind, 0);
    }
    record->gimmickRequest = 0;
    record->gimmickKind = -1;
  }
  // 4. The gathering request.
  const uint8_t gathering = record->gathering[0];
  record->gathering[0] = 0;
  if (gathering != 0 && p->mapHasGatheringData() && record->gatheringKind == kGatheringKindPoint) {
    if (canInteract(player)) {
      p->startGathering();
      interactionCooldown = kGatheringCooldown;
    } else {
      refuseInteraction(player);
    }
    return;
  }
  // 5. Reactions.
  const int32_t secondary = p->secondaryPlayerChara();
  if (p->pendingReactions(player) > 0 || (secondary != 0 && p->pendingReactions(secondary) > 0)) {
    uint32_t flags = 0;
    const bool fired = p->checkEventTriggers(kTriggerKindReaction, 0, 0, &flags);
    if (fired && (flags & kTriggerFlagCoop) != 0) {
      p->runCoopCommand(kCoopCommandEvent, player);
    }
    if (fired || p->questChangesPending()) {
      return;
    }
  }
  // 6. Area scripts under the player, then under the secondary player.
  const int32_t charas[2] = {player, secondary};
  for (int32_t chara : charas) {
    if (chara == 0) {
      continue;
    }
    const std::vector<std::string> names = p->areaNamesAt(chara);
    for (size_t i = 0; i < names.size() && i < static_cast<size_t>(kAreaNameMax); ++i) {
      const int32_t number = areaScriptNumber(names[i]);
      if (number < 0 || number >= kAreaScriptLimit) {
        continue;
      }
      if (p->startEvent(0, number, 0)) {
        if (chara == secondary) {
          p->runCoopCommand(kCoopCommandEvent, secondary);
        }
        return;
      }
    }
  }
}

void CGameMain::updateTalkInteraction() {
  CGamePeriphery* p = gamePeriphery();
  // 1.
  if (keptEventRuns(p) || !p->isFieldUiIdle() || isModeChanging()) {
    return;
  }
  const int32_t player = p->playerChara();
  PlayerControllerRequests* controller = p->playerController();
  if (player == 0 || controller == nullptr) {
    return;
  }
  const int32_t target = controller->target;
  // 2. Talk.
  if (controller->talk == kRequestSet) {
    bool started = false;
    if (target != 0) {
      started = p->checkEventTriggers(kTriggerKindTalk, target, 0, nullptr) && keptEventRuns(p);
      if (!started) {
        started = runTalkSection(p, target, kTriggerKindTalk);
      }
    }
    if (started) {
      controller->talk = kRequestTaken;
      if (p->questManagerExists()) {
        p->postQuestEvent(kQuestEventTalk, p->charaKey(target), talkEventNumber(p->runningEventName()), 0);
      }
    } else {
      controller->talk = kRequestDone;
    }
  }
  // 3. Approach: ordinary talk, then quest talk.
  for (int32_t i = 0; i < 2; ++i) {
    uint8_t& request = controller->approach[i];
    if (request != kRequestSet) {
      continue;
    }
    if (p->eventScriptRunning() || target == 0) {
      request = kRequestDone;
      continue;
    }
    bool started = false;
    if (i == 0) {
      const int32_t count = p->talkCount(target);
      if (count < 0 || count <= kTalkCountLimit) {
        started = (p->checkEventTriggers(kTriggerKindApproach, target, 0, nullptr) && keptEventRuns(p)) ||
                  runTalkSection(p, target, kTriggerKindApproach) ||
                  runTalkSection(p, kGenericTalkSection + p->npcType(target), kTriggerKindApproach) ||
                  (p->sectionTalkCheck(getFirstMapId(), p->charaKey(target)) && keptEventRuns(p));
      }
    } else {
      int32_t chapter = 0, number = 0;
      if (p->questTalkEvent(target, &chapter, &number) && p->startEvent(chapter, number, 0)) {
        p->setEventGlobalParameter(0, 1);
        p->setEventGlobalParameter(1, kQuestTalkParameter);
        started = true;
      }
    }
    if (started) {
      request = kRequestTaken;
    } else {
      p->playRefusalReaction(target, kRefusalReactionFrames);
      request = kRequestDone;
    }
  }
  // 4. Call.
  if (controller->call == kRequestSet) {
    if (p->eventScriptRunning()) {
      controller->call = kRequestDone;
    } else if (target != 0) {
      p->recordCallTarget(p->charaKey(target));
      p->startEvent(kCallEventChapter, kCallEventNumber, 0);
      controller->call = kRequestTaken;
    }
  }
}
