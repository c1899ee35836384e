// Builders of the records a character's looks come from: a chara's graphic
// setting and its 772-byte personal record (reset values, 64 selection
// bytes, body type, name).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "game/character/chr_appearance.h"
#include "game/character/chr_data_set.h"

// A graphic record of graphicId (the chara id for the records ChrWorldScope
// makes) with no model (-1) and no graphic index of its own (-1).
class GraphicSettingBuilder {
public:
  explicit GraphicSettingBuilder(uint16_t graphicId) {
    m_record.setGraphicId(graphicId);
    m_record.setModelId(-1);
    m_record.setSettingIndex(-1);
  }
  GraphicSettingBuilder& model(int16_t id) {
    m_record.setModelId(id);
    return *this;
  }
  GraphicSettingBuilder& bodyType(uint8_t type) {
    m_record.setBodyType(type);
    return *this;
  }
  GraphicSettingBuilder& shading(uint8_t kind) {
    m_record.setShading(kind);
    return *this;
  }
  GraphicSettingBuilder& settingIndex(int32_t index) {
    m_record.setSettingIndex(index);
    return *this;
  }
  GraphicSettingBuilder& percents(float a, float b, float c) {
    m_record.setPercent(0, a);
    m_record.setPercent(1, b);
    m_record.setPercent(2, c);
    return *this;
  }
  GraphicSettingBuilder& colourKind(uint8_t kind) {
    m_record.setColourKind(kind);
    return *this;
  }
  // Colour 0..2 as RGB floats.
  GraphicSettingBuilder& colour(int32_t index, float r, float g, float b) {
    m_record.setColour(index, 0, r);
    m_record.setColour(index, 1, g);
    m_record.setColour(index, 2, b);
    return *this;
  }
  CHR_GRAPHIC_SETTING build() const { return m_record; }

private:
  CHR_GRAPHIC_SETTING m_record;
};

// A personal record with the reset values of a fresh slot: chara id words 0,
// appearance id and values -1 (bytes 8-15 0xFF), colours and percents 0, the
// 64 selection bytes -1, names empty.
class PersonalRecordBuilder {
public:
  explicit PersonalRecordBuilder(uint16_t charaId) {
    m_bytes.fill(0);
    std::memcpy(m_bytes.data(), &charaId, 2);
    std::memcpy(m_bytes.data() + 2, &charaId, 2);
    std::memset(m_bytes.data() + 8, 0xFF, 8);
    std::memset(m_bytes.data() + ChrPersonal::kSelections, 0xFF, ChrPersonal::kSelectionCount);
  }
  // Selection byte 0..63.
  PersonalRecordBuilder& selection(int32_t index, int8_t value) {
    m_bytes[static_cast<size_t>(ChrPersonal::kSelections + index)] = static_cast<uint8_t>(value);
    return *this;
  }
  // 2: female.
  PersonalRecordBuilder& bodyType(uint8_t type) {
    m_bytes[ChrPersonal::kBodyType] = type;
    return *this;
  }
  PersonalRecordBuilder& selectionByte(int8_t value) {
    m_bytes[ChrPersonal::kSelectionByte] = static_cast<uint8_t>(value);
    return *this;
  }
  // The 32-byte profile image after the header.
  PersonalRecordBuilder& profile(const CHR_APPEARANCE_RECORD& record) {
    std::memcpy(m_bytes.data() + ChrPersonal::kProfile, &record, sizeof record);
    return *this;
  }
  // The name (cut to 31 bytes).
  PersonalRecordBuilder& name(std::string_view text) {
    const size_t n = text.size() < 31 ? text.size() : 31;
    std::memset(m_bytes.data() + ChrPersonal::kName, 0, ChrPersonal::kNameSize);
    std::memcpy(m_bytes.data() + ChrPersonal::kName, text.data(), n);
    return *this;
  }
  std::array<uint8_t, ChrPersonal::kSize> build() const { return m_bytes; }

private:
  std::array<uint8_t, ChrPersonal::kSize> m_bytes{};
};
