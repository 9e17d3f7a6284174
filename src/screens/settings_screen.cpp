#include "app/vantrel.hpp"

namespace zelvane {

void Vantrel::settings_menu() {}
std::string Vantrel::setting_label(const std::string& item) const { return tr(item); }
void Vantrel::change_setting(const std::string&, int) {}
void Vantrel::set_language(const std::string&) {}

}  // namespace zelvane
