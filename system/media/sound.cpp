#include "system/media/sound.h"

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

namespace {
bool g_allPaused = false;
// Read by playSe3d on the phase workers.
std::atomic<bool> g_3dPaused{false};
float g_masterVolume = 1.0f;
sysSoundVolumeRecord g_sharedVolume{1.0f};
bool g_sharedVolumeCreated = false;
} // namespace

void CCriAdxPlaybackMng::pauseAll(int32_t flag) { g_allPaused = flag == 0; }
bool CCriAdxPlaybackMng::allPaused() { return g_allPaused; }

void pause3dSound(int32_t flag) { g_3dPaused.store(flag != 0, std::memory_order_release); }
bool sound3dPaused() { return g_3dPaused.load(std::memory_order_acquire); }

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

// ---- Sound-effect playback

namespace {

struct SePlayer {
  std::mutex mutex;
  sysSePlay slots[kSeSlots];
  int32_t plays = 0;
  int32_t nextHandle = 1;
  std::map<int32_t, int32_t> countById;
  std::map<uint32_t, int32_t> stopsByOwner;
  std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> voices;

  // Takes the next slot for a play (under the mutex); answers its index.
  int32_t take(const sysSePlay& play) {
    const int32_t slot = plays % kSeSlots;
    slots[slot] = play;
    ++plays;
    ++countById[play.id];
    return slot;
  }
};

SePlayer& player() {
  static SePlayer p;
  return p;
}

} // namespace

int32_t playSe(int32_t id, float volume, int32_t, int32_t) {
  SePlayer& p = player();
  std::lock_guard<std::mutex> lock(p.mutex);
  sysSePlay play;
  play.id = id;
  play.volume = volume;
  return p.take(play);
}

int32_t playSe3d(int32_t id, uint32_t ownerKey, const float4& position, float volume) {
  if (id < 0 || sound3dPaused())
    return -1;
  SePlayer& p = player();
  std::lock_guard<std::mutex> lock(p.mutex);
  sysSePlay play;
  play.id = id;
  play.ownerKey = ownerKey;
  play.position = position;
  play.volume = volume;
  play.positioned = 1;
  play.handle = p.nextHandle++;
  p.take(play);
  return play.handle;
}

void stopSe(int32_t id, uint32_t ownerKey, int32_t fadeFrames) {
  SePlayer& p = player();
  std::lock_guard<std::mutex> lock(p.mutex);
  ++p.stopsByOwner[ownerKey];
  for (sysSePlay& play : p.slots)
    if (play.id >= 0 && play.stopped == 0 && play.ownerKey == ownerKey && (id == -1 || play.id == id)) {
      play.stopped = 1;
      play.fadeFrames = fadeFrames;
    }
}

int32_t getVoiceSe(int32_t charaId, int32_t voiceKind, int32_t voiceSet) {
  SePlayer& p = player();
  std::lock_guard<std::mutex> lock(p.mutex);
  const auto it = p.voices.find({charaId, voiceKind, voiceSet});
  return it != p.voices.end() ? it->second : -1;
}

namespace SeLog {

void reset() {
  SePlayer& p = player();
  std::lock_guard<std::mutex> lock(p.mutex);
  for (sysSePlay& play : p.slots)
    play = sysSePlay{};
  p.plays = 0;
  p.countById.clear();
  p.stopsByOwner.clear();
  p.voices.clear();
}

int32_t playCount() {
  SePlayer& p = player();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.plays;
}

bool play(int32_t n, sysSePlay* out) {
  SePlayer& p = player();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (n < 0 || n >= p.plays || n < p.plays - kSeSlots)
    return false;
  *out = p.slots[n % kSeSlots];
  return true;
}

int32_t countOf(int32_t id) {
  SePlayer& p = player();
  std::lock_guard<std::mutex> lock(p.mutex);
  const auto it = p.countById.find(id);
  return it != p.countById.end() ? it->second : 0;
}

int32_t stopCalls(uint32_t ownerKey) {
  SePlayer& p = player();
  std::lock_guard<std::mutex> lock(p.mutex);
  const auto it = p.stopsByOwner.find(ownerKey);
  return it != p.stopsByOwner.end() ? it->second : 0;
}

void setVoice(int32_t charaId, int32_t voiceKind, int32_t voiceSet, int32_t soundId) {
  SePlayer& p = player();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.voices[{charaId, voiceKind, voiceSet}] = soundId;
}

} // namespace SeLog
