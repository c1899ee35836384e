#include "engine/renderer/scene_render_pass_type.h"

#include <cstring>
#include <mutex>

namespace Radad::PRendering {

namespace {

constexpr int32_t kMaxTypes = 256;

// A function-local static, so registrations from static initialisers of any
// translation unit find it ready.
struct TypeList {
  std::mutex lock;
  const char* names[kMaxTypes];
  int32_t count;
};

TypeList& types() {
  static TypeList list{};
  return list;
}

int32_t findLocked(const TypeList& list, const char* name) {
  for (int32_t i = 0; i < list.count; ++i) {
    if (std::strcmp(list.names[i], name) == 0) {
      return i;
    }
  }
  return -1;
}

} // namespace

int32_t PSceneRenderPassType::registerType(const char* name) {
  if (name == nullptr) {
    return -1;
  }
  TypeList& list = types();
  std::lock_guard<std::mutex> guard(list.lock);
  const int32_t existing = findLocked(list, name);
  if (existing >= 0) {
    return existing;
  }
  if (list.count >= kMaxTypes) {
    return -1;
  }
  list.names[list.count] = name;
  return list.count++;
}

int32_t PSceneRenderPassType::typeCount() {
  TypeList& list = types();
  std::lock_guard<std::mutex> guard(list.lock);
  return list.count;
}

const char* PSceneRenderPassType::typeName(int32_t index) {
  TypeList& list = types();
  std::lock_guard<std::mutex> guard(list.lock);
  return index >= 0 && index < list.count ? list.names[index] : nullptr;
}

int32_t PSceneRenderPassType::findType(const char* name) {
  if (name == nullptr) {
    return -1;
  }
  TypeList& list = types();
  std::lock_guard<std::mutex> guard(list.lock);
  return findLocked(list, name);
}

bool registerTextRenderPassTypes() {
  bool all = true;
  for (const char* name : kTextRenderPassTypeNames) {
    all = PSceneRenderPassType::registerType(name) >= 0 && all;
  }
  return all;
}

} // namespace Radad::PRendering
