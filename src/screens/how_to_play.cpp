#include "app/vantrel.hpp"

namespace zelvane {

void Vantrel::how_to_play() {}

}  // namespace zelvane
