#include "engine/gameplay/locator.h"

#include <cstring>

#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"

namespace Radad::PGameplay {

namespace {

PLocatorShapeType* g_firstShape = nullptr;

PLocatorShapeType* findIn(PLocatorShapeType* head, const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (PLocatorShapeType* s = head; s != nullptr; s = s->m_next) {
    if (std::strcmp(s->m_name, name) == 0) {
      return s;
    }
  }
  return nullptr;
}

// The six shapes, each linked at the head unless its name is registered.
PLocatorShapeType* shapes() {
  static PLocatorShapeType records[6] = {{"Cross", nullptr},       {"Cube", nullptr},
                                         {"Plane", nullptr},       {"Pyramid", nullptr},
                                         {"PyramidSide", nullptr}, {"Triangle", nullptr}};
  static const bool linked = [] {
    for (PLocatorShapeType& r : records) {
      if (findIn(g_firstShape, r.m_name) == nullptr) {
        r.m_next = g_firstShape;
        g_firstShape = &r;
      }
    }
    return true;
  }();
  (void)linked;
  return g_firstShape;
}

} // namespace

PLocatorShapeType* PLocatorShapeType::first() { return shapes(); }

PLocatorShapeType* PLocatorShapeType::findByName(const char* name) { return findIn(shapes(), name); }

PResult PLocatorShapeType::find(PLocatorShapeType** out, const char* name) {
  *out = findByName(name);
  return *out != nullptr ? kResultOk : kResultNotFound;
}

PLocatorShapeType& PLocatorShapeType::cross() { return *findByName("Cross"); }

PLocator::PLocator() : m_shapeTypes(&PLocatorShapeType::cross()) {}

PLocator::~PLocator() { releaseTaggedPointer(&m_name.m_buffer); }

PLocator::PLocator(const PLocator& other)
    : PBase(other), m_localToWorldMatrix(other.m_localToWorldMatrix), m_shapeTypes(other.m_shapeTypes),
      m_nextLocator(other.m_nextLocator) {
  setName(other.getName());
}

PLocator& PLocator::operator=(const PLocator& other) {
  if (this != &other) {
    m_localToWorldMatrix = other.m_localToWorldMatrix;
    setName(other.getName());
    m_shapeTypes = other.m_shapeTypes;
    m_nextLocator = other.m_nextLocator;
  }
  return *this;
}

PResult PLocator::setName(const char* name) {
  if (name == nullptr) {
    resetTaggedPointer(&m_name.m_buffer, 0);
    return kResultOk;
  }
  void* copy = duplicateMemory(name, std::strlen(name) + 1);
  if (copy == nullptr) {
    return kResultOutOfMemory;
  }
  resetTaggedPointer(&m_name.m_buffer, reinterpret_cast<uintptr_t>(copy));
  return kResultOk;
}

namespace {

PWorldMatrix* locatorMatrix(PLocator& l) { return l.getLocalToWorldMatrix(); }
void locatorSetMatrix(PLocator& l, PWorldMatrix* m) { l.setLocalToWorldMatrix(m); }
const char* locatorName(PLocator& l) { return l.getName(); }
PResult locatorSetName(PLocator& l, const char* name) { return l.setName(name); }
PLocator* locatorNext(PLocator& l) { return l.getNextLocator(); }
void locatorSetNext(PLocator& l, PLocator* next) { l.setNextLocator(next); }

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}

void registerLocator(PClassDescriptor& d) {
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_localToWorldMatrix",
                                 compiledMemberOffset(&PLocator::m_localToWorldMatrix), kMemberPointer);
  static PClassDataMember name(d, stringClassDescriptor(), "m_name", compiledMemberOffset(&PLocator::m_name), 0);
  static PClassDataMember next(d, PLocator::staticClassDescriptor(), "m_nextLocator",
                               compiledMemberOffset(&PLocator::m_nextLocator), kMemberPointer);
  static PMethodCallerConcrete<decltype(&locatorMatrix)> c0(&locatorMatrix);
  static PMethodCallerConcrete<decltype(&locatorSetMatrix)> c1(&locatorSetMatrix);
  static PMethodCallerConcrete<decltype(&locatorName)> c2(&locatorName);
  static PMethodCallerConcrete<decltype(&locatorSetName)> c3(&locatorSetName);
  static PMethodCallerConcrete<decltype(&locatorNext)> c4(&locatorNext);
  static PMethodCallerConcrete<decltype(&locatorSetNext)> c5(&locatorSetNext);
  static PClassCallable records[6];
  addMethodOnce(d, records[0], "getLocalToWorldMatrix", &c0);
  addMethodOnce(d, records[1], "setLocalToWorldMatrix", &c1);
  addMethodOnce(d, records[2], "getName", &c2);
  addMethodOnce(d, records[3], "setName", &c3);
  addMethodOnce(d, records[4], "getNextLocator", &c4);
  addMethodOnce(d, records[5], "setNextLocator", &c5);
}

} // namespace

PClassDescriptor& PLocator::staticClassDescriptor() {
  static PClassDescriptorConcrete<PLocator> descriptor("PLocator", registerLocator);
  return descriptor;
}

} // namespace Radad::PGameplay
