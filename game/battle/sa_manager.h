// The world's skill-action plays: 128 play slots found by play id. A play
// steps one frame at a time from its owner's late update; what a step does
// (the play's actions and their windows) comes with the skill plays
// themselves, so a play here counts its steps.
//
// Threads: any character's phase job looks plays up; findPlayIndex,
// getPlay, startPlay and stopPlay take the manager's lock ("SaManager").
// A play is stepped only by its owner's job.
#pragma once

#include <cstdint>
#include <mutex>

class CSaPlay {
public:
  // One frame of the play.
  void step() { ++steps; }

  uint32_t id = 0;
  int32_t steps = 0;
};

class CSaManager {
public:
  static constexpr int32_t kSlots = 128;

  // Starts a play of id (not 0) in the first free slot; its index, or -1
  // when every slot is taken or the id is 0 or already playing.
  int32_t startPlay(uint32_t id);
  // Frees the slot of the play of id (nothing when none plays).
  void stopPlay(uint32_t id);
  // The slot index of the play of id, or -1.
  int32_t findPlayIndex(uint32_t id) const;
  // The play in slot index, or null (a free slot or an index out of range).
  CSaPlay* getPlay(int32_t index);

  // The world's manager (null: none); install answers the previous one.
  static CSaManager* instance();
  static CSaManager* install(CSaManager* manager);

private:
  int32_t findLocked(uint32_t id) const;

  mutable std::mutex m_mutex;
  CSaPlay m_plays[kSlots];
  bool m_used[kSlots] = {};
};
