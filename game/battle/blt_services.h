// What bullets ask of the rest of the game: the frame clock, physics rays,
// effects and sounds, skill-action plays, body models, co-op bullet-end
// messages and the hazard-area notice. One process-wide slot holds the
// services; by default a recording stand-in (CBltRecorder) that answers
// deterministically, which tests and tools script and read back. The field
// systems replace it once they exist.
//
// The bullets' flight (startMoveTarget / stepMoveTarget) is also kept here:
// straight flight and homing toward the chase point, each step advanced by a
// move program (game/character/chr_move_program.h).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "game/battle/blt_desc.h"
#include "system/math/vec_math.h"

class CChrBase;
struct MOVE_TARGET_DATA;

// ---------------------------------------------------------------- flight

// Move styles aim chooses between.
enum : int32_t { kMoveStraight = 0, kMoveHoming = 1, kMoveOrbit = 2, kMoveBeam = 3 };

// The parameters of one move.
struct MOVE_TARGET_PARAM {
  uint8_t kind = 1;        // move kind (0: no move target; 8 sub-stepped; 10 ray-clipped)
  int32_t style = kMoveStraight;
  uint32_t flags = 0;      // 4 map test, 0x40 end when the homing target is lost, 0x80/0x100 graze, 0x400 destructible touch
  float speed = 1.0f;      // distance per frame
  float distance = 10.0f;  // XZ distance to the goal (aim fills it)
  float height = 0.0f;     // height difference to the goal
  float time = 0.0f;       // frames to the goal; 0: endless
  float turnRate = 0.1f;   // homing: fraction of the heading turned toward the chase point per frame
  float homingRadius = 0.0f;
  float angleLimit = 180.0f;  // homing cone, degrees
};

// The flight state of a bullet (beside the attack object's move target,
// whose state word is the end-reason word).
struct BLT_MOVE_STATE {
  uint8_t kind = 0;  // 0: no move target
  int32_t style = kMoveStraight;
  uint32_t flags = 0;
  float4 velocity{};      // per frame
  float4 chase[2] = {};   // the last two chase points
  uint8_t chaseCount = 0;
  uint8_t hasChase = 0;
  float speed = 0.0f;
  float turnRate = 0.0f;
  float duration = 0.0f;  // frames to the goal; 0 none
  float elapsed = 0.0f;

  bool operator==(const BLT_MOVE_STATE&) const = default;
};

// Starts a move from position facing yaw/pitch (radians) plus the jitter.
void startMoveTarget(BLT_MOVE_STATE* data, MOVE_TARGET_DATA* move, const float4& position, const MOVE_TARGET_PARAM& params,
                     float yaw, float pitch, float yawJitter, float pitchJitter);
// Advances by time frames from from; answers the new point. A homing move
// turns toward chase[0] when hasChase is set. The move goes on past its
// duration (which only times the preview and the goal); kind 0 stays put.
float4 stepMoveTarget(BLT_MOVE_STATE* data, const float4& from, float time);

// ---------------------------------------------------------------- services

// What the effect manager knows of an effect it still holds.
struct BLT_EFFECT_STATE {
  bool alive = false;   // still playing
  bool ending = false;  // asked to end (a fade-out runs)
};

// A ray's answer.
struct BLT_RAY_HIT {
  float4 point{};
  int32_t surface = 0;  // 4: water
};

class IBltServices {
public:
  virtual ~IBltServices() = default;
  // The frame step (frames of 1/60 s) and the frame time the age advances by.
  virtual float frameStep() = 0;
  virtual float frameTime() = 0;
  // The world time rate of a category (1.0 without slow motion).
  virtual float getTimeRate(uint32_t category) = 0;
  // Physics ray from..to with a collision filter.
  virtual bool castRay(const float4& from, const float4& to, int32_t filter, BLT_RAY_HIT* hit) = 0;
  // Ground under position (a vertical ray from up above it).
  virtual bool groundHeight(const float4& position, float up, int32_t filter, float* height) = 0;
  // Effects: an id (negative: none).
  virtual int32_t createEffect(const ATTACK_DESC& desc) = 0;
  // Ends an effect at once; true when it was found.
  virtual bool killEffect(int32_t id) = 0;
  // Ends an effect after a fade of frames at speed; true when it was found.
  virtual bool fadeOutEffect(int32_t id, int32_t frames, float speed) {
    (void)frames;
    (void)speed;
    return killEffect(id);
  }
  // Looks an effect up (includeLive: effects that are still starting count
  // too); false when the manager no longer holds it (state untouched).
  virtual bool findEffect(int32_t id, bool includeLive, BLT_EFFECT_STATE* state) {
    (void)id;
    (void)includeLive;
    (void)state;
    return false;
  }
  // Whether the effect may start for the character (the display rules of the
  // effect bank); true by default.
  virtual bool isEffectAllowed(const CChrBase* chr, int32_t effectId) {
    (void)chr;
    (void)effectId;
    return true;
  }
  // Ends at once every effect of effectId that follows the character of key.
  virtual void stopEffectsOf(uint32_t key, int32_t effectId) {
    (void)key;
    (void)effectId;
  }
  // Every effect attached to the bullet handle is told id and arg.
  virtual void stopAttachedEffects(const BltHandle& handle, int32_t id, int32_t arg) = 0;
  virtual void playSe3d(int32_t id, const float4& position, float volume) = 0;
  // A character's sound cue (its voice bank's entry id); nothing by default.
  virtual void playChrSoundCue(int32_t id, const CChrBase* chr) {
    (void)id;
    (void)chr;
  }
  // Skill-action plays: a play id, or 0 when the play cannot start.
  virtual int32_t startPlay(uint16_t skillId, int32_t time, uint16_t subId, int16_t level, int16_t argument,
                            const BltHandle& bullet) = 0;
  virtual void stopPlay(int32_t id) = 0;
  virtual bool isPlayRunning(int32_t id) = 0;
  // Whether the body-model cluster exists.
  virtual bool findModelCluster(uint64_t id) = 0;
  // Co-op: whether the owner sends co-op commands, and the bullet-end message.
  virtual bool sendsCmCommands(const CChrBase* owner) = 0;
  virtual void sendBulletEnd(CChrBase* owner, uint32_t counter, uint16_t reason, int32_t zero) = 0;
  // Whether an in-use entry of the co-op synchronisation table is in state 0 or 3.
  virtual bool isSyncBlocking() = 0;
  // The hazard-area manager is told a bullet stopped.
  virtual void notifyHazardStop(const CBltBase* bullet) = 0;
  // A character named as a bullet's owner or target is registered with the
  // owner registry (live characters only); nothing by default.
  virtual void registerBulletOwner(const ChrHandle& chr) { (void)chr; }
};

// The installed services (the recorder by default).
IBltServices* bltServices();
// Installs services (null: the default recorder); answers the previous ones.
IBltServices* installBltServices(IBltServices* services);

// Installs services for a scope.
class CBltServicesScope {
public:
  explicit CBltServicesScope(IBltServices* services) : m_previous(installBltServices(services)) {}
  ~CBltServicesScope() { installBltServices(m_previous); }
  CBltServicesScope(const CBltServicesScope&) = delete;
  CBltServicesScope& operator=(const CBltServicesScope&) = delete;

private:
  IBltServices* m_previous;
};

// The recording stand-in: scripted rays and ground, effect ids counting up
// from 1 (effects the allow rule refuses are still created: the rule is asked
// by the caller), plays counting up from 1 (or refused), every call recorded. Safe to
// call from the phase workers. It holds the effects it created (alive) until
// they are killed; a fade-out marks one ending; tests may set any id's state.
class CBltRecorder : public IBltServices {
public:
  struct BulletEnd {
    const CChrBase* owner;
    uint32_t counter;
    uint16_t reason;
  };
  struct Sound {
    int32_t id;
    float4 position;
  };

  float frameStep() override { return step; }
  float frameTime() override { return step; }
  float getTimeRate(uint32_t) override { return 1.0f; }
  bool castRay(const float4& from, const float4& to, int32_t filter, BLT_RAY_HIT* hit) override;
  bool groundHeight(const float4& position, float up, int32_t filter, float* height) override;
  int32_t createEffect(const ATTACK_DESC& desc) override;
  bool killEffect(int32_t id) override;
  bool fadeOutEffect(int32_t id, int32_t frames, float speed) override;
  bool findEffect(int32_t id, bool includeLive, BLT_EFFECT_STATE* state) override;
  bool isEffectAllowed(const CChrBase* chr, int32_t effectId) override;
  void stopEffectsOf(uint32_t key, int32_t effectId) override;
  void stopAttachedEffects(const BltHandle& handle, int32_t id, int32_t arg) override;
  void playSe3d(int32_t id, const float4& position, float volume) override;
  void playChrSoundCue(int32_t id, const CChrBase* chr) override;
  int32_t startPlay(uint16_t skillId, int32_t time, uint16_t subId, int16_t level, int16_t argument,
                    const BltHandle& bullet) override;
  void stopPlay(int32_t id) override;
  bool isPlayRunning(int32_t id) override;
  bool findModelCluster(uint64_t id) override;
  bool sendsCmCommands(const CChrBase*) override { return sendsCommands; }
  void sendBulletEnd(CChrBase* owner, uint32_t counter, uint16_t reason, int32_t zero) override;
  bool isSyncBlocking() override { return false; }
  void notifyHazardStop(const CBltBase*) override;
  void registerBulletOwner(const ChrHandle& chr) override {
    std::lock_guard<std::mutex> lock(mutex);
    registeredOwners.push_back(chr);
  }

  // Script.
  float step = 1.0f;
  // A wall: rays crossing x = wallX (when set) hit it, surface wallSurface.
  bool wall = false;
  float wallX = 0.0f;
  int32_t wallSurface = 0;
  // Ground at groundY everywhere (when set).
  bool ground = true;
  float groundY = 0.0f;
  bool playsStart = true;
  // The allow rule isEffectAllowed answers (empty: every effect is allowed).
  std::function<bool(const CChrBase*, int32_t)> allowRule;
  bool clusterExists = false;
  bool sendsCommands = true;
  // What killEffect and fadeOutEffect answer (found or not).
  bool effectFound = true;

  // Record (read after the frame; guarded while phases run).
  std::mutex mutex;
  std::vector<ATTACK_DESC> effects;
  std::vector<int32_t> killed;
  struct Fade {
    int32_t id;
    int32_t frames;
    float speed;
  };
  std::vector<Fade> faded;
  std::vector<int32_t> stoppedEffects;
  // The effects held: id and state (see findEffect).
  struct HeldEffect {
    int32_t id;
    BLT_EFFECT_STATE state;
    uint32_t chrKey = 0;
    int16_t effectId = -1;
  };
  // (key, effect id) pairs stopEffectsOf was asked for.
  struct KeyStop {
    uint32_t key;
    int32_t effectId;
  };
  std::vector<KeyStop> keyStops;
  std::vector<HeldEffect> heldEffects;
  // Sets (or adds) a held effect's state.
  void setEffectState(int32_t id, bool alive, bool ending);
  std::vector<Sound> sounds;
  std::vector<int32_t> soundCues;
  std::vector<BulletEnd> bulletEnds;
  std::vector<int32_t> stoppedPlays;
  int32_t hazardStops = 0;
  std::vector<ChrHandle> registeredOwners;
  int32_t nextEffectId = 1;
  int32_t nextPlayId = 1;
};
