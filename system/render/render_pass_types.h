// The scene render pass types of the render system's passes. They are
// registered with the engine by name, in one fixed order, from the system
// layer's ordered start-up, so the engine's type indices are the same in every
// run and every later lookup by name finds them.
#pragma once

#include <cstdint>

constexpr int32_t kSysSceneRenderPassTypeCount = 40;

// The name at index, in registration order, or null out of range.
const char* sysSceneRenderPassTypeName(int32_t index);
// Registers every type with the engine in order ("CopyBuffer" first,
// "OutlineBuffer" last). A second call adds nothing. Returns the engine index
// of the first type, or -1 when the engine's list refused one.
int32_t sysRegisterSceneRenderPassTypes();
