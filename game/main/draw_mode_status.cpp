#include "game/main/draw_mode_status.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "game/character/chr_manager.h"
#include "game/event/script_globals.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/main/pre_update.h"
#include "system/render/screen_blur.h"

namespace {

constexpr float kTimeEpsilon = 0.0001f;
constexpr float kEndFadeFrames = 10.0f;
constexpr uint16_t kFocusPriority = 400;
constexpr float kSlowMotionCountDown = 2.0f;
constexpr float kSlowMotionPostEffects = 1.0f;
constexpr int32_t kPostEffectAbility = 148;
constexpr int32_t kDifficultyWorkByte = 4;
constexpr int32_t kDifficultyMax = 2;
constexpr int32_t kSpeedStep = 5;

std::atomic<bool> g_speedHeld{false};

float stepOrFrameStep(float step) { return step < 0.0f ? gameFrameStep() : step; }

CTimeScaleMixer* mixerOf(CGameMain* game) {
  return game != nullptr && game->fieldWorld != nullptr ? game->fieldWorld->mixer.get() : nullptr;
}

CChrBase* playerOf(CGameMain* game) {
  return game != nullptr && game->chrManager != nullptr ? game->chrManager->getPlayer() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- focus blur

bool CScreenBlurFocus::refuses(uint16_t newPriority) const {
  const ScreenBlurSettings& blur = screenBlurSettings();
  const bool moving = blur.rate != 0.0f || blur.secondCounter > 0;
  return (newPriority < priority && moving && blur.enabled != 0) || blur.locked != 0;
}

uint8_t CScreenBlurFocus::startAt(const float at[2], float time, float newStrength, float fadeFrames,
                                  uint16_t newPriority) {
  if (refuses(newPriority)) {
    return kDrawResultRefused;
  }
  position[0] = at[0];
  position[1] = at[1];
  timeLeft = time == 0.0f ? 1.0f : time;
  strength = newStrength;
  fadeTime = fadeFrames;
  priority = static_cast<uint16_t>(newPriority & ~1u);
  centred = 0;
  const ScreenBlurSettings& blur = screenBlurSettings();
  setScreenBlurCentre(at[0], blur.screenHeight - at[1], newStrength, fadeFrames);
  return kDrawResultOk;
}

uint8_t CScreenBlurFocus::startCentred(float time, float newStrength, float fadeFrames, uint16_t newPriority) {
  if (refuses(newPriority)) {
    return kDrawResultRefused;
  }
  if (follower != nullptr) {
    follower->blurEnded(static_cast<int32_t>(fadeFrames));
    follower = nullptr;
  }
  position[0] = position[1] = 0.0f;
  timeLeft = time == 0.0f ? 1.0f : time;
  strength = newStrength;
  fadeTime = fadeFrames;
  priority = static_cast<uint16_t>(newPriority & ~1u);
  centred = 1;
  const ScreenBlurSettings& blur = screenBlurSettings();
  setScreenBlurCentre(blur.screenWidth / 2.0f, blur.screenHeight / 2.0f - blur.screenOffsetY, newStrength,
                      fadeFrames);
  return kDrawResultOk;
}

void CScreenBlurFocus::stop(float fadeFrames, bool clear) {
  const ScreenBlurSettings& blur = screenBlurSettings();
  setScreenBlurCentre(blur.centre[0] * blur.screenWidth, blur.centre[1] * blur.screenHeight, 0.0f, fadeFrames);
  if (clear) {
    priority = 0;
    timeLeft = 0.0f;
  }
}

void CScreenBlurFocus::update(float step) {
  step = stepOrFrameStep(step);
  fadeTime = fadeTime - step > 0.0f ? fadeTime - step : 0.0f;
  // Idle: no time left. A negative time runs until stopped and only follows.
  if (timeLeft >= 0.0f && timeLeft < kTimeEpsilon) {
    return;
  }
  if (timeLeft > 0.0f) {
    timeLeft -= step;
    if (timeLeft <= 0.0f) {
      stop(kEndFadeFrames, true);
      if (follower != nullptr) {
        follower->blurEnded(static_cast<int32_t>(kEndFadeFrames));
        follower = nullptr;
      }
      return;
    }
  }
  float at[2];
  if (follower != nullptr && follower->position(at) &&
      (std::fabs(at[0] - position[0]) >= kTimeEpsilon || std::fabs(at[1] - position[1]) >= kTimeEpsilon)) {
    startAt(at, timeLeft, strength, fadeTime, static_cast<uint16_t>(priority | 1u));
  }
}

void CScreenBlurFocus::reset() {
  follower = nullptr;
  position[0] = position[1] = 0.0f;
  timeLeft = strength = fadeTime = 0.0f;
  priority = 0;
  centred = 0;
}

// ---------------------------------------------------------------- envelope

float CScreenBlurEnvelope::value() const {
  const float share = total != 0.0f ? timeLeft / total : 0.0f;
  switch (mode) {
  case kRise: return share * (start - peak) + peak;
  case kHold: return peak;
  case kFall: return share * peak;
  default: return 0.0f;
  }
}

void CScreenBlurEnvelope::update(float step) {
  step = stepOrFrameStep(step);
  ScreenBlurSettings& blur = screenBlurSettings();
  if (mode == kHold) {
    holdTime -= step;
    if (holdTime <= 0.0f) {
      mode = kFall;
      timeLeft = total = 10.0f;
    }
  } else if (mode == kRise || mode == kFall) {
    timeLeft = timeLeft - step > 0.0f ? timeLeft - step : 0.0f;
    if (timeLeft <= 0.0f) {
      if (mode == kRise) {
        mode = kHold;
      } else {
        mode = kOff;
        endWord = 0;
        blur.flag = 0;
        blur.params[0] = 0.0f;
        blur.offset = 0.0f;
      }
    }
  }
  if (mode != kOff) {
    blur.flag = 1;
    blur.params[0] = value();
    blur.offset = 0.0f;
  }
}

// ---------------------------------------------------------------- draw-mode status

uint32_t CGameDrawModeStatus::requestStatus(int32_t newState, int32_t newSubState) {
  if (newState < 0 || newState >= kEndStatus) {
    return 1;
  }
  pending = static_cast<int8_t>(newState);
  subState = newSubState;
  return 0;
}

void CGameDrawModeStatus::takeRequest() {
  serialInUse = requestedSerial;
  requestedValue = 0.0f;
  requestedSerial = -1;
}

void CGameDrawModeStatus::resetMixer() {
  if (CTimeScaleMixer* mixer = mixerOf(m_game)) {
    mixer->setEntry(0, 1.0f, 1.0f);
    mixer->percentage = 1.0f;
  }
}

void CGameDrawModeStatus::onStatusChanged(uint8_t previous) {
  CFieldNeighbours* n = fieldNeighbours();
  CGameMain* game = m_game;
  CTimeScaleMixer* mixer = mixerOf(game);
  const bool coop = n->coopSession();
  const bool held = gameSpeedHeld();
  const float speed0 = game != nullptr ? game->gameSpeedFactors[0] : 1.0f;
  const float speed1 = game != nullptr ? game->gameSpeedFactors[1] : 1.0f;
  const float third = game != nullptr ? game->gameSpeedThird : 1.0f;
  const int32_t percent = game != nullptr ? game->gameSpeedPercent : 100;
  CScreenBlurFocus* focus = game != nullptr ? &game->blurFocus : nullptr;
  n->note("draw mode", state);
  const auto centredBlur = [focus](float strength, float frames) {
    if (focus != nullptr) {
      focus->startCentred(-1.0f, strength, frames, kFocusPriority);
    }
  };
  switch (state) {
  case 1:
    valueInUse = requestedValue;
    takeRequest();
    if (focus != nullptr) {
      focus->stop(static_cast<float>(transitionFrames), false);
    }
    if (!coop && playerOf(game) != nullptr && mixer != nullptr) {
      mixer->setEntry(0, held ? 0.0f : speed0, third);
      const float factor = held ? 0.0f : speed1;
      if (factor == 1.0f && !held) {
        n->restartPlayerTime();
      } else {
        n->startPlayerTime(factor);
      }
    }
    if (n->slowMotionSelector() == kSlowMotionPostEffects) {
      setPostEffectFactors(0.7f, 2.0f);
    }
    break;
  case 3: {
    takeRequest();
    transitionFrames = 30;
    timer = 30.0f;
    n->focusPosition(focusPosition);
    if (focus != nullptr) {
      if (!n->hasFocusSource()) {
        centredBlur(30.0f, 30.0f);
      } else if (focus->priority < 401 || !isScreenBlurMoving()) {
        focus->startAt(focusPosition, -1.0f, 30.0f, 30.0f, kFocusPriority);
      }
    }
    if (mixer != nullptr) {
      mixer->setEntry(0, 0.01f, 0.01f);
      n->restartPlayerTime();
    }
    break;
  }
  case 4:
    takeRequest();
    setPostEffectFactors(0.7f, 2.0f);
    transitionFrames = 10;
    centredBlur(10.0f, 10.0f);
    if (!coop && mixer != nullptr) {
      mixer->percentage = held ? 0.0f : static_cast<float>(percent) / 100.0f;
      if (previous == 1) {
        mixer->setEntry(0, 1.0f, 1.0f);
        n->restartPlayerTime();
      }
    }
    break;
  case 5:
    takeRequest();
    setPostEffectFactors(0.7f, 2.0f);
    transitionFrames = 10;
    centredBlur(30.0f, 10.0f);
    resetMixer();
    break;
  case 6:
    takeRequest();
    valueInUse = 1.0f;
    setPostEffectFactors(0.7f, 2.0f);
    transitionFrames = 10;
    centredBlur(30.0f, 10.0f);
    if (!coop && mixer != nullptr) {
      mixer->percentage = 0.5f;
    }
    break;
  case 7:
    valueInUse = requestedValue;
    takeRequest();
    transitionFrames = 120;
    centredBlur(10.0f, 120.0f);
    if (mixer != nullptr) {
      mixer->setEntry(0, speed0, third);
    }
    if (!coop) {
      if (speed1 == 1.0f) {
        n->restartPlayerTime();
      } else {
        n->startPlayerTime(speed1);
      }
    }
    setPostEffectFactors(0.7f, 2.0f);
    break;
  case 8:
  case 9:
    takeRequest();
    if (transitionFrames > 0) {
      if (focus != nullptr) {
        focus->stop(static_cast<float>(transitionFrames), false);
      }
      focusPosition[0] = focusPosition[1] = 0.0f;
      timer = 0.0f;
    }
    resetMixer();
    setPostEffectFactors(1.125f, 1.2f);
    break;
  case 10:
    takeRequest();
    break;
  default:
    if (previous == 1 || (previous >= 3 && previous <= 10)) {
      serialInUse = -1;
      if (focus != nullptr) {
        focus->stop(static_cast<float>(transitionFrames), false);
      }
      focusPosition[0] = focusPosition[1] = 0.0f;
      timer = 0.0f;
      resetMixer();
      applyPostEffectFactors(*this);
    }
    break;
  }
}

bool CGameDrawModeStatus::stepStatus() {
  CFieldNeighbours* n = fieldNeighbours();
  if (state == 1) {
    if (n->slowMotionSelector() == kSlowMotionCountDown) {
      const float left = valueInUse - gameFrameStep();
      valueInUse = left > 0.0f ? left : 0.0f;
    }
  } else if (state == 3) {
    timer -= gameFrameStep();
    float at[2];
    if (n->focusPosition(at) && (at[0] != focusPosition[0] || at[1] != focusPosition[1])) {
      focusPosition[0] = at[0];
      focusPosition[1] = at[1];
      if (m_game != nullptr) {
        m_game->blurFocus.startAt(at, -1.0f, 30.0f, timer > 0.0f ? timer : 0.0f, kFocusPriority);
      }
    }
  }
  return false;
}

bool CGameDrawModeStatus::stepOnce() {
  if (pending != kNoPending) {
    const uint8_t previous = state;
    state = static_cast<uint8_t>(pending);
    pending = kNoPending;
    onStatusChanged(previous);
  }
  return stepStatus();
}

void CGameDrawModeStatus::loop() {
  for (int32_t i = 0; i < kLoopSteps && stepOnce(); ++i) {
  }
}

void applyPostEffectFactors(const CGameDrawModeStatus& status) {
  if (status.state != 0) {
    return;
  }
  if (fieldNeighbours()->playerHasAbility(kPostEffectAbility)) {
    setPostEffectFactors(0.9125f, 1.6f);
  } else {
    setPostEffectFactors(1.125f, 1.2f);
  }
}

// ---------------------------------------------------------------- game speed

bool gameSpeedHeld() { return g_speedHeld.load(std::memory_order_relaxed); }
void setGameSpeedHeld(bool held) { g_speedHeld.store(held, std::memory_order_relaxed); }

void adjustGameSpeed(CGameMain* game, bool up) {
  int32_t percent = game->gameSpeedPercent + (up ? kSpeedStep : -kSpeedStep);
  percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  game->gameSpeedPercent = percent;
  game->gameSpeedFactors[0] = game->gameSpeedFactors[1] = static_cast<float>(percent) / 100.0f;
  if (!gameSpeedHeld()) {
    applyGameSpeed(game, false);
  }
}

void toggleGameSpeedHold(CGameMain* game) {
  const bool held = !gameSpeedHeld();
  setGameSpeedHeld(held);
  applyGameSpeed(game, held);
}

void applyGameSpeed(CGameMain* game, bool hold) {
  CTimeScaleMixer* mixer = mixerOf(game);
  CFieldNeighbours* n = fieldNeighbours();
  if (game->drawModeStatus.state == 1) {
    if (mixer != nullptr) {
      mixer->setEntry(0, hold ? 0.0f : game->gameSpeedFactors[0], game->gameSpeedThird);
    }
    const float factor = hold ? 0.0f : game->gameSpeedFactors[1];
    if (factor == 1.0f && !hold) {
      n->restartPlayerTime();
    } else {
      n->startPlayerTime(factor);
    }
  } else if (game->drawModeStatus.state == 4 && mixer != nullptr) {
    mixer->percentage = hold ? 0.0f : static_cast<float>(game->gameSpeedPercent) / 100.0f;
  }
}

// ---------------------------------------------------------------- difficulty

int32_t getDifficulty() { return getScriptWorkByte(kDifficultyWorkByte); }

int32_t setDifficulty(int32_t value) {
  if (value < 0 || value > kDifficultyMax) {
    return 10;
  }
  setScriptWorkByte(kDifficultyWorkByte, static_cast<uint8_t>(value));
  return 0;
}

namespace {
// ceil(a / b) for b > 0, right for negative a as well.
int64_t ceilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }
int32_t toInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  if (v < std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(v);
}
} // namespace

int32_t scaleByDifficulty(int32_t value, int32_t difficulty) {
  const int64_t v = value;
  switch (difficulty) {
  case 1: return toInt32(ceilDiv(6 * v, 5) + 10);
  case 2: return toInt32(ceilDiv(3 * v, 2) + 30);
  default: return value;
  }
}

int32_t scaleByDifficulty(int32_t value) { return scaleByDifficulty(value, getDifficulty()); }
