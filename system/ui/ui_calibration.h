// The brightness calibration sub-screen as the calibration proc drives it,
// and the stand-in used until the game's screen exists: it is ready two frames
// after it opens and finishes after a set number of input steps, or when the
// decide button is pressed and the confirmation has run.
#pragma once

#include <cstdint>

class CUiCalibration {
public:
  // A confirmation is pending: the proc runs confirm.
  static constexpr int32_t kStateConfirm = 8;

  virtual ~CUiCalibration() = default;
  virtual void open() = 0;
  virtual void confirm() = 0;
  virtual void inputStep() = 0;
  virtual void draw() = 0;
  virtual bool isFinished() = 0;
  virtual int32_t state() = 0;
  // The picture the proc loaded (size 0 when it could not be loaded).
  virtual void setPicture(int32_t requestId, void* data, int32_t size) = 0;
  // Asked once per frame after open until it answers true.
  virtual bool isReady() = 0;
};

class CUiCalibrationStandIn : public CUiCalibration {
public:
  static constexpr int32_t kReadyFrames = 2;
  static constexpr int32_t kDefaultFrames = 120;

  explicit CUiCalibrationStandIn(int32_t finishFrames = kDefaultFrames) : m_finishFrames(finishFrames) {}
  void open() override;
  void confirm() override;
  // Counts a frame; the decide button makes the confirmation pending.
  void inputStep() override;
  void draw() override {}
  bool isFinished() override { return m_finished; }
  int32_t state() override { return m_state; }
  void setPicture(int32_t requestId, void* data, int32_t size) override;
  bool isReady() override;

  int32_t requestId() const { return m_requestId; }
  int32_t pictureSize() const { return m_pictureSize; }

private:
  int32_t m_finishFrames;
  int32_t m_readyQueries = 0;
  int32_t m_inputFrames = 0;
  int32_t m_state = 0;
  bool m_finished = false;
  int32_t m_requestId = -1;
  int32_t m_pictureSize = 0;
};

// Makes the screen the calibration proc opens; the default makes the stand-in.
using CUiCalibrationFactory = CUiCalibration* (*)();
void sysSetCalibrationScreenFactory(CUiCalibrationFactory factory);
CUiCalibration* sysCreateCalibrationScreen();
