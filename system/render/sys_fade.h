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

  // Yields once per round until a stop is requested.
  void run(MTCB* block) override;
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
};
