#include "ResourceBundle.h"
#include "WindowIdentifying.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ResourceBundle = InterfaceComponents::ResourceBundle;

namespace {

TEST(ResourceBundle, searchesTheAnchorsImageThenTheProgramThenLoadedLibraries)
{
    const QStringList locations
        = ResourceBundle::searchLocations(InterfaceComponents::WindowIdentifying::staticMetaObject);
    ASSERT_GE(locations.size(), 3);
    // The anchor is linked into this test program, so its image is the program itself.
    EXPECT_EQ(locations.at(0), QCoreApplication::applicationDirPath());
    EXPECT_EQ(locations.at(1), ":");
    QStringList unique = locations;
    EXPECT_EQ(unique.removeDuplicates(), 0);

    // Qt's own library is loaded, and comes after the program.
    const QString qtFolder = [&] {
        for (const QString& location : locations)
            if (QFile::exists(location + "/libQt6Core.so.6"))
                return location;
        return QString();
    }();
    EXPECT_FALSE(qtFolder.isEmpty());
    EXPECT_GT(locations.indexOf(qtFolder), 1);
}

TEST(ResourceBundle, firstOpenableBundleInOrderWins)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto folder = [&](const QString& name) {
        QDir(root.path()).mkpath(name);
        return root.path() + "/" + name;
    };
    const QString anchor = folder("anchor");
    const QString main = folder("main");
    const QString framework = folder("framework");
    QDir(main).mkpath("Icons.bundle");
    QDir(anchor).mkpath("Icons.bundle");
    QDir(framework).mkpath("Deep.bundle");
    // A file named like a bundle cannot be opened as one and is passed over.
    QFile plain(main + "/Deep.bundle");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QStringList order { anchor, main, root.path() + "/missing", framework };
    EXPECT_EQ(ResourceBundle::named("Icons", order)->path(), anchor + "/Icons.bundle");
    EXPECT_EQ(ResourceBundle::named("Deep", order)->path(), framework + "/Deep.bundle");
    EXPECT_FALSE(ResourceBundle::named("Absent", order).has_value());
    EXPECT_FALSE(ResourceBundle::named("Icons", QStringList {}).has_value());
}

} // namespace
