// The login-bonus notices at map entry: the notices the back end delivered,
// each shown in a general window with the items granted, then one notice for
// a received pending reward list. Returns once the last window is closed.
#include "game/main/login_bonus_notice.h"

#include <string>
#include <vector>

#include "game/data/item_data.h"
#include "game/data/item_registry.h"
#include "game/data/limited_value.h"
#include "game/data/message_table.h"
#include "game/data/owned_items.h"
#include "game/main/game_periphery.h"
#include "game/main/game_spine.h"
#include "game/online/login_bonus.h"

namespace {

constexpr size_t kNoticeMax = 8;
constexpr int32_t kCategoryMax = 255;
constexpr int32_t kNumberMax = 10000;
constexpr int32_t kItemNameBytes = 56; // 55 characters and the terminator
constexpr int32_t kMessageLine = 570306;
constexpr int32_t kMessageItemsHeader = 570305;
constexpr int32_t kMessageWindowPane = 520490;
constexpr int32_t kMessagePendingRewards = 516262;
constexpr int32_t kWindowLayer = 9995;

struct Notice {
  std::string text;
  int32_t rewardCount = 0;
  Online::LoginBonusReward rewards[Online::kLoginBonusRewardMax];
};

// One line of the items list: message 570306 with the item name at "{0}" and
// the amount at "{1}".
std::string itemLine(const char* name, int32_t amount) {
  std::string line = getMessageText(kMessageLine);
  const auto put = [&line](const std::string& key, const std::string& value) {
    const size_t at = line.find(key);
    if (at != std::string::npos) {
      line.replace(at, key.size(), value);
    }
  };
  put("{0}", name);
  put("{1}", std::to_string(amount));
  return line;
}

// Shows a general window with text and runs it until it is closed.
void showWindow(CGamePeriphery* p, const std::string& text) {
  GameWindowRequest request;
  request.kind = kGameWindowGeneral;
  request.layer = kWindowLayer;
  request.paneMessageId = kMessageWindowPane;
  request.text = text;
  const int32_t window = p->openWindow(request);
  if (window < 0) {
    return;
  }
  int32_t choice = 0;
  while (!p->stepWindow(window, &choice)) {
    p->waitFrame();
  }
  p->releaseWindow(window);
}

} // namespace

void buildLoginBonusRewardItem(const Online::LoginBonusRewardItem& reward, ITEM_DATA* item) {
  initItemRecord(item);
  int32_t category = reward.category;
  if (category > kCategoryMax) {
    if (limitReportSink != nullptr) {
      reportLimitValueOver(LimitReportKind::U8, item->category, category, 0, kCategoryMax, '=', '>');
    }
    category = kCategoryMax;
  }
  int32_t number = reward.number;
  if (number > kNumberMax) {
    if (limitReportSink != nullptr) {
      reportLimitValueOver(LimitReportKind::S16, item->number, number, 0, kNumberMax, '=', '>');
    }
    number = kNumberMax;
  }
  item->category = static_cast<uint8_t>(category);
  item->number = static_cast<int16_t>(number);
  setItemDataCount(item, 1);
}

void CGameMain::showLoginBonus() {
  CGamePeriphery* p = gamePeriphery();
  std::vector<Notice> notices;
  bool pendingCleared = false;
  Online::LoginBonusChecker* checker = Online::loginBonusChecker();
  std::vector<Online::LoginBonusRewardItem> rewardItems;
  std::vector<int32_t> specialIds;
  if (checker != nullptr) {
    std::lock_guard<std::mutex> lock(checker->mutex);
    // 1.
    if (!checker->loading && !checker->entries.empty()) {
      for (const Online::LoginBonusEntry& entry : checker->entries) {
        if (notices.size() >= kNoticeMax) {
          break;
        }
        if (entry.rewardCount < 1 || entry.used == 0) {
          continue;
        }
        const int32_t messageId = Online::parseLoginBonusMessageId(entry.messageId, Online::kLoginBonusMessageIdBytes);
        const char* text = getMessageText(messageId);
        if (text[0] == '\0') {
          continue;
        }
        Notice notice;
        notice.text = text;
        notice.rewardCount = entry.rewardCount < Online::kLoginBonusRewardMax ? entry.rewardCount
                                                                              : Online::kLoginBonusRewardMax;
        for (int32_t i = 0; i < notice.rewardCount; ++i) {
          notice.rewards[i] = entry.rewards[i];
        }
        notices.push_back(notice);
      }
      checker->entries.clear();
    }
    // 2.
    if (checker->pending.count >= 1) {
      for (uint64_t& counter : checker->pending.counters) {
        counter = 0;
      }
      checker->pending.rewards.clear();
      checker->pending.count = 0;
      checker->pending.state = 0;
      pendingCleared = true;
    }
    rewardItems = checker->rewardItems;
    specialIds = checker->specialRewardIds;
  }
  const auto findItem = [&rewardItems](int32_t id) -> const Online::LoginBonusRewardItem* {
    for (const Online::LoginBonusRewardItem& item : rewardItems) {
      if (item.rewardId == id) {
        return &item;
      }
    }
    return nullptr;
  };
  const auto isSpecial = [&specialIds](int32_t id) {
    for (int32_t special : specialIds) {
      if (special == id) {
        return true;
      }
    }
    return false;
  };
  // 3-4.
  for (const Notice& notice : notices) {
    std::string ordinary;
    std::string special;
    for (int32_t i = 0; i < notice.rewardCount; ++i) {
      const Online::LoginBonusReward& reward = notice.rewards[i];
      if (reward.rewardId == 0 || reward.amount < 1 || (reward.kind != 1 && reward.kind != 2)) {
        continue;
      }
      const Online::LoginBonusRewardItem* table = findItem(reward.rewardId);
      if (table == nullptr) {
        continue;
      }
      ITEM_DATA item;
      buildLoginBonusRewardItem(*table, &item);
      char name[kItemNameBytes];
      getItemDisplayName(name, kItemNameBytes, &item);
      const std::string line = itemLine(name, reward.amount);
      if (isSpecial(reward.rewardId)) {
        if (!special.empty()) {
          special += '\n';
        }
        special += line;
      } else {
        ordinary += line;
        ordinary += '\n';
      }
    }
    const std::string text =
        ordinary.empty() ? notice.text : std::string(getMessageText(kMessageItemsHeader)) + ordinary + "\n" + special;
    showWindow(p, text);
  }
  // 5.
  if (pendingCleared) {
    showWindow(p, getMessageText(kMessagePendingRewards));
  }
}
