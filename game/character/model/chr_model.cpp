#include "game/character/model/chr_model.h"

int32_t CChrModelAttachTable::find(uint32_t pointId) const {
  for (size_t i = 0; i < pointIds.size(); ++i)
    if (pointIds[i] == pointId)
      return static_cast<int32_t>(i);
  return -1;
}

const CChrMotionEntry* CChrModel::findMotion(int32_t id) const {
  for (const CChrMotionEntry& e : motions)
    if (e.id == id)
      return &e;
  return nullptr;
}

const CChrMotionEntry* CChrModel::findMotionInBank(int32_t id, int32_t bank) const {
  for (const CChrMotionEntry& e : motions)
    if (e.id == id && e.bank == bank)
      return &e;
  return nullptr;
}

const CChrMotionEntry* CChrModel::findMotionForSet(int32_t id, int32_t set) const {
  if (const CChrMotionEntry* e = findMotionInBank(id, set))
    return e;
  if (set != 1)
    return findMotionInBank(id, 2);
  for (int32_t bank : {3, 0, 2})
    if (const CChrMotionEntry* e = findMotionInBank(id, bank))
      return e;
  return nullptr;
}

const CChrMotionEntry* CChrModel::findPlayingMotion() const {
  const CChrMotionEntry* e = findMotion(m_motionId);
  m_playingIndex = e != nullptr ? static_cast<int32_t>(e - motions.data()) : -1;
  return e;
}

bool CChrModel::playMotionRequest(int32_t set, int32_t id, float startFrame, float blend, int32_t flag,
                                  int32_t channel, float speed, float weightFrom, float weightTo) {
  const CChrMotionEntry* e = findMotionForSet(id, set);
  if (e == nullptr)
    return false;
  lastRequest = PlayedRequest{set, id, blend, flag, channel, weightFrom, weightTo};
  ++requestPlays;
  if (channel == 0) {
    m_motionId = id;
    m_playingIndex = static_cast<int32_t>(e - motions.data());
    m_motionLayer = 0;
    m_motionFrame = startFrame < 0.0f ? 0.0f : (startFrame > e->length ? e->length : startFrame);
    m_motionLoop = (e->flags & 1u) != 0;
    m_motionEnded = false;
    playSpeed = speed;
  }
  return true;
}

void CChrModel::seekMotion(float frame) {
  const CChrMotionEntry* e = playingMotion();
  if (e == nullptr)
    return;
  m_motionFrame = frame < 0.0f ? 0.0f : (frame > e->length ? e->length : frame);
  m_motionEnded = false;
}

bool CChrModel::playMotion(int32_t id, int32_t layer, float blend, float frame, bool loop) {
  record("playMotion", id, layer, blend, frame, loop ? 1.0f : 0.0f);
  if (findMotion(id) == nullptr)
    return false;
  if (layer == 0) {
    m_motionId = id;
    m_playingIndex = -1;
    m_motionLayer = layer;
    m_motionFrame = frame;
    m_motionLoop = loop;
    m_motionEnded = false;
  }
  return true;
}

void CChrModel::update(float step) {
  if (const CChrMotionEntry* e = playingMotion(); e != nullptr && !m_motionEnded) {
    m_motionFrame += step * motionSpeed * playSpeed;
    if (m_motionFrame >= e->length) {
      const float span = e->length - e->loopStart;
      if (m_motionLoop && span > 0.0f) {
        while (m_motionFrame >= e->length)
          m_motionFrame -= span;
      } else {
        m_motionFrame = e->length;
        m_motionEnded = true;
      }
    }
  }
  if (m_fadeFramesLeft > 0.0f && step > 0.0f) {
    const float t = step >= m_fadeFramesLeft ? 1.0f : step / m_fadeFramesLeft;
    opacity += (m_fadeTarget - opacity) * t;
    m_fadeFramesLeft -= step;
    if (m_fadeFramesLeft <= 0.0f) {
      m_fadeFramesLeft = 0.0f;
      opacity = m_fadeTarget;
    }
  }
}

void CChrModel::startFade(float target, int32_t frames) {
  record("fade", frames, 0, target);
  m_fadeTarget = target;
  targetOpacity = target;
  m_fadeFrames = frames;
  if (frames <= 0) {
    opacity = target;
    m_fadeFramesLeft = 0.0f;
  } else {
    m_fadeFramesLeft = static_cast<float>(frames);
  }
}

void CChrModel::stopFade() {
  record("stopFade");
  m_fadeFramesLeft = 0.0f;
}

void CChrModel::setColourEntry(int32_t index, const float4& colour, float f0, float f1, float f2, float f3) {
  record("setColourEntry", index, 0, colour.x, colour.y, colour.z, f0 + f1 + f2 + f3);
}

void CChrModel::applyColours() { record("applyColours"); }

void CChrModel::refreshColourLayer(int32_t count) {
  record("refreshColourLayer", count);
  colourCount = count;
}

void CChrModel::startEffect(int32_t id) { record("startEffect", id); }

void CChrModel::configureShading(int32_t kind) {
  record("configureShading", kind);
  if (base != nullptr)
    base->shadingKind = kind;
}

void CChrModel::rescale(float s) { record("rescale", 0, 0, s); }

void CChrModel::copyStateFrom(const CChrModel& other) {
  record("copyStateFrom", other.m_motionId);
  m_motionId = other.m_motionId;
  m_playingIndex = -1;
  m_motionLayer = other.m_motionLayer;
  m_motionFrame = other.m_motionFrame;
  m_motionLoop = other.m_motionLoop;
  m_motionEnded = other.m_motionEnded;
  playSpeed = other.playSpeed;
  opacity = other.opacity;
  targetOpacity = other.targetOpacity;
}

void CChrModel::refreshLod(int32_t request) { record("refreshLod", request); }
void CChrModel::reset() { record("reset"); }
void CChrModel::prepare() { record("prepare"); }
void CChrModel::resetSecondaryMotion() { record("resetSecondary"); }

bool CChrModel::getContactPoint(int32_t j, float4* out) const {
  if (j < 0 || j >= 4 || (contactMask & (1u << j)) == 0)
    return false;
  *out = contactPoints[j];
  return true;
}

void CChrModel::setContactPoint(int32_t j, const float4& point) {
  if (j < 0 || j >= 4)
    return;
  contactPoints[j] = point;
  contactMask = static_cast<uint8_t>(contactMask | (1u << j));
}

void CChrModel::setPartColour(int32_t target, const CChrModelPartName& name, const float values[3], int32_t frames,
                              int32_t variant, bool timed) {
  record("setPartColour", target, variant, values[0], values[1], values[2], static_cast<float>(frames));
  (void)name;
  (void)timed;
}
void CChrModel::resetPartColour(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                                bool timed) {
  record("resetPartColour", target, variant, static_cast<float>(frames), static_cast<float>(name.kind), timed);
}
void CChrModel::setPartValue(int32_t target, const CChrModelPartName& name, uint32_t v, int32_t frames,
                             int32_t variant, bool timed) {
  record("setPartValue", target, variant, static_cast<float>(v), static_cast<float>(frames),
         static_cast<float>(name.kind), timed);
}
void CChrModel::resetPartValue(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                               bool timed) {
  record("resetPartValue", target, variant, static_cast<float>(frames), static_cast<float>(name.kind), timed);
}
void CChrModel::setPartValue3(int32_t target, const CChrModelPartName& name, const float values[3], int32_t frames,
                              int32_t variant, bool timed) {
  record("setPartValue3", target, variant, values[0], values[1], values[2], static_cast<float>(frames));
  (void)name;
  (void)timed;
}
void CChrModel::resetPartValue3(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                                bool timed) {
  record("resetPartValue3", target, variant, static_cast<float>(frames), static_cast<float>(name.kind), timed);
}
void CChrModel::setPartVectorA(int32_t target, const CChrModelPartName& name, const float4& v, int32_t frames,
                               int32_t variant, bool timed) {
  record("setPartVectorA", target, variant, v.x, v.y, v.z, v.w);
  (void)name;
  (void)frames;
  (void)timed;
}
void CChrModel::resetPartVectorA(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                                 bool timed) {
  record("resetPartVectorA", target, variant, static_cast<float>(frames), static_cast<float>(name.kind), timed);
}
void CChrModel::setPartVectorB(int32_t target, const CChrModelPartName& name, const float4& v, int32_t frames,
                               int32_t variant, bool timed) {
  record("setPartVectorB", target, variant, v.x, v.y, v.z, v.w);
  (void)name;
  (void)frames;
  (void)timed;
}
void CChrModel::resetPartVectorB(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                                 bool timed) {
  record("resetPartVectorB", target, variant, static_cast<float>(frames), static_cast<float>(name.kind), timed);
}
void CChrModel::resetPartVisibility(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                                    bool timed) {
  record("resetPartVisibility", target, variant, static_cast<float>(frames), static_cast<float>(name.kind), timed);
}

int32_t CChrModel::countCalls(const std::string& op) const {
  int32_t n = 0;
  for (const CChrModelCall& c : calls)
    n += c.op == op ? 1 : 0;
  return n;
}

const CChrModelCall* CChrModel::lastCall(const std::string& op) const {
  for (size_t i = calls.size(); i > 0; --i)
    if (calls[i - 1].op == op)
      return &calls[i - 1];
  return nullptr;
}

void CChrModel::aimLook(const float4& point, float frames, float param, int32_t target, const float weights[4]) {
  look.active = 1;
  look.point = point;
  look.frames = frames;
  look.param = param;
  look.target = target;
  for (int32_t i = 0; i < 4; ++i)
    look.weights[i] = weights != nullptr ? weights[i] : 0.0f;
  look.fadeFrames = -1.0f;
  record("aimLook", target, 0, point.x, point.y, point.z, frames);
}

void CChrModel::fadeOutLook(float frames) {
  look.active = 0;
  look.fadeFrames = frames;
  record("fadeOutLook", 0, 0, frames);
}

void CChrModel::setLookControllerLimits(const float limits[4], float a, float b) {
  for (int32_t i = 0; i < 4; ++i)
    look.limits[i] = limits != nullptr ? limits[i] : 0.0f;
  look.limitA = a;
  look.limitB = b;
  record("setLookLimits", 0, 0, a, b);
}

void CChrModel::aimEyes(const float4& point, float frames, float speed) {
  eyes.active = 1;
  eyes.point = point;
  eyes.frames = frames;
  eyes.speed = speed;
  eyes.fadeFrames = -1.0f;
  record("aimEyes", 0, 0, point.x, point.y, point.z, frames);
}

void CChrModel::fadeOutEyes(float frames) {
  eyes.active = 0;
  eyes.fadeFrames = frames;
  record("fadeOutEyes", 0, 0, frames);
}

void CChrModel::restartFace(float frames) {
  ++faceRestarts;
  faceRestartFrames = frames;
  record("restartFace", 0, 0, frames);
}

void CChrModel::setHeadPattern(int32_t layer, int32_t pattern, int32_t value) {
  if (!isHuman() || layer < 0 || layer > 1)
    return;
  if (pattern != -1)
    head.patterns[layer] = pattern;
  if (value != -1)
    head.patternValues[layer] = value;
  record("headPattern", layer, pattern);
}

void CChrModel::setHeadMaskBits(uint32_t bits, bool on) {
  if (!isHuman())
    return;
  head.holdMask = on ? (head.holdMask | bits) : (head.holdMask & ~bits);
}

void CChrModel::setHeadAnimEnabled(bool on) {
  if (!isHuman())
    return;
  if (on)
    ++head.animRestarts;
  head.animEnabled = on ? 1 : 0;
}

void CChrModel::setHeadPartFlag(bool on) {
  if (!isHuman())
    return;
  if (on) {
    head.currentPartOn = 1;
    head.part10Flag = 0;
  } else {
    head.part10Flag = 1;
  }
}

void CChrModel::setHeadLookParams(int32_t kind, float a, float b, uint32_t word) {
  if (!isHuman() || head.hasLookChannel == 0)
    return;
  head.lookKind = kind;
  head.lookValues[0] = a;
  head.lookValues[1] = b;
  head.lookWord = word;
}

void CChrModel::setValueA(float v) {
  if (isHuman())
    valueA = v;
}

void CChrModel::setValueB(float v) {
  if (isHuman())
    valueB = v;
}

void CChrModel::setSubFlag(uint8_t flag) {
  if (isHuman())
    subFlags[0] = subFlags[1] = flag;
}

void CChrModel::setFlagByte(uint8_t flag) {
  if (isHuman())
    flagByte = flag;
}

void CChrModel::refreshLookData() {
  ++lookRefreshes;
  record("refreshLookData");
}

void CChrModel::record(const char* op, int32_t a, int32_t b, float f0, float f1, float f2, float f3) {
  CChrModelCall call;
  call.op = op;
  call.a = a;
  call.b = b;
  call.f[0] = f0;
  call.f[1] = f1;
  call.f[2] = f2;
  call.f[3] = f3;
  calls.push_back(std::move(call));
}

void CChrModel::setToggleA(bool on) {
  record("toggleA", on ? 1 : 0);
  toggleA = on;
}

void CChrModel::setToggleB(bool on) {
  record("toggleB", on ? 1 : 0);
  toggleB = on;
}

void CChrModel::requestImpulse(int32_t kind, const float4& point, const float4& direction, const mat44* transform) {
  record("impulse", kind, transform != nullptr ? 1 : 0, direction.x, direction.y, direction.z);
  lastImpulsePoint = point;
}

void CChrModel::attachHandWeapon(int32_t hand, const void* linked, const float4& position, const float4& rotation,
                                 const float4& scale) {
  (void)position;
  (void)rotation;
  if (hand < 0 || hand >= 2)
    return;
  handWeapons[hand] = true;
  handWeaponLinks[hand] = linked;
  record("attachHandWeapon", hand, linked != nullptr ? 1 : 0, scale.x, scale.y, scale.z);
}

void CChrModel::hideHandWeapon(int32_t hand, bool hidden) {
  if (hand < 0 || hand >= 2)
    return;
  handWeaponHidden[hand] = hidden;
  record("hideHandWeapon", hand, hidden ? 1 : 0);
}

void CChrModel::setPartHidden(int32_t part, bool hidden, float fade) {
  if (part < 0 || part >= kParts)
    return;
  partHidden[part] = hidden;
  record("partHidden", part, hidden ? 1 : 0, fade);
}

void CChrModel::setWeaponDisplay(int32_t hand, int32_t mode) {
  if (hand < 0 || hand >= 2)
    return;
  weaponDisplay[hand] = mode;
  record("weaponDisplay", hand, mode);
}

void CChrModel::startPartsBlend(int32_t number) { record("partsBlend", number); }

void CChrModel::startFlash(float strength, int32_t kind, float timer0, float timer1) {
  flashStrength = strength;
  flashKind = kind;
  flashTimers[0] = timer0;
  flashTimers[1] = timer1;
  record("flash", kind, 0, strength, timer0, timer1);
}

void CChrModel::setPartsVector(int32_t a, int32_t b, int32_t c, const float4& vector) {
  (void)c;
  record("partsVector", a, b, vector.x, vector.y, vector.z, vector.w);
}

void CChrModel::setPartsByte(uint8_t value, uint32_t mask) {
  record("partsByte", value, static_cast<int32_t>(mask));
}

void CChrModel::markParts() { record("markParts"); }

void CChrModel::setBytePair(uint8_t a, uint8_t b) {
  bytePair[0] = a;
  bytePair[1] = b;
  record("bytePair", a, b);
}

void CChrModel::setFlagBits(uint32_t bits, uint8_t on) {
  flagBits = on != 0 ? (flagBits | bits) : (flagBits & ~bits);
  record("flagBits", static_cast<int32_t>(bits), on);
}

void CChrModel::resetState(int32_t group) { record("resetState", group); }
void CChrModel::resetParts(int32_t a, int32_t b) { record("resetParts", a, b); }

void CChrModel::applyLayerState(int32_t layer, const float values[4]) {
  record("layerState", layer, 0, values[0], values[1], values[2], values[3]);
}

CChrModel* CChrModel::getSubModel(int32_t a, int32_t b) {
  record("subModel", a, b);
  return nullptr;
}

void CChrModel::setPartSwitch(int32_t part, bool on) {
  if (part >= 0 && part < 32)
    partSwitches = on ? (partSwitches | (1u << part)) : (partSwitches & ~(1u << part));
  record("partSwitch", part, on ? 1 : 0);
}
