#pragma once
// The requests the REST benchmarks send to their game-shaped world.
#include <string>
#include <vector>

namespace rest_bench {

// What a client of the explorer and a script ask most: entities, the inspector,
// queries by expression and by name, the connection poll.
inline const std::vector<std::string>& requestMix() {
  static const std::vector<std::string> mix = {
      "/entity/Map",
      "/query?expr=Area",
      "/entity/flecs/core/World?values=true&label=true",
      "/query?name=CameraQuery",
      "/entity/MapGrid?try=true&values=true&entity_id=true&type_info=true&inherited=true",
      "/query?expr=Sprite,%3FArea&entity_ids=true",
      "/entity/TestPrefab",
      "/query?name=Move",
  };
  return mix;
}

}  // namespace rest_bench
