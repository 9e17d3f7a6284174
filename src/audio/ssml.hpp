#pragma once
// Texts for a screen reader that takes SSML (NVDA since 2024.1): a line the
// game says must be read as written, so a "<" or "&" in it is never markup.
#include <string>
#include <string_view>

namespace zelvane {

// text as one SSML document: <speak>...</speak>, with & < > " ' escaped.
// Every other character, in any script, is kept as it is.
std::string ssml_document(std::string_view text);

}  // namespace zelvane
