#include "app/regionalise/EnglishMessages.h"
#include "app/regionalise/GetText.h"
#include "app/regionalise/SupportedLanguages.h"
#include "platform/codec/Xml.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace {

TEST(GetText, EmbeddedTableHasRootDataAndEnglishFirst) {
    pugi::xml_document doc;
    ASSERT_TRUE(pv::Xml::parse(doc, EnglishMessages::source()).ok);
    auto root = doc.document_element();
    EXPECT_STREQ(root.name(), "data");
    auto first = root.first_child();
    EXPECT_STREQ(first.name(), "language");
    EXPECT_STREQ(first.text().get(), "English");
    EXPECT_EQ(EnglishMessages::source().rfind("<?xml", 0), 0u);
    EXPECT_EQ(GetText::message("language"), "English");
}

TEST(GetText, TableIsBuiltOnceForManyLookups) {
    GetText::message("selectcolour_hex_code");
    int parsed = EnglishMessages::parseCount();
    for (int i = 0; i < 5; ++i) GetText::message("aboutvantrel_title");
    EXPECT_EQ(EnglishMessages::parseCount(), parsed);
    EXPECT_GE(parsed, 1);
}

TEST(GetText, LookupsAreExactAndMissingKeysGiveEmpty) {
    const std::pair<const char*, const char*> cases[] = {
        {"selectcolour_hex_code", "Colour code (hex)"},
        {"drawncontroller_font_failed_to_load_dialog_title", "Content"},
        {"vantrellogin_no_connection",
         "Without an internet connection you can only log in with your last used details"},
        {"SELECTCOLOUR_HEX_CODE", ""},
        {"no_such_key", ""},
        {"", ""},
        {"data", ""},
    };
    for (auto& [key, text] : cases) EXPECT_EQ(GetText::message(key), text) << key;
}

TEST(GetText, FixedTextsLeadTheTableInOrder) {
    const char* fixed[] = {"selectcolour_hex_code",
                           "selectcolour_select_colour",
                           "drawncontroller_font_failed_to_load_dialog_title",
                           "drawncontroller_font_failed_to_load_dialog_text",
                           "aboutvantrel_title",
                           "aboutvantrel_help_button",
                           "aboutvantrel_usagelog_button",
                           "aboutvantrel_feedback",
                           "aboutvantrel_feedback_title",
                           "aboutvantrel_feedback_question",
                           "vantrellogin_email_address",
                           "vantrellogin_forgot_details",
                           "vantrellogin_no_connection",
                           "vantrellogin_password",
                           "vantrellogin_remember_me"};
    pugi::xml_document doc;
    ASSERT_TRUE(pv::Xml::parse(doc, EnglishMessages::source()).ok);
    auto node = doc.document_element().first_child().next_sibling();
    for (const char* key : fixed) {
        ASSERT_TRUE(node);
        EXPECT_STREQ(node.name(), key);
        node = node.next_sibling();
    }
}

TEST(GetText, EveryKeyTheScreensUseHasOneNonEmptyText) {
    std::ifstream keys(testing_support::fixture("messages/screen_keys.txt"));
    ASSERT_TRUE(keys);
    pugi::xml_document doc;
    ASSERT_TRUE(pv::Xml::parse(doc, EnglishMessages::source()).ok);
    std::set<std::string> seen;
    for (auto n : doc.document_element().children()) {
        EXPECT_TRUE(seen.insert(n.name()).second) << "repeated key " << n.name();
        EXPECT_FALSE(std::string(n.text().get()).empty()) << n.name();
    }
    int count = 0;
    for (std::string key; std::getline(keys, key);) {
        if (key.empty()) continue;
        ++count;
        EXPECT_FALSE(GetText::message(key).empty()) << key;
    }
    EXPECT_GT(count, 0);
}

} // namespace
