#include "support/random.hpp"

namespace zelvane {

Random Random::unseeded() {
  std::random_device device;
  const std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  return Random(seed);
}

double Random::unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

double Random::between(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine_); }

std::size_t Random::index(std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(engine_); }

}  // namespace zelvane
