// The screen fade task: its state and its micro-thread "SysFade". The fade
// itself draws nothing yet; its micro-thread yields every round until stopped.
#pragma once

#include <cstdint>

#include "system/mt/mt.h"

class CSysFade : public sysMtClass {
public:
  // The starting state: setting 6, timer 999,000,000, level 0, state 0, colour 0,
  // alpha -1, screen 1920 x 1080. Exempt from MtSuspendOthers.
  CSysFade();
  ~CSysFade() override;

  // Steps the fade once per round until a stop is requested.
  void run(MTCB* block) override;
  // Starts a fade to level (0 clear .. 255 covered) over frames frames in the
  // colour 0xRRGGBB: state 2 while the level falls, 3 while it rises; 0 or
  // fewer frames set the level at once (state 0 at level 0, else 1).
  void request(int32_t frames, int32_t level, uint32_t colour);
  // One frame of a running fade; at the target the state becomes 0 (clear) or 1 (set).
  void step();
  // A fade is running (state 2 or 3).
  bool isMoving() const { return state == 2 || state == 3; }
  // Starts the micro-thread "SysFade" (stack 2048, raised to the minimum; priority 144).
  bool startTask();

  // The singleton (null when none exists).
  static CSysFade* getInstance();
  static void setInstance(CSysFade* fade);

  int32_t setting;
  int32_t timer;
  float level;
  int32_t state;
  uint32_t colour;
  float alpha;
  uint32_t screenWidth;
  uint32_t screenHeight;
  uint32_t rounds; // rounds the micro-thread has run
  float target = 0.0f;      // the level a running fade ends at
  float stepPerFrame = 0.0f; // level change per frame of a running fade
};
