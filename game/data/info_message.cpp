#include "game/data/info_message.h"

#include <cstring>
#include <memory>

#include "game/data/message_format.h"
#include "game/data/message_table.h"
#include "game/data/sys_tables.h"
#include "game/ui/info_panels.h"
#include "system/text/utf_text.h"

namespace {

constexpr int32_t kTextUnits = 1024;
constexpr int32_t kTextBytes = 1024;
constexpr int32_t kIconMessages[] = {519750, 519751, 519752, 504101}; // icon codes 1-4
constexpr int32_t kIconEventGated = 1;

InfoMsgQueries g_queries;

// Holds the service's mutex for a scope, when there is one.
class InfoMsgLock {
public:
  explicit InfoMsgLock(CInfoMsg* service) : m_service(service) {
    if (m_service != nullptr)
      m_service->lock();
  }
  ~InfoMsgLock() {
    if (m_service != nullptr)
      m_service->unlock();
  }
  InfoMsgLock(const InfoMsgLock&) = delete;
  InfoMsgLock& operator=(const InfoMsgLock&) = delete;

private:
  CInfoMsg* m_service;
};

// The record with that id (binary search over the table's records).
bool findInfoRecord(int32_t infoId, INFO_MSG_DATA* record) {
  const uint8_t* table = getSysTable(kInfoMsgTable);
  if (table == nullptr || sysTableSize[kInfoMsgTable] <= 0)
    return false;
  const int32_t count = sysTableSize[kInfoMsgTable] / static_cast<int32_t>(sizeof(INFO_MSG_DATA));
  const uint32_t wanted = static_cast<uint32_t>(infoId);
  int32_t low = 0;
  int32_t high = count;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    uint32_t id;
    std::memcpy(&id, table + static_cast<size_t>(middle) * sizeof(INFO_MSG_DATA), sizeof id);
    if (id < wanted)
      low = middle + 1;
    else
      high = middle;
  }
  if (low >= count)
    return false;
  std::memcpy(record, table + static_cast<size_t>(low) * sizeof(INFO_MSG_DATA), sizeof *record);
  return record->id == wanted;
}

int32_t laneOfStyle(uint8_t style) {
  if (style == 1)
    return 2;
  if (style == 4 || style == 6)
    return 1;
  return 0;
}

// The routing class of a character: its log flag and its line flag.
void classFlags(const InfoCharacterFacts& facts, uint32_t* logFlag, uint32_t* lineFlag) {
  if (facts.controllerKind == 0) {
    *logFlag = kInfoLogPlayerControlled, *lineFlag = kInfoLinePlayerControlled;
  } else if (facts.isPlayerChara) {
    *logFlag = kInfoLogLocalPlayer, *lineFlag = kInfoLineLocalPlayer;
  } else if (facts.isOtherPlayers && facts.ledByItsPlayer) {
    *logFlag = kInfoLogOtherPlayerOwn, *lineFlag = kInfoLineOtherPlayerOwn;
  } else if (facts.isOtherPlayers) {
    *logFlag = kInfoLogOtherPlayerOther, *lineFlag = kInfoLineOtherPlayerOther;
  } else if (facts.sideRelation == 1) {
    if (facts.countsAsCompanion)
      *logFlag = kInfoLogLocalPlayer, *lineFlag = kInfoLineLocalPlayer;
    else
      *logFlag = kInfoLogPartySide, *lineFlag = kInfoLinePartySide;
  } else if (facts.isRankedEnemy) {
    *logFlag = kInfoLogRankedEnemy, *lineFlag = kInfoLineRankedEnemy;
  } else {
    *logFlag = kInfoLogOther, *lineFlag = kInfoLineOther;
  }
}

} // namespace

void setInfoMsgQueries(const InfoMsgQueries& queries) { g_queries = queries; }

CInfoMsg::CInfoMsg() { m_sync.create("InfoMsgSync"); }
CInfoMsg::~CInfoMsg() { m_sync.close(); }
void CInfoMsg::lock() { m_sync.lock(); }
void CInfoMsg::unlock() { m_sync.unlock(); }

int32_t postInfoMessageRecord(CInfoMsg* service, int32_t infoId, const InfoMsgValues* values,
                              const CChrBase* character, int32_t logOverride, int32_t lineOverride) {
  InfoMsgLock lock(service);
  INFO_MSG_DATA record;
  if (!findInfoRecord(infoId, &record))
    return 0;
  const uint32_t flags = record.routing;

  bool log = logOverride == 1;
  bool line = lineOverride == 1;
  InfoCharacterFacts facts;
  if (character != nullptr && g_queries.characterFacts != nullptr)
    facts = g_queries.characterFacts(character);
  const bool noneOrChain = character == nullptr || facts.controllerKind == 7;
  if (logOverride == -1 && (flags & kInfoLogNoneOrChain) != 0 && noneOrChain)
    log = true;
  if (lineOverride == -1 && (flags & kInfoLineNoneOrChain) != 0 && noneOrChain)
    line = true;
  if (character != nullptr) {
    uint32_t logFlag = 0;
    uint32_t lineFlag = 0;
    classFlags(facts, &logFlag, &lineFlag);
    if (logOverride == -1 && (flags & logFlag) != 0)
      log = true;
    if (lineOverride == -1 && (flags & lineFlag) != 0)
      line = true;
  }
  if (uiCtrlRunningMode() == kUiModeRaid && (flags & kInfoLogInRaid) == 0)
    log = false;
  const bool history = (flags & kInfoHistory) != 0;
  if (!log && !line && !history)
    return 0;

  MessageFormatDescriptor descriptor;
  descriptor.messageId = record.textId;
  for (int32_t i = 0; i < 4; ++i)
    descriptor.slots[i] = record.valueSlots[i];
  descriptor.slots[4] = 4; // the extra value
  int32_t placed[kMessageFormatValueCount] = {};
  const InfoMsgValues none;
  const InfoMsgValues& given = values != nullptr ? *values : none;
  for (int32_t i = 0; i < 4; ++i)
    placed[i] = given.values[i];
  placed[4] = given.extra;

  const std::unique_ptr<char16_t[]> wide(new char16_t[kTextUnits]);
  // Nothing can be shown without the text: report nothing written.
  if (!formatMessageValues(descriptor, placed, wide.get(), kTextUnits))
    return 0;
  char text[kTextBytes];
  utf16ToUtf8(text, wide.get(), kTextBytes);
  for (char* p = text; *p != '\0'; ++p)
    if (*p == '\n')
      *p = ' ';

  if (log) {
    const int32_t lane = laneOfStyle(record.logStyle);
    const char* iconText = nullptr;
    if (record.icon >= 1 && record.icon <= 4)
      iconText = getMessageText(kIconMessages[record.icon - 1], true);
    const bool eventGated =
        record.icon == kIconEventGated && g_queries.eventSlotBusy != nullptr && g_queries.eventSlotBusy();
    CBattleLogPanel* panel = battleLogPanel();
    if (!eventGated && panel != nullptr && !panel->isSuspended())
      panel->addText(text, static_cast<float>(record.displayTime), lane, iconText);
  }
  if (line) {
    if (CMessageLinePanel* panel = messageLinePanel())
      panel->addText(text, infoId);
  }
  if (history) {
    if (CLogHistoryPanel* panel = logHistoryPanel())
      panel->addText(text);
  }
  return (history ? kInfoPostedHistory : 0) | (line ? kInfoPostedLine : 0) | (log ? kInfoPostedLog : 0);
}

int32_t postInfoMessage(CInfoMsg* service, int32_t infoId, const CChrBase* character, int32_t value0, int32_t value1,
                        int32_t value2, int32_t value3, int32_t logOverride, int32_t lineOverride) {
  InfoMsgValues values;
  values.values[0] = value0;
  values.values[1] = value1;
  values.values[2] = value2;
  values.values[3] = value3;
  values.extra = -1;
  return postInfoMessageRecord(service, infoId, &values, character, logOverride, lineOverride);
}

int32_t postInfoMessageWithExtra(CInfoMsg* service, int32_t infoId, const CChrBase* character, int32_t value0,
                                 int32_t value1, int32_t value2, int32_t value3, int32_t extra) {
  InfoMsgValues values;
  values.values[0] = value0;
  values.values[1] = value1;
  values.values[2] = value2;
  values.values[3] = value3;
  values.extra = extra;
  return postInfoMessageRecord(service, infoId, &values, character, -1, -1);
}

int32_t postBattleLogText(CInfoMsg* service, const char* text, float time, int32_t lane) {
  InfoMsgLock lock(service);
  if (lane >= 0 && lane < kBattleLogLaneCount) {
    CBattleLogPanel* panel = battleLogPanel();
    if (panel != nullptr && !panel->isSuspended())
      panel->addText(text, time, lane, nullptr);
  }
  return 4;
}
