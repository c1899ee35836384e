// The store platform's client: start-up, the callback pump, the overlay and
// the gamepad text-input dialog. The headless backend keeps a local event
// queue that runCallbacks drains; tests start, fail, open, complete and
// dismiss through it.
#pragma once

#include <cstdint>

namespace Platform::Store {

// Callback ids of the events the game registers for.
constexpr int32_t kCallbackServersConnected = 101;
constexpr int32_t kCallbackServerConnectFailure = 102;
constexpr int32_t kCallbackServersDisconnected = 103;
constexpr int32_t kCallbackMicroTxnAuthorization = 152;
constexpr int32_t kCallbackUserInformationRequested = 304;
constexpr int32_t kCallbackOverlayActivated = 331;
constexpr int32_t kCallbackLobbyJoinRequested = 333;
constexpr int32_t kCallbackP2PSessionRequest = 1202;
constexpr int32_t kCallbackP2PSessionConnectFail = 1203;
// The gamepad text-input dialog closed; the event carries TextInputDismissed.
constexpr int32_t kCallbackTextInputDismissed = 700;

// The overlay was opened or closed (data of kCallbackOverlayActivated).
struct OverlayActivated {
  uint8_t active; // non-zero: the overlay is now on screen
};

struct TextInputDismissed {
  bool submitted;        // false when cancelled
  uint32_t submittedLength; // bytes of the entered text without its terminator
};

// An event handler; data points at the event's own record (or is null).
using CallbackProc = void (*)(void* context, int32_t callbackId, const void* data);

class StoreClient {
public:
  virtual ~StoreClient() = default;
  // Starts the client library; false when it cannot start.
  virtual bool start() = 0;
  virtual void shutdown() = 0;
  // Delivers the queued events to their registered handlers, oldest first.
  virtual void runCallbacks() = 0;
  // Registers a handler for an id (up to 32 registrations; false when full).
  virtual bool registerCallback(int32_t callbackId, CallbackProc proc, void* context) = 0;
  virtual void unregisterCallback(int32_t callbackId, CallbackProc proc, void* context) = 0;
  // Whether the platform overlay is on screen.
  virtual bool overlayShown() = 0;
  // Opens the gamepad text-input dialog; false when it cannot open (one at a time).
  virtual bool showGamepadTextInput(bool password, bool multiLine, const char* description, uint32_t maxLength,
                                    const char* existingText) = 0;
  // Copies the text of the last submitted entry (NUL-terminated, cut to size); false when none.
  virtual bool enteredText(char* out, uint32_t size) = 0;
  // Copies the local player's persona name (NUL-terminated, cut to size);
  // 0 on success, -1 when it cannot be read.
  virtual int32_t getPersonaName(char* out, uint32_t size) = 0;
  // The local player's platform user id as decimal text (never null).
  virtual const char* getUserIdString() = 0;
};

// Headless client: starts unless told to fail, overlay never shown.
class HeadlessStore final : public StoreClient {
public:
  bool start() override;
  void shutdown() override;
  void runCallbacks() override;
  bool registerCallback(int32_t callbackId, CallbackProc proc, void* context) override;
  void unregisterCallback(int32_t callbackId, CallbackProc proc, void* context) override;
  bool overlayShown() override;
  bool showGamepadTextInput(bool password, bool multiLine, const char* description, uint32_t maxLength,
                            const char* existingText) override;
  bool enteredText(char* out, uint32_t size) override;
  int32_t getPersonaName(char* out, uint32_t size) override;
  const char* getUserIdString() override { return m_userId; }

  // ---- test side
  // The persona name (null: it cannot be read) and the user id text (cut to
  // their buffers).
  void setPersonaName(const char* name);
  void setUserIdString(const char* text);
  void setStartFails(bool fails) { m_startFails = fails; }
  void setOverlayShown(bool shown) { m_overlayShown = shown; }
  // Queues an event without data (up to 64 queued; false when full).
  bool postEvent(int32_t callbackId);
  // Queues the overlay event with its record (the overlay state itself is setOverlayShown's).
  bool postOverlayActivated(bool active);
  // The user submits text in the open dialog (cut to its maximum length); queues the dismissal.
  bool completeTextInput(const char* text);
  // The user cancels the open dialog; queues the dismissal.
  bool dismissTextInput();

  bool started() const { return m_started; }
  bool textInputShowing() const { return m_textInputShowing; }
  bool textInputPassword() const { return m_password; }
  bool textInputMultiLine() const { return m_multiLine; }
  uint32_t textInputMaxLength() const { return m_maxLength; }
  const char* textInputDescription() const { return m_description; }
  const char* textInputExisting() const { return m_existing; }
  uint32_t queuedEvents() const { return m_queueCount; }

private:
  struct Registration {
    int32_t callbackId;
    CallbackProc proc;
    void* context;
  };
  struct QueuedEvent {
    int32_t callbackId;
    bool hasDismissal;
    TextInputDismissed dismissal;
    bool hasOverlay;
    OverlayActivated overlay;
  };
  bool queue(const QueuedEvent& event);

  bool m_startFails = false;
  bool m_started = false;
  bool m_overlayShown = false;
  bool m_textInputShowing = false;
  bool m_password = false;
  bool m_multiLine = false;
  uint32_t m_maxLength = 0;
  char m_description[256] = {};
  char m_existing[512] = {};
  char m_entered[512] = {};
  bool m_hasEntered = false;
  bool m_hasPersonaName = true;
  char m_personaName[36] = "Player";
  char m_userId[32] = {};
  Registration m_registrations[32] = {};
  uint32_t m_registrationCount = 0;
  QueuedEvent m_queue[64] = {};
  uint32_t m_queueCount = 0;
};

// The process-wide client (headless unless a guard installed another).
StoreClient* current();

class ScopedStore {
public:
  explicit ScopedStore(StoreClient* client);
  ~ScopedStore();
  ScopedStore(const ScopedStore&) = delete;
  ScopedStore& operator=(const ScopedStore&) = delete;

private:
  StoreClient* m_previous;
};

} // namespace Platform::Store
