#include "engine/inputs/input_semantics.h"

#include <cstring>
#include <mutex>

namespace Radad {

namespace PInputs {

namespace {

struct NamedValue {
  const char* m_name;
  int32_t m_value;
};

// The vocabularies in listing order.
constexpr const char* kTypeNames[] = {
    "MotionControllerButton", "VisionTrackerZ", "VisionTrackerY", "VisionTrackerX",
    "MotionLinearAccelerationZ", "MotionLinearAccelerationY", "MotionLinearAccelerationX",
    "MotionAngularVelocityZ", "MotionAngularVelocityY", "MotionAngularVelocityX", "MotionQuatW", "MotionQuatZ",
    "MotionQuatY", "MotionQuatX", "TouchRotate", "TouchPinch", "TouchTwoFingerDragY", "TouchTwoFingerDragX",
    "TouchDragY", "TouchDragX", "MouseDeltaWheel", "MouseDeltaY", "MouseDeltaX", "MouseButton", "JoypadAxis",
    "JoypadButton", "Key"};
static_assert(sizeof(kTypeNames) / sizeof(kTypeNames[0]) == 27);

// The 96 keys, channels 30 + index, in the order of the keyboard's key-code table.
constexpr const char* kKeyNames[] = {
    "Key_A", "Key_B", "Key_C", "Key_D", "Key_E", "Key_F", "Key_G", "Key_H", "Key_I", "Key_J", "Key_K", "Key_L",
    "Key_M", "Key_N", "Key_O", "Key_P", "Key_Q", "Key_R", "Key_S", "Key_T", "Key_U", "Key_V", "Key_W", "Key_X",
    "Key_Y", "Key_Z", "Key_1", "Key_2", "Key_3", "Key_4", "Key_5", "Key_6", "Key_7", "Key_8", "Key_9", "Key_0",
    "Key_Escape", "Key_F1", "Key_F2", "Key_F3", "Key_F4", "Key_F5", "Key_F6", "Key_F7", "Key_F8", "Key_F9",
    "Key_F10", "Key_F11", "Key_F12", "Key_Enter", "Key_Backspace", "Key_Tab", "Key_Space", "Key_Minus",
    "Key_Equals", "Key_LeftBracket", "Key_RightBracket", "Key_Backslash", "Key_Semicolon", "Key_Apostrophe",
    "Key_Comma", "Key_Period", "Key_Slash", "Key_Left", "Key_Right", "Key_Up", "Key_Down", "Key_Home", "Key_End",
    "Key_PageUp", "Key_PageDown", "Key_Insert", "Key_Delete", "Key_Numpad_1", "Key_Numpad_2", "Key_Numpad_3",
    "Key_Numpad_4", "Key_Numpad_5", "Key_Numpad_6", "Key_Numpad_7", "Key_Numpad_8", "Key_Numpad_9",
    "Key_Numpad_0", "Key_Numpad_Slash", "Key_Numpad_Asterisk", "Key_Numpad_Minus", "Key_Numpad_Plus",
    "Key_Numpad_Enter", "Key_Numpad_Period", "Key_Left_Control", "Key_Left_Shift", "Key_Left_Alt",
    "Key_Right_Control", "Key_Right_Shift", "Key_Right_Alt", "Key_AccentGrave"};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 96);
constexpr int32_t kFirstKeyChannel = 30;

// Pad buttons 11-26 (by value), then "Empty".
constexpr NamedValue kJoypadNames[] = {
    {"Button_0", 11},  {"Button_Square", 11},   {"Button_X", 11},      {"Button_1", 12},      {"Button_Cross", 12},
    {"Button_A", 12},  {"Button_2", 13},        {"Button_Circle", 13}, {"Button_B", 13},      {"Button_3", 14},
    {"Button_Triangle", 14}, {"Button_Y", 14},  {"Button_4", 15},      {"Button_L1", 15},     {"Button_LB", 15},
    {"Button_5", 16},  {"Button_R1", 16},       {"Button_RB", 16},     {"Button_6", 17},      {"Button_L2", 17},
    {"Button_LT", 17}, {"Button_7", 18},        {"Button_R2", 18},     {"Button_RT", 18},     {"Button_8", 19},
    {"Button_Select", 19}, {"Button_Back", 19}, {"Button_9", 20},      {"Button_Start", 20},  {"Button_10", 21},
    {"Button_L3", 21}, {"Button_LS", 21},       {"Button_11", 22},     {"Button_R3", 22},     {"Button_RS", 22},
    {"Button_12", 23}, {"Button_Up", 23},       {"Button_13", 24},     {"Button_Right", 24},  {"Button_14", 25},
    {"Button_Down", 25}, {"Button_15", 26},     {"Button_Left", 26},   {"Empty", 0}};
static_assert(sizeof(kJoypadNames) / sizeof(kJoypadNames[0]) == 44);

constexpr NamedValue kAxisNames[] = {{"Gyro", 10},   {"ZAxis_2", 9}, {"YAxis_2", 8}, {"XAxis_2", 7}, {"ZAxis_1", 6},
                                     {"YAxis_1", 5}, {"XAxis_1", 4}, {"ZAxis_0", 3}, {"YAxis_0", 2}, {"XAxis_0", 1}};

constexpr NamedValue kMouseNames[] = {
    {"Button_LeftMB", 11}, {"Button_MiddleMB", 12}, {"Button_RightMB", 13}, {"Empty", 0}};

constexpr NamedValue kMotionControllerNames[] = {
    {"Button_T", 29},      {"Button_Move", 28},     {"Button_Square", 11}, {"Button_Cross", 12}, {"Button_Circle", 13},
    {"Button_Triangle", 14}, {"Button_Select", 19}, {"Button_Start", 20},  {"Empty", 0}};

constexpr uint32_t kChannelCount = 143;

// Instance storage: built at first registration, in listing order, then
// registered from the last to the first so that each list runs in table order.
template <class T, uint32_t N>
struct Instances {
  alignas(T) unsigned char m_storage[N][sizeof(T)];
  uint32_t m_count = 0;
  template <class... A>
  void add(A... arguments) {
    ::new (static_cast<void*>(m_storage[m_count++])) T(arguments...);
  }
  T& at(uint32_t i) { return *reinterpret_cast<T*>(m_storage[i]); }
  void registerAll() {
    for (uint32_t i = m_count; i-- > 0;) {
      at(i).registerSemantic();
    }
  }
  // Destroyed at exit: each instance unlinks itself.
  ~Instances() {
    for (uint32_t i = m_count; i-- > 0;) {
      at(i).~T();
    }
  }
};

void buildChannels(Instances<PInputChannelSemantic, kChannelCount>& channels) {
  for (int32_t value = 11; value <= 26; ++value) {
    for (const NamedValue& pad : kJoypadNames) {
      if (pad.m_value == value) {
        channels.add(pad.m_name, pad.m_value);
      }
    }
    for (const NamedValue& mouse : kMouseNames) {
      if (mouse.m_value == value) {
        channels.add(mouse.m_name, mouse.m_value);
      }
    }
  }
  for (int32_t i = 0; i < 96; ++i) {
    channels.add(kKeyNames[i], kFirstKeyChannel + i);
  }
  channels.add("Empty", 0);
}

struct Vocabularies {
  Instances<PInputTypeSemantic, 27> m_types;
  Instances<PInputKeySemantic, 97> m_keys;
  Instances<PInputJoypadButtonSemantic, 44> m_joypad;
  Instances<PInputAxisSemantic, 10> m_axes;
  Instances<PInputMouseButtonSemantic, 4> m_mouse;
  Instances<PInputMotionControllerButtonSemantic, 9> m_motion;
  Instances<PInputChannelSemantic, kChannelCount> m_channels;

  Vocabularies() {
    for (const char* name : kTypeNames) {
      m_types.add(name);
    }
    for (int32_t i = 0; i < 96; ++i) {
      m_keys.add(kKeyNames[i], kFirstKeyChannel + i);
    }
    m_keys.add("Empty", 0);
    for (const NamedValue& v : kJoypadNames) {
      m_joypad.add(v.m_name, v.m_value);
    }
    for (const NamedValue& v : kAxisNames) {
      m_axes.add(v.m_name, v.m_value);
    }
    for (const NamedValue& v : kMouseNames) {
      m_mouse.add(v.m_name, v.m_value);
    }
    for (const NamedValue& v : kMotionControllerNames) {
      m_motion.add(v.m_name, v.m_value);
    }
    buildChannels(m_channels);
    m_types.registerAll();
    m_keys.registerAll();
    m_joypad.registerAll();
    m_axes.registerAll();
    m_mouse.registerAll();
    m_motion.registerAll();
    m_channels.registerAll();
  }
};

// A vocabulary's descriptor: the engine's named-semantic type, registering
// the vocabularies before its first lookup.
template <class T>
class PInputSemanticDescriptor final : public PNamedSemanticDescriptorForType<T> {
public:
  // Names read from data (the type's reference reader) find registered entries.
  PInputSemanticDescriptor() { registerInputSemantics(); }
  void* findByName(const char* name) override {
    registerInputSemantics();
    return PNamedSemantic<T>::find(name);
  }
  PResult collectAll(void* array) override {
    registerInputSemantics();
    return PNamedSemanticDescriptorForType<T>::collect(*static_cast<PArray<T*>*>(array));
  }
};

} // namespace

void registerInputSemantics() {
  static Vocabularies vocabularies;
  (void)vocabularies;
}

template <class T>
T* findByName(const char* name) {
  registerInputSemantics();
  return PNamedSemantic<T>::find(name);
}

template <class T>
PResult parseSemantic(T** out, const char* name) {
  *out = findByName<T>(name);
  return *out != nullptr ? kResultOk : kResultNotFound;
}

template <class T>
PResult listAll(PArray<T*>& array) {
  return semanticDescriptor<T>().collectAll(&array);
}

template <class T>
PNamedSemanticDescriptor& semanticDescriptor() {
  // The channel vocabulary's descriptor is requested by the inputs module's
  // registration; the others link on their first request, like any type.
  static PInputSemanticDescriptor<T> descriptor;
  return descriptor;
}

#define RADAD_INPUT_SEMANTIC(T)                                      \
  template T* findByName<T>(const char*);                            \
  template PResult parseSemantic<T>(T**, const char*);               \
  template PResult listAll<T>(PArray<T*>&);                       \
  template PNamedSemanticDescriptor& semanticDescriptor<T>();

RADAD_INPUT_SEMANTIC(PInputTypeSemantic)
RADAD_INPUT_SEMANTIC(PInputKeySemantic)
RADAD_INPUT_SEMANTIC(PInputJoypadButtonSemantic)
RADAD_INPUT_SEMANTIC(PInputAxisSemantic)
RADAD_INPUT_SEMANTIC(PInputMouseButtonSemantic)
RADAD_INPUT_SEMANTIC(PInputMotionControllerButtonSemantic)
RADAD_INPUT_SEMANTIC(PInputChannelSemantic)
#undef RADAD_INPUT_SEMANTIC

} // namespace PInputs
} // namespace Radad
