// Radad::PAnnotation: base of the annotations attached to reflected classes
// and members, linked into the annotated object's annotation list.
#pragma once

#include "engine/container/double_list.h"

namespace Radad {

class PAnnotation : public PSimpleDoubleListElement<PAnnotation> {
public:
  // Unlinks the annotation from its list (it ends self-linked).
  virtual ~PAnnotation();
  // The address of the annotation's value.
  virtual const void* getValue() const = 0;
};

} // namespace Radad
