#pragma once
// The Progress record: coins, best score, runs, owned items and charges.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_store.hpp"

namespace zelvane {

struct ShopItem {
  std::string id;
  int price;
};

// The item catalogue, in the order in which the shop lists it; which items
// are consumables (charges) rather than permanent is CONSUMABLE_ITEMS.
extern const std::vector<ShopItem> SHOP_ITEMS;
extern const std::vector<std::string> CONSUMABLE_ITEMS;
extern const Document DEFAULT_PROGRESS;

bool is_consumable(std::string_view item);
// The catalogue price of an item id; 0 for an id not in the catalogue.
int item_price(std::string_view item);

// A count as the record reads it: integers as they are, reals truncated
// toward zero, true and false as 1 and 0, a text that spells a whole number
// as that number; anything else (null, lists, maps, other texts) as 0.
// Values beyond the range of long long saturate at its ends.
long long count_value(const Document& value);

// A top-level count of the record (coins, high_score, total_runs) read by
// count_value; 0 when the key is absent.
long long progress_count(const Document& progress, const char* key);

// Consumables marked owned by an older version become at least one charge,
// and their owned entry false. A consumables entry that is not a map reads
// as no charges; should a count have to be stored in it, it is first reset
// to the default map of zero charges.
void migrate_progress(Document& progress);

// progress.json at path, loaded over the defaults and migrated. Writes
// nothing.
Document load_progress_file(const std::filesystem::path& path);

// progress.json at path as the game starts with it: load_record's keeping of
// an unreadable file and its previous save, then the migration.
RecordLoad load_progress_record(const std::filesystem::path& path, std::chrono::system_clock::time_point now);

// The truthiness of the item's owned entry; false when the entry is absent
// or owned is not a map.
bool progress_owns(const Document& progress, std::string_view item);
// The item's charge count read by count_value; 0 when the entry is absent or
// consumables is not a map.
long long progress_charges(const Document& progress, std::string_view item);

// Writes a purchase into the record: the price off the coins, then one more
// charge of a consumable or the owned flag of a permanent item. An owned or
// consumables entry that is not a map (a hand-edited file) reads as empty
// and is reset to its default map first. Checks nothing and writes no file:
// the shop decides whether the purchase goes through, and saves.
void record_purchase(Document& progress, std::string_view item);

// Uses one charge: false, with the record untouched, when the item has none.
// A stored real is lowered by 1.0 and stays a real; any other count is
// stored as the integer one below what it reads as. Writes nothing.
bool consume_charge(Document& progress, std::string_view item);

// Pays a run's coins into the record (at least 1, the score boost's 1.25
// rounded up), raises the best score and counts the run; returns the coins.
// score is 0 or more. coins, high_score and total_runs are read by
// count_value and stored as integers, saturating rather than overflowing.
// Writes nothing: the caller saves.
long long settle_run(Document& progress, long long score);

}  // namespace zelvane
