// Technical-recording playback assignments: which recording a character
// plays back. No recording is played yet; the assignments are kept so the
// characters' frame code and tests can see them.
//
// Threads: every call takes the playback mutex inside (characters' jobs
// assign from pool workers).
#pragma once

#include <cstdint>

#include "game/battle/util_handle.h"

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
