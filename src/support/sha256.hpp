#pragma once
// SHA-256 (FIPS 180-4), to hold a fetched file to the checksum pinned for it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelvane {

class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  // The digest as 64 lower-case hexadecimal digits; ends the hashing.
  std::string hex();

 private:
  void block(const unsigned char* data);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes hashed so far
};

std::string sha256_hex(std::string_view bytes);

// The digest of a whole file, read in pieces; nothing when it cannot be read.
std::optional<std::string> file_sha256(const std::filesystem::path& path);

}  // namespace zelvane
