// The game's draw modes (slow motion, time stop around a focus character,
// the battle finish modes), the two screen-blur objects the game main owns,
// the game speed setting and the difficulty rule.
//
// The draw-mode status and the blur objects are stepped by loop jobs during
// the render step; requests come during the frame update. The spine's frame
// order keeps the two apart, and the game main's draw-mode lock covers a
// request's check and store (CGameMain::requestDrawMode).
#pragma once

#include <cstdint>

class CGameMain;

// Result codes of the blur starts and draw-mode requests.
constexpr uint8_t kDrawResultOk = 0;
constexpr uint8_t kDrawResultRefused = 26;

// The blur that follows a point or the screen centre.
class CScreenBlurFocus {
public:
  // What a blur can follow: it reports a position and is told when the blur ends.
  class Follower {
  public:
    virtual ~Follower() = default;
    // The current position (screen units); false when it has none.
    virtual bool position(float out[2]) = 0;
    virtual void blurEnded(int32_t frames) = 0;
  };

  // Starts a blur at position; 0 started, 26 refused (a higher priority blur
  // still moving, or the blur locked). Time 0 counts as 1; negative: until stopped.
  uint8_t startAt(const float position[2], float time, float strength, float fadeFrames, uint16_t priority);
  // The same at the screen centre; the follower is told to end and dropped.
  uint8_t startCentred(float time, float strength, float fadeFrames, uint16_t priority);
  // Fades the blur to 0 at the current centre; clear: priority and time left 0.
  void stop(float fadeFrames, bool clear);
  // One frame; a negative step is the frame step.
  void update(float step);
  // Back to idle (the map leave).
  void reset();

  Follower* follower = nullptr;
  float position[2] = {};
  float timeLeft = 0.0f;
  float strength = 0.0f;
  float fadeTime = 0.0f;
  uint16_t priority = 0;
  uint8_t centred = 0;

private:
  bool refuses(uint16_t newPriority) const;
};

// A blur that rises, holds and falls on its own.
class CScreenBlurEnvelope {
public:
  static constexpr int32_t kOff = 0, kRise = 1, kHold = 2, kFall = 3;
  float value() const;
  // One frame; a negative step is the frame step.
  void update(float step);
  void reset() { *this = CScreenBlurEnvelope{}; }

  float holdTime = 0.0f;
  float peak = 0.0f;
  float start = 0.0f;
  float timeLeft = 0.0f;
  float total = 0.0f;
  int32_t mode = kOff;
  uint32_t endWord = 0;
};

// The draw-mode status machine: state 0 (none) or a mode 1 to 10. A request
// makes a state pending; the loop step applies it and runs the state's step.
class CGameDrawModeStatus {
public:
  static constexpr int8_t kNoPending = -2;
  static constexpr uint8_t kEndStatus = 11;
  static constexpr int32_t kLoopSteps = 32;

  explicit CGameDrawModeStatus(CGameMain* owner) : m_game(owner) {}

  // Asks for state (sub-state 255 for a request); the answer's three low bits
  // are clear when the state was taken as pending.
  uint32_t requestStatus(int32_t state, int32_t subState);
  bool isActive() const { return active != 0; }
  uint8_t getEndStatus() const { return kEndStatus; }
  // Applies a pending state (onStatusChanged), then the state's step; false:
  // nothing more this frame.
  bool stepOnce();
  // One loop: up to 32 steps while a step asks for another.
  void loop();
  // Runs the state entry for the current state coming from previous.
  void onStatusChanged(uint8_t previous);
  // The state's per-frame work.
  bool stepStatus();

  uint8_t active = 1;
  uint8_t state = 0;
  int8_t pending = kNoPending;
  int32_t subState = 0;
  float requestedValue = 0.0f;
  int32_t requestedSerial = -1;
  float valueInUse = 0.0f;
  int32_t serialInUse = -1;
  float focusPosition[2] = {};
  float timer = 0.0f;
  int32_t transitionFrames = 0;

private:
  void takeRequest();
  void resetMixer();
  CGameMain* m_game;
};

// The post-effect factors when no draw mode is active: (0.9125, 1.6) when
// the player character has ability 148, else (1.125, 1.2).
void applyPostEffectFactors(const CGameDrawModeStatus& status);

// Game speed: the percentage changes by 5 (up or down), clamped to 0..100;
// both speed factors follow; unless held it is applied.
void adjustGameSpeed(CGameMain* game, bool up);
void toggleGameSpeedHold(CGameMain* game);
void applyGameSpeed(CGameMain* game, bool hold);
bool gameSpeedHeld();
void setGameSpeedHeld(bool held);

// Sets the process-wide draw-mode serial counter (the next serial is value + 1, wrapping to 0).
void setDrawModeSerialCounter(int32_t value);

// Difficulty: script work byte 4 (0, 1 or 2).
int32_t getDifficulty();
// 0, or 10 (nothing set) when value is above 2.
int32_t setDifficulty(int32_t value);
// Difficulty 1: ceil(v * 1.2) + 10; difficulty 2: ceil(v * 1.5) + 30;
// otherwise v. Exact in integers (clamped to the int32 range).
int32_t scaleByDifficulty(int32_t value, int32_t difficulty);
int32_t scaleByDifficulty(int32_t value);
