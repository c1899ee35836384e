// The event condition check of the script machine: a 28-byte condition
// block of a data record (growth entries, ...) either passes or not.
//
// The script machine does not exist yet, so the check answers through an
// installable function; without one every block passes. Lock-free reads of
// one pointer: install between frames.
#pragma once

#include <cstdint>

constexpr int32_t kEventConditionBlockSize = 28;

using EventConditionCheck = bool (*)(const uint8_t* block);
// Installs the check (null: every block passes).
void setEventConditionCheck(EventConditionCheck check);
// Whether the block passes; a null block passes.
bool checkEventCondition(const uint8_t* block);
