#include "engine/container/annotation.h"

namespace Radad {

PAnnotation::~PAnnotation() { unlink(); }

} // namespace Radad
