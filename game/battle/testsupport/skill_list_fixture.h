// Skill lists for tests and benchmarks, installed as the skill links for the
// fixture's lifetime: learned skill lists, palettes and skill sets by chara
// and weapon style, the charas' own weapon styles, and a character's paged
// skill set list built in code.
//
//   SkillListFixture lists;
//   lists.learn(7, 3, 1201, 1, 0x01);            // chara 7, style 3: learned, level mask 1
//   lists.paletteSlot(7, 3, 0, 4, 1201, 2);      // slot word 4 of page 0: skill 1201, level 2
//   chr.skillSetList = &lists.pages({{a, b}, {}, {c}});
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "game/battle/skill_lists.h"
#include "game/data/info_message.h"

class SkillListFixture {
public:
  SkillListFixture() : m_previousLinks(skillLinks()) {
    current() = this;
    SkillLinks links = m_previousLinks;
    links.findChrSkillList = [](uint32_t chara, uint32_t style) -> const uint8_t* {
      auto& m = current()->m_lists;
      const auto it = m.find({chara, style});
      return it != m.end() ? reinterpret_cast<const uint8_t*>(&it->second) : nullptr;
    };
    links.findChrPalette = [](uint32_t chara, uint32_t style, int32_t page) -> const uint8_t* {
      auto& m = current()->m_palettes;
      const auto it = m.find({chara, style, page});
      return it != m.end() ? it->second.bytes : nullptr;
    };
    links.findChrSkillSet = [](uint32_t chara, uint32_t style) -> const uint8_t* {
      auto& m = current()->m_sets;
      const auto it = m.find({chara, style});
      return it != m.end() ? reinterpret_cast<const uint8_t*>(&it->second) : nullptr;
    };
    links.getChrWeaponStyle = [](uint32_t chara) -> uint32_t {
      auto& m = current()->m_styles;
      const auto it = m.find(chara);
      return it != m.end() ? it->second : 0;
    };
    // The palette page 0 slot words 4-7 stand for slot codes '0'-'3'.
    links.getChrSlotSkill = [](uint32_t chara, int32_t code, uint32_t style) -> uint32_t {
      const int32_t index = paletteSlotIndex(code);
      auto& m = current()->m_palettes;
      const auto it = m.find({chara, style, 0});
      return it != m.end() && index >= 0 ? it->second.slotSkill(index) : 0;
    };
    links.isStyleBoundSkill = [](uint8_t style) -> bool { return current()->m_boundStyles.count(style) != 0; };
    setSkillLinks(links);
  }
  ~SkillListFixture() {
    setSkillLinks(m_previousLinks);
    current() = nullptr;
  }
  SkillListFixture(const SkillListFixture&) = delete;
  SkillListFixture& operator=(const SkillListFixture&) = delete;

  // Adds a learned entry to the chara's list of a weapon style (pageValue:
  // the value a skill page gives it).
  void learn(uint32_t chara, uint32_t style, uint16_t skillId, uint8_t state, uint8_t levelMask,
             uint8_t pageValue = 0) {
    CHR_SKILL_LIST& list = m_lists.try_emplace(Key2{chara, style}).first->second;
    for (LEARNED_SKILL_ENTRY& e : list.entries)
      if (e.skillId == 0) {
        e.skillId = skillId;
        e.state = state;
        e.levelMask = levelMask;
        e.pageValue = pageValue;
        return;
      }
  }
  // Skills of this weapon-style byte are bound to that style.
  void styleBound(uint8_t style) { m_boundStyles.insert(style); }
  // Writes slot word index of a palette page: the skill id and the level byte on top.
  void paletteSlot(uint32_t chara, uint32_t style, int32_t page, int32_t index, uint16_t skillId, uint8_t level) {
    CHR_PALETTE_DATA& p = m_palettes.try_emplace(Key3{chara, style, page}).first->second;
    const uint32_t word = skillId | uint32_t{level} << 24;
    std::memcpy(p.bytes + CHR_PALETTE_DATA::kSlotWords + 4 * static_cast<size_t>(index), &word, sizeof word);
  }
  // Sets skill set entry index of a chara and style.
  void skillSetEntry(uint32_t chara, uint32_t style, int32_t index, uint16_t skillNo, uint8_t kind,
                     uint16_t requiredLevel) {
    SKILL_SET_DATA& s = m_sets.try_emplace(Key2{chara, style}).first->second;
    s.entries[index] = SKILL_SET_ENTRY{skillNo, 0, kind, 0, requiredLevel};
  }
  void weaponStyle(uint32_t chara, uint32_t style) { m_styles[chara] = style; }
  // Writes gear cell `cell` (0-4) of slot index `index` (0-7) of a palette page.
  void paletteGearCell(uint32_t chara, uint32_t style, int32_t page, int32_t index, int32_t cell, uint32_t word) {
    CHR_PALETTE_DATA& p = m_palettes.try_emplace(Key3{chara, style, page}).first->second;
    std::memcpy(p.bytes + CHR_PALETTE_DATA::kGearCells + 4 * static_cast<size_t>(index * 5 + cell), &word, sizeof word);
  }
  // Forgets the learned lists, palettes, skill sets and styles.
  void clear() {
    m_lists.clear();
    m_palettes.clear();
    m_sets.clear();
    m_styles.clear();
    m_boundStyles.clear();
  }

  // A paged skill set list: each page's entries (capacity = used + spare).
  CChrSkillSetList& pages(std::initializer_list<std::vector<CHR_SKILL_SET_ENTRY>> pageEntries, int32_t spare = 1) {
    m_entries.clear();
    m_setList = CChrSkillSetList{};
    int32_t page = 0;
    for (const auto& entries : pageEntries) {
      if (page >= CChrSkillSetList::kPageCount)
        break;
      for (const CHR_SKILL_SET_ENTRY& e : entries)
        m_entries.push_back(e);
      for (int32_t i = 0; i < spare; ++i)
        m_entries.push_back(CHR_SKILL_SET_ENTRY{});
      m_setList.pageCapacity[page] = static_cast<int32_t>(entries.size()) + spare;
      m_setList.pageUsed[page] = static_cast<int32_t>(entries.size());
      ++page;
    }
    m_setList.entries = m_entries.data();
    m_setList.endPosition = static_cast<int32_t>(m_entries.size());
    return m_setList;
  }

private:
  using Key2 = std::tuple<uint32_t, uint32_t>;
  using Key3 = std::tuple<uint32_t, uint32_t, int32_t>;
  static SkillListFixture*& current() {
    static SkillListFixture* fixture = nullptr;
    return fixture;
  }

  SkillLinks m_previousLinks;
  std::map<Key2, CHR_SKILL_LIST> m_lists;
  std::map<Key3, CHR_PALETTE_DATA> m_palettes;
  std::map<Key2, SKILL_SET_DATA> m_sets;
  std::map<uint32_t, uint32_t> m_styles;
  std::set<uint8_t> m_boundStyles;
  std::vector<CHR_SKILL_SET_ENTRY> m_entries;
  CChrSkillSetList m_setList;
};

// Records the refusals told to the player while it lives: each info message
// with its four values, and the refusal sounds (-4 at volume 1.0).
class SkillRefusalRecorder {
public:
  struct Told {
    int32_t id;
    int32_t values[4];
  };
  SkillRefusalRecorder() {
    current() = this;
    SkillRefusalLinks links;
    links.post = [](int32_t id, const InfoMsgValues& v, const CChrBase*) {
      current()->told.push_back(Told{id, {v.values[0], v.values[1], v.values[2], v.values[3]}});
    };
    links.playSe = [](int32_t id, float volume) { current()->sounds += id == -4 && volume == 1.0f ? 1 : 0; };
    setSkillRefusalLinks(links);
  }
  ~SkillRefusalRecorder() {
    setSkillRefusalLinks(SkillRefusalLinks{});
    current() = nullptr;
  }
  SkillRefusalRecorder(const SkillRefusalRecorder&) = delete;
  SkillRefusalRecorder& operator=(const SkillRefusalRecorder&) = delete;
  void clear() {
    told.clear();
    sounds = 0;
  }

  std::vector<Told> told;
  int32_t sounds = 0;

private:
  static SkillRefusalRecorder*& current() {
    static SkillRefusalRecorder* recorder = nullptr;
    return recorder;
  }
};
