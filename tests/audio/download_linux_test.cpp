// The first-start downloads against a local HTTPS asset host: the pack and
// its unpacking, the music tracks, and every way a transfer can go wrong.
#include "audio/download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "asset_server.hpp"
#include "audio_fixture.hpp"
#include "audio/music_bank.hpp"
#include "audio/partial_file.hpp"
#include "audio/sound_bank.hpp"
#include "audio/tone.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Entries = std::vector<std::pair<std::string, std::string>>;
using Files = std::map<std::string, std::string>;

const std::string kPackName = "kenney_interfaceSounds.zip";
const Entries kPack = {{"Audio/click_001.ogg", "click"},
                       {"Audio/confirmation_001.ogg", "yes"},
                       {"License.txt", "CC0"}};
const Files kPackSounds = {{"click_001.ogg", "click"}, {"confirmation_001.ogg", "yes"}};

// The files directly in folder, by name, with their contents.
Files folder_files(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = read_bytes(entry.path()).value_or("");
  }
  return files;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Printable bytes that deflate hardly at all, so that an archive holding
// them is nearly as large as they are.
std::string incompressible(std::size_t size) {
  std::string text;
  std::uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += static_cast<char>('!' + (state >> 16) % 90);
  }
  return text;
}

std::string thrown_text(const std::function<void()>& step) {
  try {
    step();
  } catch (const DownloadError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no DownloadError";
  return {};
}

class DownloadTest : public ::testing::Test {
 protected:
  DownloadTest() {
    fs::create_directories(sounds());
    fs::create_directories(music());
  }

  fs::path cache() const { return root_.path() / "assets" / "cache"; }
  fs::path sounds() const { return root_.path() / "assets" / "sounds"; }
  fs::path music() const { return root_.path() / "assets" / "music"; }
  fs::path cache_file() const { return cache() / kPackName; }

  void serve_pack(const Entries& entries = kPack) { make_zip(server_.served(PACK_PATH), entries); }
  void download(const DownloadConfig& config) { download_pack(cache(), sounds(), config); }

  // Every path under the program's folder, relative to it.
  std::set<std::string> tree() const {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
      paths.insert(fs::relative(entry.path(), root_.path()).string());
    }
    return paths;
  }

  void make_tracks_present_except(const std::set<std::string>& missing) {
    for (const auto& track : MUSIC_DOWNLOADS) {
      if (!missing.contains(track.file)) write_bytes(music() / track.file, "");
    }
  }

  TestDeadline deadline_{DOWNLOAD_TEST_LIMIT};
  TempDir root_;
  AssetServer server_;
};

TEST_F(DownloadTest, PackIsFetchedWithTheGamesAgentCachedAndUnpackedWithoutAnotherRequest) {
  serve_pack();
  download(server_.config());
  EXPECT_EQ(read_bytes(cache_file()), read_bytes(server_.served(PACK_PATH)));
  EXPECT_EQ(folder_files(sounds()), kPackSounds);
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].path, PACK_PATH);
  EXPECT_EQ(server_.requests()[0].user_agent, "Vantrel/1.0");

  // A later start with the pack cached unpacks the missing files again from
  // the cache alone, even with the host gone.
  fs::remove(sounds() / "click_001.ogg");
  fs::remove_all(server_.served(PACK_PATH).parent_path());
  download(server_.config());
  EXPECT_EQ(folder_files(sounds()), kPackSounds);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(DownloadTest, RedirectWithinHttpsIsFollowed) {
  serve_pack();
  download(server_.config("redirect"));
  EXPECT_EQ(folder_files(sounds()), kPackSounds);
  ASSERT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests()[1].path, PACK_PATH);
  EXPECT_EQ(server_.requests()[1].user_agent, "Vantrel/1.0");
}

struct TransferFailure {
  const char* name;
  const char* mode;        // the server's behaviour, see asset_server.py
  bool serve_archive;      // false: the host answers 200 with a web page
  // In {exc}; "" where only the transfer library words the reason, and
  // words it differently from version to version: then any reason will do.
  const char* text_part;
};

const TransferFailure kTransferFailures[] = {
    {"NotFound", "gone", true, "HTTP status 404"},
    {"RedirectToPlainHttp", "redirect-http", true, "Protocol \"http\""},
    {"StallMidBody", "stall", true, "timed out"},
    {"ConnectionCutMidBody", "cut", true, ""},
    {"NotAnArchive", "", false, "Not a zip archive"},
};

void PrintTo(const TransferFailure& failure, std::ostream* out) { *out << failure.name; }

class PackTransferFailure : public DownloadTest, public ::testing::WithParamInterface<TransferFailure> {};

// A failed transfer leaves nothing that could count as the pack or a sound,
// so the next start fetches the pack again.
TEST_P(PackTransferFailure, LeavesNoFileAndTheNextStartFetchesAgain) {
  if (GetParam().serve_archive) {
    serve_pack();
  } else {
    server_.serve(PACK_PATH, "<html>Moved elsewhere</html>");
  }
  const std::string reason = thrown_text([&] { download(server_.config(GetParam().mode, 1)); });
  EXPECT_THAT(reason, HasSubstr(GetParam().text_part));
  EXPECT_THAT(reason, Not(IsEmpty()));
  EXPECT_TRUE(fs::is_empty(cache()));
  EXPECT_TRUE(fs::is_empty(sounds()));

  serve_pack();
  download(server_.config());
  EXPECT_EQ(folder_files(sounds()), kPackSounds);
}

INSTANTIATE_TEST_SUITE_P(Download, PackTransferFailure, ::testing::ValuesIn(kTransferFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// As long as a name in a folder may be: 255 bytes.
const std::string kLongestName = std::string(251, 'n') + ".ogg";

// Entry name in the pack, and the file it becomes (empty: skipped).
const std::vector<std::pair<std::string, std::string>> kEntryNames = {
    {"Interface Sounds/", ""},
    {"long/" + kLongestName, kLongestName},
    {"Interface Sounds/Audio/click 1.ogg", "click_1.ogg"},
    {"docs/readme.txt", ""},
    {"a/B.OGG", "B.OGG"},
    {"a/x.ogg", "x.ogg"},
    {"b/x.ogg", ""},  // the first entry of a name wins
    {"deep/nested/folders/n.Wav", "n.Wav"},
    {"../../evil.ogg", "evil.ogg"},
    {"/abs/root.wav", "root.wav"},
    {"win\\dir\\back.WAV", "back.WAV"},
    {"trail\\", ""},
    {"dots/..", ""},
    {"..", ""},
    {"tune.ogg.txt", ""},
    {"existing.ogg", ""},  // already in the sound folder, never replaced
};

TEST_F(DownloadTest, UnpackingKeepsOnlyTheLastComponentOfSoundEntriesInsideTheSoundFolder) {
  Entries entries;
  Files expected = {{"existing.ogg", "kept"}};
  for (const auto& [entry, written] : kEntryNames) {
    entries.emplace_back(entry, "from " + entry);
    if (!written.empty()) expected[written] = "from " + entry;
  }
  make_zip(cache_file(), entries);
  write_bytes(sounds() / "existing.ogg", "kept");

  download(server_.config());

  EXPECT_EQ(folder_files(sounds()), expected);
  std::set<std::string> everything = {"assets", "assets/cache", "assets/cache/" + kPackName, "assets/music",
                                      "assets/sounds"};
  for (const auto& [name, content] : expected) everything.insert("assets/sounds/" + name);
  EXPECT_EQ(tree(), everything);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DownloadTest, EntryFailingItsCrcCheckEndsTheUnpackingAndIsNotWritten) {
  make_zip(cache_file(), {{"one.ogg", "first"}, {"bad.ogg", "damaged"}, {"three.ogg", "third"}}, "bad.ogg");
  EXPECT_THAT(thrown_text([&] { download(server_.config()); }), HasSubstr("CRC"));
  EXPECT_EQ(folder_files(sounds()), (Files{{"one.ogg", "first"}}));
}

TEST_F(DownloadTest, TruncatedCachedPackUnpacksNothingAndStaysCached) {
  make_zip(cache_file(), {{"one.ogg", std::string(4000, 'a')}, {"two.ogg", std::string(4000, 'b')}});
  const auto cut_size = fs::file_size(cache_file()) * 6 / 10;
  fs::resize_file(cache_file(), cut_size);
  EXPECT_FALSE(thrown_text([&] { download(server_.config()); }).empty());
  EXPECT_TRUE(fs::is_empty(sounds()));
  EXPECT_EQ(fs::file_size(cache_file()), cut_size);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DownloadTest, LeftoversOfAnInterruptedStartAreRemovedAndPresentFilesNeverFetched) {
  make_zip(cache_file(), {{"a.ogg", "a"}});
  write_bytes(cache() / (kPackName + ".part"), "half a pack");
  write_bytes(music() / "menu.ogg.part", "half a track");
  make_tracks_present_except({});  // empty files, still present

  download(server_.config());
  prepare_music(music(), server_.config());

  for (const auto& path : tree()) EXPECT_FALSE(path.ends_with(".part")) << path;
  EXPECT_EQ(read_bytes(music() / "menu.ogg"), "");
  EXPECT_TRUE(server_.requests().empty());
}

// Both the temporary names of today and the ".part" names of earlier
// versions.
TEST_F(DownloadTest, LeftoverSoundsGoAtEveryStartAlsoWithoutAPackAttempt) {
  generate_fallbacks(sounds());
  std::set<std::string> fallbacks;
  for (const auto& fallback : FALLBACK_SOUNDS) fallbacks.insert(fallback.file);
  write_bytes(sounds() / "half.ogg.part", "half a sound");
  write_bytes(temporary_path_beside(sounds() / "half.ogg"), "half a sound");
  SoundBank bank(1.0, 1.0, sounds().parent_path(), server_.config());
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(sounds())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, fallbacks);
  EXPECT_TRUE(server_.requests().empty());
}

// The gate answers only once all six missing tracks are being fetched at
// once, and then answers the first arrivals last; the lines still follow the
// table.
TEST_F(DownloadTest, MissingTracksAreFetchedTogetherAndFailuresReportedInTableOrder) {
  const std::string files = "/sites/default/files/";
  const std::string ogg = std::string("OggS") + std::string(3000, '\x01');
  write_bytes(music() / "menu.ogg", "");
  server_.serve(files + "simple_loop.ogg", ogg);
  server_.serve(files + "feel_good_island_loop.ogg", "<html>a web page</html>");

  StdoutCapture out;
  prepare_music(music(), server_.config("gate6"));

  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "Music download skipped for battle_music_01-loop.ogg: HTTP status 404",
                             "Music download skipped for menumusicloop-zarid.ogg: HTTP status 404",
                             "Music download skipped for levelmusicloop-vodadu.ogg: HTTP status 404",
                             "Music download skipped for feel_good_island_loop.ogg: not an Ogg file",
                             "Music download skipped for heroic_pressure_-_short_-_ombrelin.ogg: HTTP status 404",
                         }));
  EXPECT_EQ(folder_files(music()), (Files{{"menu.ogg", ""}, {"simple_loop.ogg", ogg}}));
  ASSERT_EQ(server_.requests().size(), 6u);
  for (const auto& request : server_.requests()) {
    EXPECT_NE(request.path, "/gate6" + files + "menu.ogg");
    EXPECT_EQ(request.user_agent, "Vantrel/1.0");
  }
}

TEST_F(DownloadTest, TrackCutMidTransferLeavesNoFileAndIsFetchedAtTheNextStart) {
  const std::string ogg = std::string("OggS") + std::string(5000, '\x02');
  server_.serve("/sites/default/files/menu.ogg", ogg);
  make_tracks_present_except({"menu.ogg"});
  {
    StdoutCapture out;
    prepare_music(music(), server_.config("cut", 1));
    ASSERT_EQ(out.lines().size(), 1u);
    EXPECT_THAT(out.lines()[0], StartsWith("Music download skipped for menu.ogg: "));
  }
  EXPECT_FALSE(fs::exists(music() / "menu.ogg"));
  EXPECT_EQ(folder_files(music()).size(), MUSIC_DOWNLOADS.size() - 1) << "a temporary file was left";

  StdoutCapture out;
  prepare_music(music(), server_.config());
  EXPECT_TRUE(out.lines().empty());
  EXPECT_EQ(read_bytes(music() / "menu.ogg"), ogg);
}

// A write cut short (a file size limit here, a full disk alike) is reported
// with the name of the file the player would find and the system's reason,
// and leaves no file under any name.
TEST_F(DownloadTest, AWriteCutShortNamesTheFileAndTheSystemsReason) {
  constexpr std::uintmax_t kLimit = 4096;  // bytes
  const std::string sound = incompressible(3 * kLimit);
  struct CutWrite {
    const char* name;
    std::function<void()> prepare;  // in the test, without the limit
    std::function<std::string()> attempt;
    std::string text;
  };
  const auto pack_failure = [&] { return thrown_text([&] { download(server_.config()); }); };
  const CutWrite cases[] = {
      {"pack transfer", [&] { serve_pack({{"Audio/click 1.ogg", sound}}); }, pack_failure,
       "Could not write " + kPackName + ": File too large"},
      {"unpacked entry", [&] { make_zip(cache_file(), {{"Audio/click 1.ogg", sound}}); }, pack_failure,
       "Could not write click_1.ogg: File too large"},
      {"track",
       [&] {
         server_.serve("/sites/default/files/menu.ogg", "OggS" + sound);
         make_tracks_present_except({"menu.ogg"});
       },
       [&] {
         StdoutCapture out;
         prepare_music(music(), server_.config());
         return joined_lines(out.lines());
       },
       "Music download skipped for menu.ogg: Could not write menu.ogg: File too large\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    EXPECT_EQ(text_under_file_size_limit(kLimit, c.attempt), c.text);
  }
  std::set<std::string> expected = {"assets", "assets/cache", "assets/cache/" + kPackName, "assets/music",
                                    "assets/sounds"};
  for (const auto& track : MUSIC_DOWNLOADS) {
    if (track.file != "menu.ogg") expected.insert("assets/music/" + track.file);
  }
  EXPECT_EQ(tree(), expected);
}

// Each single wait on the connection is bounded, not the average speed: a
// track whose bytes come slower than one a second, each well within the
// limit, arrives whole; a host that goes quiet at any point fails after one
// whole limit. The times checked are bounds of correctness, not speed.
constexpr long kWaitLimit = 3;  // seconds

struct WaitCase {
  const char* name;
  const char* mode;       // see asset_server.py; nullptr: a listener that never answers
  // In the failure line; nullptr: the track arrives; "": any reason, where
  // only the transfer library words it, differently from version to version.
  const char* text_part;
};

const WaitCase kWaits[] = {
    {"ByteEvery1200ms", "drip1200", nullptr},
    {"SilentAfterTheFirstByte", "stall", "timed out"},
    {"RequestNeverAnswered", "hush", "timed out"},
    {"HandshakeNeverAnswered", nullptr, ""},
};

void PrintTo(const WaitCase& wait, std::ostream* out) { *out << wait.name; }

class WaitBound : public DownloadTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitBound, OnlyAWholeTimeOutWithoutDataEndsATransfer) {
  const std::string ogg = "OggS\x01\x02";
  server_.serve("/sites/default/files/menu.ogg", ogg);
  make_tracks_present_except({"menu.ogg"});
  const SilentListener listener;
  const DownloadConfig config =
      GetParam().mode != nullptr ? server_.config(GetParam().mode, kWaitLimit) : listener.config(kWaitLimit);

  StdoutCapture out;
  const auto started = std::chrono::steady_clock::now();
  prepare_music(music(), config);
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;

  if (GetParam().text_part == nullptr) {
    EXPECT_THAT(out.lines(), IsEmpty());
    EXPECT_EQ(read_bytes(music() / "menu.ogg"), ogg);
    return;
  }
  ASSERT_EQ(out.lines().size(), 1u);
  const std::string skipped = "Music download skipped for menu.ogg: ";
  EXPECT_THAT(out.lines()[0], StartsWith(skipped));
  EXPECT_GT(out.lines()[0].size(), skipped.size()) << "no reason given";
  EXPECT_THAT(out.lines()[0], HasSubstr(GetParam().text_part));
  EXPECT_FALSE(fs::exists(music() / "menu.ogg"));
  EXPECT_GE(waited.count(), kWaitLimit);
  EXPECT_LT(waited.count(), 2 * kWaitLimit);
}

INSTANTIATE_TEST_SUITE_P(Download, WaitBound, ::testing::ValuesIn(kWaits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirstStartWithoutNetwork, ReportsThePackThenEveryTrackAndFallsBackToTones) {
  const TestDeadline deadline(DOWNLOAD_TEST_LIMIT);
  GameOptions options;
  options.fallback_sounds = false;
  TestGame game(options);
  const auto lines = game.startup_lines();
  ASSERT_EQ(lines.size(), 1 + MUSIC_DOWNLOADS.size());
  EXPECT_THAT(lines[0], StartsWith("Asset download skipped: "));
  for (std::size_t i = 0; i < MUSIC_DOWNLOADS.size(); ++i) {
    EXPECT_THAT(lines[i + 1], StartsWith("Music download skipped for " + MUSIC_DOWNLOADS[i].file + ": "));
  }
  EXPECT_EQ(folder_files(game.root() / "assets" / "sounds").size(), 6u);
  EXPECT_TRUE(fs::is_empty(game.root() / "assets" / "music"));
}

}  // namespace
}  // namespace zelvane::testing
