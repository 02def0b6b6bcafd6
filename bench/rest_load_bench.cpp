// The REST server under load: 8 clients on loopback, each sending one request after
// the other on a keep-alive connection for the given seconds, against a game-shaped
// world that progresses as fast as it can on the benchmark's thread. Reports
// requests per second, median and 99th-percentile latency, errors (a status other
// than 200, or a request without a reply) and the frame rate without and with the
// load. With `crowd`, 500 idle connections and 100 that trickle a request in one byte
// a second stand around the server all the while (reopened when it closes them).
//
//   build/bench/rest_load_bench                                   (all)
//   build/bench/rest_load_bench --benchmark_filter=seconds:10/frame_work_us:0
//   build/bench/rest_load_bench --benchmark_filter=crowd:1
//
// The bare world's frame takes a fraction of a microsecond, less than one request's
// work on the world's thread, so under load its frame rate measures the request
// work; the variant with a millisecond of work per frame is closer to the game,
// whose frame draws ten thousand tiles.
#include <benchmark/benchmark.h>
#include <flecs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game_shaped_world.h"
#include "rest_request_mix.h"
#include "slow_clients.h"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 8;
constexpr int kIdleConnections = 500;
constexpr int kTricklingConnections = 100;

struct ClientResult {
  std::vector<double> latenciesUs;
  std::int64_t errors = 0;
};

// A blocking TCP socket as a stream for Beast's synchronous reads and writes, which
// give up after the socket's 10 s timeouts (Asio's own sockets would wait on).
class TimedSocket {
 public:
  explicit TimedSocket(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval timeout{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    open_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TimedSocket() { close(fd_); }
  TimedSocket(const TimedSocket&) = delete;
  TimedSocket& operator=(const TimedSocket&) = delete;

  bool open() const { return open_; }

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, boost::system::error_code& error) {
    const asio::mutable_buffer buffer = *asio::buffer_sequence_begin(buffers);
    return result(recv(fd_, buffer.data(), buffer.size(), 0), error);
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers, boost::system::error_code& error) {
    const asio::const_buffer buffer = *asio::buffer_sequence_begin(buffers);
    return result(send(fd_, buffer.data(), buffer.size(), MSG_NOSIGNAL), error);
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    boost::system::error_code error;
    const std::size_t count = read_some(buffers, error);
    if (error) throw boost::system::system_error(error);
    return count;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers) {
    boost::system::error_code error;
    const std::size_t count = write_some(buffers, error);
    if (error) throw boost::system::system_error(error);
    return count;
  }

 private:
  static std::size_t result(ssize_t count, boost::system::error_code& error) {
    if (count > 0) return static_cast<std::size_t>(count);
    error = count == 0 ? boost::system::error_code(asio::error::eof)
                       : boost::system::error_code(errno, boost::system::system_category());
    return 0;
  }

  int fd_;
  bool open_ = false;
};

// One keep-alive connection; a request without a reply within 10 s is an error.
class Client {
 public:
  explicit Client(std::uint16_t port) : port_(port) {}

  // The reply's status, 0 when there was none (the connection is then opened anew).
  int get(const std::string& target) {
    if (!socket_) socket_ = std::make_unique<TimedSocket>(port_);
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    http::response<http::string_body> reply;
    boost::system::error_code error;
    if (!socket_->open()) error = asio::error::connection_refused;
    if (!error) http::write(*socket_, request, error);
    if (!error) http::read(*socket_, buffer_, reply, error);
    if (error || !reply.keep_alive()) {
      socket_.reset();
      buffer_.clear();
    }
    return error ? 0 : reply.result_int();
  }

 private:
  std::uint16_t port_;
  std::unique_ptr<TimedSocket> socket_;
  boost::beast::flat_buffer buffer_;
};

void runClient(std::uint16_t port, int index, const std::atomic<bool>& stop, ClientResult& result) {
  Client client(port);
  const std::vector<std::string>& mix = rest_bench::requestMix();
  result.latenciesUs.reserve(1 << 20);
  for (std::size_t n = static_cast<std::size_t>(index); !stop.load(std::memory_order_relaxed); ++n) {
    const auto start = Clock::now();
    const int status = client.get(mix[n % mix.size()]);
    const auto end = Clock::now();
    if (status != 200) ++result.errors;
    result.latenciesUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
}

double threadCpuSeconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

struct FrameRun {
  double fps;
  double cpuShare;  // of the wall time, how much this thread was on a CPU
};

// `world` progressing flat out on this thread for `duration`.
FrameRun frameRate(flecs::world& world, std::chrono::duration<double> duration) {
  const auto end = Clock::now() + duration;
  std::int64_t frames = 0;
  const double cpuStart = threadCpuSeconds();
  auto now = Clock::now();
  const auto start = now;
  while (now < end) {
    for (int i = 0; i < 16; ++i) world.progress();
    frames += 16;
    now = Clock::now();
  }
  const double wall = std::chrono::duration<double>(now - start).count();
  return {static_cast<double>(frames) / wall, (threadCpuSeconds() - cpuStart) / wall};
}

// range(0): seconds of load; range(1): microseconds of work per frame besides the
// systems' own (0: the bare world, flat out; the game's drawing takes far longer);
// range(2): 1 with the crowd of idle and trickling connections standing by.
void BM_RestLoad(benchmark::State& state) {
  const std::chrono::seconds loadTime(state.range(0));
  const std::chrono::microseconds frameWork(state.range(1));
  const bool withCrowd = state.range(2) != 0;
  for (auto _ : state) {
    ecs_test::GameShapedWorld game({.rest = ecs_test::RestServer::FreePort});
    if (game.port == 0) {
      state.SkipWithError("REST server did not start");
      return;
    }
    flecs::world& world = game.world;
    const std::uint16_t port = game.port;
    if (frameWork.count() > 0) {
      world.system<const MapGrid>("Work").kind(flecs::OnStore).each([frameWork](const MapGrid& grid) {
        const auto until = Clock::now() + frameWork;
        double sum = 0;
        while (Clock::now() < until) {
          for (double cell : grid.cells) sum += cell;
        }
        benchmark::DoNotOptimize(sum);
      });
    }
    frameRate(world, std::chrono::milliseconds(200));  // warm up: pipeline, caches
    const FrameRun idle = frameRate(world, std::chrono::seconds(2));

    std::optional<ecs_test::SlowClients> crowd;
    if (withCrowd) crowd.emplace(port, kIdleConnections, kTricklingConnections);
    std::atomic<bool> stop{false};
    std::vector<ClientResult> results(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.emplace_back(runClient, port, i, std::cref(stop), std::ref(results[static_cast<std::size_t>(i)]));
    }
    const auto start = Clock::now();
    const FrameRun loaded = frameRate(world, loadTime);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    // The clients' last requests still need frames to be answered.
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
      for (std::thread& client : clients) client.join();
      joined = true;
    });
    while (!joined) world.progress();
    joiner.join();
    if (crowd) {
      state.counters["crowd_open"] = crowd->open();
      state.counters["crowd_reopened"] = crowd->reopened();
      crowd.reset();
    }

    std::vector<double> latencies;
    std::int64_t errors = 0;
    for (const ClientResult& result : results) {
      latencies.insert(latencies.end(), result.latenciesUs.begin(), result.latenciesUs.end());
      errors += result.errors;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
      return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1))];
    };
    state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["requests"] = static_cast<double>(latencies.size());
    state.counters["median_us"] = percentile(0.5);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["max_us"] = latencies.empty() ? 0.0 : latencies.back();
    state.counters["errors"] = static_cast<double>(errors);
    const double requestsPerSecond = static_cast<double>(latencies.size()) / seconds;
    state.counters["fps_idle"] = idle.fps;
    state.counters["fps_loaded"] = loaded.fps;
    state.counters["fps_ratio"] = loaded.fps / idle.fps;
    // How much of the wall time the world's thread had a CPU under load, and the
    // time per request it did not spend on frames (request work, hand-offs, and
    // whatever the other threads took from it).
    state.counters["main_cpu_share"] = loaded.cpuShare;
    state.counters["main_us_per_request"] =
        (1.0 - loaded.fps / idle.fps) / requestsPerSecond * 1e6;
  }
}
BENCHMARK(BM_RestLoad)
    ->ArgNames({"seconds", "frame_work_us", "crowd"})
    ->Args({10, 0, 0})
    ->Args({10, 1000, 0})
    ->Args({10, 0, 1})
    ->Args({10, 1000, 1})
    ->Args({2, 0, 0})
    ->Args({2, 1000, 0})
    ->Args({2, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
