/*
 * Checks that the private temporary folder ends up owned by the user with mode 0700. An existing
 * folder with wider rights is tightened. A symbolic link, a plain file or a folder owned by
 * someone else is refused with `TemporaryFolderError`. The base path comes from XDG_RUNTIME_DIR
 * when set, otherwise a per-user suffixed name is used.
 */
#include "PrivateTemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat so a link reports its own mode rather than its target's, keeping only the permission
// bits.
mode_t modeOf(const QString& path)
{
    struct stat info { };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST(PrivateTemporaryFolderTests, CreatesAPrivateFolderAndTightensAnOpenOne)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("com.vexlo.corvia"));
    EXPECT_EQ(Platform::ensurePrivateFolder(path), path);
    EXPECT_EQ(modeOf(path), 0700u);

    ::chmod(QFile::encodeName(path).constData(), 0777);
    Platform::ensurePrivateFolder(path);
    EXPECT_EQ(modeOf(path), 0700u);
}

TEST(PrivateTemporaryFolderTests, RefusesLinksFilesAndForeignFolders)
{
    QTemporaryDir root;
    const QString target = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(target);
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    // The link points at a real folder, yet it is still refused.
    EXPECT_THROW(Platform::ensurePrivateFolder(link), Platform::TemporaryFolderError);

    const QString file = root.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_THROW(Platform::ensurePrivateFolder(file), Platform::TemporaryFolderError);

    // Handing a folder to another owner needs root, so the foreign-owner case runs only as root.
    if (::geteuid() == 0) {
        const QString foreign = root.filePath(QStringLiteral("foreign"));
        QDir().mkpath(foreign);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_THROW(Platform::ensurePrivateFolder(foreign), Platform::TemporaryFolderError);
    }
}

TEST(PrivateTemporaryFolderTests, UsesTheRuntimeFolderWhenSet)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // With the runtime folder set, the result is that folder plus a fixed name with no user
    // suffix.
    EXPECT_EQ(Platform::privateTemporaryFolder(), QDir(runtime.path()).filePath(QStringLiteral("com.vexlo.corvia")));
    qunsetenv("XDG_RUNTIME_DIR");
    // Without it, the name gains a dash and the effective user id.
    EXPECT_TRUE(Platform::privateTemporaryFolder().endsWith(
        QStringLiteral("com.vexlo.corvia-") + QString::number(::geteuid())));
}
