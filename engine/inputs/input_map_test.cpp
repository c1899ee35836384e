#include "engine/inputs/input_map.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/cluster/cluster.h"
#include "engine/cluster/instance_list.h"
#include "engine/framework/input_mapper.h"
#include "engine/reflection/class_descriptor.h"

namespace {
using namespace Radad;
using namespace Radad::PInputs;
using Radad::PFramework::PInputMapper;

template <class T>
T* sem(const char* name) {
  T* s = findByName<T>(name);
  EXPECT_NE(nullptr, s) << name;
  return s;
}

// A mapper with one keyboard and one pad of its own, and a map to fill.
class InputMapTest : public ::testing::Test {
protected:
  InputMapTest() {
    m_mapper.m_keyboards[0] = &m_keyboard;
    m_mapper.m_pads[0] = &m_pad;
    for (PFramework::PInputElement& stick : m_pad.m_sticks)
      stick.m_deadZone = 0.2f;
  }
  PInputSourceKey* key(const char* positive, const char* negative) {
    auto* s = new PInputSourceKey;
    m_owned.push_back(s);
    s->m_semantics[0] = positive ? sem<PInputKeySemantic>(positive) : nullptr;
    s->m_semantics[1] = negative ? sem<PInputKeySemantic>(negative) : nullptr;
    s->resolveChannels();
    return s;
  }
  template <class T>
  T* make() {
    auto* s = new T;
    m_owned.push_back(s);
    return s;
  }
  ~InputMapTest() override {
    for (PInputSource* s : m_owned)
      delete s;
  }

  PFramework::PInputDeviceKeyboard m_keyboard;
  PFramework::PInputDevicePad m_pad;
  PInputMapper m_mapper;
  std::vector<PInputSource*> m_owned;
};

TEST_F(InputMapTest, NewSourcesHoldTheirKindAndEmptySemantics) {
  PInputSourceKey k;
  EXPECT_EQ(&PInputSourceKey::staticClassDescriptor(), k.m_classDescriptor);
  EXPECT_EQ(sem<PInputTypeSemantic>("Key"), k.m_typeSemantic);
  EXPECT_EQ(sem<PInputKeySemantic>("Empty"), k.m_semantics[0]);
  EXPECT_EQ(1.0f, k.m_scale);
  PInputSourceJoypadButton b;
  EXPECT_EQ(nullptr, b.m_semantics[0]);
  PInputSourceMouseDeltaX d;
  EXPECT_EQ(sem<PInputMouseButtonSemantic>("Empty"), d.m_semantics[0]);
  EXPECT_EQ(sem<PInputKeySemantic>("Empty"), d.m_semantics[1]);
  PInputSourceOf<kSourceVisionTrackerZ> v;
  EXPECT_EQ(sem<PInputTypeSemantic>("VisionTrackerZ"), v.m_typeSemantic);
  EXPECT_STREQ("PInputSourceVisionTrackerZ", v.m_classDescriptor->m_name);
  for (int32_t kind = 0; kind < kSourceKindCount; ++kind) {
    ASSERT_NE(nullptr, sourceClassOf(kind));
    EXPECT_EQ(kind, sourceKindOf(findByName<PInputTypeSemantic>(sourceKindName(kind))));
  }
  EXPECT_EQ(nullptr, sourceClassOf(kSourceKindCount));
}

TEST_F(InputMapTest, ResolveReplacesInvalidSemantics) {
  PInputKeySemantic lowKey("LowKey", 12);
  PInputJoypadButtonSemantic highButton("HighButton", 27);
  PInputMouseButtonSemantic farButton("FarButton", 19);
  PInputMotionControllerButtonSemantic highMove("HighMove", 30);

  PInputSourceKey k;
  k.m_semantics[0] = &lowKey;
  k.m_semantics[1] = sem<PInputKeySemantic>("Key_B");
  k.resolveChannels();
  EXPECT_EQ(sem<PInputKeySemantic>("Empty"), k.m_semantics[0]);
  EXPECT_EQ(0, k.m_primaryChannel);
  EXPECT_EQ(31, k.m_secondaryChannel);

  PInputSourceJoypadButton b;
  b.m_semantics[0] = &highButton;
  b.m_semantics[1] = nullptr;
  b.resolveChannels();
  EXPECT_EQ(sem<PInputJoypadButtonSemantic>("Empty"), b.m_semantics[0]);
  EXPECT_EQ(nullptr, b.m_semantics[1]);
  EXPECT_EQ(0, b.m_secondaryChannel);

  PInputSourceMouseButton m;
  m.m_semantics[0] = &farButton;
  m.resolveChannels();
  EXPECT_EQ(sem<PInputMouseButtonSemantic>("Empty"), m.m_semantics[0]);

  PInputSourceMotionControllerButton mc;
  mc.m_semantics[0] = &highMove;
  mc.m_semantics[1] = sem<PInputMotionControllerButtonSemantic>("Button_T");
  mc.resolveChannels();
  EXPECT_EQ(sem<PInputMotionControllerButtonSemantic>("Empty"), mc.m_semantics[0]);
  EXPECT_EQ(29, mc.m_secondaryChannel);

  PInputSourceJoypadAxis a;
  a.m_semantics[0] = sem<PInputAxisSemantic>("YAxis_1");
  a.resolveChannels();
  EXPECT_EQ(5, a.m_primaryChannel);
}

TEST_F(InputMapTest, ActionTakesTheLargestMagnitudeEarliestFirst) {
  PInputAction action;
  EXPECT_EQ(0.0f, m_mapper.getActionValue(nullptr));
  EXPECT_EQ(0.0f, m_mapper.getActionValue(&action));
  PInputSourceKey* a = key("Key_A", nullptr);
  PInputSourceKey* b = key("Key_B", nullptr);
  b->m_invert = true;
  action.m_inputSources.append(nullptr);
  action.m_inputSources.append(a);
  action.m_inputSources.append(b);
  m_keyboard.setKeyState(30, 1);
  m_keyboard.setKeyState(31, 1);
  EXPECT_EQ(1.0f, m_mapper.getActionValue(&action)); // equal magnitudes: the earlier wins
  b->m_scale = 2.0f;
  EXPECT_EQ(-2.0f, m_mapper.getActionValue(&action));
}

// The action's key fast path against a plain reading of the rule.
TEST_F(InputMapTest, KeyActionsMatchThePlainRule) {
  PInputAction action;
  const char* names[] = {"Key_A", "Key_B", "Key_C", nullptr, "Key_AccentGrave", "Key_Z"};
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int i = 0; i < 16; ++i) {
    PInputSourceKey* k = key(names[next() % 6], names[next() % 6]);
    k->m_invert = next() % 2 != 0;
    k->m_scale = static_cast<float>(next() % 5) - 2.0f;
    k->m_id = next() % 9;
    action.m_inputSources.append(k);
  }
  PFramework::PInputDeviceKeyboard second;
  m_mapper.m_keyboards[3] = &second;
  for (int round = 0; round < 200; ++round) {
    for (uint32_t channel : {30u, 31u, 32u, 125u, 55u}) {
      m_keyboard.setKeyState(channel, next() % 2);
      second.setKeyState(channel, next() % 2);
    }
    float best = 0.0f;
    for (PInputSource* source : action.m_inputSources) {
      const PFramework::PInputDeviceKeyboard* kb = source->m_id < 7 ? m_mapper.m_keyboards[source->m_id] : nullptr;
      float v = 0.0f;
      const float s = source->m_invert ? -1.0f : 1.0f;
      if (kb != nullptr && source->m_primaryChannel >= 30 && kb->keyState(source->m_primaryChannel))
        v = s;
      if (kb != nullptr && source->m_secondaryChannel >= 30 && kb->keyState(source->m_secondaryChannel))
        v = -s;
      v *= source->m_scale;
      if (std::fabs(v) > std::fabs(best))
        best = v;
    }
    ASSERT_EQ(best, m_mapper.getActionValue(&action)) << round;
  }
}

TEST_F(InputMapTest, KeySources) {
  PInputSourceKey* k = key("Key_A", "Key_D");
  k->m_scale = 3.0f;
  struct Case {
    uint8_t positive, negative;
    bool invert;
    uint32_t id;
    float value;
  } cases[] = {{1, 0, false, 0, 3.0f}, {0, 1, false, 0, -3.0f}, {1, 1, false, 0, -3.0f},
               {1, 0, true, 0, -3.0f}, {1, 1, true, 0, 3.0f},   {1, 0, false, 1, 0.0f},
               {1, 0, false, 7, 0.0f}, {0, 0, false, 0, 0.0f}};
  for (const Case& c : cases) {
    m_keyboard.setKeyState(30, c.positive);
    m_keyboard.setKeyState(33, c.negative);
    k->m_invert = c.invert;
    k->m_id = c.id;
    EXPECT_EQ(c.value, m_mapper.getSourceValue(k)) << int(c.positive) << int(c.negative) << c.invert << c.id;
  }
  // Two "Empty" keys never fire.
  PInputSourceKey* empty = key(nullptr, nullptr);
  for (uint32_t channel = 30; channel <= 125; ++channel)
    m_keyboard.setKeyState(channel, 1);
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(empty));
}

TEST_F(InputMapTest, RewrittenSemanticsAndTypesFollowTheCache) {
  PInputSourceKey* k = key("Key_A", nullptr);
  k->m_semantics[0] = sem<PInputKeySemantic>("Key_B");
  m_keyboard.setKeyState(31, 1);
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(k)); // still reads A
  k->resolveChannels();
  EXPECT_EQ(1.0f, m_mapper.getSourceValue(k));

  // A key source typed as a pad button reads pad channel 31: none.
  k->m_typeSemantic = sem<PInputTypeSemantic>("JoypadButton");
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(k));
  PCluster cluster;
  PInputSource* copy = k->cloneInto(&cluster);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(sem<PInputTypeSemantic>("Key"), copy->m_typeSemantic);
  EXPECT_EQ(31, copy->m_primaryChannel);
  EXPECT_EQ(1.0f, m_mapper.getSourceValue(copy));
  EXPECT_EQ(nullptr, k->cloneInto(nullptr));
}

TEST_F(InputMapTest, JoypadButtonsAndTriggers) {
  auto* b = make<PInputSourceJoypadButton>();
  b->m_semantics[0] = sem<PInputJoypadButtonSemantic>("Button_L2");
  b->m_semantics[1] = sem<PInputJoypadButtonSemantic>("Button_Cross");
  b->resolveChannels();
  b->m_scale = 2.0f;
  m_pad.m_analog[17 - 11] = 0.5f;
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(b)); // analog value without the byte
  m_pad.m_effective[17 - 11] = 1;
  EXPECT_FLOAT_EQ(1.0f, m_mapper.getSourceValue(b));
  m_pad.m_effective[12 - 11] = 1;
  EXPECT_FLOAT_EQ(-2.0f, m_mapper.getSourceValue(b));
  b->m_id = 11;
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(b));
}

TEST_F(InputMapTest, StickAxesUseTheBoxDeadZone) {
  auto* x = make<PInputSourceJoypadAxis>();
  x->m_semantics[0] = sem<PInputAxisSemantic>("XAxis_0");
  x->resolveChannels();
  auto* y = make<PInputSourceJoypadAxis>();
  y->m_semantics[0] = sem<PInputAxisSemantic>("YAxis_0");
  y->resolveChannels();
  y->m_invert = true;
  m_pad.m_sticks[0].m_value = 0.1f;
  m_pad.m_sticks[1].m_value = 0.1f;
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(x));
  m_pad.m_sticks[1].m_value = 0.5f;
  EXPECT_FLOAT_EQ(0.1f, m_mapper.getSourceValue(x));
  EXPECT_FLOAT_EQ(0.5f, m_mapper.getSourceValue(y)); // -(−1 × 0.5)
  y->m_invert = false;
  EXPECT_FLOAT_EQ(-0.5f, m_mapper.getSourceValue(y));
  // Other channels are the pad's analog reads.
  auto* gyro = make<PInputSourceJoypadAxis>();
  gyro->m_semantics[0] = sem<PInputAxisSemantic>("Gyro");
  gyro->resolveChannels();
  m_pad.m_axes[9] = -1023;
  EXPECT_FLOAT_EQ(-1.0f, m_mapper.getSourceValue(gyro));
}

TEST_F(InputMapTest, MouseButtonsAndDeltas) {
  auto* button = make<PInputSourceMouseButton>();
  button->m_semantics[0] = sem<PInputMouseButtonSemantic>("Button_RightMB");
  button->resolveChannels();
  button->m_invert = true;
  button->m_scale = 2.0f;
  m_mapper.m_mouseHeld[1] = 1; // button 2 is kept second
  EXPECT_EQ(2.0f, m_mapper.getSourceValue(button));

  auto* dx = make<PInputSourceMouseDeltaX>();
  auto* wheel = make<PInputSourceMouseDeltaWheel>();
  wheel->m_semantics[0] = sem<PInputMouseButtonSemantic>("Button_LeftMB");
  wheel->resolveChannels();
  m_mapper.m_mouseDx = 10;
  m_mapper.m_wheelDelta = -4;
  EXPECT_FLOAT_EQ(0.5f, m_mapper.getSourceValue(dx));
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(wheel));
  m_mapper.m_mouseHeld[0] = 1;
  EXPECT_FLOAT_EQ(-0.2f, m_mapper.getSourceValue(wheel));
}

TEST_F(InputMapTest, TouchMotionAndTrackers) {
  PFramework::PInputDeviceTouch touch;
  touch.link();
  auto* drag = make<PInputSourceOf<kSourceTouchTwoFingerDragX>>();
  touch.m_twoFingerActive = true;
  auto fingers = [&](float degrees) {
    const float r = degrees * 3.14159265f / 180.0f;
    touch.m_fingerDelta[0][0] = 2.0f;
    touch.m_fingerDelta[0][1] = 0.0f;
    touch.m_fingerDelta[1][0] = 4.0f * std::cos(r);
    touch.m_fingerDelta[1][1] = 4.0f * std::sin(r);
  };
  fingers(45.0f);
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(drag));
  fingers(20.0f);
  EXPECT_FLOAT_EQ(0.5f * (2.0f + 4.0f * std::cos(20.0f * 3.14159265f / 180.0f)), m_mapper.getSourceValue(drag));
  auto* single = make<PInputSourceOf<kSourceTouchDragY>>();
  touch.m_singleTouch = true;
  touch.m_drag[1] = 3.0f;
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(single)); // the two-finger gesture is active
  touch.m_twoFingerActive = false;
  EXPECT_EQ(3.0f, m_mapper.getSourceValue(single));
  single->m_id = 1;
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(single));

  PFramework::PInputDeviceMotion motion;
  motion.link();
  motion.m_linearAcceleration[2] = -9.8f;
  auto* accel = make<PInputSourceOf<kSourceMotionLinearAccelerationZ>>();
  EXPECT_FLOAT_EQ(-9.8f, m_mapper.getSourceValue(accel));
  auto* w = make<PInputSourceOf<kSourceMotionQuatW>>();
  EXPECT_FLOAT_EQ(1.0f, m_mapper.getSourceValue(w));

  auto* tracker = make<PInputSourceOf<kSourceVisionTrackerY>>();
  tracker->m_id = 3;
  m_mapper.m_trackedPositions[3][1] = 0.75f;
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(tracker));
  m_mapper.m_trackedValid[3] = 1;
  EXPECT_EQ(0.75f, m_mapper.getSourceValue(tracker));
  tracker->m_id = 8;
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(tracker));
}

TEST_F(InputMapTest, MotionControllerButtonsReadTheDeviceOfTheirIndex) {
  auto* b = make<PInputSourceMotionControllerButton>();
  b->m_semantics[0] = sem<PInputMotionControllerButtonSemantic>("Button_Move");
  b->resolveChannels();
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(b)); // no device
  PFramework::PInputDeviceMotionController controller(0);
  controller.link();
  controller.m_held[28 - 11] = 1;
  EXPECT_EQ(1.0f, m_mapper.getSourceValue(b));
}

TEST_F(InputMapTest, FindActionGetInputAndToggle) {
  PInputMap map;
  PInputAction unnamed, jump, jumpAgain;
  jump.setName("Jump");
  jumpAgain.setName("Jump");
  map.m_inputActions.append(nullptr);
  map.m_inputActions.append(&unnamed);
  map.m_inputActions.append(&jump);
  map.m_inputActions.append(&jumpAgain);
  EXPECT_EQ(&jump, map.findAction("Jump"));
  EXPECT_EQ(nullptr, map.findAction("jump"));
  EXPECT_EQ(nullptr, PInputMap().findAction("Jump"));

  jump.m_inputSources.append(key("Key_Space", nullptr));
  EXPECT_EQ(0.0f, m_mapper.getInput("Jump")); // no map
  EXPECT_FALSE(m_mapper.getInputToggled("Jump"));
  m_mapper.m_inputMap = &map;
  const bool pressed[] = {false, true, true, true, false, true};
  const bool toggled[] = {false, true, false, false, false, true};
  for (int i = 0; i < 6; ++i) {
    m_keyboard.setKeyState(82, pressed[i] ? 1 : 0);
    EXPECT_EQ(toggled[i], m_mapper.getInputToggled("Jump")) << i;
  }
  EXPECT_EQ(1.0f, m_mapper.getInput("Jump"));
  EXPECT_EQ(0.0f, m_mapper.getInput("Run"));
  m_mapper.releaseInputMap();
  EXPECT_EQ(nullptr, m_mapper.activeInputMap());
  map.m_inputActions.releaseStorage();
}

TEST_F(InputMapTest, InputAtAndTypeStopAtTheCount) {
  PInputAction action;
  action.m_inputSources.append(key("Key_A", nullptr));
  action.m_inputSources.append(nullptr);
  action.m_inputSources.append(make<PInputSourceMouseDeltaY>());
  EXPECT_EQ(static_cast<PBase*>(action.m_inputSources[0]), action.getInputAt(0));
  EXPECT_EQ(&PInputSourceKey::staticClassDescriptor(), action.getInputType(0));
  EXPECT_EQ(nullptr, action.getInputAt(1));
  EXPECT_EQ(nullptr, action.getInputType(1));
  EXPECT_EQ(&PInputSourceMouseDeltaY::staticClassDescriptor(), action.getInputType(2));
  EXPECT_EQ(nullptr, action.getInputAt(3));
  EXPECT_EQ(nullptr, action.getInputType(3));
}

TEST_F(InputMapTest, ClonedMapEvaluatesLikeTheOriginal) {
  PInputMap map;
  PInputAction fire;
  fire.setName("Fire");
  PInputSourceKey* k = key("Key_F", "Key_G");
  k->m_scale = 0.5f;
  k->m_invert = true;
  fire.m_inputSources.append(k);
  auto* axis = make<PInputSourceJoypadAxis>();
  axis->m_semantics[0] = sem<PInputAxisSemantic>("XAxis_1");
  axis->resolveChannels();
  fire.m_inputSources.append(axis);
  map.m_inputActions.append(&fire);

  PCluster cluster;
  PInputMap* copy = cloneInputMap(&map, &cluster);
  ASSERT_NE(nullptr, copy);
  PInputAction* cloned = copy->findAction("Fire");
  ASSERT_NE(nullptr, cloned);
  EXPECT_NE(&fire, cloned);
  EXPECT_EQ(&cluster, cloned->m_ownerCluster);
  ASSERT_EQ(2u, cloned->m_inputSources.count());
  EXPECT_NE(k, cloned->m_inputSources[0]);
  struct Case {
    uint8_t f, g;
    float stick;
  } cases[] = {{1, 0, 0.0f}, {0, 1, 0.0f}, {0, 0, 0.9f}, {1, 0, -0.3f}};
  for (const Case& c : cases) {
    m_keyboard.setKeyState(35, c.f);
    m_keyboard.setKeyState(36, c.g);
    m_pad.m_sticks[2].m_value = c.stick;
    EXPECT_EQ(m_mapper.getActionValue(&fire), m_mapper.getActionValue(cloned));
  }
  map.m_inputActions.releaseStorage();
  fire.m_inputSources.releaseStorage();
}

// A loaded source carries semantics written by name but no channels; the
// after-load pass resolves them so that the loaded map fires.
TEST_F(InputMapTest, LoadedSourcesAreResolvedByTheListFixup) {
  PClassDescriptor& cls = PInputSourceKey::staticClassDescriptor();
  cls.makeReady();
  PCluster cluster;
  PInstanceList* list = cluster.allocateInstanceList(cls.m_size, 1, &cls, 0);
  ASSERT_NE(nullptr, list);
  auto* loaded = ::new (list->m_storage) PInputSourceKey();
  list->m_liveCount = 1;
  loaded->m_semantics[0] = sem<PInputKeySemantic>("Key_W");
  m_keyboard.setKeyState(52, 1);
  EXPECT_EQ(0.0f, m_mapper.getSourceValue(loaded));
  EXPECT_EQ(kResultOk, cls.fixupInstanceList(list));
  EXPECT_EQ(52, loaded->m_primaryChannel);
  EXPECT_EQ(1.0f, m_mapper.getSourceValue(loaded));
}

TEST(InputRegistration, RegisteringTwiceAddsEachMemberOnce) {
  registerInputClasses();
  registerInputClasses();
  PClassDescriptor& key = PInputSourceKey::staticClassDescriptor();
  EXPECT_EQ(&PInputSource::staticClassDescriptor(), key.m_parent);
  EXPECT_NE(nullptr, key.findDataMember("m_positiveKeySemantic"));
  EXPECT_NE(nullptr, key.findDataMember("m_negativeKeySemantic"));
  PClassDescriptor& source = PInputSource::staticClassDescriptor();
  for (const char* name : {"m_typeSemantic", "m_id", "m_invert", "m_scale"})
    EXPECT_NE(nullptr, source.findDataMember(name)) << name;
  EXPECT_NE(nullptr, PInputAction::staticClassDescriptor().findDataMember("m_inputSources"));
  EXPECT_NE(nullptr, PInputMap::staticClassDescriptor().findDataMember("m_inputActions"));
  EXPECT_NE(nullptr, PInputSourceMotionControllerButton::staticClassDescriptor().findDataMember("m_positiveButtonSemantic"));
}

} // namespace
