// The work a request costs the world's thread: one route answered on a game-shaped
// world, without sockets or queue, for each request of the load benchmark's mix.
// This is what each frame pays per waiting request.
#include <benchmark/benchmark.h>

#include "addons/rest_routes.h"
#include "game_shaped_world.h"
#include "rest_request_mix.h"

namespace {

ecs::rest::HttpRequest parse(const std::string& target) {
  ecs::rest::HttpRequest request;
  request.method = "GET";
  const std::size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) {
    std::string query = target.substr(question + 1);
    for (std::size_t start = 0; start <= query.size();) {
      const std::size_t end = std::min(query.find('&', start), query.size());
      const std::string item = query.substr(start, end - start);
      const std::size_t equals = item.find('=');
      std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
      if (value == "Sprite,%3FArea") value = "Sprite,?Area";
      request.params.emplace_back(item.substr(0, equals), value);
      start = end + 1;
    }
  }
  return request;
}

void BM_Route(benchmark::State& state) {
  ecs_test::GameShapedWorld game;
  flecs::world& world = game.world;
  world.progress();
  const std::string& target = rest_bench::requestMix()[static_cast<std::size_t>(state.range(0))];
  const ecs::rest::HttpRequest request = parse(target);
  state.SetLabel(target);
  for (auto _ : state) {
    ecs::rest::HttpReply reply = ecs::rest::handleRequest(world, request);
    if (reply.status != 200) {
      state.SkipWithError(reply.body.c_str());
      return;
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_Route)->DenseRange(0, 7);

}  // namespace

BENCHMARK_MAIN();
