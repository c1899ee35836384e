// The sound side the application drives: pausing all playback, the master
// volume, 3D sound output and the shared volume record; and the sound-effect
// player the game calls (plays, positioned plays, stops and voice lookups).
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

class CCriAdxPlaybackMng {
public:
  // Pauses (0) or resumes (1) all sound playback.
  static void pauseAll(int32_t flag);
  static bool allPaused();
};

// Pauses (1) or resumes (0) 3D sound output.
void pause3dSound(int32_t flag);
bool sound3dPaused();

// The master volume of the sound system (1.0 at start).
float soundGetMasterVolume();
void soundSetMasterVolume(float volume);

// The shared volume record of the game's sound object, created on first use with volume 1.0.
struct sysSoundVolumeRecord {
  float volume;
};
sysSoundVolumeRecord* soundSharedVolume();
// Whether the record has been created.
bool soundSharedVolumeExists();

// ---- Sound-effect playback
// The sound-effect player as the game calls it. Playback itself is the mixer's;
// this side keeps a ring of the last kSeSlots plays (a play takes the next slot
// and overwrites what was there), so tests and tools read back what was asked.
// Thread-safe: phase jobs of several characters play sounds at once.
struct sysSePlay {
  int32_t id = -1;
  uint32_t ownerKey = 0;   // 0: not positioned at a character
  float4 position{};
  float volume = 0.0f;
  int32_t handle = -1;     // positioned plays: the handle playSe3d answered
  uint8_t positioned = 0;
  uint8_t stopped = 0;
  int32_t fadeFrames = 0;  // the fade of the stop that ended it
};

constexpr int32_t kSeSlots = 64;

// Plays sound effect id at volume (not positioned); answers its slot.
int32_t playSe(int32_t id, float volume, int32_t a, int32_t b);
// Plays id at position for the character of ownerKey; answers its handle
// (counting up from 1), -1 when 3D output is paused or id is negative.
int32_t playSe3d(int32_t id, uint32_t ownerKey, const float4& position, float volume);
// Stops every slot that plays id (-1: any) for ownerKey, over fadeFrames.
void stopSe(int32_t id, uint32_t ownerKey, int32_t fadeFrames);
// The sound id of a chara's voice of a kind in a voice set; negative when none.
int32_t getVoiceSe(int32_t charaId, int32_t voiceKind, int32_t voiceSet);

// What the player was asked, for tests and tools.
namespace SeLog {
// Clears the slots, the counts and the voice table.
void reset();
// Plays since the last reset, and the slot of play n (0-based) while it is
// still among the last kSeSlots.
int32_t playCount();
bool play(int32_t n, sysSePlay* out);
// Plays of id since the last reset (stopped ones included).
int32_t countOf(int32_t id);
// Calls of stopSe for an owner key since the last reset.
int32_t stopCalls(uint32_t ownerKey);
// Gives (chara id, voice kind, voice set) a sound id for getVoiceSe.
void setVoice(int32_t charaId, int32_t voiceKind, int32_t voiceSet, int32_t soundId);
} // namespace SeLog
