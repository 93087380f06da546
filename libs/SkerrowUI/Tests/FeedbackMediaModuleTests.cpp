#include "FeedbackMediaModule.h"

#include <gtest/gtest.h>

using SkerrowUI::FeedbackMedia::MediaModule;

namespace {

// A module that can't be used is refused with a reason, never half loaded: preparation then
// reports the pick unreadable instead of calling through a null entry.
TEST(FeedbackMediaModuleTest, refusesWhatIsNotTheModule)
{
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        { "/nonexistent/libSkerrowMedia.so", "No such file" },
        // Loads, but has none of the entry points.
        { "libz.so.1", "lacks an entry point" },
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(MediaModule::load(QString::fromUtf8(c.file), &error)) << c.file;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.file << ": " << error.toStdString();
    }
}

TEST(FeedbackMediaModuleTest, theBuiltModuleLoadsWithEveryEntry)
{
    const MediaModule* module = MediaModule::loaded();
    ASSERT_NE(module, nullptr) << MediaModule::places().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(module->prepareImage && module->prepareVideo && module->fullImage);
}

} // namespace
