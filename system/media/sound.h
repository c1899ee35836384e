// The sound side the application drives: pausing all playback, the master
// volume, 3D sound output and the shared volume record.
#pragma once

#include <cstdint>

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
