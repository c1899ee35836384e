#include "game/character/chr_cmd_node.h"

#include <cstring>

#include "game/character/chr_cmd_manager.h"
#include "system/memory/heap.h"

namespace {
constexpr int kCharaArea = 5; // "mem:Chara"
constexpr uint32_t kEmptyFixedArgs = 1;
} // namespace

// ---------------------------------------------------------------- CChrCmdNode

CChrCmdNode::~CChrCmdNode() { detach(); }

void CChrCmdNode::clearArgs() {
  args = nullptr;
  argLength = 0;
}

bool CChrCmdNode::setArgs(const void* source, uint32_t length) {
  args = static_cast<uint8_t*>(const_cast<void*>(source));
  argLength = source != nullptr ? length : 0;
  return true;
}

uint8_t* CChrCmdNode::allocArgs(const void*, uint32_t) { return nullptr; }

bool CChrCmdNode::copyArgsFrom(CChrCmdNode* source) {
  if (source == nullptr)
    return false;
  if (!setArgs(source->args, source->argLength))
    return false;
  source->clearArgs();
  return true;
}

void CChrCmdNode::detach() {
  if (CChrCmdManager* manager = CChrCmdManager::get())
    manager->unlinkNode(this);
  clearArgs();
  setStatusSet(StatusD78Gate::idle());
}

// ---------------------------------------------------------------- CChrCmdFixed

CChrCmdFixed::CChrCmdFixed() {
  std::memcpy(inlineArgs, &kEmptyFixedArgs, sizeof kEmptyFixedArgs);
  args = inlineArgs;
}

void CChrCmdFixed::clearArgs() {
  std::memcpy(inlineArgs, &kEmptyFixedArgs, sizeof kEmptyFixedArgs);
  args = inlineArgs;
  argLength = 0;
}

bool CChrCmdFixed::setArgs(const void* source, uint32_t length) {
  if (source == nullptr || length == 0 || length > kCapacity)
    return false;
  std::memmove(inlineArgs, source, length);
  args = inlineArgs;
  argLength = length;
  return true;
}

uint8_t* CChrCmdFixed::allocArgs(const void* source, uint32_t length) {
  if (length == 0 || length > kCapacity)
    return nullptr;
  if (source != nullptr)
    std::memmove(inlineArgs, source, length);
  args = inlineArgs;
  argLength = length;
  return inlineArgs;
}

// ---------------------------------------------------------------- CChrCmdFluid

CChrCmdFluid::~CChrCmdFluid() {
  // The base destructor's detach would no longer reach this clearArgs.
  detach();
}

void CChrCmdFluid::clearArgs() {
  if (heapArgs != nullptr)
    sysMemFree(heapArgs);
  heapArgs = nullptr;
  args = nullptr;
  argLength = 0;
}

bool CChrCmdFluid::setArgs(const void* source, uint32_t length) { return allocArgs(source, length) != nullptr; }

uint8_t* CChrCmdFluid::allocArgs(const void* source, uint32_t length) {
  if (length == 0)
    return nullptr;
  if (heapArgs == nullptr || argLength != length) {
    clearArgs();
    heapArgs = static_cast<uint8_t*>(sysMemAlloc(length, 16, kCharaArea, 0));
    if (heapArgs == nullptr)
      return nullptr;
  }
  if (source != nullptr && source != heapArgs)
    std::memmove(heapArgs, source, length);
  args = heapArgs;
  argLength = length;
  return heapArgs;
}

bool CChrCmdFluid::copyArgsFrom(CChrCmdNode* source) {
  if (source == nullptr)
    return false;
  if (source->isFluid()) {
    auto* fluid = static_cast<CChrCmdFluid*>(source);
    if (fluid == this)
      return true;
    clearArgs();
    heapArgs = fluid->heapArgs;
    args = fluid->args;
    argLength = fluid->argLength;
    fluid->heapArgs = nullptr;
    fluid->args = nullptr;
    fluid->argLength = 0;
    return true;
  }
  if (!setArgs(source->args, source->argLength))
    return false;
  source->clearArgs();
  return true;
}
