#include "app/vantrel.hpp"
#include "audio/speaker.hpp"
#include "audio/sound_bank.hpp"
#include "audio/music_bank.hpp"
#include "records/progress.hpp"

namespace zelvane {
namespace {

// The shop's entries: the catalogue in its order, then "back".
std::vector<std::string> shop_entries() {
  std::vector<std::string> entries;
  for (const ShopItem& item : SHOP_ITEMS) entries.push_back(item.id);
  entries.emplace_back("back");
  return entries;
}

std::string coins_text(const Vantrel& game) {
  return game.tr("coins") + " " + std::to_string(progress_count(game.progress, "coins")) + ".";
}

// What the item is to the player now: charges and price for a consumable
// (never "owned"), "owned" or the price for a permanent item.
std::string item_state(const Vantrel& game, const std::string& item) {
  const TextArgs price = {{"price", item_price(item)}};
  if (is_consumable(item)) return game.tr("charges", {{"count", game.charges(item)}}) + ". " + game.tr("price", price);
  if (game.owned(item)) return game.tr("owned");
  return game.tr("price", price);
}

}  // namespace

std::string Vantrel::shop_label(const std::string& item) const {
  if (item == "back") return tr("back");
  return tr(item) + ". " + item_state(*this, item) + ". " + coins_text(*this);
}

void Vantrel::buy_item(const std::string& item) {
  const long long coins = progress_count(progress, "coins");
  const bool consumable = is_consumable(item);
  if (!consumable && owned(item)) {
    sound->play("fail");
    speaker->say(tr("already_owned", {{"item", tr(item)}}));
    return;
  }
  if (coins < item_price(item)) {
    sound->play("fail");
    speaker->say(tr("not_enough"));
    return;
  }
  record_purchase(progress, item);
  save_progress();
  if (item == "audio_theme") {
    settings["audio_theme"] = "alternate";
    save_settings();
    sound->set_theme(true);
  }
  sound->play("success");  // in the alternate theme already after buying it
  speaker->say(tr("bought", {{"item", tr(item)}, {"coins", progress_count(progress, "coins")}}));
}

void Vantrel::shop_menu() {
  music->play("shop");
  const std::vector<std::string> entries = shop_entries();
  speaker->say(tr("shop") + ". " + coins_text(*this));

  ListScreen screen;
  screen.title = [&] { return tr("shop"); };
  screen.footer_key = "shop_help";
  screen.count = entries.size();
  screen.label = [&](std::size_t index) { return shop_label(entries[index]); };
  // The echo of a settings preview is no key of this screen: it falls
  // through every test below and is dropped.
  screen.on_input = [&](const Input& input, std::size_t index) {
    if (input.is({SDLK_RETURN, SDLK_SPACE})) {
      if (entries[index] == "back") return Reaction::Leave;
      buy_item(entries[index]);
    } else if (input.is({SDLK_ESCAPE})) {
      return Reaction::Leave;
    }
    return Reaction::Stay;
  };
  list_loop(screen);
}

}  // namespace zelvane
