// Test helpers of scripts: script assets built in code from source text (the
// chunk is the binary dump of the compiled text), a message sink that keeps
// what was printed, and a prepared state that closes itself.
#pragma once

#include <cstring>
#include <lua5.2/lua.hpp>
#include <string>
#include <vector>

#include "engine/core/tty.h"
#include "engine/reflection/container_classes.h"
#include "engine/script/callers.h"
#include "engine/script/script.h"

namespace Radad::ScriptTest {

// Compiles source and keeps its binary chunk; an empty chunk when it does not compile.
inline std::vector<uint8_t> compileChunk(const char* source) {
  std::vector<uint8_t> bytes;
  lua_State* state = luaL_newstate();
  if (luaL_loadstring(state, source) == LUA_OK) {
    lua_dump(
        state,
        [](lua_State*, const void* data, size_t size, void* user) {
          auto* out = static_cast<std::vector<uint8_t>*>(user);
          out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
          return 0;
        },
        &bytes);
  }
  lua_close(state);
  return bytes;
}

// Fills the script's 64-bit chunk with raw bytes and names its source.
inline void setChunk(PScripting::PScript& script, const std::vector<uint8_t>& bytes, const char* sourceName) {
  resizeBytes(script.m_scriptChunk64, static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) {
    std::memcpy(script.m_scriptChunk64.data(), bytes.data(), bytes.size());
  }
  resetTaggedPointer(&script.m_sourceName.m_buffer, PCallerSupport::ownedString(sourceName).m_buffer);
}

// A script asset compiled from source.
inline void makeScript(PScripting::PScript& script, const char* source, const char* sourceName) {
  setChunk(script, compileChunk(source), sourceName);
}

// Keeps every message (level and text) while installed.
class CapturedMessages final : public PTTYCallback {
public:
  CapturedMessages() : m_previous(ttyGetCallback()) { ttySetCallback(this); }
  ~CapturedMessages() override { ttySetCallback(m_previous == ttyDefaultCallback() ? nullptr : m_previous); }
  int32_t print(uint32_t level, const char* text) override {
    m_messages.push_back({level, text});
    return 0;
  }
  bool isLevelEnabled(uint32_t) override { return true; }
  // The messages of a level joined in order.
  std::string at(uint32_t level) const {
    std::string all;
    for (const auto& [l, text] : m_messages) {
      if (l == level) {
        all += text;
      }
    }
    return all;
  }
  void clear() { m_messages.clear(); }

  std::vector<std::pair<uint32_t, std::string>> m_messages;

private:
  PTTYCallback* m_previous;
};

} // namespace Radad::ScriptTest
