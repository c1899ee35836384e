#include "platform/gfx/device.h"

#include <atomic>

#include "platform/gfx/device_object.h"

namespace Platform::Gfx {

uint64_t dataHash(const void* data, uint64_t byteCount) {
  if (data == nullptr || byteCount == 0) {
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t hash = 14695981039346656037ull;
  for (uint64_t i = 0; i < byteCount; ++i) {
    hash = (hash ^ bytes[i]) * 1099511628211ull;
  }
  return hash;
}

namespace {

// The key under which a state description is shared: its kind, then its bytes.
std::string shareKey(ResourceKind kind, const void* desc, uint64_t byteCount) {
  std::string key(1, static_cast<char>(kind));
  if (desc != nullptr) {
    key.append(static_cast<const char*>(desc), static_cast<size_t>(byteCount));
  }
  return key;
}

} // namespace

int32_t HeadlessDevice::add(ResourceRecord record, const void* data, const std::string* key, uint32_t* id) {
  record.dataHash = dataHash(data, record.byteCount);
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_fails[static_cast<uint32_t>(record.kind)]) {
    return kDeviceFailed;
  }
  if (key != nullptr) {
    const auto shared = m_shared.find(*key);
    if (shared != m_shared.end()) {
      ++m_references[shared->second];
      if (id != nullptr) {
        *id = shared->second;
      }
      return kDeviceOk;
    }
  }
  record.id = m_nextId++;
  m_log.push_back(record);
  m_references[record.id] = 1;
  if (key != nullptr) {
    m_shared.emplace(*key, record.id);
    m_shareKeys.emplace(record.id, *key);
  }
  if (id != nullptr) {
    *id = record.id;
  }
  return kDeviceOk;
}

int32_t HeadlessDevice::createTexture(ResourceKind kind, const TextureDesc& desc, const void* data, uint64_t byteCount,
                                      uint32_t* id) {
  if (static_cast<uint32_t>(kind) > static_cast<uint32_t>(ResourceKind::TextureCubeArray) || desc.width == 0 ||
      desc.height == 0 || desc.depth == 0 || desc.arraySize == 0 || desc.mipLevels == 0) {
    return kDeviceInvalidArg;
  }
  ResourceRecord r{};
  r.kind = kind;
  r.format = desc.format;
  r.width = desc.width;
  r.height = desc.height;
  r.depth = desc.depth;
  r.arraySize = desc.arraySize;
  r.mipLevels = desc.mipLevels;
  r.usageFlags = desc.usageFlags;
  r.byteCount = data != nullptr ? byteCount : 0;
  return add(r, data, nullptr, id);
}

int32_t HeadlessDevice::createBuffer(ResourceKind kind, const void* data, uint64_t byteCount, uint32_t* id) {
  if ((kind != ResourceKind::IndexBuffer && kind != ResourceKind::VertexBuffer) || byteCount == 0) {
    return kDeviceInvalidArg;
  }
  ResourceRecord r{};
  r.kind = kind;
  r.byteCount = byteCount;
  return add(r, data, nullptr, id);
}

int32_t HeadlessDevice::createSamplerState(const SamplerDesc& desc, uint32_t* id) {
  ResourceRecord r{};
  r.kind = ResourceKind::SamplerState;
  r.format = desc.filter;
  r.byteCount = sizeof(desc);
  const std::string key = shareKey(r.kind, &desc, sizeof(desc));
  return add(r, &desc, &key, id);
}

int32_t HeadlessDevice::createState(ResourceKind kind, const void* desc, uint64_t byteCount, uint32_t* id) {
  if (kind != ResourceKind::RasterizerState && kind != ResourceKind::BlendState &&
      kind != ResourceKind::DepthStencilState) {
    return kDeviceInvalidArg;
  }
  ResourceRecord r{};
  r.kind = kind;
  r.byteCount = desc != nullptr ? byteCount : 0;
  const std::string key = shareKey(kind, desc, r.byteCount);
  return add(r, desc, &key, id);
}

int32_t HeadlessDevice::createShader(ResourceKind kind, const void* bytecode, uint64_t byteCount, uint32_t* id) {
  if (static_cast<uint32_t>(kind) < static_cast<uint32_t>(ResourceKind::VertexShader) ||
      static_cast<uint32_t>(kind) >= kResourceKindCount || bytecode == nullptr || byteCount == 0) {
    return kDeviceInvalidArg;
  }
  ResourceRecord r{};
  r.kind = kind;
  r.byteCount = byteCount;
  return add(r, bytecode, nullptr, id);
}

void HeadlessDevice::release(uint32_t id) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto live = m_references.find(id);
  if (live == m_references.end() || --live->second != 0) {
    return;
  }
  m_references.erase(live);
  const auto key = m_shareKeys.find(id);
  if (key != m_shareKeys.end()) {
    m_shared.erase(key->second);
    m_shareKeys.erase(key);
  }
}

void HeadlessDevice::setFailure(ResourceKind kind, bool fails) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_fails[static_cast<uint32_t>(kind)] = fails;
}

std::vector<ResourceRecord> HeadlessDevice::log() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_log;
}

uint32_t HeadlessDevice::liveCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<uint32_t>(m_references.size());
}

uint32_t HeadlessDevice::referenceCount(uint32_t id) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto live = m_references.find(id);
  return live != m_references.end() ? live->second : 0;
}

void HeadlessDevice::clearLog() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_log.clear();
  m_references.clear();
  m_shared.clear();
  m_shareKeys.clear();
}

namespace {

HeadlessDevice& defaultDevice() {
  static HeadlessDevice device;
  return device;
}

// The installed device; g_installed false means the default headless one.
std::atomic<Device*> g_device{nullptr};
std::atomic<bool> g_installed{false};

} // namespace

Device* currentDevice() {
  return g_installed.load(std::memory_order_acquire) ? g_device.load(std::memory_order_acquire) : &defaultDevice();
}

ScopedDevice::ScopedDevice(Device* device)
    : m_previous(g_device.exchange(device, std::memory_order_acq_rel)),
      m_previousSet(g_installed.exchange(true, std::memory_order_acq_rel)) {}

ScopedDevice::~ScopedDevice() {
  g_device.store(m_previous, std::memory_order_release);
  g_installed.store(m_previousSet, std::memory_order_release);
}

void DeviceObject::reset() {
  if (m_id == 0) {
    return;
  }
  if (Device* device = currentDevice()) {
    device->release(m_id);
  }
  m_id = 0;
}

} // namespace Platform::Gfx
