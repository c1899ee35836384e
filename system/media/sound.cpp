#include "system/media/sound.h"

namespace {
bool g_allPaused = false;
bool g_3dPaused = false;
float g_masterVolume = 1.0f;
sysSoundVolumeRecord g_sharedVolume{1.0f};
bool g_sharedVolumeCreated = false;
} // namespace

void CCriAdxPlaybackMng::pauseAll(int32_t flag) { g_allPaused = flag == 0; }
bool CCriAdxPlaybackMng::allPaused() { return g_allPaused; }

void pause3dSound(int32_t flag) { g_3dPaused = flag != 0; }
bool sound3dPaused() { return g_3dPaused; }

float soundGetMasterVolume() { return g_masterVolume; }
void soundSetMasterVolume(float volume) { g_masterVolume = volume; }

sysSoundVolumeRecord* soundSharedVolume() {
  if (!g_sharedVolumeCreated) {
    g_sharedVolume.volume = 1.0f;
    g_sharedVolumeCreated = true;
  }
  return &g_sharedVolume;
}

bool soundSharedVolumeExists() { return g_sharedVolumeCreated; }
