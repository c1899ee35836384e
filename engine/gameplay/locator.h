// Radad::PGameplay::PLocator: a named marker in a scene (a world matrix, a
// name, a display shape, the next locator of a chain); PLocatorShapeType: the
// six display shapes, made once at start-up and listed newest first.
#pragma once

#include <cstdint>

#include "engine/container/tagged_pointer.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PWorldMatrix;
} // namespace Radad

namespace Radad::PGameplay {

struct PLocatorShapeType {
  const char* m_name;
  PLocatorShapeType* m_next;

  // The six shapes ("Cross", "Cube", "Plane", "Pyramid", "PyramidSide",
  // "Triangle"), registered on first use; the list runs from "Triangle".
  static PLocatorShapeType* first();
  // The shape of exactly that name, or null (null for a null name).
  static PLocatorShapeType* findByName(const char* name);
  // findByName into *out: 0, or 19 when none matches.
  static PResult find(PLocatorShapeType** out, const char* name);
  static PLocatorShapeType& cross();
};

class PLocator : public PBase {
public:
  PLocator();
  // Frees an owned name.
  virtual ~PLocator();
  // Copies hold their own copy of the name (empty when it cannot be allocated).
  PLocator(const PLocator& other);
  PLocator& operator=(const PLocator& other);

  static PClassDescriptor& staticClassDescriptor();

  PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }
  void setLocalToWorldMatrix(PWorldMatrix* matrix) { m_localToWorldMatrix = matrix; }
  // The name's text, null when unset.
  const char* getName() const { return m_name.c_str(); }
  // Stores a copy of the text (null clears the name): 0, 13 when the copy
  // cannot be allocated (the old name stays).
  PResult setName(const char* name);
  PLocator* getNextLocator() const { return m_nextLocator; }
  void setNextLocator(PLocator* next) { m_nextLocator = next; }

  PWorldMatrix* m_localToWorldMatrix = nullptr;
  PString m_name;
  PLocatorShapeType* m_shapeTypes;
  PLocator* m_nextLocator = nullptr;
};

} // namespace Radad::PGameplay
