#include "app/text_table.hpp"

namespace zelvane {

// Japanese. Speech voices without a kanji dictionary spell each kanji out as
// a "Chinese letter", so the wording leans on kana wherever a native reader
// still finds it natural; a space parts a filled-in value from the kana after
// it, as in "{item} を選択". The key help under each screen is long enough to
// need two lines, so its sentences are parted by spaces, where the window
// may break the line.
const LanguageTable& japanese_texts() {
  static const LanguageTable table = {
      {"app", "ゼルベイン"},
      {"main_menu", "メインメニュー"},
      {"main_intro", "ゼルベイン。メインメニュー。やじるしキーとエンターキーをつかってください。"},
      {"start_game", "ゲーム開始"},
      {"shop", "ショップ"},
      {"settings", "オプション"},
      {"how_to_play", "あそびかた"},
      {"quit", "おわる"},
      {"back", "もどる"},
      {"selected", "{item} を選択"},
      {"menu_help", "うえキーとしたキーでえらびます。 エンターキーでけってい。 エスケープキーでもどります。"},
      {"shop_help", "エンターキーでかいます。 エスケープキーでもどります。"},
      {"coins", "コイン"},
      {"owned", "もっています"},
      {"price", "ねだん {price} コイン"},
      {"not_enough", "コインがたりません。"},
      {"bought", "{item} をかいました。のこりコイン {coins}。"},
      {"already_owned", "{item} はもうもっています。"},
      {"not_saved", "ほぞんできませんでした。へんこうは ゲームをおわるまで のこります。"},
      {"charges", "のこり {count} かい"},
      {"extra_life", "エクストラライフ"},
      {"slow_cues", "スローサウンド"},
      {"score_boost", "スコアアップ"},
      {"hazard_shield", "ハザードシールド"},
      {"audio_theme", "サウンドテーマ"},
      {"settings_intro", "オプション。ひだりキーとみぎキーでせっていをかえます。"},
      {"settings_help", "ひだりキーとみぎキーでかえます。 エンターキーできりかえ。 エスケープキーでもどります。"},
      {"master_volume", "マスターボリューム"},
      {"speech", "よみあげ"},
      {"speech_rate", "よみあげのはやさ"},
      {"language", "ことば"},
      {"language_value", "{name} ({code})"},
      {"language_name", "日本語"},
      {"difficulty", "むずかしさ"},
      {"hard_world", "ハードワールド"},
      {"stereo_width", "ステレオのひろがり"},
      {"music_volume", "おんがくのボリューム"},
      {"music_enabled", "おんがく"},
      {"music_track", "きょく"},
      {"music_track_value", "{total} 個中 {index}。{name}"},
      {"audio_theme_setting", "サウンドテーマ"},
      {"theme_default", "ノーマル"},
      {"theme_alternate", "アナザー"},
      {"locked", "ロックされています"},
      {"on", "オン"},
      {"off", "オフ"},
      {"percent", "{value} パーセント"},
      {"game_start", "ゲームスタート。よくきいてください。"},
      {"paused", "ポーズ。メニューにもどります。"},
      {"miss", "ミス。のこりライフ {lives}。"},
      {"wrong", "まちがい。のこりライフ {lives}。"},
      {"shield", "シールドでふせぎました。のこりライフ {lives}。"},
      {"good", "グッド。スコア {score}。"},
      {"game_over", "ゲームオーバー。ファイナルスコア {score}。てにいれたコイン {coins}。"},
      {"new_record", "ハイスコアこうしん。{score} てん。"},
      {"hud", "スコア {score}   ライフ {lives}   タイム {time}   コイン {coins}"},
      {"game_footer", "よくきいて。ひだり、うえ、みぎ。"},
      {"how_lines",
       std::vector<std::string>{
           "おとがどこからきこえるか、よくきいてください。",
           "ひだりのおとにはひだりキー、まんなかのおとにはうえキー、みぎのおとにはみぎキーをおします。",
           "あかるい「ピン」というおとはシグナルです。キャッチしましょう。",
           "ひくい「ブー」というおとはきけんです。はんたいがわをおしてよけましょう。",
           "できるだけながくいきのこりましょう。",
           "プレイのたびにコインをかせいで、ショップでつかいましょう。",
           "ハードワールドでは、じかんがはやくすすみ、おとにやじるしキーでとてもすばやくこたえるひつようがあります。",
       }},
      {"how_footer", "このゲームは、おとだけですべてあそべます。"},
      {"return_prompt", "エスケープキーかエンターキーでもどります。"},
  };
  return table;
}

}  // namespace zelvane
