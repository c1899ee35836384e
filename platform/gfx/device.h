// The graphics device the renderer creates its resources on: textures of the
// five kinds, index and vertex buffers, sampler states, the three fixed-function
// state objects and shader programs (bytecode kept as opaque blobs). The
// headless backend keeps every created resource's description, its byte count
// and a hash of its initial data in a creation log that tests read back, and
// can be told to fail the creation of one kind of resource. As on the real
// device, a sampler, rasterizer, blend or depth-stencil state created from a
// description equal to a live one is that same object, with one more reference.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Gfx {

// Kinds of device objects, in the order the log reports them by name.
enum class ResourceKind : uint32_t {
  Texture2D = 0,
  Texture2DArray = 1,
  Texture3D = 2,
  TextureCube = 3,
  TextureCubeArray = 4,
  IndexBuffer = 5,
  VertexBuffer = 6,
  SamplerState = 7,
  RasterizerState = 8,
  BlendState = 9,
  DepthStencilState = 10,
  VertexShader = 11,
  PixelShader = 12,
  GeometryShader = 13,
  ComputeShader = 14,
  HullShader = 15,
  DomainShader = 16,
};
constexpr uint32_t kResourceKindCount = 17;

// A texture as the device sees it; format is the device's DXGI-numbered code.
struct TextureDesc {
  uint32_t format;
  uint32_t width;
  uint32_t height;
  uint32_t depth;      // 1 for everything but 3D textures
  uint32_t arraySize;  // slices; 6 per cube
  uint32_t mipLevels;
  uint32_t usageFlags;
};

// Sampler description with the device's numeric filter, address and comparison values.
struct SamplerDesc {
  uint32_t filter;
  uint32_t addressU;
  uint32_t addressV;
  uint32_t addressW;
  float mipLodBias;
  uint32_t maxAnisotropy;
  uint32_t comparisonFunc;
  float borderColor[4];
  float minLod;
  float maxLod;
};
static_assert(sizeof(SamplerDesc) == 52);

// One created object. Fields a kind does not use are 0.
struct ResourceRecord {
  uint32_t id;  // 1, 2, ... in creation order
  ResourceKind kind;
  uint32_t format;
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t arraySize;
  uint32_t mipLevels;
  uint32_t usageFlags;
  uint64_t byteCount;  // initial data bytes (texture data, buffer size, bytecode size, state description size)
  uint64_t dataHash;   // FNV-1a of the initial data; 0 without data
};

// Device call results: 0 success; the others fail.
constexpr int32_t kDeviceOk = 0;
constexpr int32_t kDeviceInvalidArg = -1;  // zero-sized resource or missing bytecode
constexpr int32_t kDeviceFailed = -2;      // the device refused (injected)

class Device {
public:
  virtual ~Device() = default;
  // Creates a texture of the kind with optional initial data of byteCount bytes.
  virtual int32_t createTexture(ResourceKind kind, const TextureDesc& desc, const void* data, uint64_t byteCount,
                                uint32_t* id) = 0;
  // Creates an index or vertex buffer of byteCount bytes (refused for 0) from data.
  virtual int32_t createBuffer(ResourceKind kind, const void* data, uint64_t byteCount, uint32_t* id) = 0;
  virtual int32_t createSamplerState(const SamplerDesc& desc, uint32_t* id) = 0;
  // Creates a rasterizer, blend or depth-stencil state from its stored description bytes.
  virtual int32_t createState(ResourceKind kind, const void* desc, uint64_t byteCount, uint32_t* id) = 0;
  // Creates a shader of the kind from its bytecode (refused when empty).
  virtual int32_t createShader(ResourceKind kind, const void* bytecode, uint64_t byteCount, uint32_t* id) = 0;
  // Drops one reference to an object created before; the object goes when its
  // last reference does. Unknown and already released ids are ignored.
  virtual void release(uint32_t id) = 0;
};

// The recording device. Thread-safe: loads create resources off the main thread.
class HeadlessDevice final : public Device {
public:
  int32_t createTexture(ResourceKind kind, const TextureDesc& desc, const void* data, uint64_t byteCount,
                        uint32_t* id) override;
  int32_t createBuffer(ResourceKind kind, const void* data, uint64_t byteCount, uint32_t* id) override;
  int32_t createSamplerState(const SamplerDesc& desc, uint32_t* id) override;
  int32_t createState(ResourceKind kind, const void* desc, uint64_t byteCount, uint32_t* id) override;
  int32_t createShader(ResourceKind kind, const void* bytecode, uint64_t byteCount, uint32_t* id) override;
  void release(uint32_t id) override;

  // ---- test side
  // Every creation of the kind fails with kDeviceFailed while set.
  void setFailure(ResourceKind kind, bool fails);
  // Every object created so far, in creation order (released ones included).
  // A state shared with a live equal one is not a new object: it adds no record.
  std::vector<ResourceRecord> log() const;
  // Objects created and not yet released by every holder.
  uint32_t liveCount() const;
  // References held to the object; 0 once it is gone (or for unknown ids).
  uint32_t referenceCount(uint32_t id) const;
  // Forgets every object: the log, the live objects and the shared states.
  void clearLog();

private:
  // Records a new object, or (with a shareKey) adds a reference to the live
  // object made from an equal description.
  int32_t add(ResourceRecord record, const void* data, const std::string* shareKey, uint32_t* id);

  mutable std::mutex m_lock;
  std::vector<ResourceRecord> m_log;
  std::unordered_map<uint32_t, uint32_t> m_references;  // live id -> references
  std::map<std::string, uint32_t> m_shared;             // kind + description bytes -> live id
  std::unordered_map<uint32_t, std::string> m_shareKeys; // live shared id -> its key
  uint32_t m_nextId = 1;
  bool m_fails[kResourceKindCount] = {};
};

// FNV-1a 64 of the bytes (0 for none), the hash the log keeps of initial data.
uint64_t dataHash(const void* data, uint64_t byteCount);

// The process-wide device: a headless one unless a guard installed another
// or none (then null, as when the renderer has no device).
Device* currentDevice();

// Installs a device (or none, with null) for the life of the guard.
class ScopedDevice {
public:
  explicit ScopedDevice(Device* device);
  ~ScopedDevice();
  ScopedDevice(const ScopedDevice&) = delete;
  ScopedDevice& operator=(const ScopedDevice&) = delete;

private:
  Device* m_previous;
  bool m_previousSet;
};

} // namespace Platform::Gfx
