// The login-bonus notices of the map entry (CGameMain::showLoginBonus) and the
// item record a reward is shown as.
#pragma once

#include <cstdint>

struct ITEM_DATA;
namespace Online {
struct LoginBonusRewardItem;
}

// Builds the shown item of a reward: an empty record of the reward's category
// (at most 255) and number (at most 10000; each clamp reported as a range
// report), holding 1.
void buildLoginBonusRewardItem(const Online::LoginBonusRewardItem& reward, ITEM_DATA* item);
