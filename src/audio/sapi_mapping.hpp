#pragma once
// What the game's settings become on SAPI 5, the Windows voice: plain
// mappings, kept apart from the voice itself so that every platform's tests
// check them.
#include <optional>
#include <string>
#include <string_view>

namespace zelvane {

// percent_change: the rate change the Speaker gives its facility (-50 half
// speed, 0 normal, 100 double). Returns SAPI's rate, -10..10. Below normal,
// where every 10 of SAPI's steps divide the speed by three, it follows the
// speed: round(10 * log3(1 + change / 100)), half speed -6. Above normal the
// same rule would give the ten faster steps of the setting only six rates,
// so each 10 percent is one step there: double speed is SAPI's top, 10.
int sapi_rate(int percent_change);

// The voice attribute query ("Language=409") for a game language code, or
// nothing for a code the game does not have.
std::optional<std::wstring> sapi_language_query(std::string_view code);

}  // namespace zelvane
