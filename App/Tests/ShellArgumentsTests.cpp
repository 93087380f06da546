/*
 * Checks ShellArguments::urls, which turns command-line arguments into URLs, resolving paths
 * against the working folder it is given. Each table case sends one argument and compares the list
 * that comes back, and a last check sends three at once to see that order is kept. The cases cover
 * relative, absolute and dotted paths, a folder, file links, missing targets, options, an empty
 * argument, and links with and without a host.
 */
#include "ShellArguments.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvia;

TEST(ShellArgumentsTests, KeepsExistingFilesAndLinksAndDropsTheRest)
{
    QTemporaryDir folder;
    Platform::testing::writeFile(folder.filePath("Mug photo.png"), "png");
    // A folder rather than a file, so the table can show that an existing folder counts as a
    // target too.
    QDir().mkpath(folder.filePath("Library.corvialibrary"));
    const QString mug = folder.filePath("Mug photo.png");
    const QString package = folder.filePath("Library.corvialibrary");

    struct Case {
        const char* name;
        QString argument;
        QList<QUrl> expected;
    };
    const Case cases[] = {
        { "a relative path", QStringLiteral("Mug photo.png"), { QUrl::fromLocalFile(mug) } },
        { "an absolute path", mug, { QUrl::fromLocalFile(mug) } },
        { "a path with dots", QStringLiteral("./sub/../Mug photo.png"), { QUrl::fromLocalFile(mug) } },
        { "a folder", QStringLiteral("Library.corvialibrary"), { QUrl::fromLocalFile(package) } },
        { "a file link", QUrl::fromLocalFile(mug).toString(), { QUrl::fromLocalFile(mug) } },
        { "a missing file", QStringLiteral("Lamp.png"), {} },
        { "a link to a missing file", QUrl::fromLocalFile(folder.filePath("Lamp.png")).toString(), {} },
        { "an option", QStringLiteral("--reverse"), {} },
        { "a single dash", QStringLiteral("-"), {} },
        { "an empty argument", QString(), {} },
        { "an account link", QStringLiteral("corvia://account/verify?code=1"),
            { QUrl(QStringLiteral("corvia://account/verify?code=1")) } },
        { "a link without a host", QStringLiteral("mailto:ann@example.com"), {} },
    };
    // The dotted case passes through sub, which exists from here on for every case in the loop.
    QDir().mkpath(folder.filePath("sub"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each argument resolves against the temporary folder, so "Mug photo.png" becomes that
        // folder's file and must equal the mug's file URL.
        EXPECT_EQ(ShellArguments::urls({ test.argument }, folder.path()), test.expected);
    }
    // Order is kept, and what is dropped leaves the rest.
    EXPECT_EQ(ShellArguments::urls({ mug, QStringLiteral("-x"), package }, QDir::rootPath()),
        (QList<QUrl> { QUrl::fromLocalFile(mug), QUrl::fromLocalFile(package) }));
}
