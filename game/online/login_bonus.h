// The login-bonus results the back end delivers: the notice list (each entry
// a message id as decimal text and up to four rewards), the reward item table,
// the fixed list of special reward ids and the pending reward list. The
// back-end thread fills them under the checker's mutex; the game main reads
// them at map entry.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace Online {

struct LoginBonusReward {
  int32_t rewardId = 0;
  int32_t amount = 0;
  int32_t kind = 0; // 1 and 2 are item kinds
};

constexpr int32_t kLoginBonusRewardMax = 4;
constexpr int32_t kLoginBonusMessageIdBytes = 16;

struct LoginBonusEntry {
  uint8_t used = 0;
  // The message id as the back end sent it: decimal text, not necessarily
  // terminated inside the field.
  char messageId[kLoginBonusMessageIdBytes] = {};
  int32_t rewardCount = 0;
  LoginBonusReward rewards[kLoginBonusRewardMax];
};

struct LoginBonusRewardItem {
  int32_t rewardId = 0;
  uint16_t category = 0;
  uint16_t number = 0;
};

// The pending reward list: its count, eight counters and state.
struct LoginBonusPending {
  int32_t count = 0;
  uint64_t counters[8] = {};
  int32_t state = 0;
  std::vector<int32_t> rewards;
};

class LoginBonusChecker {
public:
  std::mutex mutex;
  bool loading = false;
  std::vector<LoginBonusEntry> entries;
  std::vector<LoginBonusRewardItem> rewardItems;
  std::vector<int32_t> specialRewardIds;
  LoginBonusPending pending;

  // The reward item of an id; null when the table has none.
  const LoginBonusRewardItem* findRewardItem(int32_t rewardId) const;
  bool isSpecialReward(int32_t rewardId) const;
};

// The checker createLoginBonusChecker made; null before it and after the release.
LoginBonusChecker* loginBonusChecker();
void installLoginBonusChecker();
void releaseLoginBonusChecker();

// The message id in a received field of size bytes, read as atoi reads a
// decimal number but never past the field.
int32_t parseLoginBonusMessageId(const char* field, int32_t size);

} // namespace Online
