// Arbitrary bytes as the cached sound pack. Whatever the unpacker makes of
// them, it may fail only with a DownloadError, and afterwards the sound
// folder holds nothing but sound files under names the unpacker itself
// would choose, and nothing appears anywhere else.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "audio/download.hpp"
#include "audio/pack_unpack.hpp"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "zelvane-unpack-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    root = pattern;
    cache = root / "assets" / "cache";
    sounds = root / "assets" / "sounds";
    pack = cache / fs::path(zelvane::PACK_URL).filename();
    fs::create_directories(cache);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root, cache, sounds, pack;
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
  std::ofstream(s.pack, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  zelvane::DownloadConfig offline;
  offline.base_url = "https://127.0.0.1:9";  // never used: the pack is cached
  try {
    zelvane::download_pack(s.cache, s.sounds, offline);
  } catch (const zelvane::DownloadError&) {
  }
  for (const auto& entry : fs::recursive_directory_iterator(s.root)) {
    if (!is_expected(s, entry)) abort();
  }
  return 0;
}
