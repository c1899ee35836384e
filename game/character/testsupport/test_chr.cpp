#include "game/character/testsupport/test_chr.h"

#include "game/character/chr_records.h"

#include "game/character/chr_static.h"

int32_t CTestSkeleton::findJoint(const uint8_t* boneEntry) const {
  if (!boneEntry)
    return -1;
  const int32_t j = boneEntry[0] - '0';
  return j >= 0 && j < static_cast<int32_t>(joints.size()) ? j : -1;
}

void CTestSkeleton::updateJoint(int32_t) const { ++updates; }

bool CTestSkeleton::getJointMatrix(int32_t joint, mat44* out) const {
  if (joint < 0 || joint >= static_cast<int32_t>(joints.size()))
    return false;
  *out = joints[static_cast<size_t>(joint)];
  return true;
}

int32_t CTestSkeleton::addJoint(const float4& offset) {
  mat44 m{};
  m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
  m.rows[3].x = offset.x;
  m.rows[3].y = offset.y;
  m.rows[3].z = offset.z;
  joints.push_back(m);
  return static_cast<int32_t>(joints.size()) - 1;
}

CTestChr::CTestChr(CChrBase** cell, uint32_t key, int32_t ownerPeer) : m_key(key) {
  holderCell = cell;
  if (cell)
    *cell = this;
  setKeyDefault(key);
  // In play: the main status idles in state 0.
  mainStatus.forceStatus(0, 0, *this);
  setting = &settingRecord;
  charaId = static_cast<int32_t>(key >> 16);
  if (CChrStatic* table = CChrStatic::instance()) {
    m_slot = table->registerChr(this, key, ownerPeer);
    serial = m_slot >= 0 ? table->handleSerial(m_slot) : -1;
  }
}

CSelfHeldTestChr::CSelfHeldTestChr(uint16_t charaId) {
  holderCell = &m_cell;
  m_cell = this;
  setKeyDefault(static_cast<uint32_t>(charaId) << 16);
  serial = charaId;
  mainStatus.forceStatus(0, 0, *this);
}

CTestChr::~CTestChr() {
  joinJob();
  CChrStatic* table = CChrStatic::instance();
  if (table && m_slot >= 0)
    if (const CChrStaticSlot* s = table->slot(m_slot); s && s->chr == this)
      table->releaseChr(m_slot, s->serial);
}

CTestChr& CTestChr::withLevel(uint16_t level, uint16_t subLevel) {
  param.param.level = level;
  param.param.subLevel = subLevel;
  return *this;
}

CTestChr& CTestChr::withHp(int64_t hp, int64_t hpMax) {
  param.param.hpMax = hpMax;
  param.param.hp = hp;
  return *this;
}

CTestChr& CTestChr::withGaugePair(int32_t current, int32_t maximum) {
  param.param.hp2 = current;
  param.param.hp2Max = maximum;
  return *this;
}

CTestChr& CTestChr::withStats(std::initializer_list<int32_t> stats) {
  int32_t i = 0;
  for (int32_t v : stats)
    if (i < CChrParamBase::kStatCount)
      param.param.stats[i++] = v;
  return *this;
}

CTestChr& CTestChr::withRevision(int32_t id, const CHR_PARAM_REVISE_ENTRY& entry, int32_t layer) {
  if (CHR_PARAM_REVISE_ENTRY* e = param.param.revise.entry(layer, id))
    *e = entry;
  return *this;
}

CTestChr& CTestChr::withSettingByte(std::size_t offset, uint8_t value) {
  if (offset < CHR_PARAM_SETTING::kSize)
    settingRecord.bytes[offset] = value;
  return *this;
}

CTestChr& CTestChr::withCondition(int32_t id) {
  setCondition(id, true);
  return *this;
}

CTestChr& CTestChr::withEquipment(int32_t slot, const ITEM_DATA& item) {
  setPartEntry(slot, &item);
  return *this;
}

CTestChr& CTestChr::withSide(int32_t s) {
  side = s;
  return *this;
}

ChrHandle CTestChr::handle() const {
  ChrHandle h;
  const CChrStatic* table = CChrStatic::instance();
  if (!holderCell || !table || m_slot < 0)
    return h;
  h.slot = holderCell;
  h.serial.value = table->handleSerial(m_slot);
  return h;
}

bool CTestChr::bindPosture(const CAttachTable& table, uint32_t setId) {
  if (!posture.bind(table, setId, true))
    return false;
  posture.initJoints(table, &skeleton, position);
  return true;
}

void CTestChr::updateMain() {
  ++bodyRuns[0];
  if (!ownMotionBodies)
    return;
  const float motionScale = getTimeScaleB12();
  applyMotionRequests(motionScale);
  updateModels(motionScale, getTimeScaleB15());
}

void CTestChr::updateMove() {
  ++bodyRuns[1];
  if (ownMoveBodies) {
    CChrBase::updateMove();
    return;
  }
  prevPosition = position;
  position.x += velocity.x;
  position.y += velocity.y;
  position.z += velocity.z;
}

void CTestChr::updateMapCollision() {
  ++bodyRuns[2];
  if (ownMoveBodies) {
    CChrBase::updateMapCollision();
    return;
  }
  posture.advance(&skeleton, position, getRotation(), float4{scale, scale, scale, scale});
}

void CTestChr::updateChrCollision() {
  ++bodyRuns[3];
  if (ownFrameBodies)
    CChrBase::updateChrCollision();
}

void CTestChr::updateLate() {
  ++bodyRuns[4];
  if (ownFrameBodies)
    CChrBase::updateLate();
}

std::vector<CPreviewTarget> filterChrList(const CChrManagerCm& manager, const CChrBase* owner, bool flagSet) {
  std::vector<CPreviewTarget> out;
  for (CChrBase* c = manager.first(); c; c = CChrManagerCm::next(c)) {
    if (c == owner || c->isKeyFlagSet(CChrBase::kKeyFlagLatePhase1) != flagSet)
      continue;
    CPreviewTarget t;
    t.posture = c->posture.recordCount() > 0 ? &c->posture : nullptr;
    t.position = c->position;
    out.push_back(t);
  }
  return out;
}

ScopedPlayerParty::ScopedPlayerParty(std::initializer_list<uint16_t> charaIds)
    : m_section(std::make_unique<CHR_SECTION>()), m_previous(chrSection()) {
  CHR_PARTY_DATA& p = m_section->party;
  p.mainSlot = -1;
  p.side = CChrBase::kSideParty;
  int32_t slot = 0;
  for (uint16_t id : charaIds)
    if (slot < CHR_PARTY_DATA::kSlotCount)
      p.members[slot++] = id;
  bindChrSection(m_section.get());
}

ScopedPlayerParty::~ScopedPlayerParty() { bindChrSection(m_previous); }

CHR_PARTY_DATA& ScopedPlayerParty::party() { return m_section->party; }
