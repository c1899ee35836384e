// Teardown helpers of the system layer: the three ways a deleting destructor
// returns an object's memory, the sorted pointer array of the navigation
// lookups, default records, the semaphore signal and the render passes'
// profiling markers.
#pragma once

#include <cstddef>
#include <cstdint>

class sysSemaphore;

// ---- memory rules of the deleting destructors
enum class sysMemoryRule : uint8_t {
  SystemHeap,   // the system heaps when they exist, else the C heap
  SizedRelease, // the system allocator's sized release
  PhysicsKit,   // the physics kit's memory router, with the size the object recorded
};
// Deleting-destructor flags: bit 0 frees after destruction, bit 2 uses the array form.
constexpr uint32_t kSysDeleteFree = 0x1;
constexpr uint32_t kSysDeleteArray = 0x4;
// A recorded size of 0xffff stands for the class's own size.
constexpr uint16_t kSysPhysicsSizeOfClass = 0xffff;

// The physics kit's memory router (one per thread, or the kit's global one).
class sysPhysicsMemoryRouter {
public:
  virtual ~sysPhysicsMemoryRouter() = default;
  virtual void release(void* memory, uint32_t size) = 0;
};
// The kit's global router (null until the kit installs one) and the calling thread's.
void sysSetPhysicsGlobalRouter(sysPhysicsMemoryRouter* router);
void sysSetThreadPhysicsRouter(sysPhysicsMemoryRouter* router);

// Returns memory of a destroyed object by its class's rule. classSize is the
// class's size; recordedSize the size the object recorded (physics rule only).
// Without a physics router the physics rule uses the system heap rule.
void sysReleaseObjectMemory(void* memory, sysMemoryRule rule, std::size_t classSize,
                            uint16_t recordedSize = kSysPhysicsSizeOfClass);

// ---- sorted pointer array
// Records begin with their key (an address); the value is what the smallest
// search compares.
struct sysSortedRecord {
  const void* key;
  float value;
};
// Pointers to records, ordered by key, in caller storage. Kept behaviour: an
// insert into a full array is ignored (callers ask hasRoom first) and the
// smallest of an empty array is index 0.
class sysSortedPtrArray {
public:
  sysSortedPtrArray(sysSortedRecord** storage, int32_t capacity) : m_entries(storage), m_capacity(capacity) {}
  // Inserts by key; an equal key goes after the existing ones. Nothing when full.
  void insert(sysSortedRecord* record);
  // Index of an entry with that key, -1 when absent or outside the key range.
  int32_t find(const void* key) const;
  // Removes the entry at index (-1: the last) and returns it; null for a bad index.
  sysSortedRecord* removeAt(int32_t index);
  // Index of the entry with the smallest value (0 for fewer than two entries).
  int32_t indexOfSmallest() const;
  bool hasRoom() const { return m_count < m_capacity; }
  int32_t count() const { return m_count; }
  sysSortedRecord* at(int32_t index) const { return m_entries[index]; }

private:
  sysSortedRecord** m_entries;
  int32_t m_capacity;
  int32_t m_count = 0;
};

// ---- default records
// Room settings of online matching.
struct sysRoomSettings {
  int32_t fields[8];
  char name[64];
};
static_assert(sizeof(sysRoomSettings) == 96);
// 1, 0, 0, 256, 4, 0, 2, 1 and "RoomNameDefault".
sysRoomSettings sysDefaultRoomSettings();

// Parameters of the model physics objects.
struct sysPhysicsParams {
  float scale[4];
  float scale2[4];
  float gravity[4];
  float rotation[4]; // quaternion
  float rotation2[4];
  float constants[6]; // 10, 60, 1.5, 0.8, 0.6, 5
  const void* classDescriptor;
  int32_t id;
};
// Unit scales, gravity -19.6 on y, identity rotations, id -1; the class is the
// given engine base class descriptor.
sysPhysicsParams sysDefaultPhysicsParams(const void* baseClassDescriptor);

// Signals the semaphore count times when it exists; false when it does not.
bool sysSignalSemaphore(sysSemaphore* semaphore, int32_t count);

// ---- profiling markers of the render passes (render thread commands)
// Where markers go: begin with the UTF-16 name, end. Null: nowhere.
struct sysProfileMarkerSink {
  void (*begin)(const char16_t* name) = nullptr;
  void (*end)() = nullptr;
};
void sysSetProfileMarkerSink(const sysProfileMarkerSink& sink);
// Opens a marker named after the pass, under the device-context lock.
void sysProfileBeginCallback(const char* name);
// Closes the current marker under the same lock.
void sysProfileEndCallback();
