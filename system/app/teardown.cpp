#include "system/app/teardown.h"

#include <cstring>

#include "engine/renderer/render_state.h"
#include "system/memory/sys_new.h"
#include "system/thread/sys_semaphore.h"

namespace {

constinit sysPhysicsMemoryRouter* g_globalRouter = nullptr;
constinit thread_local sysPhysicsMemoryRouter* t_threadRouter = nullptr;
constinit sysProfileMarkerSink g_markerSink{};

// Read through a call after every switch: micro-threads may change threads.
__attribute__((noinline)) sysPhysicsMemoryRouter* threadRouter() { return t_threadRouter; }

constexpr int32_t kMarkerNameMax = 255;

} // namespace

void sysSetPhysicsGlobalRouter(sysPhysicsMemoryRouter* router) { g_globalRouter = router; }
void sysSetThreadPhysicsRouter(sysPhysicsMemoryRouter* router) { t_threadRouter = router; }

void sysReleaseObjectMemory(void* memory, sysMemoryRule rule, std::size_t classSize, uint16_t recordedSize) {
  if (memory == nullptr) {
    return;
  }
  if (rule == sysMemoryRule::PhysicsKit) {
    sysPhysicsMemoryRouter* router = threadRouter();
    if (router == nullptr) {
      router = g_globalRouter;
    }
    if (router != nullptr) {
      const std::size_t size = recordedSize == kSysPhysicsSizeOfClass ? classSize : recordedSize;
      router->release(memory, static_cast<uint32_t>(size));
      return;
    }
    // No kit yet: the memory came from the system allocator.
  }
  // The sized release checks nothing by size: both rules end in the heaps' own
  // release, which tells heap blocks from C heap blocks by address.
  sysMemRelease(memory);
}

void sysSortedPtrArray::insert(sysSortedRecord* record) {
  if (record == nullptr || m_count >= m_capacity) {
    return;
  }
  const auto key = reinterpret_cast<uintptr_t>(record->key);
  int32_t low = 0;
  int32_t high = m_count;
  while (low < high) { // first entry with a greater key
    const int32_t mid = low + (high - low) / 2;
    if (reinterpret_cast<uintptr_t>(m_entries[mid]->key) <= key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  std::memmove(&m_entries[low + 1], &m_entries[low], sizeof(*m_entries) * static_cast<std::size_t>(m_count - low));
  m_entries[low] = record;
  ++m_count;
}

int32_t sysSortedPtrArray::find(const void* key) const {
  if (m_count == 0) {
    return -1;
  }
  const auto wanted = reinterpret_cast<uintptr_t>(key);
  if (wanted < reinterpret_cast<uintptr_t>(m_entries[0]->key) ||
      wanted > reinterpret_cast<uintptr_t>(m_entries[m_count - 1]->key)) {
    return -1;
  }
  int32_t low = 0;
  int32_t high = m_count - 1;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const auto at = reinterpret_cast<uintptr_t>(m_entries[mid]->key);
    if (at == wanted) {
      return mid;
    }
    if (at < wanted) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return -1;
}

sysSortedRecord* sysSortedPtrArray::removeAt(int32_t index) {
  if (index == -1) {
    index = m_count - 1;
  }
  if (index < 0 || index >= m_count) {
    return nullptr;
  }
  sysSortedRecord* removed = m_entries[index];
  std::memmove(&m_entries[index], &m_entries[index + 1],
               sizeof(*m_entries) * static_cast<std::size_t>(m_count - index - 1));
  --m_count;
  return removed;
}

int32_t sysSortedPtrArray::indexOfSmallest() const {
  if (m_count < 2) {
    return 0;
  }
  // Four entries per step, then the rest one by one.
  int32_t best = 0;
  float bestValue = m_entries[0]->value;
  int32_t i = 1;
  for (; i + 4 <= m_count; i += 4) {
    for (int32_t k = 0; k < 4; ++k) {
      if (m_entries[i + k]->value < bestValue) {
        bestValue = m_entries[i + k]->value;
        best = i + k;
      }
    }
  }
  for (; i < m_count; ++i) {
    if (m_entries[i]->value < bestValue) {
      bestValue = m_entries[i]->value;
      best = i;
    }
  }
  return best;
}

sysRoomSettings sysDefaultRoomSettings() {
  sysRoomSettings settings{{1, 0, 0, 256, 4, 0, 2, 1}, {}};
  std::strncpy(settings.name, "RoomNameDefault", sizeof settings.name - 1);
  return settings;
}

sysPhysicsParams sysDefaultPhysicsParams(const void* baseClassDescriptor) {
  sysPhysicsParams params{};
  for (int32_t i = 0; i < 4; ++i) {
    params.scale[i] = 1.0f;
    params.scale2[i] = 1.0f;
  }
  params.gravity[1] = -19.6f;
  params.rotation[3] = 1.0f;
  params.rotation2[3] = 1.0f;
  const float constants[6] = {10.0f, 60.0f, 1.5f, 0.8f, 0.6f, 5.0f};
  std::memcpy(params.constants, constants, sizeof constants);
  params.classDescriptor = baseClassDescriptor;
  params.id = -1;
  return params;
}

bool sysSignalSemaphore(sysSemaphore* semaphore, int32_t count) {
  if (semaphore == nullptr || !semaphore->isValid()) {
    return false;
  }
  semaphore->post(count);
  return true;
}

void sysSetProfileMarkerSink(const sysProfileMarkerSink& sink) { g_markerSink = sink; }

void sysProfileBeginCallback(const char* name) {
  // Pass names are ASCII; each byte widens to one unit.
  char16_t wide[kMarkerNameMax + 1];
  int32_t length = 0;
  for (; name != nullptr && name[length] != '\0' && length < kMarkerNameMax; ++length) {
    wide[length] = static_cast<char16_t>(static_cast<unsigned char>(name[length]));
  }
  wide[length] = u'\0';
  Radad::PRendering::lockDeviceContext();
  if (g_markerSink.begin != nullptr) {
    g_markerSink.begin(wide);
  }
  Radad::PRendering::unlockDeviceContext();
}

void sysProfileEndCallback() {
  Radad::PRendering::lockDeviceContext();
  if (g_markerSink.end != nullptr) {
    g_markerSink.end();
  }
  Radad::PRendering::unlockDeviceContext();
}
