// The movie player singleton and its micro-thread "MoviePlayer". Movies are
// absent here: the micro-thread yields every round until it is marked for
// deletion; the pause flag follows the application's activity.
#pragma once

#include <cstdint>

#include "system/mt/mt.h"

class CMoviePlayer : public sysMtClass {
public:
  CMoviePlayer();
  ~CMoviePlayer() override;

  // Yields once per round until marked for deletion.
  void run(MTCB* block) override;
  // Starts "MoviePlayer" (stack 4096, priority 128); false when it cannot.
  bool startTask();
  // Marks the micro-thread for deletion; it ends at its next round.
  void markForDeletion();

  bool paused() const { return m_paused; }
  void setPaused(bool paused) { m_paused = paused; }
  uint32_t rounds() const { return m_rounds; }

  // The singleton (null when none exists).
  static CMoviePlayer* getInstance();
  static void setInstance(CMoviePlayer* player);

private:
  bool m_paused = false;
  uint32_t m_rounds = 0;
};
