// The game modules' start-up state: one ordered pass, run once from the
// application object's constructor right after the system's ordered start-up
// (system/app/static_init.h), never from translation-unit order. In order it
// builds the component class descriptors (game_components.h), registers the
// game's named processes, runs the fixed-object steps their owners installed
// (the live progress block) and registers the render pass type the blend-mask
// material selects. The constant vectors below and the tables of
// constant_tables.h are constant-initialised and need no step.
//
// Everything here runs on the main thread before any other thread exists.
#pragma once

#include <cstdint>

class sysProc;

// ---- Named processes

// The 30 process names in push order: a process made later stands before the
// earlier ones in the process registry, so the last pushed is found first.
// Order 7 is "GameStart " with its trailing blank.
constexpr int32_t kGameProcessCount = 30;
// The name at a push position 0..29, or null.
const char* gameProcessName(int32_t position);
// The push position of a name (exact match), or -1.
int32_t gameProcessPosition(const char* name);

// Makes (once) and returns the process of one entry; the process registers
// itself on construction.
using GameProcessFactory = sysProc* (*)();
// The factory of an entry (null while its class does not exist). At load only
// "Calibration" has one; the owners of the other processes install theirs
// before the pass runs (position from gameProcessPosition).
void gameSetProcessFactory(int32_t position, GameProcessFactory factory);
GameProcessFactory gameProcessFactory(int32_t position);
// Runs every installed factory in push order, each entry once in the process's
// life; the number of processes made by this call.
int32_t gameRegisterProcesses();

// ---- Fixed objects

// The render pass type the shop scene's blend-mask material pass selects.
constexpr const char* kBlendMaskPassTypeName = "CopyGaussianBlurToScreenBlendMask";

// A fixed object's construction step, installed by its owner before the pass
// (the live progress block: its owner's construction; null: nothing).
using GameFixedObjectStep = void (*)();
void gameSetProgressBlockStep(GameFixedObjectStep step);

// ---- The pass

// Runs the pass once; later calls do nothing.
void gameModuleStaticInit();
// Whether the pass has run.
bool gameModuleStaticInitDone();
// Lets the pass run again (tests): entries made stay made and the pass type
// stays registered, so a second pass adds nothing.
void gameModuleStaticReset();

// ---- Constant vectors

// Side offsets of the bullets' swept collision tests.
inline constexpr float kBulletSweepLeftOffset[4] = {-0.35f, 0.0f, 0.0f, 0.0f};
inline constexpr float kBulletSweepRightOffset[4] = {0.35f, 0.0f, 0.0f, 0.0f};
// Read by the character actions and the character models.
inline constexpr float kCharaActionExtent[4] = {0.6f, 4.2f, 1.0f, 1.0f};
inline constexpr float kCharaModelExtent[4] = {2.0f, 2.0f, 0.6f, 1.0f};
// Battle modes and companion interaction: 176, 20 and -10 degrees in radians,
// and an offset.
inline constexpr float kCompanionAngles[4] = {3.0718f, 0.3491f, -0.1745f, 0.0f};
inline constexpr float kCompanionOffset[4] = {-1.6f, 0.5f, 0.0f, 0.0f};
// A far-away position handed to warps; the height limit test reads lane 0.
inline constexpr float kFarAwayPosition[4] = {10000.0f, 0.0f, 0.0f, 0.0f};
// The look-at's unit scale.
inline constexpr float kLookAtScale[4] = {1.0f, 1.0f, 1.0f, 0.0f};
