// The headset runtime the engine's headset device talks to. No runtime can
// exist here, so the default backend is absent: every initialisation fails and
// the program runs on the monitor. Tests install a scripted fake headset that
// answers with a chosen refresh kind and per-eye size and counts the frames it
// was updated for.
#pragma once

#include <cstdint>

namespace Platform::Vr {

// What an initialised runtime reports about its headset.
struct HeadsetInfo {
  uint32_t refreshKind;  // 0 (60 Hz), 1 (90 Hz), 2 (120 Hz)
  uint32_t eyeWidth;     // per-eye render size
  uint32_t eyeHeight;
};

class Runtime {
public:
  virtual ~Runtime() = default;
  // Starts the runtime for a window of the given size: true and *info filled,
  // or false when there is no runtime or no headset.
  virtual bool initialize(uint32_t windowWidth, uint32_t windowHeight, HeadsetInfo* info) = 0;
  // One frame of tracking; false when the runtime is not running.
  virtual bool update() = 0;
  // Stops the runtime (nothing when it is not running).
  virtual void shutdown() = 0;
};

// No runtime installed: initialize always answers false.
class AbsentRuntime final : public Runtime {
public:
  bool initialize(uint32_t windowWidth, uint32_t windowHeight, HeadsetInfo* info) override;
  bool update() override;
  void shutdown() override;
};

// A scripted headset for tests: initialisation succeeds (unless told to fail)
// with the configured info; updates and shutdowns are counted.
class FakeHeadset final : public Runtime {
public:
  explicit FakeHeadset(const HeadsetInfo& info) : m_info(info) {}
  bool initialize(uint32_t windowWidth, uint32_t windowHeight, HeadsetInfo* info) override;
  bool update() override;
  void shutdown() override;

  void setInitializeFails(bool fails) { m_fails = fails; }
  bool running() const { return m_running; }
  uint32_t initializeCalls() const { return m_initializeCalls; }
  uint32_t updateCalls() const { return m_updateCalls; }
  uint32_t lastWindowWidth() const { return m_windowWidth; }
  uint32_t lastWindowHeight() const { return m_windowHeight; }

private:
  HeadsetInfo m_info;
  bool m_fails = false;
  bool m_running = false;
  uint32_t m_initializeCalls = 0;
  uint32_t m_updateCalls = 0;
  uint32_t m_windowWidth = 0;
  uint32_t m_windowHeight = 0;
};

// The process-wide runtime (the absent one unless a guard installed another).
Runtime* current();

// Installs a runtime for the life of the guard.
class ScopedRuntime {
public:
  explicit ScopedRuntime(Runtime* runtime);
  ~ScopedRuntime();
  ScopedRuntime(const ScopedRuntime&) = delete;
  ScopedRuntime& operator=(const ScopedRuntime&) = delete;

private:
  Runtime* m_previous;
};

} // namespace Platform::Vr
