#include "system/ui/ui_calibration.h"

#include "system/app/sys_accessors.h"

namespace {

CUiCalibration* makeStandIn() { return new CUiCalibrationStandIn(); }

constinit CUiCalibrationFactory g_factory = makeStandIn;

} // namespace

void CUiCalibrationStandIn::open() {
  m_readyQueries = 0;
  m_inputFrames = 0;
  m_state = 0;
  m_finished = false;
}

void CUiCalibrationStandIn::confirm() {
  m_state = 0;
  m_finished = true;
}

void CUiCalibrationStandIn::inputStep() {
  if (m_finished) {
    return;
  }
  if ((sysPadGetTrigger() & static_cast<uint32_t>(sysGetDecideButton())) != 0) {
    m_state = kStateConfirm;
    return;
  }
  if (++m_inputFrames >= m_finishFrames) {
    m_finished = true;
  }
}

void CUiCalibrationStandIn::setPicture(int32_t requestId, void* /*data*/, int32_t size) {
  m_requestId = requestId;
  m_pictureSize = size;
}

bool CUiCalibrationStandIn::isReady() { return m_readyQueries++ >= kReadyFrames; }

void sysSetCalibrationScreenFactory(CUiCalibrationFactory factory) {
  g_factory = factory != nullptr ? factory : makeStandIn;
}

CUiCalibration* sysCreateCalibrationScreen() { return g_factory(); }
