#include "game/character/testsupport/chr_tables.h"

#include <algorithm>
#include <cstring>

#include "game/character/chr_base.h"
#include "game/character/chr_records.h"
#include "game/online/tuning_data.h"
#include "system/testsupport/offs3_builder.h"

namespace {
uint16_t keyOf(const LeRecord& r) { return static_cast<uint16_t>(r.bytes()[0] | r.bytes()[1] << 8); }
void sortByKey(std::vector<LeRecord>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const LeRecord& a, const LeRecord& b) { return keyOf(a) < keyOf(b); });
}
} // namespace

LeRecord chrParamRecord(uint16_t charaId, uint16_t progressSlot, uint16_t personalSlot) {
  LeRecord r(760);
  r.u16(0, charaId).u16(4, charaId).u16(6, charaId).u8(21, 1).u16(24, 1).u8(33, 1);
  r.u8(49, 255).u8(50, 255).u16(724, progressSlot).u16(728, personalSlot);
  return r;
}

LeRecord chrGraphicRecord(uint16_t graphicId) { return LeRecord(900).u16(0, graphicId); }

LeRecord chrGraphicRecord(const CHR_GRAPHIC_SETTING& record) {
  LeRecord r(sizeof record.bytes);
  for (size_t i = 0; i < sizeof record.bytes; ++i)
    r.u8(i, record.bytes[i]);
  return r;
}

LeRecord chrProfileRecord(uint16_t profileId, int32_t nameMessage, int32_t altNameMessage) {
  return LeRecord(136).u16(0, profileId).i32(4, nameMessage).i32(8, altNameMessage);
}

std::vector<uint8_t> chrTable(std::vector<LeRecord> records) {
  sortByKey(records);
  return leConcat(records);
}

std::vector<uint8_t> chrTuningContainer(std::vector<LeRecord> records) {
  return Offs3Builder(kOffs3Plain, false)
      .add(offs3Bytes("zero"))
      .add(offs3Bytes("one"))
      .add(chrTable(std::move(records)))
      .build();
}

std::vector<uint8_t> chrFriendRankTable(const std::vector<uint32_t>& thresholds) {
  std::vector<LeRecord> rows;
  for (uint32_t t : thresholds)
    rows.push_back(LeRecord(4).u32(0, t));
  return leConcat(rows);
}

std::vector<uint8_t> chrFriendRankContainer(const std::vector<std::vector<uint32_t>>& sections) {
  Offs3Builder builder(kOffs3Plain, false);
  for (const std::vector<uint32_t>& s : sections) {
    if (s.empty())
      builder.addNoData(0);
    else
      builder.add(chrFriendRankTable(s));
  }
  return builder.build();
}

std::vector<uint8_t> chrExpParamTable(uint32_t track0Limit, uint32_t track2Limit) {
  LeRecord r(1404 + 4 * 256);
  for (int32_t level = 1; level <= 255; ++level) {
    r.u32(384 + 4 * static_cast<size_t>(level), track0Limit);
    r.u32(1404 + 4 * static_cast<size_t>(level), track2Limit);
  }
  return r.bytes();
}

ChrWorldScope::ChrWorldScope()
    : m_set(std::make_unique<CChrDataSet>()), m_section(std::make_unique<CHR_SECTION>()),
      m_previousSet(worldChrDataSet()), m_previousSection(chrSection()) {
  std::memset(static_cast<void*>(m_section.get()), 0, sizeof(CHR_SECTION));
  m_section->party.side = CChrBase::kSideParty;
  tuningData().reset();
  setWorldChrDataSet(m_set.get());
  bindChrSection(m_section.get());
}

ChrWorldScope::~ChrWorldScope() {
  setWorldChrDataSet(m_previousSet);
  bindChrSection(m_previousSection);
  tuningData().reset();
}

void ChrWorldScope::install(std::vector<LeRecord> params) { install(std::move(params), {}); }

void ChrWorldScope::install(std::vector<LeRecord> params, const std::vector<CHR_GRAPHIC_SETTING>& graphics) {
  std::vector<LeRecord> npc, enemy, graphicsNpc, graphicsEnemy, profilesNpc, profilesEnemy;
  const auto hasOwnGraphic = [&graphics](uint16_t id) {
    return std::any_of(graphics.begin(), graphics.end(),
                       [id](const CHR_GRAPHIC_SETTING& g) { return g.graphicId() == id; });
  };
  for (const LeRecord& r : params) {
    const uint16_t id = keyOf(r);
    const bool isEnemy = CChrDataSet::isEnemyId(id);
    (isEnemy ? enemy : npc).push_back(r);
    if (!hasOwnGraphic(id))
      (isEnemy ? graphicsEnemy : graphicsNpc).push_back(chrGraphicRecord(id));
    (isEnemy ? profilesEnemy : profilesNpc).push_back(chrProfileRecord(id));
  }
  for (const CHR_GRAPHIC_SETTING& g : graphics)
    (CChrDataSet::isEnemyId(g.graphicId()) ? graphicsEnemy : graphicsNpc).push_back(chrGraphicRecord(g));
  m_tables.set(12, chrTable(npc)).set(18, chrTable(enemy));
  m_tables.set(11, chrTable(graphicsNpc)).set(17, chrTable(graphicsEnemy));
  m_tables.set(10, chrTable(profilesNpc)).set(16, chrTable(profilesEnemy));
  m_set->initialize();
}
