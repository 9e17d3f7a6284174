#include "records/progress.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "records/number_text.hpp"
#include "records/settings.hpp"

namespace zelvane {

const std::vector<ShopItem> SHOP_ITEMS = {
    {"extra_life", 30}, {"slow_cues", 45}, {"score_boost", 60}, {"hazard_shield", 75}, {"audio_theme", 25},
};

const std::vector<std::string> CONSUMABLE_ITEMS = {"extra_life", "slow_cues", "hazard_shield"};

const Document DEFAULT_PROGRESS = {
    {"coins", 0},
    {"high_score", 0},
    {"total_runs", 0},
    {"owned",
     {{"extra_life", false},
      {"slow_cues", false},
      {"score_boost", false},
      {"hazard_shield", false},
      {"audio_theme", false}}},
    {"consumables", {{"extra_life", 0}, {"slow_cues", 0}, {"hazard_shield", 0}}},
};

namespace {

// A real truncated toward zero, kept inside long long. 2^63 is exactly
// representable as a double, so the comparisons are exact.
long long truncated(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (value >= kLimit) return LLONG_MAX;
  if (value < -kLimit) return LLONG_MIN;
  return static_cast<long long>(std::trunc(value));
}

long long saturating_add(long long a, long long b) {
  long long sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? LLONG_MAX : LLONG_MIN;
  return sum;
}

// A count raised or lowered by a whole amount. A real count stays real and
// keeps its fraction (10.7 coins and 2 paid make 12.7); any other value is
// read by the count rule and stored as a whole number.
Document counted_sum(const Document& stored, long long amount) {
  if (stored.is_number_float()) return stored.get<double>() + static_cast<double>(amount);
  return saturating_add(count_value(stored), amount);
}

// The larger of a stored best score and a new one; a stored real that is not
// beaten stays as it is, fraction and all.
Document best_of(const Document& stored, long long score) {
  if (stored.is_number_float() && !(static_cast<double>(score) > stored.get<double>())) return stored;
  return std::max(count_value(stored), score);
}

const Document* entry_of(const Document& progress, const char* map, std::string_view item) {
  const auto found = progress.find(map);
  if (found == progress.end() || !found->is_object()) return nullptr;
  const auto entry = found->find(std::string(item));
  return entry == found->end() ? nullptr : &*entry;
}

// The consumables map. One that was something else read as no charges at
// all, so it becomes the default map of zero charges before a count is
// stored in it.
Document& consumables_of(Document& progress) {
  Document& consumables = progress["consumables"];
  if (!consumables.is_object()) consumables = DEFAULT_PROGRESS["consumables"];
  return consumables;
}

// The owned map, reset to the default map of nothing owned when it was
// something else, which read as nothing owned anyway.
Document& owned_of(Document& progress) {
  Document& owned = progress["owned"];
  if (!owned.is_object()) owned = DEFAULT_PROGRESS["owned"];
  return owned;
}

}  // namespace

bool is_consumable(std::string_view item) {
  return std::find(CONSUMABLE_ITEMS.begin(), CONSUMABLE_ITEMS.end(), item) != CONSUMABLE_ITEMS.end();
}

int item_price(std::string_view item) {
  for (const auto& entry : SHOP_ITEMS) {
    if (entry.id == item) return entry.price;
  }
  return 0;
}

long long count_value(const Document& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_unsigned()) {
    return static_cast<long long>(std::min<std::uint64_t>(value.get<std::uint64_t>(), LLONG_MAX));
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return truncated(value.get<double>());
  if (value.is_string()) return parse_whole_number(value.get_ref<const std::string&>()).value_or(0);
  return 0;
}

long long progress_count(const Document& progress, const char* key) {
  const auto it = progress.find(key);
  return it == progress.end() ? 0 : count_value(*it);
}

bool progress_owns(const Document& progress, std::string_view item) {
  const Document* entry = entry_of(progress, "owned", item);
  return entry != nullptr && truthy(*entry);
}

long long progress_charges(const Document& progress, std::string_view item) {
  const Document* entry = entry_of(progress, "consumables", item);
  return entry == nullptr ? 0 : count_value(*entry);
}

void migrate_progress(Document& progress) {
  for (const auto& item : CONSUMABLE_ITEMS) {
    if (!progress_owns(progress, item)) continue;
    const long long count = std::max(1LL, progress_charges(progress, item));
    consumables_of(progress)[item] = count;
    progress["owned"][item] = false;
  }
}

Document load_progress_file(const std::filesystem::path& path) {
  Document record = load_json(path, DEFAULT_PROGRESS);
  migrate_progress(record);
  return record;
}

RecordLoad load_progress_record(const std::filesystem::path& path, std::chrono::system_clock::time_point now) {
  RecordLoad load = load_record(path, DEFAULT_PROGRESS, now);
  migrate_progress(load.record);
  return load;
}

void record_purchase(Document& progress, std::string_view item) {
  const std::string id(item);
  progress["coins"] = counted_sum(progress["coins"], -item_price(item));
  if (is_consumable(item)) {
    consumables_of(progress)[id] = saturating_add(progress_charges(progress, item), 1);
  } else {
    owned_of(progress)[id] = true;
  }
}

bool consume_charge(Document& progress, std::string_view item) {
  const long long count = progress_charges(progress, item);
  if (count <= 0) return false;
  Document& stored = progress["consumables"][std::string(item)];
  if (stored.is_number_float()) {
    stored = stored.get<double>() - 1.0;
  } else {
    stored = count - 1;
  }
  return true;
}

long long settle_run(Document& progress, long long score) {
  long long coins = std::max(1LL, score / 10);
  // The boost's ceiling of coins x 1.25, in integers: exact, and free of
  // overflow for any coins a long long score can pay.
  if (progress_owns(progress, "score_boost")) coins += (coins + 3) / 4;
  progress["coins"] = counted_sum(progress["coins"], coins);
  progress["high_score"] = best_of(progress["high_score"], score);
  progress["total_runs"] = counted_sum(progress["total_runs"], 1);
  return coins;
}

}  // namespace zelvane
