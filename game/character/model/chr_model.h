// CChrModel: one level-of-detail model of a character, headless. It keeps
// what the character's model code sets and asks: the humanoid flag, a motion
// table {id -> length, loop start, flags} with the playing motion advancing by
// step x speed, a fade toward a target opacity over frames, an attach table
// (attach-point ids), joint-limit and look-limit tables, part parameters, the
// look (head), eye and face controllers with the motion's root rotation, and
// a record of every presentation call (colours, motions, part parameters,
// fades, effects), so tests and tools can read what the character asked of it.
// Its render base object (CModelBase) holds the joints.
//
// Threads: the owner character changes a model from its own jobs or from the
// frame thread between phases; models are freed only through the model
// manager's deferred delete (chr_model_manager.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "system/math/vec_math.h"
#include "system/model/model_base.h"

// A motion table entry.
struct CChrMotionEntry {
  int32_t id = -1;
  float length = 0.0f;   // frames
  float loopStart = 0.0f; // frame a looping motion restarts at
  uint32_t flags = 0;     // bit 0: loops
  int32_t bank = 0;       // the motion bank (0-3) the entry sits in
};

// One presentation call the model received: its name, two integers and four floats.
struct CChrModelCall {
  std::string op;
  int32_t a = 0;
  int32_t b = 0;
  float f[4] = {};
};

// The attach tables of a model: the attach-point ids the loader lists, in
// index order, and the joints of the 35 attach indexes (-1: the skeleton
// lacks that point; filled by CChrBase::buildBoneIndexTable).
struct CChrModelAttachTable {
  static constexpr int32_t kJointCount = 35;
  CChrModelAttachTable() {
    for (int32_t& j : joints)
      j = -1;
  }
  std::vector<uint32_t> pointIds;
  int32_t joints[kJointCount];
  // The index of a point id, or -1.
  int32_t find(uint32_t pointId) const;
};

// A reference to a named model part: kind 1 with the name, kind 2 none.
struct CChrModelPartName {
  int32_t kind = 2;
  const char* name = nullptr;
};

class CChrModel {
public:
  static constexpr int32_t kJointGroups = 7;
  static constexpr int32_t kColourEntries = 7;

  CChrModel() = default;
  virtual ~CChrModel() = default;
  CChrModel(const CChrModel&) = delete;
  CChrModel& operator=(const CChrModel&) = delete;

  // ---- identity and base object
  virtual bool isHuman() const { return human; }
  // The cloth check: the model's cloth values are usable (a model without cloth passes).
  virtual bool areClothValuesValid() const { return true; }
  // The render base object (null when the model has none).
  CModelBase* getBaseObject() const { return base.get(); }
  // A base object with at least one joint.
  bool hasJointData() const { return base != nullptr && base->hasJointData(); }

  // ---- motions
  const CChrMotionEntry* findMotion(int32_t id) const;
  bool hasMotion(int32_t id) const { return findMotion(id) != nullptr; }
  // The entry of id in one bank, or null.
  const CChrMotionEntry* findMotionInBank(int32_t id, int32_t bank) const;
  // The entry of id for a motion set: bank `set` first; when absent, banks
  // 3, 0 and 2 for set 1 and bank 2 for any other set. Null when none has it.
  const CChrMotionEntry* findMotionForSet(int32_t id, int32_t set) const;
  // Plays a motion request of a character's motion channel: the motion is
  // looked up for the set (false, nothing changes, when it is missing); the
  // base layer (channel 0) starts it at startFrame with the playback speed;
  // the other channels keep their weights only. Not recorded (it runs every
  // time a character changes its motion).
  virtual bool playMotionRequest(int32_t set, int32_t id, float startFrame, float blend, int32_t flag,
                                 int32_t channel, float speed, float weightFrom, float weightTo);
  // Moves the playing motion to frame (clamped to 0..length).
  virtual void seekMotion(float frame);
  // The playing motion's table entry, or null (the entry it was started
  // from, remembered while the table still holds it there).
  const CChrMotionEntry* playingMotion() const {
    const size_t i = static_cast<size_t>(m_playingIndex);
    if (m_playingIndex >= 0 && i < motions.size() && motions[i].id == m_motionId)
      return &motions[i];
    return findPlayingMotion();
  }
  // Starts a motion on a layer (0 the base layer) at frame; blend < 0 starts
  // without blending. False (nothing changes) for a motion not in the table.
  virtual bool playMotion(int32_t id, int32_t layer, float blend, float frame, bool loop);
  // Advances the playing motion by step x motionSpeed and the fade by step.
  virtual void update(float step);
  int32_t motionId() const { return m_motionId; }
  float motionFrame() const { return m_motionFrame; }
  // The playing motion's length in frames (0 when none plays).
  float motionLength() const {
    const CChrMotionEntry* e = playingMotion();
    return e != nullptr ? e->length : 0.0f;
  }
  // A non-looping motion reached its length.
  bool motionEnded() const { return m_motionEnded; }

  // ---- fades
  virtual void startFade(float target, int32_t frames);
  virtual void stopFade();
  bool isFading() const { return m_fadeFramesLeft > 0.0f; }
  float fadeTarget() const { return m_fadeTarget; }
  int32_t fadeFrames() const { return m_fadeFrames; }

  // ---- colours and presentation set-up
  virtual void setColourEntry(int32_t index, const float4& colour, float f0, float f1, float f2, float f3);
  virtual void applyColours();
  virtual void refreshColourLayer(int32_t count);
  virtual void startEffect(int32_t id);
  virtual void configureShading(int32_t kind);
  virtual void rescale(float s);
  virtual void copyStateFrom(const CChrModel& other);
  virtual void refreshLod(int32_t request);
  virtual void reset();
  virtual void prepare();

  // ---- part parameters (target -1: every part)
  virtual void setPartColour(int32_t target, const CChrModelPartName& name, const float values[3], int32_t frames,
                             int32_t variant, bool timed);
  virtual void resetPartColour(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                               bool timed);
  virtual void setPartValue(int32_t target, const CChrModelPartName& name, uint32_t value, int32_t frames,
                            int32_t variant, bool timed);
  virtual void resetPartValue(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                              bool timed);
  virtual void setPartValue3(int32_t target, const CChrModelPartName& name, const float values[3], int32_t frames,
                             int32_t variant, bool timed);
  virtual void resetPartValue3(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                               bool timed);
  virtual void setPartVectorA(int32_t target, const CChrModelPartName& name, const float4& v, int32_t frames,
                              int32_t variant, bool timed);
  virtual void resetPartVectorA(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                                bool timed);
  virtual void setPartVectorB(int32_t target, const CChrModelPartName& name, const float4& v, int32_t frames,
                              int32_t variant, bool timed);
  virtual void resetPartVectorB(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                                bool timed);
  virtual void resetPartVisibility(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                                   bool timed);

  // ---- the move phase
  // The playing motion's root displacement of this frame (model space).
  virtual float4 getRootTranslation() const { return rootTranslation; }
  // Switches the model's toggles A and B (recorded as "toggleA"/"toggleB", a = on).
  virtual void setToggleA(bool on);
  virtual void setToggleB(bool on);
  // Gets ready for the character's move phase (counted in preMoveCount, not
  // recorded: it runs every frame).
  virtual void prepareMove() { ++preMoveCount; }
  // An impulse of kind at point along direction; transform null: none
  // (recorded as "impulse", a = kind, b = 1 with a transform, f = direction).
  virtual void requestImpulse(int32_t kind, const float4& point, const float4& direction, const mat44* transform);

  // ---- the end of the frame
  // Finishes the model's frame once the positions are committed (counted in
  // lateUpdates, not recorded: it runs every frame).
  virtual void lateUpdate() { ++lateUpdates; }
  // Restarts the secondary motion (recorded as "resetSecondary").
  virtual void resetSecondaryMotion();
  // Whether a weapon is attached to hand 0 or 1, and whether it is hidden
  // (false for any other hand).
  virtual bool hasHandWeapon(int32_t hand) const { return hand >= 0 && hand < 2 && handWeapons[hand]; }
  virtual bool isHandWeaponHidden(int32_t hand) const { return hand >= 0 && hand < 2 && handWeaponHidden[hand]; }
  // Attaches the weapon of hand 0 or 1 with its linked bone record at an
  // offset, rotation and scale (recorded as "attachHandWeapon", a = hand,
  // b = 1 with a linked record, f = scale); other hands are ignored.
  virtual void attachHandWeapon(int32_t hand, const void* linked, const float4& position, const float4& rotation,
                                const float4& scale);
  // Hides or shows the weapon of hand 0 or 1 ("hideHandWeapon", a = hand, b = hidden).
  virtual void hideHandWeapon(int32_t hand, bool hidden);
  // Hides (with a fade of that length) or shows model part 0-4
  // ("partHidden", a = part, b = hidden, f = fade); other parts are ignored.
  virtual void setPartHidden(int32_t part, bool hidden, float fade);
  // The carry mode the weapon of hand 0 or 1 is shown in: 0 sheathed, 1
  // drawn, -1 none ("weaponDisplay", a = hand, b = mode).
  virtual void setWeaponDisplay(int32_t hand, int32_t mode);
  // Starts the parts-motion blend of a number ("partsBlend", a = number).
  virtual void startPartsBlend(int32_t number);
  // Starts a flash: strength, kind and its two timers ("flash", a = kind, f = strength, timers).
  virtual void startFlash(float strength, int32_t kind, float timer0, float timer1);
  // Resets state group 0 or 1 of the model ("resetState", a = group).
  virtual void resetState(int32_t group);
  // Puts the parts back to their rest pose and values ("resetParts", a, b).
  virtual void resetParts(int32_t a, int32_t b);
  // Applies a layer state (layer 0 or 1) with four values ("layerState", a = layer, f = values).
  virtual void applyLayerState(int32_t layer, const float values[4]);
  // The sub-model of (a, b); the headless model has none ("subModel", a, b).
  virtual CChrModel* getSubModel(int32_t a, int32_t b);
  // Switches part `part` on or off ("partSwitch", a = part, b = on).
  virtual void setPartSwitch(int32_t part, bool on);
  // Part values the scripts forward through the character: a vector for
  // parts (a, b, c) ("partsVector", a, b, f = vector), a byte for the parts
  // of a mask ("partsByte", a = value, b = mask), a mark of the parts
  // ("markParts"), a byte pair ("bytePair", a, b) and flag bits
  // ("flagBits", a = bits, b = on).
  virtual void setPartsVector(int32_t a, int32_t b, int32_t c, const float4& vector);
  virtual void setPartsByte(uint8_t value, uint32_t mask);
  virtual void markParts();
  virtual void setBytePair(uint8_t a, uint8_t b);
  virtual void setFlagBits(uint32_t bits, uint8_t on);
  // The close-view flag: a humanoid model leaves out some of its parts while
  // the player's character is seen from close by.
  virtual void setCloseView(bool on) { closeView = on; }
  // Submits the model for drawing this frame (counted in drawSubmits).
  virtual void submitDraw() { ++drawSubmits; }

  // ---- placement (the character's position commit)
  // Contact point j (0..3) in model space: false when the model does not
  // supply it (bit j of contactMask clear) or j is out of range.
  bool getContactPoint(int32_t j, float4* out) const;
  // Supplies contact point j (model space); clearContactPoints supplies none.
  void setContactPoint(int32_t j, const float4& point);
  void clearContactPoints() { contactMask = 0; }
  // Where and how the model is drawn: position, rotation (pitch, yaw, roll,
  // 0), scale (four lanes), the reference height and the ground normal that
  // tilts it (the zero vector: upright).
  virtual void setPlacement(const float4& position, const float4& rotation) {
    placePosition = position;
    placeRotation = rotation;
  }
  virtual void setScale4(const float4& s) { placeScale = s; }
  virtual void setReferenceHeight(float height) { referenceHeight = height; }
  virtual void setGroundNormal(const float4& normal) { groundNormal = normal; }
  float4 getGroundNormal() const { return groundNormal; }
  // Brings the joint world transforms up to the placement (secondPass: the
  // second of the frame's two passes); counted, not recorded: it runs every frame.
  virtual void updateTransforms(bool secondPass) {
    ++transformUpdates;
    secondPassUpdates += secondPass ? 1 : 0;
  }
  virtual void postTransformUpdate() { ++postTransformUpdates; }
  // The model settles into a new placement over the next frames.
  virtual void markSettling() { ++settlingMarks; }

  float4 contactPoints[4] = {};
  uint8_t contactMask = 0;
  float4 placePosition{};
  float4 placeRotation{};
  float4 placeScale{1.0f, 1.0f, 1.0f, 0.0f};
  float referenceHeight = 0.0f;
  float4 groundNormal{};
  int32_t transformUpdates = 0;
  int32_t secondPassUpdates = 0;
  int32_t postTransformUpdates = 0;
  int32_t settlingMarks = 0;

  // Calls named op so far.
  int32_t countCalls(const std::string& op) const;
  // The last call named op, or null.
  const CChrModelCall* lastCall(const std::string& op) const;

  // ---- state the character reads and writes
  bool human = true;
  std::unique_ptr<CModelBase> base;
  std::vector<CChrMotionEntry> motions;
  CChrModelAttachTable attachTable;
  // The equipment skeleton some models carry besides their own (null: none).
  std::unique_ptr<CModelBase> secondSkeleton;
  int32_t colourId = -1;
  int32_t colourCount = 0;
  float motionSpeed = 1.0f;
  // The motion controller: the playback speed of the playing motion (the
  // frame advances by step x motionSpeed x playSpeed), its hold flag, the
  // forced parameter (-1: none), the motion-adjust flag, the installed
  // partial-motion entry kind (-1: none) and the status query's answer.
  float playSpeed = 1.0f;
  uint8_t motionHold = 0;
  float forcedMotionParam = -1.0f;
  uint8_t motionAdjust = 0;
  int32_t partialMotionKind = -1;
  bool statusReport = false;
  // The last motion request played: its set, blend, flag, channel and weights.
  struct PlayedRequest {
    int32_t set = -1;
    int32_t id = -1;
    float blend = 0.0f;
    int32_t flag = 0;
    int32_t channel = 0;
    float weightFrom = 0.0f;
    float weightTo = 1.0f;
  } lastRequest;
  int32_t requestPlays = 0;
  float secondarySpeed[2] = {1.0f, 1.0f};
  float opacity = 1.0f;
  float targetOpacity = 1.0f;
  uint8_t outline = 0;
  uint8_t shadow = 0;
  // Set by the character's draw flags each frame: redraw, reduced detail.
  uint8_t refreshFlag = 0;
  uint8_t reducedDetail = 0;
  // The model has its detailed form (fades 9 and 14 reduce detail without it).
  bool hasDetail = true;
  // Value query and factor of the model (its own parameters).
  float value = 0.0f;
  float factor = 1.0f;
  float4 baseVelocity{};
  // Element sets: each element's float value and 16-bit target.
  struct Element {
    float value = 0.0f;
    int16_t target = 0;
  };
  std::vector<Element> elements;
  // Joint limits (radians) per group and axis {min, max}, the axis scale of
  // each group, and the three look-angle limit pairs.
  float jointLimits[kJointGroups][3][2] = {};
  float jointAxisScale[kJointGroups] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float lookLimits[3][2] = {};
  // ---- head and eyes
  // The look (head) controller: where it aims, over how many frames, with
  // which weights; a fade-out of -1 frames means none runs. The eye (gaze)
  // controller the same, with its hold flag. The face controller restarts
  // over a number of frames.
  struct LookController {
    uint8_t active = 0;
    float4 point{};
    float frames = 0.0f;
    float param = 0.0f;
    int32_t target = -1;
    float weights[4] = {};
    float fadeFrames = -1.0f;
    float limits[4] = {};
    float limitA = 0.0f;
    float limitB = 0.0f;
  };
  struct EyeController {
    uint8_t active = 0;
    float4 point{};
    float frames = 0.0f;
    float speed = 0.0f;
    float fadeFrames = -1.0f;
    uint8_t hold = 0;
  };
  // Aims the head at point over frames (target -1: a point, not a character).
  virtual void aimLook(const float4& point, float frames, float param, int32_t target, const float weights[4]);
  // Fades the look out over frames.
  virtual void fadeOutLook(float frames);
  virtual void setLookControllerLimits(const float limits[4], float a, float b);
  // Aims the eyes at point over frames at speed.
  virtual void aimEyes(const float4& point, float frames, float speed);
  virtual void fadeOutEyes(float frames);
  // Restarts the face controller over frames.
  virtual void restartFace(float frames);
  // Recomputes the look data from the look origin and target offset.
  virtual void refreshLookData();

  LookController look;
  EyeController eyes;
  // The head of a humanoid model: face patterns of layer 0 (face) and layer
  // 1 (eyes) with their second values, the hold mask, the automatic animation
  // (blinking) and its restarts, the current part's flag and the flag of head
  // part 10, and the look channel's parameters. Other models ignore the head
  // operations.
  struct Head {
    int32_t patterns[2] = {0, 0};
    int32_t patternValues[2] = {0, 0};
    uint32_t holdMask = 0;
    uint8_t animEnabled = 1;
    int32_t animRestarts = 0;
    uint8_t currentPartOn = 0;
    uint8_t part10Flag = 0;
    uint8_t hasLookChannel = 1;
    int32_t lookKind = 0;
    float lookValues[2] = {0.0f, 0.0f};
    uint32_t lookWord = 0;
  };
  // Face pattern of layer 0 or 1; -1 keeps the pattern or the value.
  void setHeadPattern(int32_t layer, int32_t pattern, int32_t value);
  void setHeadMaskBits(uint32_t bits, bool on);
  void setHeadAnimEnabled(bool on);
  void setHeadPartFlag(bool on);
  void setHeadLookParams(int32_t kind, float a, float b, uint32_t word);
  // The two float values, the flag of both sub-objects and the flag byte.
  void setValueA(float v);
  void setValueB(float v);
  void setSubFlag(uint8_t flag);
  void setFlagByte(uint8_t flag);
  Head head;
  float valueA = 0.0f;
  float valueB = 0.0f;
  uint8_t subFlags[2] = {0, 0};
  uint8_t flagByte = 0;
  // The head-look weights the playing motion allows: 4 layers x 3 kinds (all
  // zero: the motion allows no head look).
  float motionLookWeights[4][3] = {};
  // The face tracks' look entries: a track plays when enabled, and an entry
  // drives the head while its flag is not zero.
  struct FaceLookTrack {
    uint8_t enabled = 0;
    uint8_t entryFlags[4] = {};
  };
  FaceLookTrack faceLookTracks[2];
  int32_t faceRestarts = 0;
  float faceRestartFrames = 0.0f;
  // The face track of a model that has one: its hold flag and timer (frames;
  // positive while running forward, negative while running back).
  uint8_t hasFaceTrack = 0;
  uint8_t faceHold = 0;
  float faceTimer = 0.0f;
  float faceTimerSpan = 0.0f;
  // The two gaze tracks the eyes play (non-zero: a track runs).
  float gazeTracks[2] = {0.0f, 0.0f};
  // The eye point (world) and the model's own yaw, for looks given as directions.
  float4 eyePoint{};
  float frameYaw = 0.0f;
  // The motion state's look origin and target offset, and their base values.
  uint8_t hasMotionState = 0;
  float4 lookBaseOrigin{};
  float4 lookBaseOffset{};
  float4 lookOrigin{};
  float4 lookTargetOffset{};
  int32_t lookRefreshes = 0;
  // The root rotation of this frame's motion: two channels of (pitch, yaw,
  // roll, 0); a channel of all zeros is empty.
  float4 rootRotation[2] = {};

  // The model this one is attached to and its attach index there.
  CChrModel* parentModel = nullptr;
  int32_t parentAttachIndex = -1;
  // Move phase state: the root displacement the motion gives this frame,
  // the toggles and the point of the last impulse.
  float4 rootTranslation{};
  // Loops the base layer's motion plays before it may end (0: as the table says).
  int32_t motionLoopCount = 0;
  bool toggleA = false;
  int32_t preMoveCount = 0;
  bool toggleB = false;
  float4 lastImpulsePoint{};
  // End-of-frame state: the hand weapons and their hidden flags, the
  // close-view flag and the late updates and draw submissions so far.
  bool handWeapons[2] = {false, false};
  bool handWeaponHidden[2] = {false, false};
  static constexpr int32_t kParts = 5;
  bool partHidden[kParts] = {false, false, false, false, false};
  // The linked bone record each hand's weapon was attached with, and the carry mode shown.
  const void* handWeaponLinks[2] = {nullptr, nullptr};
  int32_t weaponDisplay[2] = {-1, -1};
  // The partial motion: its id (-1 none), active byte, counter (-1 ended),
  // blend weight and its 16-byte record.
  int32_t partialMotionId = -1;
  uint8_t partialMotionByte = 0;
  int32_t partialMotionCounter = 0;
  float partialBlendWeight = 1.0f;
  uint8_t partialMotionRecord[16] = {};
  // The flash: strength, kind and its two timers.
  float flashStrength = 0.0f;
  int32_t flashKind = 0;
  float flashTimers[2] = {0.0f, 0.0f};
  // Part switches set through setPartSwitch (bit = part, parts 0-31).
  uint32_t partSwitches = 0;
  // The word the character reads back, the byte pair and flag bits set, and
  // the parts-motion data: whether the model has it and the slots of its
  // active part motions.
  int32_t modelWord = 0;
  uint8_t bytePair[2] = {0, 0};
  uint32_t flagBits = 0;
  bool hasPartsMotionData = false;
  std::vector<int32_t> activePartMotions;
  bool closeView = false;
  int32_t lateUpdates = 0;
  int32_t drawSubmits = 0;
  std::vector<CChrModelCall> calls;

private:
  void record(const char* op, int32_t a = 0, int32_t b = 0, float f0 = 0.0f, float f1 = 0.0f, float f2 = 0.0f,
              float f3 = 0.0f);

  const CChrMotionEntry* findPlayingMotion() const;

  int32_t m_motionId = -1;
  // Index of the playing motion's entry in the table (-1: look it up).
  mutable int32_t m_playingIndex = -1;
  int32_t m_motionLayer = 0;
  float m_motionFrame = 0.0f;
  bool m_motionLoop = false;
  bool m_motionEnded = false;
  float m_fadeTarget = 1.0f;
  int32_t m_fadeFrames = 0;
  float m_fadeFramesLeft = 0.0f;
};
