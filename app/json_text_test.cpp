#include "app/json_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(JsonText, EveryByteGivesAValidJsonString) {
    struct Case {
        std::string_view cp437;
        std::string_view json;
    };
    const Case cases[] = {
        {"JAN DEKKER", "\"JAN DEKKER\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\BBS", "\"C:\\\\BBS\""},
        {"a\x01" "b\x1B" "c", "\"a b c\""},       // control bytes are blanks, as the list shows them
        {"\xAE\xB0\xDA", "\"\xC2\xAB\xE2\x96\x91\xE2\x94\x8C\""},  // CP437 glyphs in UTF-8
        {"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(app::JsonString(c.cp437), c.json) << c.cp437;
}

}  // namespace
