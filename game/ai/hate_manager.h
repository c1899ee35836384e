// The hate manager as far as the battle rules ask it: the hate a character
// holds toward another, and the two tuning floats of "hate_param.dat" (sys
// table 47) that the attack revision reads. Hate records are kept in a small
// table that the AI (or a test) fills; lookups never allocate.
//
// Records are written on the frame thread between phases; the hit path reads
// them from the pool workers during phase 5.
#pragma once

#include <cstdint>

class CChrBase;

// The hate one character holds toward another.
struct HATE_RECORD {
  const CChrBase* holder = nullptr;
  const CChrBase* target = nullptr;
  float amount = 0.0f;
};

class CHateManager {
public:
  static constexpr int32_t kRecordMax = 256;
  // The hate_param bytes the battle rules read.
  static constexpr int32_t kParamOffsetA = 48, kParamOffsetB = 52, kParamMinSize = 56;

  CHateManager() = default;

  // Copies the two floats out of a hate_param table of size bytes; a table
  // too short for them leaves both at 0 and answers false.
  bool bindParams(const void* table, int64_t size);
  // The floats at bytes 48 and 52 (0 while unbound).
  float paramA() const { return m_paramA; }
  float paramB() const { return m_paramB; }

  // Sets (or adds) the record of holder toward target; false when the table is full.
  bool setHate(const CChrBase* holder, const CChrBase* target, float amount);
  // Drops every record.
  void clear() { m_count = 0; }
  // The record holder keeps toward target, or null.
  const HATE_RECORD* findHateRecord(const CChrBase* holder, const CChrBase* target) const;

  // Hate at or above the threshold counts as engagement.
  void setThreshold(float value) { m_threshold = value; }
  float threshold() const { return m_threshold; }
  // Some holder keeps a record toward target.
  bool isHateTarget(const CChrBase* target) const;
  // holder keeps a record toward a live target that reaches the threshold.
  bool hasHateOverThreshold(const CChrBase* holder) const;
  // The target of holder's highest record at or above the threshold, or null.
  const CChrBase* findTopHateTarget(const CChrBase* holder) const;

  // The world's manager, or null when none is installed.
  static CHateManager* instance();
  // Installs the world's manager (null removes it); the previous one.
  static CHateManager* install(CHateManager* manager);

private:
  HATE_RECORD m_records[kRecordMax];
  int32_t m_count = 0;
  float m_paramA = 0.0f;
  float m_paramB = 0.0f;
  float m_threshold = 0.0f;
};
