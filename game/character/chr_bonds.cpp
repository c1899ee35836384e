#include "game/character/chr_bonds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/battle/util_handle.h"
#include "game/character/chr_limited_setters.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/data/sys_tables.h"
#include "game/online/game_server.h"
#include "system/file/offs3.h"

namespace {

ChrBondLinks g_links;
ChrBondCompletionMasks g_masks;

constexpr int32_t kTableFriendRank = 74;
constexpr uint16_t kCappedCharaId = 50;
constexpr int32_t kCappedFlag = 8;
constexpr int32_t kTrophyFriendRanks = 34;
constexpr int32_t kFriendRankTrophyCount = 100;

// ---- Lines -----------------------------------------------------------------------

// What differs between line A (0) and line B (1).
struct BondLine {
  int32_t index;
  uint8_t CHR_PROGRESS_DATA::*override;
  uint16_t (CHR_PROGRESS_DATA::*gauges)[2];
  uint8_t (CHR_PROGRESS_DATA::*mask)[3];
  uint8_t (CHR_PARAM_SETTING::*paramCategory)() const;
};
constexpr BondLine kLineA{0, &CHR_PROGRESS_DATA::bondCategoryA, &CHR_PROGRESS_DATA::bondGaugeA,
                          &CHR_PROGRESS_DATA::completionMaskA, &CHR_PARAM_SETTING::bondCategoryA};
constexpr BondLine kLineB{1, &CHR_PROGRESS_DATA::bondCategoryB, &CHR_PROGRESS_DATA::bondGaugeB,
                          &CHR_PROGRESS_DATA::completionMaskB, &CHR_PARAM_SETTING::bondCategoryB};

uint32_t loadMask(const uint8_t (&m)[3]) {
  return static_cast<uint32_t>(m[0]) | static_cast<uint32_t>(m[1]) << 8 | static_cast<uint32_t>(m[2]) << 16;
}
void storeMask(uint8_t (&m)[3], uint32_t v) {
  m[0] = static_cast<uint8_t>(v);
  m[1] = static_cast<uint8_t>(v >> 8);
  m[2] = static_cast<uint8_t>(v >> 16);
}

uint8_t paramCategory(const CHR_PROGRESS_DATA* r, const BondLine& line) {
  const CHR_PARAM_SETTING* param = findChrParamSetting(r->charaId);
  return param != nullptr ? (param->*line.paramCategory)() : kChrNoBondCategory;
}

uint8_t categoryOf(const CHR_PROGRESS_DATA* r, const BondLine& line) {
  if (r == nullptr)
    return kChrNoBondCategory;
  const uint8_t o = r->*line.override;
  return o != kChrNoBondCategory ? o : paramCategory(r, line);
}

// Gauge 1 while the record overrides the category, else gauge 0.
int32_t gaugeInUse(const CHR_PROGRESS_DATA* r, const BondLine& line) {
  return r->*line.override != kChrNoBondCategory ? 1 : 0;
}

int32_t gauge(const CHR_PROGRESS_DATA* r, const BondLine& line, int32_t n) {
  if (r == nullptr || (n != 0 && n != 1) || categoryOf(r, line) == kChrNoBondCategory)
    return 0;
  return (r->*line.gauges)[n];
}

int32_t gaugeById(uint16_t charaId, const BondLine& line) {
  const CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  return r != nullptr ? gauge(r, line, gaugeInUse(r, line)) : 0;
}

int32_t gaugeMax(const CHR_PROGRESS_DATA* r, const BondLine& line) {
  if (r == nullptr || categoryOf(r, line) == kChrNoBondCategory)
    return 0;
  const uint16_t* g = r->*line.gauges;
  return g[1] > g[0] ? g[1] : g[0];
}

void setGauge(CHR_PROGRESS_DATA* r, const BondLine& line, int32_t n, int32_t value, bool mark) {
  if (r == nullptr || (n != 0 && n != 1))
    return;
  const uint8_t category = categoryOf(r, line);
  if (category == kChrNoBondCategory)
    return;
  const int32_t cap = r->getBondGaugeCap();
  const int32_t stored = cap > 0 ? std::clamp(value, 0, cap) : 0;
  uint16_t& field = (r->*line.gauges)[n];
  const uint16_t old = field;
  setLimitedU16Max10000(&field, stored);
  if (mark && field == kChrBondGaugeFull)
    r->markBondComplete(line.index, category);
  if (field != old)
    bondGaugeHooks().call(r->charaId, static_cast<int32_t>(field), line.index);
}

void setGauges(CHR_PROGRESS_DATA* r, const BondLine& line, int32_t value) {
  setGauge(r, line, 0, value, false);
  setGauge(r, line, 1, value, false);
}

void addGauge(uint16_t charaId, const BondLine& line, int32_t delta) {
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  if (r == nullptr)
    return;
  const int32_t n = gaugeInUse(r, line);
  const int64_t sum = static_cast<int64_t>(gauge(r, line, n)) + delta;
  setGauge(r, line, n, static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)), true);
}

void setCategory(CHR_PROGRESS_DATA* r, const BondLine& line, int32_t category, bool* changed) {
  if (r == nullptr || r->charaId == 0 || category < 0 || category > 23)
    return;
  int32_t c = category;
  if (c == paramCategory(r, line))
    c = kChrNoBondCategory;
  const int32_t before = gauge(r, line, gaugeInUse(r, line));
  const uint8_t oldOverride = r->*line.override;
  int8_t stored = static_cast<int8_t>(r->*line.override);
  setLimitedS8M1To24(&stored, c == kChrNoBondCategory ? -1 : c);
  r->*line.override = static_cast<uint8_t>(stored);
  const bool isMain = r->charaId == 1;
  if (c <= 23 && (loadMask(r->*line.mask) >> c & 1u) != 0) {
    if (isMain) {
      setGauge(r, line, 0, kChrBondGaugeFull, false);
      setGauge(r, line, 1, kChrBondGaugeFull, false);
    } else {
      setGauge(r, line, gaugeInUse(r, line), kChrBondGaugeFull, true);
    }
  } else if (isMain) {
    if (c != kChrNoBondCategory) {
      setGauge(r, line, 1, before, false);
    } else if (c != oldOverride) {
      const uint16_t* g = r->*line.gauges;
      const int32_t larger = std::max(g[0], g[1]);
      setGauges(r, line, larger);
    }
  } else if (c != kChrNoBondCategory) {
    const int32_t n = gaugeInUse(r, line);
    const int32_t current = gauge(r, line, n);
    if (changed != nullptr && current > 0)
      *changed = true;
    setGauge(r, line, n, current, true);
  }
  onChrBondCategoryChanged(r->charaId);
}

bool isComplete(uint16_t charaId, const BondLine& line) {
  const CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  const uint8_t category = categoryOf(r, line);
  return category <= 23 && (loadMask(r->*line.mask) >> category & 1u) != 0;
}

// ---- Friend-rank sections ------------------------------------------------------

// A section of "friend_rank.dat": its thresholds (null without data) and the
// rank count that getFriendRankCount answers.
struct RankSection {
  const uint8_t* thresholds = nullptr;
  int32_t count = 0;
};

RankSection resolveRankSection(int32_t section) {
  RankSection s;
  const uint8_t* table = getSysTable(kTableFriendRank);
  const int32_t size = sysTableSize[kTableFriendRank];
  if (table == nullptr || size <= 0)
    return s;
  if (size < 4 || std::memcmp(table, "OFS3", 4) != 0) {
    if (section == 0) {
      s.count = size / 4;
      s.thresholds = s.count > 0 ? table : nullptr;
    }
    return s;
  }
  COffs3 container;
  if (!container.parse(table, size)) {
    s.count = -1;
    return s;
  }
  if (section < 0 || section >= container.getCount(true))
    return s;
  s.count = std::max(container.getSize(section, true), 0) / 4;
  s.thresholds = container.getByIndex(section, true);
  return s;
}

uint32_t thresholdAt(const RankSection& s, int32_t rank) {
  // A section of no ranks (or one that does not parse) has nothing to read.
  if (s.count <= 0 || s.thresholds == nullptr)
    return 0;
  const int32_t index = std::clamp(rank, 0, s.count - 1);
  uint32_t v;
  std::memcpy(&v, s.thresholds + 4 * static_cast<size_t>(index), 4);
  return v;
}

// The highest rank n (1 to count - 1) whose threshold the points reach, 0
// when none does. Every threshold is compared and the last hit kept: the
// same answer as a scan down from the top, for any order of thresholds,
// without a branch that depends on the points.
int32_t rankOf(const RankSection& s, int32_t points) {
  if (points < 0 || s.thresholds == nullptr)
    return 0;
  const uint32_t p = static_cast<uint32_t>(points);
  int32_t rank = 0;
  for (int32_t n = 1; n < s.count; ++n) {
    uint32_t v;
    std::memcpy(&v, s.thresholds + 4 * static_cast<size_t>(n), 4);
    rank = v <= p ? n : rank;
  }
  return rank;
}

// Rank 2's threshold in section 0, or the last rank's with fewer than 3.
uint32_t cappedRankThreshold() {
  const RankSection s = resolveRankSection(0);
  return thresholdAt(s, s.count < 3 ? s.count - 1 : 2);
}

bool isCapped(uint16_t charaId) { return charaId == kCappedCharaId && readScriptFlagShared(kCappedFlag); }

// The points stored without a record: the parameter byte 26.
int32_t paramPoints(uint16_t charaId) {
  const CHR_PARAM_SETTING* param = findChrParamSetting(charaId);
  return param != nullptr ? param->initialFriendRank() : 0;
}

uint8_t categoryBOf(uint16_t charaId, const CHR_PROGRESS_DATA* r) {
  if (r != nullptr)
    return getChrCategory(r);
  const CHR_PARAM_SETTING* param = findChrParamSetting(charaId);
  return param != nullptr ? param->bondCategoryB() : kChrNoBondCategory;
}

int32_t truncateGain(float v) {
  if (!(std::fabs(v) < 2147483520.0f))
    return v > 0 ? INT32_MAX : v < 0 ? INT32_MIN : 0;
  return static_cast<int32_t>(v);
}

// The gain after the ability bonuses of the main character and the target.
int32_t reviseGain(uint16_t charaId, int32_t gain) {
  int32_t result = gain;
  CChrManagerCm* manager = chrGameView().chrManager;
  const CChrDataSet* set = worldChrDataSet();
  CChrBase* main = manager != nullptr ? manager->findChrById(makeChrKey(1).value) : nullptr;
  const CHR_PROFILE_SETTING* profile = set != nullptr ? set->findProfileSetting(charaId) : nullptr;
  if (main == nullptr || profile == nullptr)
    return result;
  const auto revise = [](const CChrBase* chr, int32_t kind, int32_t g) {
    return g_links.reviseFriendGain != nullptr ? truncateGain(g_links.reviseFriendGain(chr, kind, static_cast<float>(g)))
                                               : g;
  };
  const uint8_t kind = profile->profileKind();
  if (kind == 1 && (main->hasCondition(156) || main->hasCondition(178)))
    result = revise(main, 1, gain);
  else if (kind == 2 && (main->hasCondition(157) || main->hasCondition(178)))
    result = revise(main, 2, gain);
  CChrBase* target = manager->findChrById(makeChrKey(charaId).value);
  CChrBase* temporary = nullptr;
  if (target == nullptr && g_links.createTemporaryChr != nullptr)
    target = temporary = g_links.createTemporaryChr(charaId);
  if (target != nullptr && target->hasCondition(178))
    result = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(result) + revise(target, 0, gain) - gain, INT32_MIN, INT32_MAX));
  if (temporary != nullptr && g_links.deleteTemporaryChr != nullptr)
    g_links.deleteTemporaryChr(temporary);
  return result;
}

} // namespace

void setChrBondLinks(const ChrBondLinks& links) { g_links = links; }
const ChrBondLinks& chrBondLinks() { return g_links; }
ChrBondCompletionMasks& chrBondCompletionMasks() { return g_masks; }

// ---- Records -----------------------------------------------------------------------

int32_t CHR_PROGRESS_DATA::getBondGaugeCap() const {
  const float level = g_links.getBondLevel != nullptr ? g_links.getBondLevel(charaId) : 0.0f;
  float v = level * 10000.0f;
  v = v * 0.01f;
  if (!(v > 0.0f))
    return 0;
  return v >= static_cast<float>(kChrBondGaugeFull) ? kChrBondGaugeFull : static_cast<int32_t>(v);
}

void CHR_PROGRESS_DATA::markBondComplete(int32_t line, int32_t category) {
  if ((line != 0 && line != 1) || category < 0 || category > 23)
    return;
  uint8_t(&mask)[3] = line == 0 ? completionMaskA : completionMaskB;
  const uint32_t bit = 1u << category;
  const uint32_t old = loadMask(mask);
  if (charaId == 1) {
    storeMask(mask, 0xFFFFFFu);
    if ((old & bit) != 0)
      return;
  } else {
    storeMask(mask, old | bit);
  }
  (line == 0 ? g_masks.lineA : g_masks.lineB) |= bit;
}

// ---- Bond categories and gauges ---------------------------------------------------

uint8_t getChrSubCategory(const CHR_PROGRESS_DATA* record) { return categoryOf(record, kLineA); }
uint8_t getChrCategory(const CHR_PROGRESS_DATA* record) { return categoryOf(record, kLineB); }
int32_t getChrBondGaugeA(const CHR_PROGRESS_DATA* record, int32_t n) { return gauge(record, kLineA, n); }
int32_t getChrBondGaugeB(const CHR_PROGRESS_DATA* record, int32_t n) { return gauge(record, kLineB, n); }
int32_t getChrBondGaugeAById(uint16_t charaId) { return gaugeById(charaId, kLineA); }
int32_t getChrBondGaugeBById(uint16_t charaId) { return gaugeById(charaId, kLineB); }
int32_t getChrBondGaugeAMax(const CHR_PROGRESS_DATA* record) { return gaugeMax(record, kLineA); }
int32_t getChrBondGaugeBMax(const CHR_PROGRESS_DATA* record) { return gaugeMax(record, kLineB); }
void setChrBondGaugeA(CHR_PROGRESS_DATA* record, int32_t n, int32_t value, bool mark) {
  setGauge(record, kLineA, n, value, mark);
}
void setChrBondGaugeB(CHR_PROGRESS_DATA* record, int32_t n, int32_t value, bool mark) {
  setGauge(record, kLineB, n, value, mark);
}
void setChrBondGaugesA(CHR_PROGRESS_DATA* record, int32_t value) { setGauges(record, kLineA, value); }
void setChrBondGaugesB(CHR_PROGRESS_DATA* record, int32_t value) { setGauges(record, kLineB, value); }
void addChrBondGaugeA(uint16_t charaId, int32_t delta) { addGauge(charaId, kLineA, delta); }
void addChrBondGaugeB(uint16_t charaId, int32_t delta) { addGauge(charaId, kLineB, delta); }
void setChrBondCategoryA(CHR_PROGRESS_DATA* record, int32_t category, bool* changed) {
  setCategory(record, kLineA, category, changed);
}
void setChrBondCategoryB(CHR_PROGRESS_DATA* record, int32_t category, bool* changed) {
  setCategory(record, kLineB, category, changed);
}
bool isChrCategoryABondComplete(uint16_t charaId) { return isComplete(charaId, kLineA); }
bool isChrCategoryBBondComplete(uint16_t charaId) { return isComplete(charaId, kLineB); }

int32_t listBondCompleteCategories(int32_t line, uint8_t* out, int32_t capacity) {
  if ((line != 0 && line != 1) || out == nullptr || capacity <= 0)
    return 0;
  const uint64_t mask = line == 0 ? g_masks.lineA : g_masks.lineB;
  int32_t n = 0;
  for (int32_t c = 0; c < 24 && n < capacity; ++c)
    if ((mask >> c & 1u) != 0)
      out[n++] = static_cast<uint8_t>(c);
  return n;
}

// ---- Friend ranks --------------------------------------------------------------------

TChangeHookTable<FriendRankHook>& friendRankHooks() {
  static TChangeHookTable<FriendRankHook> table;
  return table;
}

int32_t getFriendRankCount(int32_t section) { return resolveRankSection(section).count; }

uint32_t getFriendRankThreshold(int32_t rank, int32_t section) {
  return thresholdAt(resolveRankSection(section), rank);
}

uint32_t getFriendRankThresholdClamped(int32_t rank, int32_t section) {
  return rank <= 0 ? 0 : getFriendRankThreshold(rank, section);
}

int32_t calcFriendRankFromPoints(int32_t points, int32_t section) {
  return points < 0 ? 0 : rankOf(resolveRankSection(section), points);
}

int32_t friendRankSectionOfCategory(uint8_t categoryB) { return categoryB == 13 ? 1 : categoryB == 14 ? 2 : 0; }

int32_t getChrFriendPoints(uint16_t charaId, const CHR_PROGRESS_DATA* record) {
  const CHR_PROGRESS_DATA* r = record != nullptr ? record : getChrProgressData(charaId);
  return r != nullptr ? r->friendPoints : paramPoints(charaId);
}

int32_t calcChrFriendRank(uint16_t charaId, const CHR_PROGRESS_DATA* record) {
  const CHR_PROGRESS_DATA* r = record != nullptr ? record : getChrProgressData(charaId);
  const int32_t points = r != nullptr ? r->friendPoints : paramPoints(charaId);
  if (points < 0)
    return 0;
  return calcFriendRankFromPoints(points, friendRankSectionOfCategory(categoryBOf(charaId, r)));
}

void setChrFriendPoints(uint16_t charaId, int32_t points) {
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  if (r == nullptr)
    return;
  const int32_t oldRank = calcChrFriendRank(charaId, r);
  setLimitedS16To9999(&r->friendPoints, points);
  const int32_t newRank = calcChrFriendRank(charaId, r);
  if (newRank != oldRank)
    friendRankHooks().call(charaId, oldRank, newRank);
}

void setChrFriendPointsCapped(uint16_t charaId, int32_t points) {
  int32_t p = points;
  if (isCapped(charaId))
    p = static_cast<int32_t>(std::min<int64_t>(p, static_cast<int64_t>(cappedRankThreshold()) - 1));
  setChrFriendPoints(charaId, p);
}

void setChrFriendRank(uint16_t charaId, int32_t rank) {
  int32_t r = rank;
  if (isCapped(charaId) && r > 0)
    r = 1;
  if (r <= 0) {
    setChrFriendPoints(charaId, 0);
    return;
  }
  const uint32_t t = getFriendRankThreshold(r, 0);
  setChrFriendPoints(charaId, static_cast<int32_t>(std::min<uint32_t>(t, INT32_MAX)));
}

int32_t countFriendRankTwoRecords() {
  const CHR_SECTION* section = chrSection();
  if (section == nullptr)
    return 0;
  // The three sections resolved once for the whole pass.
  const RankSection sections[3] = {resolveRankSection(0), resolveRankSection(1), resolveRankSection(2)};
  int32_t n = 0;
  for (const CHR_PROGRESS_DATA& r : section->progress) {
    if (r.charaId <= 100 || r.friendPoints < 0)
      continue;
    const int32_t s = friendRankSectionOfCategory(getChrCategory(&r));
    if (rankOf(sections[s], r.friendPoints) >= 2)
      ++n;
  }
  return n;
}

int32_t giveChrFriendPoints(uint16_t charaId, int32_t gain) {
  int32_t granted = reviseGain(charaId, gain);
  if (gain > 0 && granted == 0)
    granted = 1;
  const int32_t current = getChrFriendPoints(charaId, nullptr);
  if (isCapped(charaId)) {
    const int64_t t = cappedRankThreshold();
    if (current + static_cast<int64_t>(granted) >= t)
      granted = static_cast<int32_t>(std::max<int64_t>(0, t - current - 1));
  }
  const int32_t points =
      static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(current) + granted, 0, kChrFriendPointsMax));
  setChrFriendPoints(charaId, points);
  if (granted > 0) {
    GameServer::GameEvent event;
    event.kind = 80;
    event.subKind = 12;
    event.chrKey = makeChrKey(charaId).value;
    event.value = points;
    GameServer::postEvent(nullptr, event, 0);
    if (g_links.checkFriendRankAchievement != nullptr)
      g_links.checkFriendRankAchievement(charaId);
    if (g_links.requestTrophyUnlock != nullptr && countFriendRankTwoRecords() >= kFriendRankTrophyCount)
      g_links.requestTrophyUnlock(kTrophyFriendRanks);
    addChrProgressCounter246(charaId, granted);
  }
  return granted;
}
