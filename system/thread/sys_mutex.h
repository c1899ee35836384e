// Named recursive mutex of the system layer.
#pragma once

namespace Platform::Os {
struct Mutex;
}

class sysMutex {
public:
  sysMutex() = default;
  ~sysMutex() = default; // the handle is closed explicitly with close()
  sysMutex(const sysMutex&) = delete;
  sysMutex& operator=(const sysMutex&) = delete;

  // Opens (or creates) the named mutex, not initially owned; valid on success.
  bool create(const char* name);
  // Waits without time-out; a failed wait is ignored. No-op when not valid.
  void lock();
  // Waits 0 ms; false when not valid or held by another thread.
  bool tryLock();
  // Releases one level of ownership. No-op when not valid.
  void unlock();
  // Closes the handle and clears the valid flag.
  void close();
  bool isValid() const { return m_valid; }

private:
  Platform::Os::Mutex* m_handle = nullptr;
  bool m_valid = false;
};
