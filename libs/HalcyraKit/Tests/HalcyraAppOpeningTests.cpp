/*
 * Tests opening an installed application through its desktop entry, the expansion of Exec field
 * codes, and the fixture opener. DesktopFolders points XDG_DATA_HOME and XDG_DATA_DIRS at a
 * temporary tree for its lifetime and installs a shell script that logs each start.
 * SystemAppOpener::openInstalled therefore launches a real process, and the test then polls the
 * log through starts(). The DesktopEntry test calls commandLine directly, with no files or
 * processes. The fixture test checks which URLs FixtureAppOpener records.
 */
#include "DesktopEntry.h"
#include "FixtureAppOpener.h"
#include "HalcyraTestCeiling.h"
#include "SystemAppOpener.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace HalcyraKit;

namespace {

// A link handed to the opener in tests where only which program starts, and with which arguments,
// matters.
const QUrl signInLink(QStringLiteral("https://halcyra.app/open/com.vexlo.other"));

// Creates the parent folders, then writes the file, truncating any old contents. ASSERT_TRUE
// inside this void helper returns from the helper alone, so the calling test goes on after a
// failed open.
void write(const QString& path, const QByteArray& contents, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(contents);
    file.close();
    // Permissions are applied after the file is closed, and only when some are given; this is how
    // the recorder gets its execute bit.
    if (permissions)
        file.setPermissions(permissions);
}

// A data folder on the XDG search path with one recording program: every start of the program
// appends its arguments, one per line and a blank line after them, to "started.txt".
class DesktopFolders {
public:
    // The current XDG values are saved before being replaced, so the destructor can restore them.
    // The first directory is listed before the second, so its entries take precedence on the
    // search path.
    DesktopFolders()
        : m_home(qEnvironmentVariable("XDG_DATA_HOME"))
        , m_dirs(qEnvironmentVariable("XDG_DATA_DIRS"))
    {
        qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS",
            (m_root.filePath(QStringLiteral("first")) + u':' + m_root.filePath(QStringLiteral("second")))
                .toLocal8Bit());
        // The script prints each argument on its own line and then appends an empty line, all to
        // the log. This is the layout that starts() splits on. The log path sits in double quotes
        // inside the script, so a temporary path containing blanks still works.
        write(recorder(),
            "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done >> \"" + log().toLocal8Bit()
                + "\"\necho >> \"" + log().toLocal8Bit() + "\"\n",
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Writes back the values read at construction.
    ~DesktopFolders()
    {
        qputenv("XDG_DATA_HOME", m_home.toLocal8Bit());
        qputenv("XDG_DATA_DIRS", m_dirs.toLocal8Bit());
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QString recorder() const { return path(QStringLiteral("bin/record")); }
    QString log() const { return path(QStringLiteral("started.txt")); }

    // Every entry starts with the group header, Type=Application and Name=Other App, followed by
    // the given body. That name is what %c expands to in the first test.
    void entry(const QString& relative, const QString& body) const
    {
        write(path(relative), (QStringLiteral("[Desktop Entry]\nType=Application\nName=Other App\n") + body).toUtf8());
    }

    // The argument lists the recorder was started with, once `count` starts have arrived.
    QList<QStringList> starts(int count) const
    {
        // Polls every 20 ms until count starts are logged or the hang ceiling passes. It returns
        // whatever it has read in either case, so the caller's size check reports any shortfall.
        QDeadlineTimer deadline(HalcyraTesting::hangCeilingMilliseconds);
        QList<QStringList> result;
        do {
            QFile file(log());
            // The whole log is reread on each pass, so the result is rebuilt rather than appended
            // to.
            result.clear();
            // For example, a log of "fine\nURL\n\n" splits into the block "fine\nURL" plus an
            // empty tail that is skipped. The block then becomes the argument list {fine, URL}.
            if (file.open(QIODevice::ReadOnly)) {
                // Each start is its arguments, one per line, ended by an empty line.
                for (const QString& block :
                    QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
                    result << block.split(u'\n');
            }
            if (result.size() >= count)
                return result;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        return result;
    }

private:
    QTemporaryDir m_root;
    QString m_home;
    QString m_dirs;
};

} // namespace

TEST(HalcyraAppOpeningTests, InstalledAppIsStartedWithTheLinkAsOneArgument)
{
    DesktopFolders folders;
    // The entry earlier on the search path wins; its Exec quotes an argument with a blank and
    // escapes, and the URL holds characters a shell would act on.
    folders.entry(QStringLiteral("first/applications/com.vexlo.other.desktop"),
        QStringLiteral("Exec=\"") + folders.recorder()
            + QStringLiteral("\" \"two words \\\\\"quoted\\\\\"\" 100%% %c %u\nIcon=other\n"));
    folders.entry(QStringLiteral("second/applications/com.vexlo.other.desktop"),
        QStringLiteral("Exec=") + folders.recorder() + QStringLiteral(" second %u\n"));

    // The query holds $( ) and backticks. If a shell interpreted the link, a file named pwned
    // would appear; the final check confirms that it does not.
    const QUrl url(QStringLiteral("https://halcyra.app/open/com.vexlo.other?a=$(touch%20pwned);b=`id`"));
    SystemAppOpener opener;
    // waitFor runs the coroutine to completion before the log is read.
    EXPECT_TRUE(QCoro::waitFor(opener.openInstalled(url, QStringLiteral("com.vexlo.other"))));
    const auto starts = folders.starts(1);
    ASSERT_EQ(starts.size(), 1);
    // Traced from the first entry's Exec. The quoted word with doubly escaped quotes (key-file
    // escaping, then Exec quoting) becomes two words "quoted". %% becomes a single %, %c becomes
    // the entry's Name, and %u becomes the fully encoded URL. The second entry's "second" argument
    // is absent, which shows the earlier directory won.
    EXPECT_EQ(starts.first(),
        (QStringList { QStringLiteral("two words \"quoted\""), QStringLiteral("100%"), QStringLiteral("Other App"),
            url.toString(QUrl::FullyEncoded) }));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST(HalcyraAppOpeningTests, RefusedIdentifiersAndEntriesStartNothing)
{
    DesktopFolders folders;
    // A shared command that logs "refused" if any of these entries were ever started.
    const QString exec = QStringLiteral("Exec=") + folders.recorder() + QStringLiteral(" refused %u\n");
    // Entries an unchecked identifier would reach from the applications folder.
    folders.entry(QStringLiteral("first/evil.desktop"), exec);
    folders.entry(QStringLiteral("first/applications/sub/app.desktop"), exec);
    folders.entry(QStringLiteral("first/applications/no-exec.desktop"), QStringLiteral("Icon=x\n"));
    // Because hidden is marked Hidden in the first directory, the plain copy in the second must
    // not be used either.
    folders.entry(QStringLiteral("first/applications/hidden.desktop"), exec + QStringLiteral("Hidden=true\n"));
    folders.entry(QStringLiteral("second/applications/hidden.desktop"), exec);
    // no-url has no field code for the link, files-only accepts only local files, unknown-code
    // uses an undefined code, and open-quote leaves a quote unclosed. missing-program names
    // nothing that can be found, and group puts Exec under an action group instead of the main
    // group.
    folders.entry(QStringLiteral("first/applications/no-url.desktop"),
        QStringLiteral("Exec=") + folders.recorder() + QStringLiteral(" --new-window\n"));
    folders.entry(QStringLiteral("first/applications/files-only.desktop"),
        QStringLiteral("Exec=") + folders.recorder() + QStringLiteral(" %F\n"));
    folders.entry(QStringLiteral("first/applications/unknown-code.desktop"),
        QStringLiteral("Exec=") + folders.recorder() + QStringLiteral(" %x %u\n"));
    folders.entry(QStringLiteral("first/applications/open-quote.desktop"),
        QStringLiteral("Exec=\"") + folders.recorder() + QStringLiteral(" %u\n"));
    folders.entry(QStringLiteral("first/applications/missing-program.desktop"),
        QStringLiteral("Exec=corvia-no-such-program-here %u\n"));
    folders.entry(QStringLiteral("first/applications/group.desktop"), QStringLiteral("[Desktop Action New]\n") + exec);
    folders.entry(QStringLiteral("first/applications/fine.desktop"),
        QStringLiteral("Exec=") + folders.recorder() + QStringLiteral(" fine %u\n"));

    SystemAppOpener opener;
    // Besides the entries above, the refused identifiers include empty text, "..", a trailing
    // blank or newline, a non-ASCII letter, and an identifier with no entry at all.
    for (const char* bundleID :
        { "../evil", "../../first/evil", "sub/app", "", "..", "fine ", "fine\n", "fïne", "not-installed", "no-exec",
            "hidden", "no-url", "files-only", "unknown-code", "open-quote", "missing-program", "group" }) {
        EXPECT_FALSE(QCoro::waitFor(opener.openInstalled(signInLink, QString::fromUtf8(bundleID)))) << bundleID;
    }
    // The one acceptable entry goes last: by the time its start is recorded, a wrongly started
    // program would have been recorded before it.
    EXPECT_TRUE(QCoro::waitFor(opener.openInstalled(signInLink, QStringLiteral("fine"))));
    // Exactly one start is logged: the one from fine, with the link as its single argument after
    // "fine".
    EXPECT_EQ(folders.starts(1), (QList<QStringList> { { QStringLiteral("fine"), signInLink.toString() } }));
}

TEST(HalcyraAppOpeningTests, FieldCodesFollowTheDesktopEntryRules)
{
    // The entry is filled in by hand so that commandLine can be tested without files or processes.
    // filePath and icon supply %k and %i.
    DesktopEntry entry;
    entry.filePath = QStringLiteral("/apps/other.desktop");
    entry.name = QStringLiteral("Other");
    entry.icon = QStringLiteral("other-icon");
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png"));
    // Traced from the rows: %U takes a single URL just as %u does, and a field code inside quotes
    // stays literal. Quotes inside a word are removed and a tab separates arguments. %i becomes
    // --icon and the icon name, %k the file path, and %d nothing. %f accepts only a local file and
    // passes its path, blank included, as one argument. %U inside a longer argument, a lone % and
    // an empty Exec all yield no command.
    const struct {
        const char* exec;
        QUrl url;
        std::optional<QStringList> command;
    } cases[] = {
        { "app %U", signInLink, QStringList { "app", signInLink.toString() } },
        { "app --url=%u", signInLink, QStringList { "app", "--url=" + signInLink.toString() } },
        { "app %i %k %d %u", signInLink,
            QStringList { "app", "--icon", "other-icon", "/apps/other.desktop", signInLink.toString() } },
        { "app \"%u\" %u", signInLink, QStringList { "app", "%u", signInLink.toString() } },
        { "app\t \"a\"b\"c\" %u", signInLink, QStringList { "app", "abc", signInLink.toString() } },
        { "app %f", file, QStringList { "app", "/tmp/a b.png" } },
        { "app %f", signInLink, std::nullopt },
        { "app --files=%U", signInLink, std::nullopt },
        { "app %", signInLink, std::nullopt },
        { "", signInLink, std::nullopt },
    };
    for (const auto& test : cases) {
        entry.exec = QString::fromUtf8(test.exec);
        EXPECT_EQ(entry.commandLine(test.url), test.command) << test.exec;
    }
    // An entry with no Exec at all also yields no command.
    entry.exec.reset();
    EXPECT_EQ(entry.commandLine(signInLink), std::nullopt);
}

TEST(HalcyraAppOpeningTests, FixtureRecordsWhatItWasAskedToOpen)
{
    const QUrl u(QStringLiteral("https://halcyra.app/open/a"));
    const QUrl v(QStringLiteral("https://example.com/b"));
    // The fixture treats only the listed bundle identifiers as installed. An open it refuses
    // records nothing.
    FixtureAppOpener opener({ QStringLiteral("com.vexlo.a") });
    EXPECT_FALSE(QCoro::waitFor(opener.openInstalled(u, QStringLiteral("com.vexlo.b"))));
    EXPECT_TRUE(opener.opened().isEmpty());
    EXPECT_TRUE(QCoro::waitFor(opener.openInstalled(u, QStringLiteral("com.vexlo.a"))));
    EXPECT_EQ(opener.opened(), QList<QUrl> { u });
    // Recorded without being awaited.
    opener.openInBrowser(v);
    EXPECT_EQ(opener.opened(), (QList<QUrl> { u, v }));
}
