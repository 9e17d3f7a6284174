// Arbitrary bytes as the cached sound pack. Whatever the unpacker makes of
// them, it may fail only with a DownloadError, and afterwards the sound
// folder holds nothing but sound files under names the unpacker itself
// would choose, and nothing appears anywhere else.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "audio/download.hpp"
#include "audio/pack_unpack.hpp"
#include "testkit/test_files.hpp"
#include "testkit/headless.hpp"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  Scratch() { fs::create_directories(cache); }
  zelvane::testing::TempDir folder{"zelvane-unpack-fuzz"};
  fs::path root = folder.path();
  fs::path cache = root / "assets" / "cache";
  fs::path sounds = root / "assets" / "sounds";
  fs::path pack = cache / fs::path(zelvane::PACK_URL).filename();
};

Scratch& scratch() {
  static Scratch folders;
  return folders;
}

bool is_expected(const Scratch& s, const fs::directory_entry& entry) {
  const fs::path& path = entry.path();
  if (path == s.root / "assets" || path == s.cache || path == s.pack || path == s.sounds) return true;
  if (path.parent_path() != s.sounds || !entry.is_regular_file()) return false;
  const std::string name = path.filename().string();
  return zelvane::sound_file_name(name) == name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& s = scratch();
  fs::remove_all(s.sounds);
  fs::create_directories(s.sounds);
  zelvane::testing::write_bytes(s.pack, std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    // The downloads are never used: the pack is cached.
    zelvane::download_pack(s.cache, s.sounds, zelvane::testing::offline_downloads());
  } catch (const zelvane::DownloadError&) {
  }
  for (const auto& entry : fs::recursive_directory_iterator(s.root)) {
    if (!is_expected(s, entry)) abort();
  }
  return 0;
}
