// Loading ".radad" clusters: every class and member a file describes is
// matched by name against the classes of the running program, differences are
// reported, classes the program lacks are created when the file marks them
// dynamic, and the objects are converted member by member from the file layout
// into the run-time layout.
//
// The copy plans live only as long as one load, so two loads of the same file
// always give the same objects.
#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "engine/framework/utility.h"

namespace Radad {
class PCluster;
}

namespace Radad::PSerialization {

class PStreamReader;

// The serialization module and its process-wide state: loads are refused
// (21) until it has been initialised.
class PUtilitySerialization final : public PUtility {
public:
  PUtilitySerialization() : PUtility("Serialization") {}
  // The module object engine start-up initialises.
  static PUtilitySerialization& getUtility();
  // Registers the reflected header classes, builds the conversion table and
  // sets the ready flag (also usable without engine start-up, e.g. by tools and tests).
  static void initialise();
  static bool isReady();
  // initialise(); 0.
  PResult initialize() override;
  // Empties the conversion table, clears the ready flag and takes the header
  // classes out of the registry; no load may run. 0.
  PResult terminate() override;
};

namespace PBinary {

// Loads the cluster starting at offset in a memory image into cluster; *next
// (when given) receives where the following cluster starts. The objects are
// converted and fixed up, the GPU sections make their device objects, and only
// then is the load finished (objects marked constructed, loaded class
// descriptors and asset references taken in, classes re-pointed). 0, 6 invalid
// data, 9 a section past the image or header-class children that do not fit,
// 13 memory, 19 a class that could not be found or created (also a file that
// does not describe "PClusterHeader", through which the stored header is
// read, and lists whose class a loaded descriptor replaced with one of another
// size: they are dropped), 21 serialization not initialised, else a failed
// device object's result (GPU sections). A failed load leaves the lists already
// made in the cluster, which destroys them.
PResult loadClusterFromImage(const uint8_t* image, uint64_t imageSize, uint64_t offset, PCluster& cluster,
                             uint64_t* next);

// Loads every cluster of an image: the first into cluster, each further one
// into a new cluster appended to its chain.
PResult loadClustersFromImage(const uint8_t* image, uint64_t imageSize, PCluster& cluster);

// Reads the rest of an open stream and loads its clusters like
// loadClustersFromImage. 11 when the stream is not open.
PResult loadCluster(PStreamReader& stream, PCluster& cluster);

} // namespace PBinary
} // namespace Radad::PSerialization
