/*
 * Checks the library window's title, object name, size and minimum size once it is shown.
 */
#include "LibraryWindow.h"

#include <gtest/gtest.h>

TEST(LibraryWindowTests, OpensWithTheSceneSizesAndTitle)
{
    corvia::LibraryWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvia"));
    EXPECT_EQ(window.objectName(), QStringLiteral("library"));
    EXPECT_EQ(window.size(), QSize(1240, 820));
    EXPECT_EQ(window.minimumSize(), QSize(820, 560));
}
