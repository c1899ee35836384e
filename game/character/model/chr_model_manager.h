// CChrModelManager: the character model manager, headless. It takes the
// characters' model requests, "loads" each one over a set number of frames
// (the model comes from a builder the owner sets), hands the finished model
// to its character as a pending model (CChrBase::setPendingModel), cancels a
// character's loads by key, and frees models only through its deferred
// delete: a model released in one frame is freed at the second step after,
// when no job or draw of the frame it left can still hold it. Its worker can
// also be held busy for a scripted number of frames (the field sequences
// wait for it).
//
// The first manager made is the process-wide one (instance()) until it goes.
// Threads: requestDelete and cancelRequests may be called from any thread
// (phase jobs release models); step, requestLoad and collectRequests run on
// the main thread between the phases that touch the same character.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CChrBase;
class CChrModel;

class CChrModelManager {
public:
  // Key bits a cancellation compares: chara id, owner peer, key bit 14.
  static constexpr uint32_t kKeyMask = 0xFFFF40FFu;

  CChrModelManager();
  // Frees every model still waiting for its deferred delete; forgets the loads.
  ~CChrModelManager();
  CChrModelManager(const CChrModelManager&) = delete;
  CChrModelManager& operator=(const CChrModelManager&) = delete;

  static CChrModelManager* instance();

  // Queues a load of slot 0..2 for the character; its model is handed over
  // after loadFrames steps. False for a slot out of range or a null character.
  bool requestLoad(CChrBase* chr, int32_t slot);
  // Turns the character's re-install request bits into loads: each bit moves
  // to the load-pending set and its slot is queued.
  void collectRequests(CChrBase& chr);
  // Cancels the queued loads of every character whose key matches; the count.
  int32_t cancelRequests(uint32_t chrKey);
  // Deferred delete of a model (null is ignored).
  void requestDelete(CChrModel* model);
  // One frame: frees the models released two steps ago, counts the loads
  // down and hands over the finished ones, counts the scripted busy frames.
  void step();

  // Holds the worker busy for frames steps.
  void scriptBusy(int32_t frames) { m_busyFrames = frames; }
  // Loads are queued or the worker is held busy.
  bool isBusy() const;
  int32_t queuedLoads() const;
  int32_t waitingDeletes() const;
  int32_t deletedCount() const { return m_deleted; }
  int32_t deliveredCount() const { return m_delivered; }

  // Frames a load takes.
  int32_t loadFrames = 5;
  // Builds the model of a finished load (key, slot); null means the load
  // failed. Default: a humanoid model with one joint and one looping motion.
  std::function<CChrModel*(uint32_t key, int32_t slot)> makeModel;
  // Builds the default model.
  static CChrModel* makeDefaultModel();

private:
  struct Load {
    CChrBase* chr;
    uint32_t key;
    int32_t slot;
    int32_t framesLeft;
  };
  mutable std::mutex m_mutex;
  std::vector<Load> m_loads;
  std::vector<CChrModel*> m_released;     // released this step
  std::vector<CChrModel*> m_releasedPrev; // released the step before
  std::vector<Load> m_done;               // scratch of step
  int32_t m_busyFrames = 0;
  int32_t m_deleted = 0;
  int32_t m_delivered = 0;
};
