// Radad::PGameplay::PAttachableComponent: makes its entity, or one scene node,
// follow another object with a fixed offset applied in the target's space: a
// scene node (or a named node below it), a bone of a mesh instance, or a mesh
// instance's own world matrix. Scripts attach and detach it; the world update
// moves every attachable component once per frame, and scripts may call its
// update too. The targets are raw pointers to objects of any cluster: their
// owner keeps them alive while attached. Main thread only.
#pragma once

#include <cstdint>

#include "engine/cluster/cluster.h"
#include "engine/container/tagged_pointer.h"
#include "engine/math/vector_types.h"
#include "engine/scene/entity.h"

namespace Radad {
class PNode;
namespace PRendering {
class PMeshInstance;
}
} // namespace Radad

namespace Radad::PGameplay {

class alignas(16) PAttachableComponent : public PComponent {
public:
  PAttachableComponent();
  // A copy holds its own copy of the target name.
  PAttachableComponent(const PAttachableComponent& other);
  PAttachableComponent& operator=(const PAttachableComponent& other);
  // Frees the target name; leaves the entity.
  ~PAttachableComponent();

  // Follows the node itself (empty or null name) or the last node of that
  // name among it and its descendants (depth first). 19 when none bears the
  // name, 13 when the name cannot be copied; nothing changes on failure. 0.
  PResult attachToNode(PNode* node, const char* name);
  // Follows the instance's world matrix (empty or null name; 19 when it has
  // none) or the first bone of that name in its mesh (19 when none matches,
  // 13 when the name cannot be copied). 0.
  PResult attachToBoneInMeshInstance(PRendering::PMeshInstance* instance, const char* boneName);
  // Forgets the target and the attached object (null, typed PBase), the name
  // and the bone.
  void detach();
  // Places the node to update, else the entity's world matrix, at the
  // attached object's world matrix times the offset. Nothing when disabled,
  // with nowhere to write, with nothing attached or an attached object of
  // another class.
  void update();

  // The name's text, or null.
  const char* getTargetName() const { return m_targetName.c_str(); }

  static PClassDescriptor& staticClassDescriptor();

  PMatrix4 m_offsetMatrix;
  PTypedObject m_targetObject;
  PString m_targetName;
  PNode* m_nodeToUpdate = nullptr;  // set through reflection only
  int32_t m_boneIndex = -1;
  PTypedObject m_attachedObject;
  bool m_isEnabled = true;

private:
  // Makes the text the target name (null clears): false when out of memory.
  bool setTargetName(const char* name);
};
static_assert(sizeof(PAttachableComponent) == 160 && alignof(PAttachableComponent) == 16);

} // namespace Radad::PGameplay
