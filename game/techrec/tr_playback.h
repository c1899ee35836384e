// Technical-recording playback assignments: which recording a character
// plays back. No recording is played yet; the assignments are kept so the
// characters' frame code and tests can see them.
//
// Threads: every call takes the playback mutex inside (characters' jobs
// assign from pool workers).
#pragma once

#include <cstdint>
#include <mutex>

#include "game/battle/util_handle.h"
#include "game/techrec/tech_recorder.h"

// One assignment as it was made: the character's handle and the recording id
// (0 clears the character's playback).
struct TR_PLAYBACK_ASSIGN {
  ChrHandle handle;
  int32_t recordingId = 0;
};

// Assigns (or with id 0 clears) the playback of the character of handle.
void trAssignPlayback(const ChrHandle& handle, int32_t recordingId);
// The assignments made since the last clear (at most maximum copied); the count.
int32_t trCopyPlaybackAssigns(TR_PLAYBACK_ASSIGN* out, int32_t maximum);
int32_t trPlaybackAssignCount();
void trClearPlaybackAssigns();
// The state of the playback the character of handle runs (4: it drives the
// character's body); 0 while no recording is played back.
inline int32_t trPlaybackState(const ChrHandle&) { return 0; }

struct SKILL_DATA;

// A running playback of a recording on one character: the character's key
// and handle, its state (2-4 while it drives the character, 5 stopped), its
// kind (5: no buff refresh on a stop), the skill record it plays now, the
// target bindings it holds and whether its action runs.
struct CTrPlaybackObj {
  uint32_t chrKey = 0;
  ChrHandle chr;
  int32_t state = 0;
  int32_t kind = 0;
  const SKILL_DATA* skill = nullptr;
  int32_t bindings = 0;
  uint8_t actionRunning = 0;
  // The recording it plays now and its playback record (null: none; the
  // character's recording data of that id stands in).
  int32_t recordingId = 0;
  const TR_RECORDING* record = nullptr;
  // State 5 and the running action ended.
  void stop() {
    state = 5;
    actionRunning = 0;
  }
  void releaseBindings() { bindings = 0; }
  // Back to a free object.
  void reset() { *this = CTrPlaybackObj{}; }
};

// The world's playbacks (a fixed set of objects, key 0 free).
class CTrPlaybackMng {
public:
  static constexpr int32_t kPlaybacks = 8;
  // The playback of a character key, or null; with the mutex held.
  CTrPlaybackObj* findPlayback(uint32_t key);
  // A playback of the key is in state 2, 3 or 4 (takes the mutex).
  bool isPlaying(uint32_t key);
  // Takes a free object for key (null when none is free); with the mutex held.
  CTrPlaybackObj* addPlayback(uint32_t key);
  std::mutex& mutex() { return m_mutex; }

  static CTrPlaybackMng* instance();
  static CTrPlaybackMng* install(CTrPlaybackMng* manager);

private:
  std::mutex m_mutex;
  CTrPlaybackObj m_playbacks[kPlaybacks];
};

// Recording events dispatched for characters (event, the character's key),
// kept in order (at most 64) for tests and tools; the count goes on.
struct TR_EVENT_RECORD {
  int32_t event = 0;
  uint32_t chrKey = 0;
};
void dispatchTrEvent(int32_t event, uint32_t chrKey);
int32_t trCopyDispatchedEvents(TR_EVENT_RECORD* out, int32_t maximum);
int32_t trDispatchedEventCount();
void trClearDispatchedEvents();
