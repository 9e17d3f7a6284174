#pragma once
// Which of the speech service's output modules the game asks for. espeak-ng
// reads every kanji as "Chinese letter", so for Japanese the game prefers an
// Open JTalk module when the service has one. The player's own choice is
// left alone: the service does not say whether its module for a language
// comes from the player's configuration or from its own default, so the
// game steps in only where that module is espeak.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

// The module the package installs for speech-dispatcher.
inline constexpr std::string_view kOpenJtalkModule = "open-jtalk-generic";

// Whether the game may want another module than the service's for
// `language`; asking the service costs a round trip, so only then.
bool module_may_change_for(std::string_view language);

// The modules the service offers; asked for only when one may be chosen.
using ModuleLister = std::function<std::vector<std::string>()>;

// The module to switch to for `language` while the service uses `current`
// for it; nothing to keep `current`.
std::optional<std::string> better_module_for(std::string_view language, std::string_view current,
                                             const ModuleLister& list);

}  // namespace zelvane
