// The game side's start-up: startGameSystems once from the application's
// initialisation (main thread), then loadGameData and initGameModules on the
// boot process's micro-thread each time the sys tables become ready. Their
// file waits yield that micro-thread. The tables they publish are copied or
// bound first and published with release stores; readers acquire them.
//
// A table the sys data lacks (or all of them, when the tables are not ready)
// is published as null with count 0; a fixed-size copy of a short or absent
// table copies what there is and zeroes the rest.
#pragma once

#include <atomic>
#include <cstdint>

// Game-singletons and threads that need no game data: the message font, the
// character-cluster locks, the game-server thread with its command manager
// (only when the thread starts), the game-main object (entry 4) and the input
// link.
void startGameSystems();
// Message table, save-work blocks, item registry, buff and skill-set tables,
// script globals reset. Needs the sys tables ready (else copies zero and
// views stay null).
void loadGameData();
// World set-up, script definitions, input actions, the battle and character
// constant tables. The four arguments go to the character shader pack loader
// (null and zeros).
void initGameModules(const void* shaderArgs, int32_t a, int32_t b, int32_t c);
// Builds the message font's text stack once (icon-spacing byte 1).
void prepareMsgFontStack();
// loadGameData then initGameModules: the sys-data loader's game-load hook.
void gameDataLoads();

// True for the languages whose texts put spaces between words (ids 1-8, 12-22):
// their inline icons get the narrower spacing (icon-spacing byte 0).
bool gameLanguageUsesSpaces(int32_t languageId);
// The language startGameSystems applies (the application sets it first).
void gameSetLanguageId(int32_t languageId);

class CChrCmdManager;
// The character command manager startGameSystems makes (null before).
CChrCmdManager* gameChrCmdManager();

// A published table: its bytes and record count (null and 0: absent).
struct GameTableView {
  std::atomic<const uint8_t*> data{nullptr};
  std::atomic<int32_t> count{0};
};

// Everything the start-up copies and publishes for the rest of the game.
struct GameStartTables {
  static constexpr int32_t kChrParamSize = 700;
  static constexpr int32_t kStatusCalcSize = 1284;
  static constexpr int32_t kBattleCalcSize = 608;
  static constexpr int32_t kLockParamFloats = 16;
  static constexpr int32_t kClothColourKeys = 64;

  alignas(16) uint8_t chrParam[kChrParamSize] = {};     // "chr_param.dat" (7)
  alignas(16) uint8_t statusCalc[kStatusCalcSize] = {}; // "status_calc.dat" (30)
  alignas(16) uint8_t battleCalc[kBattleCalcSize] = {}; // "battle_calc.dat" (29)
  alignas(16) float lockParam[kLockParamFloats] = {};   // "lock_param.dat" (55), angles in radians
  std::atomic<bool> constantsReady{false};              // the four copies above are complete

  GameTableView buffData;         // 37, 76-byte records
  GameTableView skillSet;         // 26, 1,128-byte records
  GameTableView expParam;         // 46
  GameTableView expParamNpc;      // 103
  GameTableView itemSeriesEquip;  // 115, 84-byte records
  GameTableView npcOpactSetting;  // 73, 184-byte records
  GameTableView trCustomSysData;  // 111, 8-byte records
  GameTableView partyRoleSetting; // 95, 36-byte records (not when the table is OFS3)

  // "cloth_color.dat" (79): the distinct first words of its 48-byte records
  // in table order, at most 64.
  uint32_t clothColourKeys[kClothColourKeys] = {};
  int32_t clothColourKeyCount = 0;

  // "/script/script/_def": the global-call script (entry id 1000000) and its
  // code, 32 bytes in; null when the file or the entry is missing.
  const uint8_t* globalCallScript = nullptr;
  const uint8_t* globalCallCode = nullptr;

  // The save-work blocks of the latest loadGameData (older ones are kept
  // until exit: save code and texts may still point into them).
  void* saveProgressBlocks = nullptr;
  void* saveWorkRecords = nullptr;
  int32_t loads = 0;
};
GameStartTables& gameStartTables();

// Frees what the start-up and the game-data loads kept (current and retired
// blocks, buffers, the character-cluster locks): the process's exit, and tests.
void releaseGameStartData();
