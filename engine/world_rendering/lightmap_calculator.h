// Lightmap resolution calculators: named strategies that give a surface's
// lightmap resolution, kept in one engine-wide list that the lightmap code
// searches by name. The lightmap module object links its calculators at
// start-up and unlinks them at termination. Main thread only.
#pragma once

#include <cstdint>

namespace Radad::PLightmaps {

class PLightmapResolutionCalculator {
public:
  explicit PLightmapResolutionCalculator(const char* name) : m_name(name) {}
  virtual ~PLightmapResolutionCalculator() = default;
  PLightmapResolutionCalculator(const PLightmapResolutionCalculator&) = delete;
  PLightmapResolutionCalculator& operator=(const PLightmapResolutionCalculator&) = delete;

  // The lightmap's side in texels for a surface of that area in world units.
  virtual uint32_t calculateResolution(float surfaceArea) const = 0;

  // Links the calculator at the head of the list (nothing when it is listed).
  void link();
  // Takes it out of the list wherever it is (nothing when it is not listed).
  void unlink();
  bool isLinked() const;

  const char* m_name;
  PLightmapResolutionCalculator* m_next = nullptr;
};

// The head of the calculator list (null when empty).
PLightmapResolutionCalculator* firstLightmapResolutionCalculator();
// The first listed calculator whose name equals the text exactly; null for a
// null name or when none matches.
PLightmapResolutionCalculator* findLightmapResolutionCalculator(const char* name);

// Registers the lightmap module's classes with the class lookup (none are
// built yet: the call is counted).
void registerLightmapClasses();
uint32_t lightmapClassRegistrationCount();

} // namespace Radad::PLightmaps
