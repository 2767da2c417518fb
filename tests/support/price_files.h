#pragma once
// Where the tests find the provider's files: the generated sets (written by
// tools/make_price_files.py at build time) and the provider's own, as served.

#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "base/json_text.h"

inline const std::string kBaseFiles = std::string(BRIMLOOK_PRICE_FILES) + "/base";
inline const std::string kVariantFiles = std::string(BRIMLOOK_PRICE_FILES) + "/variant";

// A text parsed as JSON; a text that is none fails the test.
inline rapidjson::Document parse_json(const std::string& text) {
    rapidjson::Document doc = json::document(text);
    EXPECT_FALSE(doc.HasParseError());
    return doc;
}
