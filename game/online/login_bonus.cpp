#include "game/online/login_bonus.h"

#include <memory>

namespace Online {

namespace {
std::unique_ptr<LoginBonusChecker> g_checker;
} // namespace

const LoginBonusRewardItem* LoginBonusChecker::findRewardItem(int32_t rewardId) const {
  for (const LoginBonusRewardItem& item : rewardItems) {
    if (item.rewardId == rewardId) {
      return &item;
    }
  }
  return nullptr;
}

bool LoginBonusChecker::isSpecialReward(int32_t rewardId) const {
  for (int32_t id : specialRewardIds) {
    if (id == rewardId) {
      return true;
    }
  }
  return false;
}

LoginBonusChecker* loginBonusChecker() { return g_checker.get(); }
void installLoginBonusChecker() {
  if (g_checker == nullptr) {
    g_checker = std::make_unique<LoginBonusChecker>();
  }
}
void releaseLoginBonusChecker() { g_checker.reset(); }

int32_t parseLoginBonusMessageId(const char* field, int32_t size) {
  int32_t i = 0;
  while (i < size && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) {
    ++i;
  }
  bool negative = false;
  if (i < size && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < size && field[i] >= '0' && field[i] <= '9'; ++i) {
    // Past the int32 range the id names no message: keep it there.
    if (value < 0x80000000LL) {
      value = value * 10 + (field[i] - '0');
    }
  }
  if (value > 0x7FFFFFFFLL) {
    value = 0x7FFFFFFFLL;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

} // namespace Online
