// "uploads.json": what it reads back and what it refuses.
#include "FeedbackUploads.h"

#include <gtest/gtest.h>

using namespace SkerrowKit;

TEST(FeedbackUploads, RoundTripAndKeyOrderFreedom)
{
    const FeedbackUploads uploads { {
        { std::nullopt, 0, false },
        { QStringLiteral("https://uploads.example.com/s/1?x=\u00e9"), 786'432, false },
        { QStringLiteral("https://uploads.example.com/s/2"), 9'000'000'000, true },
    } };
    EXPECT_EQ(FeedbackUploads::decode(uploads.encode()), uploads);
    EXPECT_EQ(FeedbackUploads::fresh(2).encode(),
        R"({"attachments":[{"committed":0,"stored":false},{"committed":0,"stored":false}]})");

    // Another writer's key order, a null session and unknown keys read the same way.
    const auto decoded = FeedbackUploads::decode(
        R"({"extra":1,"attachments":[{"stored":true,"session":null,"committed":5,"note":"x"}]})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (FeedbackUploads { { { std::nullopt, 5, true } } }));
}

TEST(FeedbackUploads, UndecodableFiles)
{
    const char* cases[] = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"attachments":{}})",
        R"({"attachments":[1]})",
        R"({"attachments":[{"stored":false}]})",
        R"({"attachments":[{"committed":0}]})",
        R"({"attachments":[{"committed":"0","stored":false}]})",
        R"({"attachments":[{"committed":1.5,"stored":false}]})",
        R"({"attachments":[{"committed":0,"stored":0}]})",
        R"({"attachments":[{"committed":0,"stored":false,"session":7}]})",
        R"({"attachments":[{"committed":9223372036854775808,"stored":false}]})",
        R"({"attachments":[{"committed":0,"stored":false}]} trailing)",
    };
    for (const char* text : cases)
        EXPECT_EQ(FeedbackUploads::decode(text), std::nullopt) << text;
}
