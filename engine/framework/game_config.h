// A game's configuration as asset data can carry it: the input maps the game
// offers and the one in use. Only its reflection reads it.
#pragma once

#include "engine/container/array.h"
#include "engine/framework/input_mapper.h"

namespace Radad::PGame {

class PGameConfig : public PBase {
public:
  PArray<PInputs::PInputMap*> m_inputMaps;  // owned pointer array (the maps are not owned)
  PInputs::PInputMap* m_inputMap = nullptr;

  static PClassDescriptor& staticClassDescriptor();
};

} // namespace Radad::PGame
