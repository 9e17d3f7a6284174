#pragma once
// The Progress record: coins, best score, runs, owned items and charges.
#include <string>
#include <string_view>
#include <vector>

#include "records/json_store.hpp"

namespace zelvane {

struct ShopItem {
  std::string id;
  int price;
  bool consumable;
};

// The item catalogue, in the order in which the shop lists it.
extern const std::vector<ShopItem> SHOP_ITEMS;
extern const std::vector<std::string> CONSUMABLE_ITEMS;
extern const Document DEFAULT_PROGRESS;

bool is_consumable(std::string_view item);
// The catalogue price of an item id; 0 for an id not in the catalogue.
int item_price(std::string_view item);

// A count as the record reads it: integers as they are, reals truncated
// toward zero, true and false as 1 and 0, a text that spells a whole number
// as that number; anything else as 0.
long long count_value(const Document& value);

// Consumables marked owned by an older version become at least one charge.
void migrate_progress(Document& progress);

bool progress_owns(const Document& progress, std::string_view item);
long long progress_charges(const Document& progress, std::string_view item);

// Pays a run's coins into the record (at least 1, the score boost's 1.25
// rounded up), raises the best score and counts the run; returns the coins.
// Writes nothing: the caller saves.
long long settle_run(Document& progress, long long score);

}  // namespace zelvane
