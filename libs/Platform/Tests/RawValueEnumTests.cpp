#include "RawValueEnum.h"

#include <gtest/gtest.h>

using nlohmann::json;

// An enumeration of another module: its table is given at global scope, its namespace brings
// the helpers in, and JSON finds the coding without help.
namespace Shop {

enum class Shelf { top, middle, bottom };

using Platform::toString;

} // namespace Shop

template <> struct Platform::RawValues<Shop::Shelf> {
    using S = Shop::Shelf;
    static constexpr Platform::RawValueTable<S, 3> table { {
        { S::top, "top" },
        { S::middle, "middle-shelf" },
        { S::bottom, "bottom" },
    } };
};

using Shop::Shelf;

TEST(RawValueEnumTests, OneTableGivesTextParsingAndEveryCase)
{
    EXPECT_EQ(Platform::allCases<Shelf>(), (std::array { Shelf::top, Shelf::middle, Shelf::bottom }));
    for (auto shelf : Platform::allCases<Shelf>())
        EXPECT_EQ(Platform::fromString<Shelf>(toString(shelf)), shelf) << toString(shelf).toStdString();
    EXPECT_EQ(toString(Shelf::middle), "middle-shelf");
    for (const char* unknown : { "middle", "Top", "", "top " })
        EXPECT_EQ(Platform::fromString<Shelf>(QString::fromUtf8(unknown)), std::nullopt) << unknown;
}

TEST(RawValueEnumTests, JsonCarriesTheRawValueAndRefusesOthers)
{
    EXPECT_EQ(json(Shelf::middle), json("middle-shelf"));
    EXPECT_EQ(json("bottom").get<Shelf>(), Shelf::bottom);
    const json object = { { "shelf", "top" } };
    EXPECT_EQ(Platform::decodeRequired<Shelf>(object, "shelf"), Shelf::top);

    // Neither the case name, nor the underlying number, nor another type is a shelf.
    for (const json& refused : { json("middle"), json(1), json(nullptr) })
        EXPECT_THROW(refused.get<Shelf>(), Platform::DecodingError) << refused.dump();
}
