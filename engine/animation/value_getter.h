// Radad::PValueGetter: reads one value for the animation system through a
// binder: the result of a bound method call, or the value of a bound member.
#pragma once

#include "engine/reflection/type.h"

namespace Radad {

class PBinderValueWrapper;
class PCallBinder;
class PMemberBinder;

class PValueGetter : public PBase {
public:
  // With a call binder: calls it and gives its result wrapper when the call
  // returns 0, else null. With a member binder only: copies the bound
  // member's value into the binder's result wrapper and gives it. Null otherwise.
  PBinderValueWrapper* getValue();

  PCallBinder* m_callBinder = nullptr;
  PMemberBinder* m_memberBinder = nullptr;
};

} // namespace Radad
