// The sound companions of the archive layer: the audio object with its two
// worker threads, the playback manager, AISAC and 3D sound. The archive layer
// creates them when it starts and destroys them when it stops. There is no
// audio yet: they hold no state but whether they exist.
#pragma once

// Creates the sound companions (48000 Hz output once there is audio).
void sysCreateSoundCompanions();
// Destroys them; nothing when they do not exist.
void sysDestroySoundCompanions();
// Whether they exist (the game's sound object stands on them).
bool sysSoundCompanionsExist();
