// The text cleaning shared by the name reader and the price store.
#include <gtest/gtest.h>

#include "base/text_normalize.h"

// The rows fix the order of the steps. Only the first line counts; a run of stray signs is cut
// from its start, then symbols go and whitespace shrinks to single spaces. A dropped dot joins its
// neighbours: "0.6L" becomes "06L".
TEST(TextNormalize, CleanOcrText) {
    const std::pair<const char*, const char*> cases[] = {
        {"| )Field med kit", "Field med kit"},
        {"Bottle of water (0.6L)", "Bottle of water (06L)"},
        {"- Graphics card\nsecond line", "Graphics card"},
        {"  XR-74N \t  carbine  ", "XR-74N carbine"},
        {"}]-- Item name --", "Item name"},
        {"#)Item", ")Item"},  // the leading run is cut before symbols go
        {"Item - -", "Item -"},  // "-" goes before the spaces, once
        {"- - Item", "Item"},
        {"-\xc2\xa0-Item", "Item"},  // no-break space is whitespace
        {"a\xe2\x80\x83\xc2\xa0"
         "b",
         "a b"},
        {"_item_", "_item_"},  // "_" is a word character
        {"Colt M4A1 5.56x45 assault rifle", "Colt M4A1 556x45 assault rifle"},
        {"Can't, won't / +plus", "Cant wont plus"},
        {"Ключ от комнаты №3", "Ключ от комнаты 3"},
        {"½ kg sugar² Ⅻ", "½ kg sugar² Ⅻ"},  // characters with a numeric value are digits
        {"Grüne Tüte™", "Grüne Tüte"},
        {"e\xcc\x81t\xc3\xa9", "et\xc3\xa9"},  // a combining mark is not a letter
        {"bad \xff byte", "bad byte"},
        {"", ""},
        {"\n", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(clean_ocr_text(text), expected) << "text '" << text << "'";
}

TEST(TextNormalize, NormalizedKeyAndHelpers) {
    // A key is the cleaned text in lower case: the leading "| " and the dot go, the brackets stay.
    EXPECT_EQ(normalize_key("| GRÜNE Tüte (0.5L)"), "grüne tüte (05l)");
    // Lowering looks at context and can lengthen the text: a sigma ending a word becomes "ς", and
    // "İ" becomes an i with a combining dot.
    EXPECT_EQ(unicode_lower("ÄÖÜ ΣΑΣ İ"), "äöü σας i̇");
    EXPECT_EQ(strip_whitespace("\xe2\x80\x83 a b \n"), "a b");
    // The words are views, not copies, so the text must outlive them. Runs of spaces and a
    // no-break space separate words without leaving empty ones.
    EXPECT_EQ(split_words(" a  bb\u00a0c "), (std::vector<std::string_view>{"a", "bb", "c"}));
}

struct CleanCase {
    const char* raw;
    const char* cleaned;
};

// An empty first line gives an empty result; the cleaner does not move on to the next line.
// Hyphens are cut at the ends of "-XR-74N   carbine-- " but kept inside the name.
TEST(TextNormalize, CleansReadingsAsTheReaderNeeds) {
    const CleanCase cases[] = {
        {"| )Field med kit", "Field med kit"},
        {"Bottle of water (0.6L)", "Bottle of water (06L)"},
        {"- Graphics card\nsecond line", "Graphics card"},
        {"  ]} -XR-74N   carbine-- ", "XR-74N carbine"},
        {"Salewa first aid kit ©", "Salewa first aid kit"},
        {"(Folded) balaclava", "(Folded) balaclava"},
        {"Tan_gent \t key", "Tan_gent key"},
        {"Cafe\u0301 key", "Cafe key"},
        {"Zryachiy's balaclava", "Zryachiys balaclava"},
        {"Ёлка — новогодняя", "Ёлка новогодняя"},
        {"Straße ½\u00a0Ⅻ", "Straße ½ Ⅻ"},
        {"\n\nnothing on the first line", ""},
        {"|||", ""},
    };
    // Quotes around the raw text make spaces at its ends visible in a failure.
    for (const auto& c : cases) EXPECT_EQ(clean_ocr_text(c.raw), c.cleaned) << "'" << c.raw << "'";
}
