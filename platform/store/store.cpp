#include "platform/store/store.h"

#include <atomic>
#include <cstring>

namespace Platform::Store {

namespace {

void copyText(char* out, std::size_t size, const char* text, std::size_t limit) {
  std::size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length > limit) {
    length = limit;
  }
  if (length >= size) {
    length = size - 1;
  }
  if (length != 0) {
    std::memcpy(out, text, length);
  }
  out[length] = '\0';
}

} // namespace

bool HeadlessStore::start() {
  if (m_startFails) {
    return false;
  }
  m_started = true;
  return true;
}

void HeadlessStore::shutdown() {
  m_started = false;
  m_queueCount = 0;
}

void HeadlessStore::runCallbacks() {
  // Events queued by a handler wait for the next pump, so one pump is bounded.
  const uint32_t pending = m_queueCount;
  QueuedEvent events[64];
  for (uint32_t i = 0; i < pending; ++i) {
    events[i] = m_queue[i];
  }
  for (uint32_t i = pending; i < m_queueCount; ++i) {
    m_queue[i - pending] = m_queue[i];
  }
  m_queueCount -= pending;

  for (uint32_t i = 0; i < pending; ++i) {
    const QueuedEvent& event = events[i];
    const void* data = event.hasDismissal ? static_cast<const void*>(&event.dismissal)
                       : event.hasOverlay ? static_cast<const void*>(&event.overlay)
                                          : nullptr;
    // Copy the matching registrations first: a handler may unregister itself.
    Registration matches[32];
    uint32_t matchCount = 0;
    for (uint32_t r = 0; r < m_registrationCount; ++r) {
      if (m_registrations[r].callbackId == event.callbackId) {
        matches[matchCount++] = m_registrations[r];
      }
    }
    for (uint32_t m = 0; m < matchCount; ++m) {
      matches[m].proc(matches[m].context, event.callbackId, data);
    }
  }
}

bool HeadlessStore::registerCallback(int32_t callbackId, CallbackProc proc, void* context) {
  if (proc == nullptr || m_registrationCount >= sizeof m_registrations / sizeof m_registrations[0]) {
    return false;
  }
  m_registrations[m_registrationCount++] = Registration{callbackId, proc, context};
  return true;
}

void HeadlessStore::unregisterCallback(int32_t callbackId, CallbackProc proc, void* context) {
  for (uint32_t r = 0; r < m_registrationCount; ++r) {
    const Registration& entry = m_registrations[r];
    if (entry.callbackId == callbackId && entry.proc == proc && entry.context == context) {
      for (uint32_t k = r + 1; k < m_registrationCount; ++k) {
        m_registrations[k - 1] = m_registrations[k];
      }
      --m_registrationCount;
      return;
    }
  }
}

bool HeadlessStore::overlayShown() { return m_overlayShown; }

bool HeadlessStore::showGamepadTextInput(bool password, bool multiLine, const char* description, uint32_t maxLength,
                                         const char* existingText) {
  if (!m_started || m_textInputShowing || maxLength == 0) {
    return false;
  }
  m_textInputShowing = true;
  m_password = password;
  m_multiLine = multiLine;
  m_maxLength = maxLength;
  copyText(m_description, sizeof m_description, description, sizeof m_description);
  copyText(m_existing, sizeof m_existing, existingText, maxLength);
  return true;
}

bool HeadlessStore::enteredText(char* out, uint32_t size) {
  if (!m_hasEntered || out == nullptr || size == 0) {
    return false;
  }
  copyText(out, size, m_entered, sizeof m_entered);
  return true;
}

int32_t HeadlessStore::getPersonaName(char* out, uint32_t size) {
  if (!m_hasPersonaName || out == nullptr || size == 0) {
    return -1;
  }
  copyText(out, size, m_personaName, sizeof m_personaName);
  return 0;
}

void HeadlessStore::setPersonaName(const char* name) {
  m_hasPersonaName = name != nullptr;
  copyText(m_personaName, sizeof m_personaName, name != nullptr ? name : "", sizeof m_personaName);
}

void HeadlessStore::setUserIdString(const char* text) {
  copyText(m_userId, sizeof m_userId, text != nullptr ? text : "", sizeof m_userId);
}

bool HeadlessStore::queue(const QueuedEvent& event) {
  if (m_queueCount >= sizeof m_queue / sizeof m_queue[0]) {
    return false;
  }
  m_queue[m_queueCount++] = event;
  return true;
}

bool HeadlessStore::postEvent(int32_t callbackId) { return queue(QueuedEvent{callbackId, false, {}, false, {}}); }

bool HeadlessStore::postOverlayActivated(bool active) {
  return queue(QueuedEvent{kCallbackOverlayActivated, false, {}, true, OverlayActivated{uint8_t(active ? 1 : 0)}});
}

bool HeadlessStore::completeTextInput(const char* text) {
  if (!m_textInputShowing) {
    return false;
  }
  copyText(m_entered, sizeof m_entered, text, m_maxLength);
  const QueuedEvent event{kCallbackTextInputDismissed, true,
                          TextInputDismissed{true, static_cast<uint32_t>(std::strlen(m_entered))}, false, {}};
  if (!queue(event)) {
    return false;
  }
  m_hasEntered = true;
  m_textInputShowing = false;
  return true;
}

bool HeadlessStore::dismissTextInput() {
  if (!m_textInputShowing) {
    return false;
  }
  if (!queue(QueuedEvent{kCallbackTextInputDismissed, true, TextInputDismissed{false, 0}, false, {}})) {
    return false;
  }
  m_textInputShowing = false;
  return true;
}

namespace {

HeadlessStore& defaultStore() {
  static HeadlessStore store;
  return store;
}

std::atomic<StoreClient*> g_current{nullptr};

} // namespace

StoreClient* current() {
  StoreClient* client = g_current.load(std::memory_order_acquire);
  return client != nullptr ? client : &defaultStore();
}

ScopedStore::ScopedStore(StoreClient* client) : m_previous(g_current.exchange(client, std::memory_order_acq_rel)) {}
ScopedStore::~ScopedStore() { g_current.store(m_previous, std::memory_order_release); }

} // namespace Platform::Store
