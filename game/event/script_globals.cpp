#include "game/event/script_globals.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int32_t kWorkWords = kScriptWorkByteCount / 4;
constexpr int32_t kFlagWords = kScriptFlagCount / 32;
constexpr int32_t kByteVarWords = kScriptByteVarCount / 4;
constexpr int32_t kProgressWords = kProgressBitCount / 32;

// This module's own areas: the saved ones until the block binds its own, and
// the three that stay here.
struct OwnAreas {
  uint32_t workBytes[kWorkWords];
  uint32_t flags[kFlagWords];
  int32_t vars[kScriptVarCount];
  uint32_t byteVars[kByteVarWords];
  int32_t sysVars[kScriptSysVarCount];
  uint32_t progressBits[kProgressWords];
};

OwnAreas g_own = {};
uint32_t* g_workBytes = g_own.workBytes;
uint32_t* g_flags = g_own.flags;
int32_t* g_vars = g_own.vars;
ScriptResetHandler g_handlers[kScriptResetClassCount] = {};

uint32_t loadWord(const uint32_t* word) {
  return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(word)).load(std::memory_order_relaxed);
}

int32_t loadInt(const int32_t* word) {
  return std::atomic_ref<int32_t>(*const_cast<int32_t*>(word)).load(std::memory_order_relaxed);
}

void storeInt(int32_t* word, int32_t value) {
  std::atomic_ref<int32_t>(*word).store(value, std::memory_order_relaxed);
}

// Replaces the byte `index` of a word array (little-endian within the word)
// by compare-exchange; the byte's new value.
template <typename Op>
uint8_t updateByte(uint32_t* words, int32_t index, Op op) {
  std::atomic_ref<uint32_t> word(words[index / 4]);
  const uint32_t shift = static_cast<uint32_t>(index % 4) * 8;
  uint32_t old = word.load(std::memory_order_relaxed);
  uint8_t next;
  uint32_t wanted;
  do {
    next = op(static_cast<uint8_t>(old >> shift));
    wanted = (old & ~(0xFFu << shift)) | (static_cast<uint32_t>(next) << shift);
  } while (!word.compare_exchange_weak(old, wanted, std::memory_order_relaxed));
  return next;
}

uint8_t readByte(const uint32_t* words, int32_t index) {
  return static_cast<uint8_t>(loadWord(&words[index / 4]) >> ((index % 4) * 8));
}

bool readBit(const uint32_t* words, int32_t bit) { return (loadWord(&words[bit / 32]) >> (bit % 32)) & 1u; }

bool inRange(int32_t index, int32_t count) { return index >= 0 && index < count; }

} // namespace

void bindScriptGlobals(const ScriptGlobalAreas& areas) {
  g_workBytes = areas.workBytes != nullptr ? areas.workBytes : g_own.workBytes;
  g_flags = areas.flags != nullptr ? areas.flags : g_own.flags;
  g_vars = areas.vars != nullptr ? areas.vars : g_own.vars;
}

uint8_t getScriptWorkByte(int32_t index) {
  return inRange(index, kScriptWorkByteCount) ? readByte(g_workBytes, index) : 0;
}

bool getScriptFlag(int32_t flag) { return inRange(flag, kScriptFlagCount) && readBit(g_flags, flag); }

int32_t getScriptVar(int32_t index) { return inRange(index, kScriptVarCount) ? loadInt(&g_vars[index]) : 0; }

uint8_t getScriptByteVar(int32_t index) {
  return inRange(index, kScriptByteVarCount) ? readByte(g_own.byteVars, index) : 0;
}

int32_t getScriptSysVar(int32_t index) {
  return inRange(index, kScriptSysVarCount) ? loadInt(&g_own.sysVars[index]) : 0;
}

bool getProgressBit(int32_t bit) { return inRange(bit, kProgressBitCount) && readBit(g_own.progressBits, bit); }

const uint8_t* getScriptWorkBytes() { return reinterpret_cast<const uint8_t*>(g_workBytes); }

const uint8_t* getScriptByteVars() { return reinterpret_cast<const uint8_t*>(g_own.byteVars); }

void setScriptWorkByte(int32_t index, uint8_t value) {
  if (inRange(index, kScriptWorkByteCount))
    updateByte(g_workBytes, index, [value](uint8_t) { return value; });
}

uint8_t orScriptWorkByte(int32_t index, uint8_t mask) {
  if (!inRange(index, kScriptWorkByteCount))
    return 0;
  return updateByte(g_workBytes, index, [mask](uint8_t old) { return static_cast<uint8_t>(old | mask); });
}

void setScriptFlag(int32_t flag, bool value) {
  if (inRange(flag, kScriptFlagCount))
    setBitAtomic(g_flags, flag, value);
}

void setScriptVar(int32_t index, int32_t value) {
  if (inRange(index, kScriptVarCount))
    storeInt(&g_vars[index], value);
}

void setScriptByteVar(int32_t index, uint8_t value) {
  if (inRange(index, kScriptByteVarCount))
    updateByte(g_own.byteVars, index, [value](uint8_t) { return value; });
}

void setScriptSysVar(int32_t index, int32_t value) {
  if (inRange(index, kScriptSysVarCount))
    storeInt(&g_own.sysVars[index], value);
}

void setProgressBit(int32_t bit, bool value) {
  if (inRange(bit, kProgressBitCount))
    setBitAtomic(g_own.progressBits, bit, value);
}

bool setBitAtomic(uint32_t* words, int32_t bit, bool value) {
  const uint32_t mask = 1u << (static_cast<uint32_t>(bit) % 32);
  std::atomic_ref<uint32_t> word(words[static_cast<uint32_t>(bit) / 32]);
  const uint32_t old = value ? word.fetch_or(mask, std::memory_order_relaxed)
                             : word.fetch_and(~mask, std::memory_order_relaxed);
  return (old & mask) != 0;
}

void setScriptResetHandler(int32_t resetClass, ScriptResetHandler handler) {
  if (inRange(resetClass, kScriptResetClassCount))
    g_handlers[resetClass] = handler;
}

void resetScriptGlobalsByClass(int32_t resetClass) {
  if (resetClass == kScriptResetAll) {
    for (int32_t c = 0; c < kScriptResetClassCount; ++c) {
      if (g_handlers[c] != nullptr)
        g_handlers[c](c);
    }
    return;
  }
  if (inRange(resetClass, kScriptResetClassCount) && g_handlers[resetClass] != nullptr)
    g_handlers[resetClass](resetClass);
}

void clearScriptGlobals(ScriptArea area, int32_t first, int32_t count) {
  int32_t size = 0;
  switch (area) {
  case ScriptArea::WorkBytes: size = kScriptWorkByteCount; break;
  case ScriptArea::Flags: size = kScriptFlagCount; break;
  case ScriptArea::Vars: size = kScriptVarCount; break;
  case ScriptArea::ByteVars: size = kScriptByteVarCount; break;
  case ScriptArea::SysVars: size = kScriptSysVarCount; break;
  case ScriptArea::ProgressBits: size = kProgressBitCount; break;
  }
  const int64_t begin = first < 0 ? 0 : first;
  const int64_t end = static_cast<int64_t>(first) + (count > 0 ? count : 0);
  for (int32_t i = static_cast<int32_t>(begin); i < end && i < size; ++i) {
    switch (area) {
    case ScriptArea::WorkBytes: setScriptWorkByte(i, 0); break;
    case ScriptArea::Flags: setScriptFlag(i, false); break;
    case ScriptArea::Vars: setScriptVar(i, 0); break;
    case ScriptArea::ByteVars: setScriptByteVar(i, 0); break;
    case ScriptArea::SysVars: setScriptSysVar(i, 0); break;
    case ScriptArea::ProgressBits: setProgressBit(i, false); break;
    }
  }
}

void resetScriptGlobalsForTest() {
  bindScriptGlobals(ScriptGlobalAreas{});
  std::memset(&g_own, 0, sizeof(g_own));
  for (ScriptResetHandler& handler : g_handlers)
    handler = nullptr;
}
