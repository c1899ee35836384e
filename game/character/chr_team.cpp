#include "game/character/chr_team.h"

#include <atomic>

#include "game/character/chr_base.h"

namespace {
std::atomic<CTeamManager*> g_teamManager{nullptr};
std::atomic<CAreaBoxSet*> g_areaBoxSet{nullptr};
std::atomic<TeamFormation::CTeamFormationData*> g_formationData{nullptr};
// Chara id, owner peer and key bit 14.
constexpr uint32_t kKeyIdentity = 0xFFFF40FFu;
} // namespace

int32_t CTeamBase::addMember(const ChrHandle& handle, bool trace) {
  if (memberCount >= kMaxMembers)
    return -1;
  members[memberCount] = CTeamMemberSlot{handle, static_cast<uint8_t>(trace ? 1 : 0)};
  return memberCount++;
}

int32_t CTeamBase::addMember(CChrBase* chr, bool trace) {
  if (chr == nullptr)
    return -1;
  return addMember(ChrHandle{chr->holderCell, {chr->serial}}, trace);
}

bool CTeamBase::removeMember(const ChrHandle& handle) {
  const CChrBase* chr = handle.get();
  if (chr == nullptr)
    return false;
  bool removed = false;
  int32_t kept = 0;
  int32_t leader = -1;
  const int32_t count = memberCount < kMaxMembers ? memberCount : kMaxMembers;
  for (int32_t i = 0; i < count; ++i) {
    if (members[i].handle.get() == chr) {
      removed = true;
      continue;
    }
    if (i == leaderIndex)
      leader = kept;
    members[kept++] = members[i];
  }
  for (int32_t i = kept; i < count; ++i)
    members[i] = CTeamMemberSlot{};
  memberCount = kept;
  leaderIndex = leader;
  return removed;
}

CChrBase* CTeamBase::memberAt(int32_t index) const {
  if (index < 0 || index >= memberCount || index >= kMaxMembers)
    return nullptr;
  return members[index].handle.get();
}

int32_t CTeamBase::findMemberSlot(uint32_t key) const {
  for (int32_t i = 0; i < memberCount && i < kMaxMembers; ++i) {
    const CChrBase* m = memberAt(i);
    if (m != nullptr && (m->getKey() & kKeyIdentity) == (key & kKeyIdentity))
      return i;
  }
  return -1;
}

CChrBase* CTeamBase::findMemberByKey(uint32_t key) const { return memberAt(findMemberSlot(key)); }

int32_t CTeamBase::collectMembers(CChrBase** out, int32_t maximum, const CChrBase* skip) const {
  int32_t n = 0;
  for (int32_t i = 0; i < memberCount && i < kMaxMembers && n < maximum; ++i) {
    CChrBase* m = memberAt(i);
    if (m != nullptr && m != skip)
      out[n++] = m;
  }
  return n;
}

namespace {
int32_t slotOfHandle(const CTeamBase& team, const ChrHandle& handle) {
  const CChrBase* chr = handle.get();
  if (chr == nullptr)
    return -1;
  const int32_t count = team.memberCount < CTeamBase::kMaxMembers ? team.memberCount : CTeamBase::kMaxMembers;
  for (int32_t i = 0; i < count; ++i)
    if (team.members[i].handle.get() == chr)
      return i;
  return -1;
}
} // namespace

bool CTeamBase::getMemberPlace(float4* out, const ChrHandle& handle, const float* /*tuning*/) const {
  // The formation code stores places already fitted to its tuning.
  const int32_t i = slotOfHandle(*this, handle);
  if (i < 0 || members[i].hasPlace == 0)
    return false;
  if (out != nullptr)
    *out = members[i].place;
  return true;
}

bool CTeamBase::setMemberPlace(const ChrHandle& handle, const float4& place) {
  const int32_t i = slotOfHandle(*this, handle);
  if (i < 0)
    return false;
  members[i].place = place;
  members[i].hasPlace = 1;
  return true;
}

CChrBase* CTeamBase::getLeader2() const {
  if (CChrBase* leader = getLeader())
    return leader;
  for (int32_t i = 0; i < memberCount && i < kMaxMembers; ++i)
    if (CChrBase* m = memberAt(i))
      return m;
  return nullptr;
}

uint32_t CTeamBase::getLeaderKey() const {
  const CChrBase* leader = getLeader();
  return leader != nullptr ? leader->getKey() : 0;
}

bool isTeamLeaderKey(const CTeamBase* team, uint32_t key) {
  if (team == nullptr)
    return false;
  const CChrBase* leader = team->getLeader();
  return leader != nullptr && (leader->getKey() & kKeyIdentity) == (key & kKeyIdentity);
}

bool CTeamManager::registerTeam(CTeamBase* team) {
  for (CTeamBase*& s : m_slots) {
    if (s == nullptr) {
      s = team;
      return true;
    }
  }
  return false;
}

void CTeamManager::unregisterTeam(const CTeamBase* team) {
  for (CTeamBase*& s : m_slots)
    if (s == team)
      s = nullptr;
}

CTeamBase* CTeamManager::findTeam(int32_t id) const {
  if (id == -1)
    return nullptr;
  for (CTeamBase* s : m_slots)
    if (s != nullptr && s->id == id)
      return s;
  return nullptr;
}

CChrBase* CTeamManager::getTeamLeader(int32_t id) const {
  const CTeamBase* team = findTeam(id);
  return team != nullptr ? team->getLeader() : nullptr;
}

CTeamManager* CTeamManager::instance() { return g_teamManager.load(std::memory_order_acquire); }
CTeamManager* CTeamManager::install(CTeamManager* manager) {
  return g_teamManager.exchange(manager, std::memory_order_acq_rel);
}

bool CAreaBoxSet::addBox(const float4& a, const float4& b) {
  if (m_count >= kMaxBoxes)
    return false;
  Box& box = m_boxes[m_count++];
  box.min = float4{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), 0.0f};
  box.max = float4{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), 0.0f};
  return true;
}

bool CAreaBoxSet::contains(const float4& p) const {
  for (int32_t i = 0; i < m_count; ++i) {
    const Box& b = m_boxes[i];
    if (p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z && p.z <= b.max.z)
      return true;
  }
  return false;
}

float CAreaBoxSet::clampHeightToNearest(const float4& p) const {
  const Box* nearest = nullptr;
  float best = 0.0f;
  for (int32_t i = 0; i < m_count; ++i) {
    const Box& b = m_boxes[i];
    const float dx = p.x < b.min.x ? b.min.x - p.x : p.x > b.max.x ? p.x - b.max.x : 0.0f;
    const float dz = p.z < b.min.z ? b.min.z - p.z : p.z > b.max.z ? p.z - b.max.z : 0.0f;
    const float d = dx * dx + dz * dz;
    if (nearest == nullptr || d < best) {
      nearest = &b;
      best = d;
    }
  }
  if (nearest == nullptr)
    return p.y;
  return std::min(std::max(p.y, nearest->min.y), nearest->max.y);
}

CAreaBoxSet* CAreaBoxSet::instance() { return g_areaBoxSet.load(std::memory_order_acquire); }
CAreaBoxSet* CAreaBoxSet::install(CAreaBoxSet* set) { return g_areaBoxSet.exchange(set, std::memory_order_acq_rel); }

namespace TeamFormation {

bool CTeamFormationData::addLink(int32_t memberTeamId, int32_t formationId) {
  if (memberTeamId == -1 || formationId == -1)
    return false;
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_links[i].member == memberTeamId) {
      m_links[i].formation = formationId;
      return true;
    }
  }
  if (m_count >= kMaxLinks)
    return false;
  m_links[m_count++] = Link{memberTeamId, formationId};
  return true;
}

int32_t CTeamFormationData::findFormationOfMember(int32_t teamId) const {
  if (teamId == -1)
    return -1;
  for (int32_t i = 0; i < m_count; ++i)
    if (m_links[i].member == teamId)
      return m_links[i].formation;
  return -1;
}

CTeamFormationData* CTeamFormationData::instance() { return g_formationData.load(std::memory_order_acquire); }

CTeamFormationData* CTeamFormationData::install(CTeamFormationData* data) {
  return g_formationData.exchange(data, std::memory_order_acq_rel);
}

} // namespace TeamFormation

bool CTeamManager::removeFromAllTeams(const ChrHandle& handle) {
  bool any = false;
  for (CTeamBase* team : m_slots)
    if (team != nullptr && team->removeMember(handle))
      any = true;
  return any;
}

bool CTeamManager::addToPartnerTeam(const ChrHandle& handle, int32_t ownerIndex) {
  if (handle.get() == nullptr)
    return false;
  for (CTeamBase* team : m_slots)
    if (team != nullptr && team->kind == CTeamBase::kKindPartner && team->ownerIndex == ownerIndex)
      return team->addMember(handle) >= 0;
  return false;
}
