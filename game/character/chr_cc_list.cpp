#include "game/character/chr_cc_list.h"

#include <cmath>
#include <cstring>

#include "game/character/chr_base.h"
#include "game/character/chr_shape_query.h"

// ---- Parameter parts

template <class T>
uint8_t* TChrCcObj<T>::write(uint8_t* block) const {
  std::memcpy(block, &value, sizeof(T));
  return block + sizeof(T);
}

template <class T>
const uint8_t* TChrCcObj<T>::read(const uint8_t* block) {
  std::memcpy(&value, block, sizeof(T));
  return block + sizeof(T);
}

template class TChrCcObj<ChrCcObjChr>;
template class TChrCcObj<ChrCcObjChrSight>;
template class TChrCcObj<ChrCcObjChrRound>;
template class TChrCcObj<ChrCcObjChrSort>;
template class TChrCcObj<ChrCcObjSegment>;
template class TChrCcObj<ChrCcObjChrToChrCylinder>;

uint64_t ChrCcObjChrSort::value(uint32_t i) const {
  uint64_t v = 0;
  if (values != nullptr && i < n)
    std::memcpy(&v, static_cast<const uint8_t*>(values) + 8u * i, sizeof(v));
  return v;
}

uint8_t* CChrCcObjChrSort::write(uint8_t* block) const {
  ChrCcObjChrSort header = value;
  uint8_t* ids = block + sizeof(header);
  uint8_t* values = ids + 4u * value.n;
  header.ids = value.n > 0 ? reinterpret_cast<const uint32_t*>(ids) : nullptr;
  header.values = value.n > 0 ? values : nullptr;
  std::memcpy(block, &header, sizeof(header));
  if (value.n > 0) {
    if (value.ids != nullptr)
      std::memcpy(ids, value.ids, 4u * value.n);
    else
      std::memset(ids, 0, 4u * value.n);
    if (value.values != nullptr)
      std::memcpy(values, value.values, 8u * value.n);
    else
      std::memset(values, 0, 8u * value.n);
  }
  return block + packedSize();
}

const uint8_t* CChrCcObjChrSort::read(const uint8_t* block) {
  std::memcpy(&value, block, sizeof(value));
  return block + packedSize();
}

// ---- The world

namespace {
const ChrCcWorld* g_world = nullptr;

constexpr float kDegToRad = 3.1415927f / 180.0f;

void freeSelection(const ChrCcSelection& s) {
  if (s.owned)
    delete[] s.chrs;
}

ChrCcSelection select(const ChrCcWorld& world, const ChrCcObjChrSort& args) {
  return world.select != nullptr ? world.select(args) : ChrCcSelection{};
}

// Kinds 0 and 1: a fan around a character over a selection; 1 with the
// survivors as the node's list, else -1.
int32_t keepInFan(CChrCcNode& node, ChrCcSelection found, const CChrBase* around, float radius, float halfAngle,
                  int8_t above, int8_t below) {
  if (found.count > 0 && around != nullptr) {
    found.count = queryChrsInFan(found.chrs, found.count, around->position, around->yaw, radius, halfAngle, 0.0f,
                                 static_cast<float>(above), static_cast<float>(below), 0.0f, 0.0f, 0.0f,
                                 ChrShapeMode::kPoints, nullptr, nullptr);
    if (found.count > 0) {
      node.setResultChrs(found);
      return 1;
    }
  }
  freeSelection(found);
  return -1;
}
} // namespace

void setChrCcWorld(const ChrCcWorld* world) {
  g_world = world;
}
const ChrCcWorld* getChrCcWorld() {
  return g_world;
}

// ---- Nodes

CChrCcNode::~CChrCcNode() {
  clearResult();
  if (list != nullptr)
    list->removeFilter(this, false);
}

void CChrCcNode::clearResult() {
  if (resultOwned != 0 && resultKind == kResultChrs)
    delete[] static_cast<CAtkObjBase**>(result);
  result = nullptr;
  resultCount = 0;
  resultOwned = 0;
}

void CChrCcNode::setResultChrs(const ChrCcSelection& selection) {
  clearResult();
  resultKind = kResultChrs;
  result = selection.chrs;
  resultCount = static_cast<uint32_t>(selection.count);
  resultOwned = selection.owned ? 1 : 0;
}

void CChrCcNode::setResultChr(CChrBase* chr) {
  clearResult();
  resultKind = kResultChr;
  result = chr;
  resultCount = chr != nullptr ? 1u : 0u;
}

void CChrCcNode::setResultPoint(const float4& point) {
  clearResult();
  resultKind = kResultPoint;
  m_point = point;
  result = &m_point;
  resultCount = 1;
}

int32_t chrCcEndCallback(CChrCcNode*, uintptr_t) {
  return 0xFF;
}

int32_t runChrCcCheck(CChrCcNode& node, int32_t category) {
  if (node.params == nullptr)
    return -1;
  const uint8_t* at = node.params;
  const ChrCcWorld* world = g_world;
  switch (node.checkKind) {
  case 0: {
    if (category != 1)
      return -1;
    CChrCcObjChrSort sort;
    CChrCcObjChrSight sight;
    sight.read(sort.read(at));
    if (world == nullptr)
      return 1;
    const ChrCcObjChrSight& s = sight.value;
    return keepInFan(node, select(*world, sort.value), s.viewer.get(), s.radius,
                     static_cast<float>(s.halfAngleDegrees) * kDegToRad, s.above, s.below);
  }
  case 1: {
    CChrCcObjChrSort sort;
    CChrCcObjChrRound round;
    round.read(sort.read(at));
    if (world == nullptr)
      return 1;
    const ChrCcObjChrRound& r = round.value;
    return keepInFan(node, select(*world, sort.value), r.centre.get(), r.radius, kShapeNoBound, r.above, r.below);
  }
  case 2: {
    CChrCcObjChrSort sort;
    CChrCcObjSegment segment;
    segment.read(sort.read(at));
    if (world == nullptr)
      return 1;
    const ChrCcSelection found = select(*world, sort.value);
    CChrBase* hit = nullptr;
    for (int32_t i = 0; i < found.count && hit == nullptr && world->modelSegmentTest != nullptr; ++i) {
      CAtkObjBase* obj = found.chrs[i];
      if (obj == nullptr || !obj->isCharacter())
        continue;
      auto* chr = static_cast<CChrBase*>(obj);
      if (world->modelSegmentTest(chr, segment.value.start, segment.value.end))
        hit = chr;
    }
    freeSelection(found);
    if (hit != nullptr)
      node.setResultChr(hit);
    return 1;
  }
  case 3: {
    CChrCcObjChrSort sort;
    sort.read(at);
    if (world != nullptr)
      freeSelection(select(*world, sort.value));
    return 1;
  }
  case 4: {
    CChrCcObjChr chr;
    CChrCcObjChrSort sort;
    CChrCcObjChrSight sight;
    sight.read(sort.read(chr.read(at)));
    if (world == nullptr)
      return 1;
    ChrCcSelection found = select(*world, sort.value);
    if (found.count <= 0) {
      freeSelection(found);
      return 1;
    }
    // The fan runs over the selection; the answer does not depend on what
    // it keeps.
    if (const CChrBase* viewer = sight.value.viewer.get())
      queryChrsInSight(*viewer, found.chrs, found.count, sight.value.radius,
                       static_cast<float>(sight.value.halfAngleDegrees) * kDegToRad,
                       static_cast<float>(sight.value.above), static_cast<float>(sight.value.below));
    freeSelection(found);
    return -1;
  }
  case 5: {
    CChrCcObjChrToChrCylinder part;
    part.read(at);
    const ChrCcObjChrToChrCylinder& p = part.value;
    const CChrBase* from = p.chr.get();
    if (p.chr.isEmpty() || from == nullptr || p.second == nullptr)
      return -1;
    // The segment runs between the two characters.
    float4 start = from->position, end = p.second->position;
    start.y += p.heightOffset;
    end.y += p.heightOffset;
    if (std::fabs(p.pullBack) >= 0.0001f) {
      const float dx = end.x - start.x, dy = end.y - start.y, dz = end.z - start.z;
      const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (length > 0.0f) {
        const float k = p.pullBack / length;
        end.x -= dx * k;
        end.y -= dy * k;
        end.z -= dz * k;
      }
    }
    float4 hit{};
    if (world != nullptr && world->worldSegmentTest != nullptr &&
        world->worldSegmentTest(&hit, start, end, p.filter0, p.filter1, 2))
      node.setResultPoint(hit);
    return 1;
  }
  default:
    // No routine of that kind: the node waits (its timer, when it has
    // one, ends it).
    return 0;
  }
}

// ---- The list

CChrCcList::~CChrCcList() {
  for (CChrCcNode* n = first; n != nullptr;) {
    CChrCcNode* next = n->next;
    n->onListEnd();
    n = next;
  }
  while (first != nullptr)
    removeFilter(first, false);
}

bool CChrCcList::addFilter(CChrCcNode* node, bool withLock) {
  if (node == nullptr)
    return false;
  if (withLock)
    lock();
  if (node->list != nullptr)
    node->list->removeFilter(node, false);
  CChrCcNode* after = nullptr;
  for (CChrCcNode* n = first; n != nullptr && n->priority <= node->priority; n = n->next)
    after = n;
  node->prev = after;
  node->next = after != nullptr ? after->next : first;
  if (node->next != nullptr)
    node->next->prev = node;
  else
    last = node;
  if (after != nullptr)
    after->next = node;
  else
    first = node;
  node->list = this;
  ++count;
  if (withLock)
    unlock();
  return true;
}

void CChrCcList::removeFilter(CChrCcNode* node, bool withLock) {
  if (node == nullptr || node->list != this)
    return;
  if (withLock)
    lock();
  if (node->prev != nullptr)
    node->prev->next = node->next;
  else
    first = node->next;
  if (node->next != nullptr)
    node->next->prev = node->prev;
  else
    last = node->prev;
  node->next = node->prev = nullptr;
  node->list = nullptr;
  --count;
  if (withLock)
    unlock();
}

void CChrCcList::update(float step, int32_t category) {
  const int32_t c = category < 0 ? 0 : category;
  lock();
  for (CChrCcNode* n = first; n != nullptr;) {
    CChrCcNode* next = n->next;
    if (n->state != CChrCcNode::kRunning || n->categoryMask == 0) {
      removeFilter(n, false);
    } else if (c < 8 && (n->categoryMask >> c & 1u) != 0) {
      const int32_t answer = runChrCcCheck(*n, c);
      if (answer < 0) {
        n->state = CChrCcNode::kEnded;
        n->endReason = CChrCcNode::kFailed;
        removeFilter(n, false);
      } else if (answer == 1) {
        n->state = CChrCcNode::kMet;
        next = n->next;
        if (n->callback != nullptr)
          n->callback(n, n->user);
      } else if (n->timer > -0.0001f) {
        n->timer -= step;
        if (n->timer < 0.0001f) {
          n->timer = 0.0f;
          n->state = CChrCcNode::kEnded;
          n->endReason = CChrCcNode::kTimedOut;
        }
      }
    }
    n = next;
  }
  unlock();
}
