// Small reflected classes for the object-model tests, registered by hand the
// way the generated registration records do it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/container/array.h"
#include "engine/core/tty.h"
#include "engine/reflection/class_descriptor.h"

namespace Radad::Fixtures {

// {int32, float, PArray<PUInt8>}
struct Plain : PBase {
  int32_t m_count = 3;
  float m_scale = 1.5f;
  PArray<uint8_t> m_bytes;
  static PClassDescriptor& staticClassDescriptor();
};

// A virtual table pointer that no member describes.
struct Virtual : PBase {
  virtual ~Virtual() = default;
  int32_t m_value = 11;
  uint32_t m_hidden = 0xCAFE;  // not reflected
  static PClassDescriptor& staticClassDescriptor();
};

// Two members declared over the same byte.
struct Overlapping : PBase {
  int32_t m_a = 0;
  int32_t m_b = 0;
  static PClassDescriptor& staticClassDescriptor();
};

// A constructor that stores `this` in a field no member describes.
struct SelfPointer : PBase {
  SelfPointer() : m_self(this) {}
  int32_t m_value = 7;
  SelfPointer* m_self;
  static PClassDescriptor& staticClassDescriptor();
};

// A constructor that allocates into a field no member describes.
struct Allocating : PBase {
  Allocating();
  ~Allocating();
  int32_t m_value = 5;
  int32_t* m_block;
  static PClassDescriptor& staticClassDescriptor();
};

// Abstract: no default image from a constructor.
struct AbstractThing : PBase {
  int32_t m_x = 1;
  static PClassDescriptor& staticClassDescriptor();
};

// Flagged 0x8: built only with arguments.
struct NoDefault : PBase {
  explicit NoDefault(int32_t v) : m_value(v) {}
  int32_t m_value;
  uint32_t m_tail;
  static PClassDescriptor& staticClassDescriptor();
};

// Every byte covered by members.
struct Covered : PBase {
  int32_t m_a = 1;
  int32_t m_b = 2;
  static PClassDescriptor& staticClassDescriptor();
};

// A <- B, A <- C, and a sibling root D.
struct HierA : PBase {
  int32_t m_a = 0;
  static PClassDescriptor& staticClassDescriptor();
};
struct HierB : HierA {
  int32_t m_b = 0;
  static PClassDescriptor& staticClassDescriptor();
};
struct HierC : HierA {
  int32_t m_c = 0;
  static PClassDescriptor& staticClassDescriptor();
};
struct HierD : PBase {
  int32_t m_d = 0;
  static PClassDescriptor& staticClassDescriptor();
};

// A 24-byte parent for run-time classes (alignment 8).
struct Parent24 : PBase {
  uint64_t m_first = 1;
  uint64_t m_second = 2;
  uint64_t m_third = 3;
  static PClassDescriptor& staticClassDescriptor();
};

// The component stand-in: m_componentType points at the component's class.
struct Component : PBase {
  PClassDescriptor* m_componentType = nullptr;
  uint32_t m_flags = 0;
  static PClassDescriptor& staticClassDescriptor();
};

// A 2-byte class for 16-bit free-slot chains.
struct Small2 : PBase {
  uint16_t m_v = 0;
  static PClassDescriptor& staticClassDescriptor();
};

// Collects messages while installed.
class MessageLog : public PTTYCallback {
public:
  MessageLog() { ttySetCallback(this); }
  ~MessageLog() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t level, const char* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_messages.push_back(std::to_string(level) + ":" + text);
    return 0;
  }
  bool contains(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string& m : m_messages) {
      if (m.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  std::mutex m_lock;
  std::vector<std::string> m_messages;
};

// Registers the fixtures and runs the registry's start-up steps once.
void initializeTestRegistry();

// Hex text of bytes, "00 FF ...".
std::string hexBytes(const uint8_t* bytes, uint32_t count);

} // namespace Radad::Fixtures
