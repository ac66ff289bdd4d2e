// The Json value type and the reader of outside JSON text: member order, 3 against 3.0, lookups on both sides of
// the object index, and the nesting bound.

#include <gtest/gtest.h>

#include <string>

#include "core/json.h"
#include "core/json_text.h"

using namespace corvel;

namespace {

std::string nested(int depth, const std::string& inner = "1") {
    return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

}  // namespace

TEST(Json, ObjectsKeepOrderNumberKindsAndFindMembersAtEverySize) {
    // Twenty members in reverse name order, so sorted or hashed order would show; the index starts part-way.
    std::string text = "{";
    for (int i = 19; i >= 0; --i) {
        text += "\"k" + std::to_string(i) + "\":" + (i % 2 ? std::to_string(i) : std::to_string(i) + ".0") +
                (i ? "," : "}");
    }
    Json value = Json::parse(text);
    EXPECT_EQ(value.dump(), text);
    EXPECT_TRUE(value["k3"].is_number_integer());
    EXPECT_TRUE(value["k4"].is_number_float());

    // Erasing keeps the others in order and findable; adding goes to the end; a repeated key keeps its place.
    for (int i = 0; i < 20; i += 3) {
        EXPECT_EQ(value.erase("k" + std::to_string(i)), 1u);
    }
    value.erase(value.find("k19"));
    value["new"] = true;
    value["k1"] = "again";
    std::string names;
    for (const auto& [name, member] : value.items()) {
        names += name + " ";
    }
    EXPECT_EQ(names, "k17 k16 k14 k13 k11 k10 k8 k7 k5 k4 k2 k1 new ");
    for (int i = 0; i < 20; ++i) {
        const std::string name = "k" + std::to_string(i);
        EXPECT_EQ(value.contains(name), i % 3 != 0 && i != 19) << name;
        EXPECT_EQ(value.contains(std::string_view(name)), value.count(name) == 1) << name;
    }
    EXPECT_EQ(value.at("k1"), "again");
    EXPECT_THROW((void)value.at("k0"), Json::out_of_range);
    EXPECT_EQ(value.value("k2", 0.5), 2.0);

    // Copies compare equal, member by member in order; a last duplicate in the text wins in the first's place.
    const Json copy = value;
    EXPECT_EQ(copy, value);
    EXPECT_NE(Json::parse(R"({"a":1,"b":2})"), Json::parse(R"({"b":2,"a":1})"));
    EXPECT_EQ(Json::parse(R"({"a":1,"b":2,"a":3})").dump(), R"({"a":3,"b":2})");
    value.clear();
    EXPECT_FALSE(value.contains("k1"));
}

TEST(JsonText, RefusesTextThatIsNotJsonOrNestsTooDeep) {
    EXPECT_TRUE(JsonText::parse(nested(JsonText::kMaxDepth)));
    EXPECT_TRUE(JsonText::parse(R"({"a":)" + nested(JsonText::kMaxDepth - 1) + "}"));
    // Brackets inside texts, escaped quotes included, are not nesting.
    EXPECT_TRUE(JsonText::parse(nested(2, "\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"")));
    for (const std::string& bad :
         {nested(JsonText::kMaxDepth + 1), R"({"a":)" + nested(JsonText::kMaxDepth) + "}", nested(10'000),
          std::string("{\"a\":1"), std::string(""), std::string("[1] x"), std::string("\"caf\xe9\"")}) {
        EXPECT_FALSE(JsonText::parse(bad)) << bad.substr(0, 40);
    }
    const auto value = JsonText::parse(R"({"b": 3, "a": 3.0})");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->dump(), R"({"b":3,"a":3.0})");
}
