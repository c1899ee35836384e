// Character table fixtures: parameter, graphic and profile records written
// field by field at their documented offsets, tables sorted by key, the
// tuning container, the friend-rank and experience tables, and a world
// scope that installs the tables, binds a data set and a fresh character
// section, and takes everything down again.
//
//   ChrWorldScope world;
//   world.install({chrParamRecord(1, 0, 0), chrParamRecord(5, 4, 3)});
//   CHR_SECTION& section = world.section();
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/character/chr_data_set.h"
#include "game/character/chr_progress_data.h"
#include "game/data/testsupport/installed_tables.h"
#include "game/data/testsupport/le_record.h"

// A 760-byte parameter record of charaId keeping records (byte 21) in the
// given slots (0xFFFF: none); graphic and profile ids default to the chara id.
LeRecord chrParamRecord(uint16_t charaId, uint16_t progressSlot = 0xFFFF, uint16_t personalSlot = 0xFFFF);
LeRecord chrGraphicRecord(uint16_t graphicId);
// The bytes of a graphic record built in place.
LeRecord chrGraphicRecord(const CHR_GRAPHIC_SETTING& record);
LeRecord chrProfileRecord(uint16_t profileId, int32_t nameMessage = 0, int32_t altNameMessage = 0);
// Records sorted by their u16 key at 0, back to back.
std::vector<uint8_t> chrTable(std::vector<LeRecord> records);
// An OFS3 container whose section 2 holds the records (sorted).
std::vector<uint8_t> chrTuningContainer(std::vector<LeRecord> records);
// "friend_rank.dat" as one plain array of thresholds.
std::vector<uint8_t> chrFriendRankTable(const std::vector<uint32_t>& thresholds);
// "friend_rank.dat" as an OFS3 container of threshold sections (section n =
// row n; an empty section is a row without data).
std::vector<uint8_t> chrFriendRankContainer(const std::vector<std::vector<uint32_t>>& sections);
// "exp_param.dat" with the limits of levels 1-255 of track 0 (at 384 + 4L)
// and track 2 (at 1404 + 4L).
std::vector<uint8_t> chrExpParamTable(uint32_t track0Limit, uint32_t track2Limit);

class ChrWorldScope {
public:
  ChrWorldScope();
  ~ChrWorldScope();
  ChrWorldScope(const ChrWorldScope&) = delete;
  ChrWorldScope& operator=(const ChrWorldScope&) = delete;

  // Installs the NPC and enemy parameter tables (split by id) and graphic
  // and profile records for every chara id, then binds the data set.
  void install(std::vector<LeRecord> params);
  // The same, with the given graphic records in place of the empty ones
  // made for their graphic ids (records for other ids are added).
  void install(std::vector<LeRecord> params, const std::vector<CHR_GRAPHIC_SETTING>& graphics);
  // Re-binds the data set after tables() changed.
  void rebind() { m_set->initialize(); }
  InstalledSysTables& tables() { return m_tables; }
  CChrDataSet& dataSet() { return *m_set; }
  CHR_SECTION& section() { return *m_section; }

private:
  InstalledSysTables m_tables;
  std::unique_ptr<CChrDataSet> m_set;
  std::unique_ptr<CHR_SECTION> m_section;
  CChrDataSet* m_previousSet;
  CHR_SECTION* m_previousSection;
};
