#include "game/character/chr_save_dummy.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>

#include "game/character/chr_bonds.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_limited_setters.h"
#include "game/character/chr_party.h"
#include "game/data/item_data.h"
#include "game/event/script_globals.h"
#include "game/online/coop_host_copy.h"
#include "game/online/game_server.h"
#include "platform/store/store.h"

namespace ChrSaveCtrl::Fake {
namespace {
CSaveDummy* g_dummy = nullptr;
} // namespace

CSaveDummy::CSaveDummy() : m_destroyNode([] { CSaveDummy::destroy(); }) {}

CSaveDummy* CSaveDummy::instance() {
  if (g_dummy != nullptr)
    return g_dummy;
  CSaveDummy* dummy = new (std::nothrow) CSaveDummy();
  if (dummy == nullptr)
    return nullptr;
  dummy->m_copies.reset(new (std::nothrow) Copies);
  if (dummy->m_copies == nullptr) {
    delete dummy;
    return nullptr;
  }
  dummy->resetCopies();
  Copies& c = *dummy->m_copies;
  dummy->m_view = ChrRecordDetail::DummyRecords{c.progress, c.personal, c.personalEx, dummy->m_activeMask};
  _CSingletonDestroyList::add(&dummy->m_destroyNode);
  g_dummy = dummy;
  ChrRecordDetail::dummy = &dummy->m_view;
  return dummy;
}

CSaveDummy* CSaveDummy::current() { return g_dummy; }

void CSaveDummy::destroy() { delete g_dummy; }

CSaveDummy::~CSaveDummy() {
  if (g_dummy == this) {
    g_dummy = nullptr;
    ChrRecordDetail::dummy = nullptr;
  }
  _CSingletonDestroyList::remove(&m_destroyNode);
}

void CSaveDummy::resetCopies() {
  Copies& c = *m_copies;
  for (CHR_PROGRESS_DATA& r : c.progress)
    resetChrProgressRecord(&r);
  for (CHR_PERSONAL_DATA& r : c.personal)
    resetChrPersonalRecord(&r);
  for (CHR_PERSONAL_EX_DATA& r : c.personalEx)
    resetChrPersonalExRecord(&r);
  std::memset(c.skillLists, 0, sizeof c.skillLists);
  // A palette record: u32 0, eleven u32 0xFF00FF00, u16 at 48 0xFF00, u64 at
  // 50 0xFF00, then 26 zero bytes and eight zero groups of 20 bytes.
  for (uint8_t(&p)[kPaletteBytes] : c.palettes) {
    std::memset(p, 0, sizeof p);
    const uint32_t word = 0xFF00FF00u;
    for (int32_t i = 0; i < 11; ++i)
      std::memcpy(p + 4 + 4 * i, &word, 4);
    const uint16_t half = 0xFF00;
    std::memcpy(p + 48, &half, 2);
    const uint64_t wide = 0xFF00;
    std::memcpy(p + 50, &wide, 8);
  }
  std::memset(m_activeMask, 0, sizeof m_activeMask);
}

CHR_PROGRESS_DATA* CSaveDummy::getProgressCopy(uint32_t slot) {
  return slot < static_cast<uint32_t>(kProgressCopies) ? &m_copies->progress[slot] : nullptr;
}
CHR_PERSONAL_DATA* CSaveDummy::getPersonalCopy(uint32_t slot) {
  return slot < static_cast<uint32_t>(kPersonalCopies) ? &m_copies->personal[slot] : nullptr;
}
CHR_PERSONAL_EX_DATA* CSaveDummy::getPersonalExData(uint32_t slot) {
  return slot < static_cast<uint32_t>(kPersonalCopies) ? &m_copies->personalEx[slot] : nullptr;
}
uint8_t* CSaveDummy::getSkillListCopy(uint32_t n) {
  return n < static_cast<uint32_t>(kSkillListCopies) ? m_copies->skillLists[n] : nullptr;
}
uint8_t* CSaveDummy::getPaletteCopy(uint32_t n) {
  return n < static_cast<uint32_t>(kPaletteCopies) ? m_copies->palettes[n] : nullptr;
}
bool CSaveDummy::isActive(int32_t k) const {
  return k >= 0 && k < kGuestCount && (m_activeMask[k / 64] >> (k % 64) & 1u) != 0;
}
void CSaveDummy::setActiveMask(const uint64_t (&mask)[5]) {
  std::copy(std::begin(mask), std::end(mask), m_activeMask);
  m_activeMask[4] &= (uint64_t{1} << (kGuestCount - 256)) - 1;
}

} // namespace ChrSaveCtrl::Fake

using ChrSaveCtrl::Fake::CSaveDummy;

namespace {

ChrSaveDummyLinks g_links;
ChrSaveDummyItems g_items;

constexpr uint16_t kFlagMarked = kChrFlagMarked10;
constexpr int32_t kUserIdTextLimit = 22;

bool isEmptyGuestRecord(const CHR_PERSONAL_EX_DATA* x) {
  return x->userId() == 0 && (x->platformId() == 0 || x->platformKind == 0);
}

// Whether the guest of slot n may be taken: not marked and not in the party.
bool isGuestCandidate(uint16_t charaId) {
  const CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  if (r != nullptr && (r->flags & kFlagMarked) != 0)
    return false;
  return !isPartyMember(charaId);
}

void setFlagAtomically(uint32_t* words, int32_t flag, bool on) {
  std::atomic_ref<uint32_t> word(words[flag / 32]);
  const uint32_t bit = 1u << (flag % 32);
  if (on)
    word.fetch_or(bit, std::memory_order_relaxed);
  else
    word.fetch_and(~bit, std::memory_order_relaxed);
}

} // namespace

void setChrSaveDummyLinks(const ChrSaveDummyLinks& links) { g_links = links; }
ChrSaveDummyItems& chrSaveDummyItems() { return g_items; }

uint16_t guestCharaIdOfSlot(int32_t slot) {
  if (slot < 1 || slot > CSaveDummy::kGuestCount)
    return 0;
  return static_cast<uint16_t>(slot <= 150 ? 2000 + slot : 2350 + slot);
}

void mergeArchivedLevels(CHR_PROGRESS_DATA* copy, const uint8_t* snapshot) {
  if (copy == nullptr || snapshot == nullptr)
    return;
  const int32_t tracks[2] = {0, 2};
  for (int32_t i = 0; i < 2; ++i) {
    int32_t experience;
    int16_t level;
    std::memcpy(&experience, snapshot + 8 * i, 4);
    std::memcpy(&level, snapshot + 8 * i + 4, 2);
    CHR_PROGRESS_LEVEL_TRACK& t = copy->tracks[tracks[i]];
    if (level > t.level || (level == t.level && experience > t.experience))
      std::memcpy(&t, snapshot + 8 * i, 8);
  }
  int16_t points;
  std::memcpy(&points, snapshot + 16, 2);
  copy->friendPoints = std::max(copy->friendPoints, points);
}

int32_t rebuildChrSaveDummy() {
  CSaveDummy::destroy();
  delete[] g_items.items;
  g_items = ChrSaveDummyItems{};

  uint64_t mask[5] = {};
  int32_t active = 0;
  for (int32_t k = 0; k < CSaveDummy::kGuestCount; ++k) {
    const CHR_PERSONAL_EX_DATA* x = getChrPersonalExData(guestCharaIdOfSlot(k + 1), true);
    if (x != nullptr && x->userId() != 0) {
      mask[k / 64] |= uint64_t{1} << (k % 64);
      ++active;
    }
  }
  if (active == 0)
    return 0;
  CSaveDummy* dummy = CSaveDummy::instance();
  if (dummy == nullptr)
    return 0;
  const CChrDataSet* set = worldChrDataSet();
  const CChrParamData* table = set != nullptr ? &set->paramData(0) : nullptr;
  const uint32_t count = table != nullptr ? table->count() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const CHR_PARAM_SETTING& param = table->records()[i];
    if (CHR_PROGRESS_DATA* copy = dummy->getProgressCopy(param.progressSlot())) {
      copy->initFromParam(&param, false);
      if (const CHR_PERSONAL_EX_DATA* archived = getChrArchivedPersonalEx(param.charaId()))
        mergeArchivedLevels(copy, reinterpret_cast<const uint8_t*>(archived) + 36);
    }
    if (CHR_PERSONAL_DATA* personal = dummy->getPersonalCopy(param.personalSlot())) {
      personal->initFromParam(&param);
      dummy->getPersonalExData(param.personalSlot())->initFromParam(&param);
    }
  }
  if (g_links.fillSkillCopies != nullptr)
    g_links.fillSkillCopies(dummy);
  dummy->setActiveMask(mask);
  if (g_links.refreshItemStore != nullptr)
    g_links.refreshItemStore();
  return active;
}

void syncChrSaveDummyFlag() {
  const bool exists = CSaveDummy::current() != nullptr;
  if (readScriptFlagShared(kProgressFlagSaveDummy) != exists) {
    if (CHR_PARTY_DATA* party = getReadPartyData()) {
      for (int32_t slot = 0; slot < CHR_PARTY_DATA::kSlotCount; ++slot) {
        const uint16_t id = party->members[slot];
        if (chrGuestIndex(id) < 0)
          continue;
        bool foreign;
        if (exists) {
          foreign = isChrSaveDummyActive(id);
        } else {
          const CHR_PERSONAL_EX_DATA* x = getChrPersonalExData(id, true);
          foreign = x != nullptr && x->userId() != 0;
        }
        if (foreign)
          setPartyMember(0, slot);
      }
    }
  }
  CoopHostCopy* host = coopSessionState().hostCopy;
  if (NetMatching::isInSession() && !NetMatching::isAuthority() && host != nullptr)
    setFlagAtomically(host->scriptFlags, kProgressFlagSaveDummy, exists);
  else
    setScriptFlag(kProgressFlagSaveDummy, exists);
}

int32_t findFreeGuestSlot(bool requireEmpty) {
  for (int32_t n = 1; n <= CSaveDummy::kGuestCount; ++n) {
    const uint16_t id = guestCharaIdOfSlot(n);
    if (!isGuestCandidate(id))
      continue;
    if (requireEmpty) {
      const CHR_PERSONAL_EX_DATA* x = getChrPersonalExDataBySlot(n);
      if (x == nullptr || !isEmptyGuestRecord(x))
        continue;
    }
    return n;
  }
  return -1;
}

int32_t chooseGuestSlotToReplace(uint32_t value) {
  int32_t best = -1;
  int64_t bestScore = INT64_MIN;
  for (int32_t n = 1; n <= CSaveDummy::kGuestCount; ++n) {
    const uint16_t id = guestCharaIdOfSlot(n);
    if (!isGuestCandidate(id))
      continue;
    int64_t score = -200000;
    if (const CHR_PERSONAL_EX_DATA* x = getChrPersonalExDataBySlot(n)) {
      if (x->value32 == value)
        score += 100000;
      if (isEmptyGuestRecord(x))
        score += 100000;
      if (x->userId() != 0)
        score += 50000;
    }
    score -= 1000 * static_cast<int64_t>(calcChrFriendRank(id, nullptr));
    int32_t level = 1;
    getChrLevel(id, &level);
    score -= level;
    if (score > bestScore) {
      bestScore = score;
      best = n;
    }
  }
  return best;
}

bool parseGuestUserId(const char* text, uint64_t* out) {
  if (text == nullptr)
    return false;
  const size_t length = strnlen(text, kUserIdTextLimit);
  if (length == 0 || length >= static_cast<size_t>(kUserIdTextLimit))
    return false;
  uint64_t v = 0;
  const auto [end, error] = std::from_chars(text, text + length, v);
  if (error != std::errc() || end != text + length || v == 0)
    return false;
  if (out != nullptr)
    *out = v;
  return true;
}

bool fillOwnGuestCompanionRecord(uint16_t charaId, CHR_PERSONAL_EX_DATA* out, char* name) {
  Platform::Store::StoreClient* store = Platform::Store::current();
  char persona[36] = {};
  if (store == nullptr || store->getPersonaName(persona, sizeof persona) != 0)
    return false;
  if (name != nullptr) {
    std::memset(name, 0, 33);
    std::memcpy(name, persona, strnlen(persona, 32));
  }
  CHR_PERSONAL_EX_DATA* x = getChrPersonalExData(charaId);
  if (x == nullptr)
    return false;
  uint64_t id = 0;
  if (parseGuestUserId(GameServer::sessionUserIdText(), &id))
    x->setUserId(id);
  if (parseGuestUserId(store->getUserIdString(), &id)) {
    x->setPlatformId(id);
    x->platformKind = 3;
  }
  x->byte17 = 1;
  x->byte18 = 1;
  if (x->userId() == 0 && (x->platformId() == 0 || x->platformKind == 0))
    return false;
  if (out == nullptr)
    return true;
  *out = *x;
  // The first category dated like the record whose value is a real one
  // fills the categories that hold none.
  const uint32_t date = out->value32;
  const auto unset = [](int32_t v) { return v == -1 || v == 0 || v == 50; };
  for (int32_t i = 0; i < 8; ++i) {
    if (out->dates[i] != date || unset(out->values[i]))
      continue;
    const int32_t fill = out->values[i];
    for (int32_t j = 0; j < 8; ++j) {
      if (unset(out->values[j]) || out->values[j] >= 99999) {
        setLimitedS32M1To99999(&out->values[j], fill);
        setLimitedU28(&out->dates[j], static_cast<int32_t>(date));
      }
    }
    break;
  }
  return true;
}
