#include "app/vantrel.hpp"

namespace zelvane {

void Vantrel::shop_menu() {}
std::string Vantrel::shop_label(const std::string& item) const { return tr(item); }
void Vantrel::buy_item(const std::string&) {}

}  // namespace zelvane
