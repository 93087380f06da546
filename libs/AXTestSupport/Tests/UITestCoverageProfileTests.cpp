/*
 * Checks the coverage-profile helpers without a runtime. resolveProfileFile is run against a built
 * environment and a shared folder that either exists or not, and profileDirectory against absolute
 * and relative paths. The rest covers a failing flush and its exact diagnostics, a flush whose
 * folder cannot be made, and the recursive search for ".profraw" files. Table-driven cases label
 * their failures with the case name or input.
 */
#include "UITestCoverageProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace AXTestSupport;
using namespace AXTestSupport::UITestCoverageProfile;

namespace {

// "<missing>" shows up in a failed comparison where an empty array would hide that the file was
// absent.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(UITestCoverageProfileTests, ProfileFileResolution)
{
    QTemporaryDir existingShared;
    ASSERT_TRUE(existingShared.isValid());
    // Never created, so the cases using it see no shared folder.
    const QString missingShared = existingShared.filePath(QStringLiteral("absent/ProfileData"));

    struct Case {
        const char* name;
        std::optional<QString> override;
        std::vector<std::pair<QString, QString>> variables;
        bool sharedExists;
        std::optional<QString> expected; // "<shared>" stands for the shared folder
    };
    // The tricky cases: an empty TREVIK value hides LLVM and then counts as none; an empty
    // override also yields none. A rewritten test-root path beats the shared folder's fixed
    // pattern, while any other candidate loses to it.
    const Case cases[] = {
        { "nothing", {}, {}, false, {} },
        { "override first", "/o/a.profraw", { { "TREVIK_AX_PROFILE_FILE", "/t/b" }, { "LLVM_PROFILE_FILE", "/l/c" } },
            false, "/o/a.profraw" },
        { "trevik before llvm", {}, { { "TREVIK_AX_PROFILE_FILE", "/t/b" }, { "LLVM_PROFILE_FILE", "/l/c" } }, false,
            "/t/b" },
        { "llvm alone", {}, { { "LLVM_PROFILE_FILE", "/l/c" } }, false, "/l/c" },
        { "empty trevik hides llvm", {}, { { "TREVIK_AX_PROFILE_FILE", "" }, { "LLVM_PROFILE_FILE", "/l/c" } }, false,
            {} },
        { "empty llvm is none", {}, { { "LLVM_PROFILE_FILE", "" } }, false, {} },
        { "empty override falls to nothing", "", { { "LLVM_PROFILE_FILE", "/l/c" } }, false, {} },
        { "test root rewritten", "__TESTROOT__/ProfileData/app-%p.profraw", {}, false, "<shared>/app-%p.profraw" },
        { "test root wins over shared pattern", {}, { { "LLVM_PROFILE_FILE", "__TESTROOT__/ProfileData/x" } }, true,
            "<shared>/x" },
        { "shared folder replaces candidate", "/o/a.profraw", {}, true, "<shared>/%m-%p.profraw" },
        { "shared folder without candidate", {}, {}, true, "<shared>/%m-%p.profraw" },
    };
    for (const auto& c : cases) {
        // A fresh, empty environment per case, so the system's variables cannot change a result.
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.variables)
            environment.insert(name, value);
        const QString shared = c.sharedExists ? existingShared.path() : missingShared;
        std::optional<QString> expected = c.expected;
        // For example, "<shared>/x" becomes the temporary folder's path followed by "/x".
        if (expected)
            expected->replace(QStringLiteral("<shared>"), shared);
        EXPECT_EQ(resolveProfileFile(c.override, environment, shared), expected) << c.name;
    }
}

TEST(UITestCoverageProfileTests, ProfileDirectoryRule)
{
    const QString current = QDir::currentPath();
    // Relative inputs resolve against the current directory, so "dir/" gives current + "/dir".
    const std::pair<QString, QString> cases[] = {
        { "/data/dir/", "/data/dir" },
        { "/data/dir/file", "/data/dir" },
        { "/data/dir/file.profraw", "/data/dir" },
        { "/data/dir/%m-%p.profraw", "/data/dir" },
        { "/data/dir.d/", "/data" }, // an extension makes even a trailing "/" a file
        { "dir/", current + "/dir" },
        { "dir/file.profraw", current + "/dir" },
        { "/data/My Shared Files/a.profraw", "/data/My Shared Files" },
    };
    for (const auto& [profileFile, directory] : cases)
        EXPECT_EQ(profileDirectory(profileFile), directory) << profileFile.toStdString();
}

TEST(UITestCoverageProfileTests, FlushWithoutRuntimeLeavesFourLineDiagnostics)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Three folder levels that do not exist yet; the flush creates them.
    const QString profileFile = root.filePath(QStringLiteral("made/on/demand/%m-%p.profraw"));

    EXPECT_FALSE(writeFile(profileFile));

    const QString directory = root.filePath(QStringLiteral("made/on/demand"));
    // Trace without a runtime: configure returns false; the buffer write finds no counters (status
    // -1, size 0, no path); the dump returns -1; and no ".profraw" is found. The file ends without
    // a newline.
    EXPECT_EQ(readAll(QDir(directory).filePath(diagnosticsFileName())),
        QByteArray("profileFile=" + profileFile.toUtf8()
            + "\nconfigured=false"
              "\nbufferStatus=-1 bufferSize=0 bufferPath=<none>"
              "\ndumpStatus=-1 hasRawProfile=false"));
    // A failed flush writes neither the marker nor a buffer file.
    EXPECT_FALSE(QFile::exists(QDir(directory).filePath(flushedMarkerFileName())));
    EXPECT_FALSE(QFile::exists(QDir(directory).filePath(bufferFileName())));
}

TEST(UITestCoverageProfileTests, FlushIntoAnUnmakeableFolderFailsQuietly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A plain file named "file" makes creating "file/sub" impossible.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The flush returns false and leaves no folder behind.
    EXPECT_FALSE(writeFile(root.filePath(QStringLiteral("file/sub/a.profraw"))));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("file/sub"))));
}

TEST(UITestCoverageProfileTests, RawProfileFoundAtAnyDepth)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The profile directory of "%m.profraw" is the root itself, which starts empty.
    const QString profileFile = root.filePath(QStringLiteral("%m.profraw"));
    EXPECT_FALSE(hasRawProfile(profileFile));
    // A missing directory simply gives false.
    EXPECT_FALSE(hasRawProfile(root.filePath(QStringLiteral("missing/%m.profraw"))));

    QDir(root.path()).mkpath(QStringLiteral("deep/er"));
    // A name ending in ".profraw.tmp" does not end in ".profraw", so it is not counted.
    QFile(root.filePath(QStringLiteral("deep/er/x.profraw.tmp"))).open(QIODevice::WriteOnly);
    EXPECT_FALSE(hasRawProfile(profileFile));
    // Found two levels down.
    QFile(root.filePath(QStringLiteral("deep/er/x.profraw"))).open(QIODevice::WriteOnly);
    EXPECT_TRUE(hasRawProfile(profileFile));
}
