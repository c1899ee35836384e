// The story clear: what end code 2 does before the game returns to the title.
// It marks the story as cleared (progress flags, the story value, the system
// data's marks), moves the save position to the base town, resets the story
// quests, counts the play time, grants the clear reward once and asks the
// player to save. Runs on the process manager's micro-thread; its dialogs take
// many frames.
#pragma once

#include <cstdint>

#include "game/data/system_data.h" // the game marks bits

// Story-clear values.
constexpr int32_t kStoryClearValue = 6170;
constexpr int32_t kStoryClearMap = 547000;
constexpr int32_t kStoryClearRewardCategory = 1;
constexpr int32_t kStoryClearRewardNumber = 816;
constexpr uint32_t kPlayTimeTrophySeconds = 360000; // 100 hours
constexpr int32_t kTrophyPlayTime = 39;
constexpr int32_t kTrophyRewardObtained = 36;


// Runs the story clear (the finishing step of end code 2).
void storyClear();
// Sets bit 0 of the game marks word, then script flags 3 and 2.
void setGameClearMarks();

// The process-wide story-clear byte: set by the clear, cleared again when the
// player declines to save twice.
uint8_t storyClearByte();
void setStoryClearByte(uint8_t value);
// The process-wide copy of the story progress value (script variable 1).
int32_t storyProgressCopy();

// Whether the party owns the clear reward: a known item of category 1 whose
// number modulo 1000 is 816, worn by nobody or by character 1, in the main
// bag or the overflow store.
bool ownsStoryClearReward();
