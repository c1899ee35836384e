#include "platform/vr/vr.h"

#include <atomic>

namespace Platform::Vr {

namespace {

Runtime* absentRuntime() {
  static AbsentRuntime runtime;
  return &runtime;
}

std::atomic<Runtime*> g_current{nullptr};

} // namespace

bool AbsentRuntime::initialize(uint32_t, uint32_t, HeadsetInfo*) { return false; }
bool AbsentRuntime::update() { return false; }
void AbsentRuntime::shutdown() {}

bool FakeHeadset::initialize(uint32_t windowWidth, uint32_t windowHeight, HeadsetInfo* info) {
  ++m_initializeCalls;
  m_windowWidth = windowWidth;
  m_windowHeight = windowHeight;
  if (m_fails)
    return false;
  m_running = true;
  if (info != nullptr)
    *info = m_info;
  return true;
}

bool FakeHeadset::update() {
  if (!m_running)
    return false;
  ++m_updateCalls;
  return true;
}

void FakeHeadset::shutdown() { m_running = false; }

Runtime* current() {
  Runtime* runtime = g_current.load(std::memory_order_acquire);
  return runtime != nullptr ? runtime : absentRuntime();
}

ScopedRuntime::ScopedRuntime(Runtime* runtime) : m_previous(g_current.exchange(runtime)) {}
ScopedRuntime::~ScopedRuntime() { g_current.store(m_previous); }

} // namespace Platform::Vr
