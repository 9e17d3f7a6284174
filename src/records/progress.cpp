#include "records/progress.hpp"

#include <algorithm>
#include <cmath>

namespace zelvane {

const std::vector<ShopItem> SHOP_ITEMS = {
    {"extra_life", 30, true},    {"slow_cues", 45, true},     {"score_boost", 60, false},
    {"hazard_shield", 75, true}, {"audio_theme", 25, false},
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
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) return static_cast<long long>(std::trunc(value.get<double>()));
  return 0;
}

bool progress_owns(const Document& progress, std::string_view item) {
  auto owned = progress.find("owned");
  if (owned == progress.end() || !owned->is_object()) return false;
  auto entry = owned->find(std::string(item));
  return entry != owned->end() && entry->is_boolean() && entry->get<bool>();
}

long long progress_charges(const Document& progress, std::string_view item) {
  auto consumables = progress.find("consumables");
  if (consumables == progress.end() || !consumables->is_object()) return 0;
  auto entry = consumables->find(std::string(item));
  return entry == consumables->end() ? 0 : count_value(*entry);
}

void migrate_progress(Document& progress) {
  for (const auto& item : CONSUMABLE_ITEMS) {
    if (!progress_owns(progress, item)) continue;
    progress["consumables"][item] = std::max(1LL, progress_charges(progress, item));
    progress["owned"][item] = false;
  }
}

long long settle_run(Document& progress, long long score) {
  long long coins = std::max(1LL, score / 10);
  if (progress_owns(progress, "score_boost")) coins = static_cast<long long>(std::ceil(coins * 1.25));
  progress["coins"] = count_value(progress["coins"]) + coins;
  progress["high_score"] = std::max(count_value(progress["high_score"]), score);
  progress["total_runs"] = count_value(progress["total_runs"]) + 1;
  return coins;
}

}  // namespace zelvane
