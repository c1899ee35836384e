// The vblank thread and its two process-wide callback tables (flip and vblank).
#pragma once

#include <cstdint>

#include "system/thread/sys_thread.h"

class CVblankEvent : public sysThread {
public:
  static constexpr int kCallbackCount = 8;
  using Callback = void (*)(uint64_t a, uint64_t b, uint64_t c, uint64_t d);

  struct FlipCallback {
    char name[16];
    Callback function; // null while the entry is free
    uint64_t user;
  };
  struct VblankCallback {
    char name[16];
    Callback function; // null while the entry is free
    int32_t parameter;
    uint64_t user;
  };

  CVblankEvent() = default;
  ~CVblankEvent() override;

  // Starts "VblankThread" (above normal, stack 0x10000).
  bool start();
  // Joins the thread with a stop request.
  void stop();
  // Returns at once: nothing is done on the thread.
  void run() override;

  // Registers "main flip cb" (forwarding to the flip hook) in the first free
  // entry; its index, or -1 when all eight are used.
  static int addFlipCallback();
  // Registers "main vblank cb" (forwarding to the vblank hook) the same way.
  static int addVblankCallback();
  // -1 for an index above 7; otherwise clears the entry when used and returns 0.
  static int removeFlipCallback(int index);
  static int removeVblankCallback(int index);

  static const FlipCallback& flipCallback(int index);
  static const VblankCallback& vblankCallback(int index);

  // Where the registered forwarders send their calls (the application's onFlip
  // and onVblank); null hooks do nothing.
  static void setVblankForwarders(Callback onFlip, Callback onVblank);
};
