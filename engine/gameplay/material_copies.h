// The per-instance copies of the materials registered for instantiation: while
// one hierarchy is instantiated, each registered material its cloned meshes
// use is copied once into the instantiation cluster, so the instance's
// parameters can differ from the template's and from other instances'.
#pragma once

#include "engine/container/array.h"
#include "engine/container/freelist.h"
#include "engine/container/red_black_tree.h"

namespace Radad {
class PCluster;
namespace PRendering {
class PMaterial;
}
} // namespace Radad

namespace Radad::PGameplay {

// Source material -> copy for the duration of one instantiation. The copies
// themselves belong to the instance: they are listed in its clone set and
// stay in the cluster when this map goes.
class PMaterialCopies {
public:
  // New copies are appended to copies (the clone set's materials).
  PMaterialCopies(PArray<PRendering::PMaterial*>& copies, PCluster& cluster);
  // Frees the map's nodes.
  ~PMaterialCopies();
  PMaterialCopies(const PMaterialCopies&) = delete;
  PMaterialCopies& operator=(const PMaterialCopies&) = delete;

  // The material a cloned reference to source uses: source itself when it is
  // null or not registered for instantiation; otherwise this instance's copy,
  // made on first use (same effect, the source's parameter bytes). When no
  // copy can be made the reference keeps sharing the source.
  PRendering::PMaterial* materialFor(PRendering::PMaterial* source);
  // Points the reference at materialFor(*reference).
  void redirect(PRendering::PMaterial** reference);

private:
  PRendering::PMaterial* makeCopy(PRendering::PMaterial& source);

  PArray<PRendering::PMaterial*>& m_copies;
  PCluster& m_cluster;
  PRedBlackTree m_map;
  PFreelist m_nodes;
};

} // namespace Radad::PGameplay
