// The event scripts' global state as the rest of the game reads and writes it:
// the work bytes, the script flags and the integer variables, which are saved
// with the game and live in its progress block, and the byte variables, the
// system variables and the progress bits, which are kept here.
//
// Areas:
//   1 work bytes        0-895   (block bytes 92..987)
//   2 script flags      0-4095  (block bytes 988..1499; flag n is bit n%8 of byte n/8)
//   3 integer variables 0-255   (block bytes 1500..2523, int32)
//   4 byte variables    0-255
//   5 system variables  0-63    (int32)
//   6 progress bits     0-2303
// The progress block binds the first three (bindScriptGlobals); until it does,
// they are this module's own arrays. An index beyond its area reads 0 and a
// write to it does nothing.
//
// Every area is an array of aligned 32-bit words. Reads load the word; writes
// of a flag, a byte or a word are atomic read-modify-writes of that word
// (std::atomic_ref<uint32_t>), so character jobs, script commands and the
// game-main micro-thread may touch neighbouring flags and bytes at once.
// Binding and the reset handler table belong to start-up (main thread only).
#pragma once

#include <cstdint>

constexpr int32_t kScriptWorkByteCount = 896;
constexpr int32_t kScriptFlagCount = 4096;
constexpr int32_t kScriptVarCount = 256;
constexpr int32_t kScriptByteVarCount = 256;
constexpr int32_t kScriptSysVarCount = 64;
constexpr int32_t kProgressBitCount = 2304;

// Reset classes of resetScriptGlobalsByClass.
enum : int32_t { kScriptResetNewGameA = 0, kScriptResetTitle = 3, kScriptResetNewGameB = 6, kScriptResetAll = 8 };
constexpr int32_t kScriptResetClassCount = 16;

// Where the saved areas are: workBytes kScriptWorkByteCount / 4 words, flags
// kScriptFlagCount / 32 words, vars kScriptVarCount words. A null member keeps
// this module's own storage.
struct ScriptGlobalAreas {
  uint32_t* workBytes = nullptr;
  uint32_t* flags = nullptr;
  int32_t* vars = nullptr;
};
void bindScriptGlobals(const ScriptGlobalAreas& areas);

// ---- readers (0 beyond the area)
uint8_t getScriptWorkByte(int32_t index);
bool getScriptFlag(int32_t flag);
int32_t getScriptVar(int32_t index);
uint8_t getScriptByteVar(int32_t index);
int32_t getScriptSysVar(int32_t index);
bool getProgressBit(int32_t bit);
// The whole 896-byte work area and the 256-byte byte-variable area, for
// callers that copy them out (not for writing past the word operations).
const uint8_t* getScriptWorkBytes();
const uint8_t* getScriptByteVars();

// ---- writers (nothing beyond the area)
void setScriptWorkByte(int32_t index, uint8_t value);
// Sets the bits of mask in a work byte; the byte's value afterwards (0 beyond the area).
uint8_t orScriptWorkByte(int32_t index, uint8_t mask);
void setScriptFlag(int32_t flag, bool value);
void setScriptVar(int32_t index, int32_t value);
void setScriptByteVar(int32_t index, uint8_t value);
void setScriptSysVar(int32_t index, int32_t value);
void setProgressBit(int32_t bit, bool value);
// Sets or clears bit `bit` of an array of 32-bit words by compare-exchange on
// its word; the bit's previous state.
bool setBitAtomic(uint32_t* words, int32_t bit, bool value);

// A reset class's handler: resets the globals that class owns (it writes
// through the setters above or clears whole ranges with clearScriptGlobals).
using ScriptResetHandler = void (*)(int32_t resetClass);
// Installs the handler of a class (0..kScriptResetClassCount - 1; null removes it).
void setScriptResetHandler(int32_t resetClass, ScriptResetHandler handler);
// Runs the handler of resetClass; kScriptResetAll runs every installed handler
// in class order. A class without a handler changes nothing.
void resetScriptGlobalsByClass(int32_t resetClass);

// Area numbers for clearScriptGlobals (the numbering above).
enum class ScriptArea : int32_t { WorkBytes = 1, Flags = 2, Vars = 3, ByteVars = 4, SysVars = 5, ProgressBits = 6 };
// Zeroes count entries of an area from first on (cut to the area).
void clearScriptGlobals(ScriptArea area, int32_t first, int32_t count);

// Unbinds the block, zeroes this module's own areas and removes every reset handler (tests).
void resetScriptGlobalsForTest();
