/*
 * Passes each text of a table to ssml_document and compares the whole result with the expected
 * document, so the enclosing speak element and the escaping are checked together, down to the
 * byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "audio/ssml.hpp"

namespace zelvane::testing {
namespace {

struct SsmlCase {
  const char* text;
  const char* document;
};

// Markup characters anywhere, doubled or already escaped, and a line in each
// script the game speaks, whose UTF-8 bytes must pass untouched.
const SsmlCase kCases[] = {
    {"", "<speak></speak>"},
    {"Main menu", "<speak>Main menu</speak>"},
    {"Tom & Jerry", "<speak>Tom &amp; Jerry</speak>"},
    {"<b>", "<speak>&lt;b&gt;</speak>"},
    {"a<b>c", "<speak>a&lt;b&gt;c</speak>"},
    {"say \"hi\"", "<speak>say &quot;hi&quot;</speak>"},
    {"it's", "<speak>it&apos;s</speak>"},
    {"&amp;", "<speak>&amp;amp;</speak>"},
    {"<<&&>>", "<speak>&lt;&lt;&amp;&amp;&gt;&gt;</speak>"},
    {"</speak><break time=\"9s\"/>", "<speak>&lt;/speak&gt;&lt;break time=&quot;9s&quot;/&gt;</speak>"},
    {"Speech Speed 100 percent", "<speak>Speech Speed 100 percent</speak>"},
    {"Velocidad: 5 < 10", "<speak>Velocidad: 5 &lt; 10</speak>"},
    {"Главное меню & «магазин»", "<speak>Главное меню &amp; «магазин»</speak>"},
    {"Գլխավոր ընտրացանկ 'Խանութ'", "<speak>Գլխավոր ընտրացանկ &apos;Խանութ&apos;</speak>"},
    {"メインメニュー「ショップ」<戻る>", "<speak>メインメニュー「ショップ」&lt;戻る&gt;</speak>"},
};

// The input counts as literal text: an ampersand that already begins an entity is escaped again,
// and a closing speak tag inside a text cannot end the document early.
TEST(SsmlDocument, EscapesMarkupAndKeepsEveryScript) {
  for (const auto& c : kCases) {
    // Names the failing text, since a failed EXPECT lets the loop go on to the remaining rows.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ssml_document(c.text), std::string(c.document));
  }
}

}  // namespace
}  // namespace zelvane::testing
