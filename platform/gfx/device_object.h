// One reference to a device object held by an engine object: released on the
// current device when the holder is destroyed or takes a new object. A copy
// starts empty, so two holders never release the same reference.
#pragma once

#include <cstdint>

namespace Platform::Gfx {

class DeviceObject {
public:
  DeviceObject() = default;
  ~DeviceObject() { reset(); }
  // A copied holder makes its own device object when it needs one.
  DeviceObject(const DeviceObject&) noexcept {}
  // The assigned-to holder drops its reference: what it described has changed.
  DeviceObject& operator=(const DeviceObject& other) noexcept {
    if (this != &other) {
      reset();
    }
    return *this;
  }

  // The device's id of the object; 0 when none is held.
  uint32_t id() const { return m_id; }
  bool isSet() const { return m_id != 0; }
  // Releases the held reference (if any) and returns where a creation call
  // writes the new object's id.
  uint32_t* receive() {
    reset();
    return &m_id;
  }
  // Releases the held reference on the current device and empties the holder.
  void reset();

private:
  uint32_t m_id = 0;
};

static_assert(sizeof(DeviceObject) == 4);

} // namespace Platform::Gfx
