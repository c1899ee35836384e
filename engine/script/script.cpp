#include "engine/script/script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <lua5.2/lua.hpp>
#include <string>
#include <vector>

#include "engine/cluster/asset_reference.h"
#include "engine/core/tty.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/script/scripting.h"

namespace Radad::PScripting {

namespace {

// The longest "require" argument or module name handled; longer texts are cut.
constexpr size_t kModuleNameCapacity = 256;
// Depth of nested "require" calls on one state above which a call is refused.
constexpr int32_t kRequireDepthLimit = 20;
constexpr size_t kPrintCapacity = 512;

PScriptLibrary* g_libraries = nullptr;
uint32_t g_libraryCount = 0;
PModuleFinder g_finder = nullptr;
// The recursion guard of "require": the state that called last and its depth.
lua_State* g_requireState = nullptr;
int32_t g_requireDepth = 0;

void copyString(PString& destination, const PString& source) {
  const char* text = source.c_str();
  resetTaggedPointer(&destination.m_buffer,
                       text != nullptr ? reinterpret_cast<uintptr_t>(duplicateMemory(text, std::strlen(text) + 1)) : 0);
}

void copyBytes(PArray<PUInt8>& destination, const PArray<PUInt8>& source) {
  PArray<PUInt8> copy;
  if (source.count() != 0 && resizeBytes(copy, source.count()) == kResultOk) {
    std::memcpy(copy.data(), source.data(), source.count());
  }
  destination = std::move(copy);
}

// Keeps the characters of a Lua string, cut to capacity.
void copyText(char* destination, const char* source, size_t capacity) {
  std::snprintf(destination, capacity, "%s", source != nullptr ? source : "");
}

// Restores the recursion depth a "require" call found on entry, also when a
// script error unwinds through it.
struct RequireDepthGuard {
  int32_t m_entryDepth;
  ~RequireDepthGuard() { g_requireDepth = m_entryDepth; }
};

bool endsWithAtBoundary(const char* text, const char* suffix) {
  const size_t length = std::strlen(text);
  const size_t suffixLength = std::strlen(suffix);
  if (suffixLength == 0 || suffixLength > length) {
    return false;
  }
  const size_t start = length - suffixLength;
  for (size_t i = 0; i < suffixLength; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[start + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return start == 0 || text[start - 1] == '/' || text[start - 1] == '\\';
}

// Appends one argument's text to the print line.
void appendPrintValue(lua_State* state, int index, std::string& line) {
  char text[kPrintCapacity];
  switch (lua_type(state, index)) {
  case LUA_TNIL: line += "nil"; return;
  case LUA_TBOOLEAN: line += lua_toboolean(state, index) ? "true" : "false"; return;
  case LUA_TNUMBER:
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(narrowToFloat(lua_tonumber(state, index))));
    line += text;
    return;
  case LUA_TSTRING: line += lua_tostring(state, index); return;
  case LUA_TUSERDATA:
    if (const void* vector = testVector(state, index)) {
      float v[4];
      std::memcpy(v, vector, sizeof v);
      std::snprintf(text, sizeof text, "Vector:%p {%f %f %f %f}", vector, v[0], v[1], v[2], v[3]);
    } else if (const void* matrix = testMatrix(state, index)) {
      float m[16];
      std::memcpy(m, matrix, sizeof m);
      std::snprintf(text, sizeof text,
                    "Matrix:%p\n{%f %f %f %f}\n{%f %f %f %f}\n{%f %f %f %f}\n{%f %f %f %f}", matrix, m[0], m[1], m[2],
                    m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
    } else if (const PRadadObject* object = testRadadObject(state, index)) {
      if (object->m_class == &stringClassDescriptor() && object->m_base != nullptr) {
        const char* characters = static_cast<const PString*>(object->m_base)->c_str();
        line += characters != nullptr ? characters : "";
        return;
      }
      std::snprintf(text, sizeof text, "%s:%p",
                    object->m_class != nullptr && object->m_class->m_name != nullptr ? object->m_class->m_name
                                                                                      : "Unnamed",
                    object->m_base);
    } else {
      std::snprintf(text, sizeof text, "userdata:%p", lua_touserdata(state, index));
    }
    line += text;
    return;
  case LUA_TLIGHTUSERDATA:
    std::snprintf(text, sizeof text, "userdata:%p", lua_touserdata(state, index));
    line += text;
    return;
  default:
    std::snprintf(text, sizeof text, "%s:%p", luaL_typename(state, index), lua_topointer(state, index));
    line += text;
    return;
  }
}

} // namespace

// ---- PScript ----

PScript& PScript::operator=(const PScript& other) {
  if (this == &other) {
    return *this;
  }
  copyBytes(m_scriptChunk32, other.m_scriptChunk32);
  copyBytes(m_scriptChunk64, other.m_scriptChunk64);
  std::vector<const char*> names;
  for (const PString& name : other.m_functionNames) {
    names.push_back(name.c_str());
  }
  setFunctionNames(names.data(), static_cast<uint32_t>(names.size()));
  copyString(m_onLoadEntryPoint, other.m_onLoadEntryPoint);
  copyString(m_onUnloadEntryPoint, other.m_onUnloadEntryPoint);
  copyString(m_defaultEntryPoint, other.m_defaultEntryPoint);
  copyString(m_sourceName, other.m_sourceName);
  m_isPersistent = other.m_isPersistent;
  m_executionInterval = other.m_executionInterval;
  return *this;
}

PScript::~PScript() {
  releaseTaggedPointer(&m_onLoadEntryPoint.m_buffer);
  releaseTaggedPointer(&m_onUnloadEntryPoint.m_buffer);
  releaseTaggedPointer(&m_defaultEntryPoint.m_buffer);
  releaseTaggedPointer(&m_sourceName.m_buffer);
  releaseStringArray(m_functionNames);
}

int32_t PScript::findEntryPoint(const char* name) const {
  if (name == nullptr) {
    return -1;
  }
  for (uint32_t i = 0; i < m_functionNames.count(); ++i) {
    const char* candidate = m_functionNames[i].c_str();
    if (candidate == name || (candidate != nullptr && std::strcmp(candidate, name) == 0)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

PResult PScript::setFunctionNames(const char* const* names, uint32_t count) {
  PArray<PString> fresh;
  if (count != 0) {
    const PResult resized = fresh.resize(count);
    if (resized != kResultOk) {
      return resized;
    }
    for (uint32_t i = 0; i < count; ++i) {
      fresh[i] = PCallerSupport::ownedString(names[i]);
    }
  }
  releaseStringArray(m_functionNames);
  m_functionNames = std::move(fresh);
  return kResultOk;
}

void releaseStringArray(PArray<PString>& names) {
  if (!names.isBorrowed()) {
    for (PString& name : names) {
      releaseTaggedPointer(&name.m_buffer);
    }
  }
  names.releaseStorage();
}

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerScript(PClassDescriptor& d) {
  PClassDescriptor& bytes = byteArrayDescriptor();
  const PType& byte = PTypeDefault<PUInt8>::getType();
  PClassDescriptor& string = stringClassDescriptor();
  static PClassDataMemberRadadArray chunk32(d, bytes, byte, "m_scriptChunk32", offsetof(PScript, m_scriptChunk32),
                                            kMemberHidden, 1);
  static PClassDataMemberRadadArray chunk64(d, bytes, byte, "m_scriptChunk64", offsetof(PScript, m_scriptChunk64),
                                            kMemberHidden, 1);
  static PClassDataMemberRadadArray names(d, stringArrayDescriptor(), string, "m_functionNames",
                                          offsetof(PScript, m_functionNames), kMemberHidden, sizeof(PString));
  static PClassDataMember onLoad(d, string, "m_onLoadEntryPoint", offsetof(PScript, m_onLoadEntryPoint), kMemberHidden);
  static PClassDataMember onUnload(d, string, "m_onUnloadEntryPoint", offsetof(PScript, m_onUnloadEntryPoint),
                                   kMemberHidden);
  static PClassDataMember defaultEntry(d, string, "m_defaultEntryPoint", offsetof(PScript, m_defaultEntryPoint),
                                       kMemberHidden);
  static PClassDataMember sourceName(d, string, "m_sourceName", offsetof(PScript, m_sourceName), kMemberHidden);
  static PClassDataMember persistent(d, PTypeDefault<bool>::getType(), "m_isPersistent",
                                     offsetof(PScript, m_isPersistent), kMemberHidden);
  static PClassDataMember interval(d, PTypeDefault<PUInt32>::getType(), "m_executionInterval",
                                   offsetof(PScript, m_executionInterval), kMemberHidden);
}

void registerCallbackHandler(PClassDescriptor& d) {
  static PClassDataMember entryPoint(d, stringClassDescriptor(), "m_entryPoint",
                                     offsetof(PScriptCallbackHandler, m_entryPoint), 0);
  static PClassDataMember handler(d, typedObjectType(), "m_handler", offsetof(PScriptCallbackHandler, m_handler), 0);
}
#pragma GCC diagnostic pop

} // namespace

PClassDescriptor& PScript::staticClassDescriptor() {
  static PClassDescriptorConcrete<PScript> d("PScript", registerScript);
  return d;
}

PScriptCallbackHandler& PScriptCallbackHandler::operator=(const PScriptCallbackHandler& other) {
  if (this != &other) {
    copyString(m_entryPoint, other.m_entryPoint);
    m_handler = other.m_handler;
  }
  return *this;
}

PScriptCallbackHandler::~PScriptCallbackHandler() { releaseTaggedPointer(&m_entryPoint.m_buffer); }

PClassDescriptor& PScriptCallbackHandler::staticClassDescriptor() {
  static PClassDescriptorConcrete<PScriptCallbackHandler> d("PScriptCallbackHandler", registerCallbackHandler);
  return d;
}

// ---- States ----

bool loadScriptChunk(lua_State* state, const PScript& script) {
  const char* name = script.m_sourceName.c_str();
  const int status = luaL_loadbufferx(state, reinterpret_cast<const char*>(script.m_scriptChunk64.data()),
                                      script.m_scriptChunk64.count(), name != nullptr ? name : "", nullptr);
  if (status != LUA_OK) {
    lua_settop(state, -2);
    return false;
  }
  return true;
}

namespace {

// Opens the libraries of a prepared state and sets the engine globals. Run as
// a protected call: running out of memory here is a script error, not a panic.
int prepareState(lua_State* state) {
  static const luaL_Reg kOpened[] = {{"_G", luaopen_base},         {LUA_TABLIBNAME, luaopen_table},
                                     {LUA_LOADLIBNAME, luaopen_package}, {LUA_COLIBNAME, luaopen_coroutine},
                                     {LUA_IOLIBNAME, luaopen_io},   {LUA_OSLIBNAME, luaopen_os},
                                     {LUA_STRLIBNAME, luaopen_string}, {LUA_DBLIBNAME, luaopen_debug}};
  for (const luaL_Reg& library : kOpened) {
    luaL_requiref(state, library.name, library.func, 1);
    lua_settop(state, -2);
  }
  static const luaL_Reg kPreloaded[] = {
      {LUA_BITLIBNAME, luaopen_bit32}, {LUA_MATHLIBNAME, luaopen_math}, {LUA_STRLIBNAME, luaopen_string}};
  luaL_getsubtable(state, LUA_REGISTRYINDEX, "_PRELOAD");
  for (const luaL_Reg& library : kPreloaded) {
    lua_pushcfunction(state, library.func);
    lua_setfield(state, -2, library.name);
  }
  lua_settop(state, -2);
  registerObjectBinding(state);
  registerScriptGlobals(state);
  return 0;
}

} // namespace

lua_State* RunScriptForRequire(PScript* script, lua_State* state) {
  if (state == nullptr) {
    return nullptr;
  }
  if (!lua_checkstack(state, 2)) {
    lua_close(state);
    return nullptr;
  }
  lua_pushcfunction(state, prepareState);
  if (lua_pcall(state, 0, 0, 0) != LUA_OK) {
    ttyPrintf(3, "RunScriptForRequire: preparing the state failed\n%s\n", lua_tostring(state, -1));
    lua_close(state);
    return nullptr;
  }
  if (script == nullptr) {
    return state;
  }
  if (!loadScriptChunk(state, *script)) {
    lua_close(state);
    return nullptr;
  }
  lua_pushlightuserdata(state, script);
  lua_setglobal(state, "radad_pscript");
  if (script->m_functionNames.count() != 0) {
    const int status = lua_pcall(state, 0, 0, 0);
    if (status != LUA_OK) {
      ttyPrintf(3, "RunScriptForRequire: lua_pcall failed - error code: %d\n%s\n", status, lua_tostring(state, -1));
      lua_settop(state, -2);
      lua_close(state);
      return nullptr;
    }
    return state;
  }
  if (GetScriptFunctionNames(state, script->m_functionNames) != kResultOk) {
    lua_close(state);
    return nullptr;
  }
  return state;
}

PResult GetScriptFunctionNames(lua_State* state, PArray<PString>& names) {
  const int status = lua_pcall(state, 0, 0, 0);
  if (status != LUA_OK) {
    const std::string message = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "";
    lua_settop(state, -2);
    ttyPrintf(3, "GetScriptFunctionNames: lua_pcall failed - error code: %d\n%s\n", status, message.c_str());
    return kResultFailed;
  }
  releaseStringArray(names);
  std::vector<std::string> found;
  lua_checkstack(state, 3);
  lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushnil(state);
  while (lua_next(state, -2) != 0) {
    if (lua_type(state, -2) == LUA_TSTRING && lua_type(state, -1) == LUA_TFUNCTION && !lua_iscfunction(state, -1)) {
      found.emplace_back(lua_tostring(state, -2));
    }
    lua_settop(state, -2);
  }
  lua_settop(state, -2);
  std::sort(found.begin(), found.end(),
            [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
  if (!found.empty() && names.resize(static_cast<uint32_t>(found.size())) == kResultOk) {
    for (size_t i = 0; i < found.size(); ++i) {
      names[static_cast<uint32_t>(i)] = PCallerSupport::ownedString(found[i].c_str());
    }
  }
  return kResultOk;
}

void registerScriptGlobals(lua_State* state) {
  lua_checkstack(state, 1);
  lua_pushcfunction(state, requireHandler);
  lua_setglobal(state, "require");
  lua_pushcfunction(state, unrequireHandler);
  lua_setglobal(state, "unrequire");
  lua_pushcfunction(state, rawptrHandler);
  lua_setglobal(state, "rawptr");
  lua_pushcfunction(state, profileHandler);
  lua_setglobal(state, "profile");
  lua_pushcfunction(state, printHandler);
  lua_setglobal(state, "print");
}

void* scriptAllocator(void*, void* block, size_t oldSize, size_t newSize) {
  if (newSize == 0) {
    engineFree(block);
    return nullptr;
  }
  void* fresh = engineAllocate(newSize, 16, -1);
  if (fresh == nullptr) {
    return nullptr;  // Lua keeps the old block
  }
  if (block != nullptr) {
    std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
    engineFree(block);
  }
  return fresh;
}

// ---- Globals ----

void moduleNameFromPath(const char* argument, char* name, size_t capacity) {
  const char* lua = std::strstr(argument, ".lua");
  if (lua == nullptr) {
    copyText(name, argument, capacity);
    return;
  }
  const char* start = argument;
  for (const char* p = argument; p < lua; ++p) {
    if (*p == '/') {
      start = p + 1;
    }
  }
  const size_t length = static_cast<size_t>(lua - start);
  const size_t kept = length < capacity - 1 ? length : capacity - 1;
  std::memcpy(name, start, kept);
  name[kept] = '\0';
}

int requireHandler(lua_State* state) {
  char argument[kModuleNameCapacity];
  copyText(argument, luaL_checklstring(state, 1, nullptr), sizeof argument);
  lua_remove(state, 1);
  if (state != g_requireState) {
    g_requireState = state;
    g_requireDepth = 0;
  }
  RequireDepthGuard guard{g_requireDepth};
  if (g_requireDepth > kRequireDepthLimit) {
    ttyPrintf(1, "WARNING: Potential recursive require for module: <%s>. Aborting require.\n", argument);
    lua_pushnil(state);
    return 1;
  }
  ++g_requireDepth;

  char name[kModuleNameCapacity];
  moduleNameFromPath(argument, name, sizeof name);
  lua_checkstack(state, 4);
  lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
  if (lua_istable(state, -1)) {
    lua_getfield(state, -1, name);
    if (lua_istable(state, -1)) {
      return 1;
    }
    lua_settop(state, -2);
  }
  lua_settop(state, -2);

  for (uint32_t i = 0; i < g_libraryCount && g_libraries[i].m_open != nullptr; ++i) {
    if (std::strcmp(g_libraries[i].m_name, name) == 0) {
      luaL_requiref(state, name, g_libraries[i].m_open, 1);
      return 1;
    }
  }

  char fileName[kModuleNameCapacity + 4];
  std::snprintf(fileName, sizeof fileName, std::strstr(name, ".lua") != nullptr ? "%s" : "%s.lua", name);
  PScript* script = g_finder != nullptr ? g_finder(fileName) : nullptr;
  if (script != nullptr && script->m_scriptChunk64.count() != 0 && loadScriptChunk(state, *script)) {
    const int status = lua_pcall(state, 0, 0, 0);
    if (status != LUA_OK) {
      ttyPrintf(3, "Call: lua_pcall failed - error code: %d\n%s\n", status, lua_tostring(state, -1));
      lua_settop(state, -2);
    } else {
      luaL_getsubtable(state, LUA_REGISTRYINDEX, "_LOADED");
      lua_getglobal(state, name);
      lua_setfield(state, -2, name);
      lua_settop(state, -2);
      lua_getglobal(state, name);
      return 1;
    }
  }
  ttyPrintf(1, "WARNING: Unable to find module: %s. \n", argument);
  lua_pushnil(state);
  return 1;
}

int unrequireHandler(lua_State* state) {
  char name[kModuleNameCapacity];
  moduleNameFromPath(luaL_checklstring(state, 1, nullptr), name, sizeof name);
  lua_checkstack(state, 3);
  lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
  if (lua_istable(state, -1)) {
    lua_getfield(state, -1, name);
    const bool loaded = lua_istable(state, -1);
    lua_settop(state, -2);
    if (loaded) {
      lua_pushnil(state);
      lua_setfield(state, -2, name);
      lua_pushnil(state);
      lua_setglobal(state, name);
    }
  }
  lua_settop(state, -2);
  return 0;
}

int rawptrHandler(lua_State* state) {
  const int count = lua_gettop(state);
  if (count >= 2) {
    return 0;
  }
  const PRadadObject* object = count == 1 ? testRadadObject(state, 1) : nullptr;
  if (object == nullptr) {
    lua_pushnil(state);
    return 1;
  }
  // Through float, as every number crossing into scripts: only approximate.
  pushScriptNumber(state, static_cast<double>(reinterpret_cast<uintptr_t>(object->m_base)));
  return 1;
}

int profileHandler(lua_State*) { return 0; }

int printHandler(lua_State* state) {
  std::string line;
  const int count = lua_gettop(state);
  for (int i = 1; i <= count && line.size() < kPrintCapacity; ++i) {
    if (i > 1) {
      line += '\t';
    }
    appendPrintValue(state, i, line);
  }
  // One line of at most 512 bytes, the line end included: longer text is cut.
  if (line.size() > kPrintCapacity - 2) {
    line.resize(kPrintCapacity - 2);
  }
  line += '\n';
  ttyPrintf(5, "%s", line.c_str());
  return 0;
}

// ---- Modules ----

void setModuleFinder(PModuleFinder finder) { g_finder = finder; }
PModuleFinder moduleFinder() { return g_finder; }

PScript* findScriptBySourceName(const char* fileName) {
  if (fileName == nullptr) {
    return nullptr;
  }
  PArray<PAssetReference*> found;
  if (PAssetReference::findAssetReferences(found, fileName, nullptr, &PScript::staticClassDescriptor()) != kResultOk) {
    return nullptr;
  }
  for (PAssetReference* reference : found) {
    auto* script = static_cast<PScript*>(static_cast<PBase*>(reference->getAsset()));
    const char* source = script != nullptr ? script->m_sourceName.c_str() : nullptr;
    if (source != nullptr && endsWithAtBoundary(source, fileName)) {
      return script;
    }
  }
  return nullptr;
}

PResult appendScriptLibrary(const char* name, PLibraryOpen open) {
  auto* grown = static_cast<PScriptLibrary*>(engineAllocate(sizeof(PScriptLibrary) * (g_libraryCount + 1), 8, -1));
  if (grown == nullptr) {
    return kResultOutOfMemory;
  }
  if (g_libraryCount != 0) {
    std::memcpy(grown, g_libraries, sizeof(PScriptLibrary) * g_libraryCount);
  }
  grown[g_libraryCount] = {name, open};
  engineFree(g_libraries);
  g_libraries = grown;
  ++g_libraryCount;
  return kResultOk;
}

void clearScriptLibraries() {
  if (g_libraryCount != 0) {
    engineFree(g_libraries);
    g_libraries = nullptr;
    g_libraryCount = 0;
  }
}

uint32_t scriptLibraryCount() { return g_libraryCount; }

} // namespace Radad::PScripting
