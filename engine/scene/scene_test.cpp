#include <gtest/gtest.h>

#include <lua5.2/lua.hpp>

#include <cmath>
#include <cstring>

#include "engine/cluster/cluster.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/scene/components.h"
#include "engine/scene/entity.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/scripting.h"

namespace Radad {
namespace {

// A <- B (related), C unrelated.
struct CompA : PComponent {
  CompA() { m_componentType = &staticClassDescriptor(); }
  int32_t m_a = 0;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<CompA, PComponent> d("SceneTestCompA", [](PClassDescriptor&) {});
    return d;
  }
};
struct CompB : CompA {
  CompB() { m_componentType = &staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<CompB, CompA> d("SceneTestCompB", [](PClassDescriptor&) {});
    return d;
  }
};
struct CompC : PComponent {
  CompC() { m_componentType = &staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<CompC, PComponent> d("SceneTestCompC", [](PClassDescriptor&) {});
    return d;
  }
};

// An object with no getLocalToWorldMatrix method.
struct Plain : PBase {
  int32_t m_value = 0;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<Plain> d("SceneTestPlain", [](PClassDescriptor&) {});
    return d;
  }
};

TEST(EntityComponents, AddRefusesNonComponentsAndRelatedClasses) {
  enum Held { kNone, kHoldA, kHoldB };
  struct Case {
    const char* name;
    Held held;
    PClassDescriptor* addedType;  // null: the component keeps its own class
    int which;                    // 0 A, 1 B, 2 C
    PResult expected;
  };
  const Case cases[] = {
      {"first component", kNone, nullptr, 0, kResultOk},
      {"subclass of a held class", kHoldA, nullptr, 1, kResultDuplicate},
      {"superclass of a held class", kHoldB, nullptr, 0, kResultDuplicate},
      {"same class twice", kHoldA, nullptr, 0, kResultDuplicate},
      {"unrelated class", kHoldA, nullptr, 2, kResultOk},
      {"not a component class", kNone, &PWorldMatrix::staticClassDescriptor(), 2, kResultDuplicate},
      {"no class", kNone, nullptr, -1, kResultDuplicate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PEntity entity;
    CompA heldA;
    CompB heldB;
    if (c.held == kHoldA) {
      ASSERT_EQ(entity.addComponent(heldA), kResultOk);
    } else if (c.held == kHoldB) {
      ASSERT_EQ(entity.addComponent(heldB), kResultOk);
    }
    CompA a;
    CompB b;
    CompC cc;
    PComponent* added = c.which == 0 ? static_cast<PComponent*>(&a) : c.which == 1 ? static_cast<PComponent*>(&b) : &cc;
    if (c.which < 0) {
      added->m_componentType = nullptr;
    } else if (c.addedType != nullptr) {
      added->m_componentType = c.addedType;
    }
    EXPECT_EQ(entity.addComponent(*added), c.expected);
    EXPECT_EQ(added->m_entity == &entity, c.expected == kResultOk);
  }
}

TEST(EntityComponents, ListOrderMovesAndRemoval) {
  PEntity first;
  PEntity second;
  CompA a;
  CompC c;
  ASSERT_EQ(first.addComponent(a), kResultOk);
  ASSERT_EQ(first.addComponent(c), kResultOk);
  EXPECT_EQ(first.m_firstComponent, &c);  // most recent first
  EXPECT_EQ(c.m_next, &a);
  EXPECT_EQ(first.addComponent(a), kResultOk);  // already here: nothing changes
  EXPECT_EQ(first.m_firstComponent, &c);
  EXPECT_EQ(first.getComponent(CompA::staticClassDescriptor()), &a);
  EXPECT_EQ(first.getComponent(PComponent::staticClassDescriptor()), &c);
  EXPECT_EQ(first.getComponent(CompB::staticClassDescriptor()), nullptr);

  // Moving a component takes it out of its first entity.
  ASSERT_EQ(second.addComponent(a), kResultOk);
  EXPECT_EQ(a.m_entity, &second);
  EXPECT_EQ(first.m_firstComponent, &c);
  EXPECT_EQ(c.m_next, nullptr);

  EXPECT_EQ(first.removeComponent(a), kResultOutOfRange);
  EXPECT_EQ(second.removeComponent(a), kResultOk);
  EXPECT_EQ(a.m_entity, nullptr);
  EXPECT_EQ(second.m_firstComponent, nullptr);
}

TEST(EntityComponents, EitherMayBeDestroyedFirst) {
  CompC survivor;
  {
    PEntity entity;
    ASSERT_EQ(entity.addComponent(survivor), kResultOk);
    {
      CompA shortLived;
      ASSERT_EQ(entity.addComponent(shortLived), kResultOk);
    }
    EXPECT_EQ(entity.m_firstComponent, &survivor);
  }
  EXPECT_EQ(survivor.m_entity, nullptr);
  EXPECT_EQ(survivor.m_next, nullptr);
}

TEST(WorldMatrixMap, FirstEntityKeepsTheMatrixUntilItLetsGo) {
  PWorldMatrix matrices[8];
  PEntity entities[8];
  for (int32_t i = 0; i < 8; ++i) {
    entities[i].setWorldMatrix(&matrices[i]);
  }
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(PEntity::findEntityForWorldMatrix(&matrices[i]), &entities[i]);
  }
  EXPECT_EQ(PEntity::findEntityForWorldMatrix(nullptr), nullptr);
  {
    PEntity late;
    late.setWorldMatrix(&matrices[3]);  // taken: the earlier entity keeps it
    EXPECT_EQ(late.getWorldMatrix(), &matrices[3]);
    EXPECT_EQ(PEntity::findEntityForWorldMatrix(&matrices[3]), &entities[3]);
  }
  // Moving to another matrix releases the old one; null detaches.
  PWorldMatrix spare;
  entities[3].setWorldMatrix(&spare);
  EXPECT_EQ(PEntity::findEntityForWorldMatrix(&matrices[3]), nullptr);
  EXPECT_EQ(PEntity::findEntityForWorldMatrix(&spare), &entities[3]);
  entities[3].setWorldMatrix(nullptr);
  EXPECT_EQ(PEntity::findEntityForWorldMatrix(&spare), nullptr);
  {
    PEntity scoped;
    scoped.setWorldMatrix(&spare);
    EXPECT_EQ(PEntity::findEntityForWorldMatrix(&spare), &scoped);
  }
  EXPECT_EQ(PEntity::findEntityForWorldMatrix(&spare), nullptr);
  for (int32_t i : {0, 1, 2, 4, 5, 6, 7}) {
    EXPECT_EQ(PEntity::findEntityForWorldMatrix(&matrices[i]), &entities[i]);
  }
}

TEST(WorldMatrixMap, EntityOfAnObjectGoesThroughItsWorldMatrix) {
  PNode::staticClassDescriptor().registerClass();
  PWorldMatrix matrix;
  PEntity entity;
  entity.setWorldMatrix(&matrix);
  PNode node;
  node.m_worldMatrix = &matrix;
  PNode detached;
  Plain plain;

  EXPECT_EQ(findEntityOfWorldMatrix(PTypedObject{&matrix, &PWorldMatrix::staticClassDescriptor()}), &entity);
  // A node answers through its script method "getLocalToWorldMatrix".
  EXPECT_EQ(findEntityOfWorldMatrix(PTypedObject{&node, &PNode::staticClassDescriptor()}), &entity);
  EXPECT_EQ(findEntityOfWorldMatrix(PTypedObject{&detached, &PNode::staticClassDescriptor()}), nullptr);
  EXPECT_EQ(findEntityOfWorldMatrix(PTypedObject{&plain, &Plain::staticClassDescriptor()}), nullptr);
  EXPECT_EQ(findEntityOfWorldMatrix(PTypedObject{}), nullptr);
}

void expectRows(const float (&rows)[4][4], const float (&expected)[4][4]) {
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      EXPECT_NEAR(rows[r][c], expected[r][c], 1e-6f) << "row " << r << " column " << c;
    }
  }
}

constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

TEST(WorldMatrix, PacksAndExpands) {
  PWorldMatrix matrix;
  const float packedIdentity[12] = {0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(matrix.m_matrix, packedIdentity, sizeof packedIdentity), 0);
  float rows[4][4];
  matrix.getMatrix(rows);
  expectRows(rows, kIdentity);

  const float any[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  matrix.setMatrix(any);
  EXPECT_FLOAT_EQ(matrix.position()[0], 13);
  EXPECT_FLOAT_EQ(matrix.position()[2], 15);
  matrix.getMatrix(rows);
  const float expected[4][4] = {{1, 2, 3, 0}, {5, 6, 7, 0}, {9, 10, 11, 0}, {13, 14, 15, 1}};
  expectRows(rows, expected);
}

TEST(WorldMatrix, LookAtKeepsThePositionAndGivesUnitAxes) {
  struct Case {
    const char* name;
    float target[3];
    float expected[4][4];
  };
  const Case cases[] = {
      {"straight ahead", {0, 0, -5}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"to the right", {5, 0, 0}, {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PWorldMatrix self;
    PWorldMatrix target;
    const float placed[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {c.target[0], c.target[1], c.target[2], 1}};
    target.setMatrix(placed);
    self.lookAtWorldMatrix(target);
    float rows[4][4];
    self.getMatrix(rows);
    expectRows(rows, c.expected);
  }
  // Scale on the axes is lost; the translation stays.
  PWorldMatrix scaled;
  const float big[4][4] = {{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, {1, 2, 3, 1}};
  scaled.setMatrix(big);
  PWorldMatrix target;
  const float at[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 6, -2, 1}};
  target.setMatrix(at);
  scaled.lookAtWorldMatrix(target);
  float rows[4][4];
  scaled.getMatrix(rows);
  for (int32_t axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(std::sqrt(rows[axis][0] * rows[axis][0] + rows[axis][1] * rows[axis][1] + rows[axis][2] * rows[axis][2]),
                1.0f, 1e-5f);
  }
  EXPECT_FLOAT_EQ(rows[3][0], 1);
  EXPECT_FLOAT_EQ(rows[3][1], 2);
  EXPECT_FLOAT_EQ(rows[3][2], 3);
}

// Runs a registered script method with the receiver and arguments already pushed.
int32_t callMethod(lua_State* state, PClassDescriptor& cls, const char* name) {
  cls.registerClass();
  const PClassCallable* method = cls.findOwnMethod(name);
  EXPECT_NE(method, nullptr) << name;
  return method != nullptr ? method->m_caller->callFromScript(state) : 0;
}

class WorldMatrixScript : public ::testing::Test {
protected:
  void SetUp() override {
    m_state = luaL_newstate();
    PScripting::registerObjectBinding(m_state);
  }
  void TearDown() override { lua_close(m_state); }
  lua_State* m_state = nullptr;
};

TEST_F(WorldMatrixScript, SetAndGetMatrixThroughScriptValues) {
  PClassDescriptor& cls = PWorldMatrix::staticClassDescriptor();
  PWorldMatrix matrix;
  const float any[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  PScripting::pushRadadObject(m_state, &matrix, &cls);
  PScripting::pushScriptMatrix(m_state, any);
  EXPECT_EQ(callMethod(m_state, cls, "setMatrix"), 0);
  EXPECT_EQ(lua_gettop(m_state), 0);

  PScripting::pushRadadObject(m_state, &matrix, &cls);
  ASSERT_EQ(callMethod(m_state, cls, "getMatrix"), 1);
  float rows[4][4];
  std::memcpy(rows, PScripting::getScriptMatrix(m_state, -1), sizeof rows);
  lua_pop(m_state, 1);
  const float expected[4][4] = {{1, 2, 3, 0}, {5, 6, 7, 0}, {9, 10, 11, 0}, {13, 14, 15, 1}};
  expectRows(rows, expected);

  // Anything but a matrix value reads as all zeros.
  PScripting::pushRadadObject(m_state, &matrix, &cls);
  lua_pushnumber(m_state, 3);
  callMethod(m_state, cls, "setMatrix");
  const float zeros[12] = {};
  EXPECT_EQ(std::memcmp(matrix.m_matrix, zeros, sizeof zeros), 0);
}

// A method given fewer values than it reads gets nils: here no receiver, so
// the local just below the call is left alone.
TEST_F(WorldMatrixScript, MissingArgumentsReadAsNil) {
  PClassDescriptor& cls = PWorldMatrix::staticClassDescriptor();
  cls.registerClass();
  PWorldMatrix matrix;
  const float placed[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}};
  matrix.setMatrix(placed);
  PScripting::pushRadadObject(m_state, &matrix, &cls);
  lua_setglobal(m_state, "m");
  ASSERT_EQ(luaL_dostring(m_state, "local f = m.setMatrix\nlocal t = m\nf()\n"), LUA_OK)
      << lua_tostring(m_state, -1);
  float rows[4][4];
  matrix.getMatrix(rows);
  expectRows(rows, placed);
}

TEST_F(WorldMatrixScript, LookAtTakesAWorldMatrixObject) {
  PClassDescriptor& cls = PWorldMatrix::staticClassDescriptor();
  PWorldMatrix self;
  PWorldMatrix target;
  const float placed[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}};
  target.setMatrix(placed);
  PScripting::pushRadadObject(m_state, &self, &cls);
  PScripting::pushRadadObject(m_state, &target, &cls);
  callMethod(m_state, cls, "lookAtWorldMatrix");
  float rows[4][4];
  self.getMatrix(rows);
  EXPECT_NEAR(rows[2][0], -1.0f, 1e-6f);
  EXPECT_NEAR(rows[0][2], 1.0f, 1e-6f);

  // Registration order of the script methods.
  const char* names[] = {"getMatrix", "setMatrix", "setMatrix4x3", "lookAtWorldMatrix"};
  for (const char* name : names) {
    EXPECT_NE(cls.findOwnMethod(name), nullptr) << name;
  }
  EXPECT_NE(cls.findDataMember("m_matrix"), nullptr);
}

TEST(NameComponent, OwnsItsTextAndLeavesTheListWhenDestroyed) {
  PNameComponent first;
  ASSERT_TRUE(first.setName("door"));
  first.linkIntoNameList();
  {
    PNameComponent second;
    second.linkIntoNameList();
    second.linkIntoNameList();  // once only
    EXPECT_EQ(first.nextInNameList(), &second);
    EXPECT_EQ(second.nextInNameList(), nullptr);
  }
  EXPECT_EQ(first.nextInNameList(), nullptr);
  EXPECT_STREQ(first.name(), "door");
  bool found = false;
  for (PNameComponent* c = PNameComponent::firstInNameList(); c != nullptr; c = c->nextInNameList()) {
    found = found || c == &first;
  }
  EXPECT_TRUE(found);
}

// Each entry lists its object with the sub-objects collected for it, in its
// own range of the sub-object list.
TEST(InstancesComponent, EachEntryKeepsTheSubObjectsCollectedForIt) {
  Plain objects[6];
  auto typed = [&](uint32_t i) { return PTypedObject{&objects[i], &Plain::staticClassDescriptor()}; };
  const PTypedObject firstSubs[] = {typed(1), typed(2), typed(3)};
  const PTypedObject thirdSubs[] = {typed(5), typed(1)};
  struct Case {
    uint32_t object;
    const PTypedObject* subs;
    uint32_t count;
    uint32_t firstSubObject;
  };
  const Case cases[] = {{0, firstSubs, 3, 0}, {4, nullptr, 0, 3}, {2, thirdSubs, 2, 3}};
  PInstancesComponent component;
  for (const Case& c : cases) {
    ASSERT_EQ(component.addInstance(typed(c.object), c.subs, c.count), kResultOk);
  }
  ASSERT_EQ(component.instanceCount(), 3u);
  ASSERT_EQ(component.m_subObjects.count(), 5u);
  for (uint32_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    const PInstanceEntry& entry = component.instance(i);
    EXPECT_EQ(entry.m_object.m_base, static_cast<PBase*>(&objects[c.object]));
    EXPECT_EQ(entry.m_firstSubObject, c.firstSubObject);
    ASSERT_EQ(entry.m_subObjectCount, c.count);
    for (uint32_t k = 0; k < c.count; ++k) {
      EXPECT_EQ(component.subObject(entry, k)->m_base, c.subs[k].m_base) << "entry " << i << " sub " << k;
    }
    EXPECT_EQ(component.subObject(entry, c.count), nullptr);
  }

  // A sub-object count past the list's limit is refused before anything is
  // read, and both lists stay as they were.
  EXPECT_EQ(component.addInstance(typed(0), firstSubs, 0x7FFFFFFFu), kResultOutOfRange);
  EXPECT_EQ(component.instanceCount(), 3u);
  EXPECT_EQ(component.m_subObjects.count(), 5u);
  EXPECT_EQ(component.subObject(component.instance(2), 1)->m_base, static_cast<PBase*>(&objects[1]));
}

} // namespace
} // namespace Radad
