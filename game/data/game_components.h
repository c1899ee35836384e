// The game's reflected component classes: small records that map and level
// clusters carry beside the engine's own objects. The cluster reader creates
// and fixes up their instances by class name; scripts read them through the
// reflected getters below. An instance's bytes are its cluster image: every
// offset here is also the offset in the file (little-endian), and each class
// begins with the 24-byte Radad::PComponent part.
//
// Descriptors are function-local statics named by their short class name in
// the global namespace. gameConstructComponentDescriptors builds them in their
// fixed order (their class ids follow it); the map and custom-component module
// utilities register them with the engine at start-up. Registration adds each
// member and method once, however often it runs.
#pragma once

#include <cstdint>

#include "engine/container/tagged_pointer.h"
#include "engine/math/vector_types.h"
#include "engine/reflection/builtin_types.h"
#include "engine/scene/entity.h"

namespace Gimmick {

// Placement parameters of a field gimmick.
class GimmickObjectParam : public Radad::PComponent {
public:
  GimmickObjectParam();
  static Radad::PClassDescriptor& staticClassDescriptor();

  Radad::PInt32 getGimmickId() const { return GimmickID; }
  Radad::PUInt16 getGimmickType() const { return GimmickType; }
  Radad::PChar getGimmickStatus() const { return GimmickStatus; }
  Radad::PChar getInitialAnime() const { return InitialAnime; }
  Radad::PInt32 getInitialCollision() const { return InitialCollision; }
  Radad::PInt32 getInitialVisible() const { return InitialVisible; }
  Radad::PInt32 getLoopAnim() const { return LoopAnim; }
  Radad::PInt32 getCircleButtonResponse() const { return CircleButtonResponse; }
  Radad::PInt32 getSaveInitTech() const { return SaveInitTech; }
  Radad::PInt32 getCursorYHeight() const { return CursorYHeight; }
  Radad::PInt32 getGeneralVar1() const { return GeneralVar1; }
  Radad::PInt32 getGeneralVar2() const { return GeneralVar2; }

  Radad::PInt32 GimmickID = 0;         // 24
  Radad::PUInt16 GimmickType = 0;      // 28
  Radad::PChar GimmickStatus = 0;      // 30
  Radad::PChar InitialAnime = 0;       // 31
  Radad::PInt32 InitialCollision = 0;  // 32
  Radad::PInt32 InitialVisible = 0;    // 36
  Radad::PInt32 LoopAnim = 0;          // 40
  Radad::PInt32 CircleButtonResponse = 0; // 44
  Radad::PInt32 SaveInitTech = 0;      // 48
  Radad::PInt32 CursorYHeight = 0;     // 52
  Radad::PInt32 GeneralVar1 = 0;       // 56
  Radad::PInt32 GeneralVar2 = 0;       // 60
};

} // namespace Gimmick

namespace Map {

namespace MAtmospheric {
// An atmospheric volume (fog, floor fog, dust cloud, box or height fog); its
// entity's world matrix gives the box.
class MAtmosphericComponent : public Radad::PComponent {
public:
  MAtmosphericComponent();
  static Radad::PClassDescriptor& staticClassDescriptor();

  Radad::PUInt32 getUniqueId() const { return m_uniqueId; }
  void setUniqueId(Radad::PUInt32 value) { m_uniqueId = value; }
  Radad::PUInt32 getType() const { return m_type; }
  void setType(Radad::PUInt32 value) { m_type = value; }
  float getDensity() const { return m_density; }
  void setDensity(float value) { m_density = value; }
  // (R, G, B, A) / 255.
  Radad::Vector4 getColor() const;
  // Each lane times 255, clamped to 0..255 and truncated (NaN gives 0).
  void setColor(Radad::Vector4 color);

  Radad::PUInt32 m_uniqueId = 0; // 24
  Radad::PUInt32 m_type = 0;     // 28
  float m_density = 0.0f;        // 32
  Radad::PUInt8 m_colorR = 255;  // 36
  Radad::PUInt8 m_colorG = 255;  // 37
  Radad::PUInt8 m_colorB = 255;  // 38
  Radad::PUInt8 m_colorA = 255;  // 39
};
} // namespace MAtmospheric

namespace ClimbingPoint {
// A place a character may climb.
class ClimbingPointComponent : public Radad::PComponent {
public:
  ClimbingPointComponent();
  static Radad::PClassDescriptor& staticClassDescriptor();

  bool getActive() const { return m_bActive; }
  Radad::PUInt32 getClimbingId() const { return m_ClimbingId; }

  bool m_bActive = false;          // 24
  Radad::PUInt32 m_ClimbingId = 0; // 28
};
} // namespace ClimbingPoint

namespace MapAreaName {
// The area whose name the HUD shows while the player is inside.
class AreaNameComponent : public Radad::PComponent {
public:
  AreaNameComponent();
  static Radad::PClassDescriptor& staticClassDescriptor();

  Radad::PInt32 getId() const { return m_Id; }

  Radad::PInt32 m_Id = 0; // 24
};
} // namespace MapAreaName

namespace MapQuestArea {
// A quest's target area.
class QuestAreaComponent : public Radad::PComponent {
public:
  QuestAreaComponent();
  static Radad::PClassDescriptor& staticClassDescriptor();

  Radad::PInt32 getAreaId() const { return AreaId; }

  Radad::PInt32 AreaId = 0; // 24
};
} // namespace MapQuestArea

namespace MapGatherPoint {
// A gathering point.
class GatherPointComponent : public Radad::PComponent {
public:
  GatherPointComponent();
  static Radad::PClassDescriptor& staticClassDescriptor();

  Radad::PInt32 getId() const { return m_id; }

  Radad::PInt32 m_id = 0; // 24
};
} // namespace MapGatherPoint

namespace MapNpcSchedule {
// An area of the NPC schedule.
class NpcScheduleAreaComponent : public Radad::PComponent {
public:
  NpcScheduleAreaComponent();
  static Radad::PClassDescriptor& staticClassDescriptor();

  Radad::PInt32 getId() const { return m_Id; }
  Radad::PInt32 getAttribute() const { return m_Attribute; }

  Radad::PInt32 m_Id = 0;        // 24
  Radad::PInt32 m_Attribute = 0; // 28
};

// A point of the NPC schedule, with its chair and its pair.
class NpcScheduleCoreComponent : public Radad::PComponent {
public:
  NpcScheduleCoreComponent();
  static Radad::PClassDescriptor& staticClassDescriptor();

  Radad::PInt32 getId() const { return m_Id; }
  Radad::PInt32 getChairId() const { return m_ChairId; }
  Radad::PInt32 getPairId() const { return m_PairId; }

  Radad::PInt32 m_Id = 0;      // 24
  Radad::PInt32 m_ChairId = 0; // 28
  Radad::PInt32 m_PairId = 0;  // 32
};
} // namespace MapNpcSchedule

namespace MapVesharArts {
// A point where the magic arts act on the field.
class VesharArtsCompornent : public Radad::PComponent {
public:
  VesharArtsCompornent();
  static Radad::PClassDescriptor& staticClassDescriptor();

  Radad::PUInt8 GetType() const { return type; }
  float GetAttack() const { return attack; }

  Radad::PUInt8 type = 0; // 24
  float attack = 0.0f;    // 28
};
} // namespace MapVesharArts

namespace MSystem {
// Marks an indoor area; no data of its own.
class MIndoorBoundsComponent : public Radad::PComponent {
public:
  MIndoorBoundsComponent();
  static Radad::PClassDescriptor& staticClassDescriptor();
};
} // namespace MSystem

} // namespace Map

namespace CustomComponent {

// The custom-component module's sample: a text and two numbers. The text is
// owned when set here and borrowed when it lies in loaded data.
class Test01Component : public Radad::PComponent {
public:
  Test01Component();
  // A copy owns a copy of an owned text (a borrowed one stays borrowed).
  Test01Component(const Test01Component& other);
  Test01Component& operator=(const Test01Component& other);
  // Frees an owned text.
  ~Test01Component();
  static Radad::PClassDescriptor& staticClassDescriptor();

  Radad::PString getString() const { return m_string; }
  // Stores an owned copy (null text: empty string).
  void setString(Radad::PString text);
  Radad::PUInt32 getNumeric1() const { return m_numeric1; }
  void setNumeric1(Radad::PUInt32 value) { m_numeric1 = value; }
  Radad::PUInt32 getNumeric2() const { return m_numeric2; }
  void setNumeric2(Radad::PUInt32 value) { m_numeric2 = value; }

  Radad::PString m_string;       // 24
  Radad::PUInt32 m_numeric1 = 0; // 32
  Radad::PUInt32 m_numeric2 = 0; // 36
};

} // namespace CustomComponent

// The eleven component classes in construction order.
constexpr int32_t kGameComponentClassCount = 11;
Radad::PClassDescriptor& gameComponentDescriptor(int32_t order);
// Builds the eleven descriptors in their order (once; later calls do nothing).
void gameConstructComponentDescriptors();
// Registration by module: the map's ten classes (the gimmick parameters and the
// nine map components) and the custom-component module's one.
void gameRegisterMapComponentClasses();
void gameRegisterCustomComponentClasses();
