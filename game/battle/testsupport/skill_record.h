// "skill_data.dat" records and "status_calc.dat" blocks for tests and tools,
// written field by field at the record's offsets:
//
//   SkillRecord().type(8).hitCount(3).attribute(2).addTo(registry, 1201);
//   StatusCalcRecord().table(212, {1, 2, 3, 4, 5, 6, 7}).bytes();
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/battle/skill_data.h"
#include "game/data/testsupport/le_record.h"

class SkillRecord {
public:
  SkillRecord() : m_record(392) {}

  SkillRecord& skillClass(uint8_t v) { return u8(21, v); }
  SkillRecord& type(uint8_t v) { return u8(22, v); }
  SkillRecord& parts(uint8_t a, uint8_t b) { return u8(140, a).u8(141, b); }
  SkillRecord& stagePercents(int8_t a, int8_t b, int8_t c) {
    m_record.i8(142, a).i8(143, b).i8(144, c);
    return *this;
  }
  SkillRecord& stageUse(uint8_t v) { return u8(145, v); }
  SkillRecord& stageThresholds(uint16_t t1, uint16_t t2, uint16_t t3) {
    m_record.u16(146, t1).u16(148, t2).u16(154, t3);
    return *this;
  }
  SkillRecord& releaseLimit(uint16_t v) {
    m_record.u16(326, v);
    return *this;
  }
  SkillRecord& hitCount(uint8_t v) { return u8(156, v); }
  SkillRecord& hitCap(uint8_t v) { return u8(157, v); }
  SkillRecord& attribute(uint8_t v) { return u8(158, v); }
  SkillRecord& element(uint8_t v) { return u8(159, v); }
  SkillRecord& attack(int16_t add, int16_t pct) {
    m_record.i16(244, add).i16(246, pct);
    return *this;
  }
  // Stat ratios 248-254.
  SkillRecord& statRatio(int32_t stat, uint8_t v) { return u8(248 + static_cast<std::size_t>(stat), v); }
  SkillRecord& sum(int16_t add, int16_t pct) {
    m_record.i16(256, add).i16(258, pct);
    return *this;
  }
  SkillRecord& lastHit(int16_t add, int16_t pct) {
    m_record.i16(260, add).i16(262, pct);
    return *this;
  }
  SkillRecord& criticalBonus(uint8_t v) { return u8(264, v); }
  SkillRecord& hitBonus(uint8_t v) { return u8(265, v); }
  SkillRecord& flags(uint32_t v) {
    m_record.u32(272, v);
    return *this;
  }
  SkillRecord& flagByte(uint8_t v) { return u8(274, v); }
  // Linked entries (at most SkillField::kLinkedMax): the count byte and each entry's skill id.
  SkillRecord& linkedEntries(std::initializer_list<uint16_t> ids) {
    std::size_t i = 0;
    for (uint16_t id : ids)
      m_record.u16(SkillField::kLinkedEntries + SkillField::kLinkedEntrySize * i++ + SkillField::kLinkedSkillId, id);
    return u8(SkillField::kLinkedCount, static_cast<uint8_t>(i));
  }
  // The record's own id field (first 4 bytes).
  SkillRecord& id(uint32_t v) {
    m_record.u32(0, v);
    return *this;
  }
  SkillRecord& kind(uint8_t v) { return u8(SkillField::kKind, v); }
  // The interrupt priority byte.
  SkillRecord& priority(uint8_t v) { return u8(52, v); }
  SkillRecord& costs(int16_t gauge, int16_t point) {
    m_record.i16(SkillField::kGaugeCost, gauge).i16(SkillField::kPointCost, point);
    return *this;
  }
  SkillRecord& chargeValue(uint16_t v) { return u16(SkillField::kChargeValue, v); }
  SkillRecord& requiredBuff(uint16_t v) { return u16(SkillField::kRequiredBuff, v); }
  SkillRecord& group(uint16_t groupId, uint16_t tier) { return u16(SkillField::kGroupId, groupId).u16(SkillField::kTier, tier); }
  SkillRecord& baseSkill(uint16_t v) { return u16(SkillField::kBaseSkill, v); }
  // Effect id i (0-3) and linked (upgrade) skill id i (0-7).
  SkillRecord& effect(int32_t i, uint16_t v) { return u16(228 + 4 * static_cast<std::size_t>(i), v); }
  SkillRecord& upgrade(int32_t i, uint16_t v) { return u16(168 + 2 * static_cast<std::size_t>(i), v); }
  SkillRecord& value276(int16_t v) {
    m_record.i16(276, v);
    return *this;
  }
  SkillRecord& u8(std::size_t offset, uint8_t v) {
    m_record.u8(offset, v);
    return *this;
  }
  SkillRecord& u16(std::size_t offset, uint16_t v) {
    m_record.u16(offset, v);
    return *this;
  }

  SKILL_DATA record() const {
    SKILL_DATA r;
    std::memcpy(r.bytes, m_record.bytes().data(), sizeof r.bytes);
    return r;
  }
  const SKILL_DATA* addTo(CSkillDataRegistry& registry, uint32_t id, uint8_t baseByte = 0) const {
    registry.add(id, record(), baseByte);
    return registry.find(id);
  }
  const std::vector<uint8_t>& bytes() const { return m_record.bytes(); }

private:
  LeRecord m_record;
};

// The 1,284-byte status constant block.
class StatusCalcRecord {
public:
  StatusCalcRecord() : m_record(1284) {}
  // The seven floats of the table at offset.
  StatusCalcRecord& table(std::size_t offset, std::initializer_list<float> values) {
    std::size_t i = 0;
    for (float v : values)
      m_record.f32(offset + 4 * i++, v);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return m_record.bytes(); }

private:
  LeRecord m_record;
};
