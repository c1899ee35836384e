#include "engine/gameplay/locator.h"

#include "engine/reflection/class_templates.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PGameplay {

PLocatorShapeType* PLocatorShapeType::first() { return &cross(); }
PLocatorShapeType* PLocatorShapeType::findByName(const char*) { return nullptr; }
PResult PLocatorShapeType::find(PLocatorShapeType** out, const char* name) {
  *out = findByName(name);
  return *out != nullptr ? kResultOk : kResultNotFound;
}
PLocatorShapeType& PLocatorShapeType::cross() {
  static PLocatorShapeType shape{"Cross", nullptr};
  return shape;
}

PLocator::PLocator() : m_shapeTypes(&PLocatorShapeType::cross()) {}
PLocator::~PLocator() { releaseTaggedPointer(&m_name.m_buffer); }
PLocator::PLocator(const PLocator& other)
    : m_localToWorldMatrix(other.m_localToWorldMatrix), m_shapeTypes(other.m_shapeTypes),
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
PResult PLocator::setName(const char*) { return kResultOk; }

namespace {
void registerLocator(PClassDescriptor&) {}
} // namespace

PClassDescriptor& PLocator::staticClassDescriptor() {
  static PClassDescriptorConcrete<PLocator> descriptor("PLocator", registerLocator);
  return descriptor;
}

} // namespace Radad::PGameplay
