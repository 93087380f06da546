// Drops on a template that fail half-way: what was copied into the inbox for the items before
// the failing one does not stay behind.

#include "PhotoError.h"
#include "ReceivedPhotos.h"
#include "TemplateDrop.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

// Each test points XDG_RUNTIME_DIR at a fresh temporary directory and restores the saved value
// afterwards. Source files live in a second temporary directory.
class TemplateDropFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        // Sources are a folder holding two files plus one top-level file. gone.png is never
        // written, so it is the item that makes a drop fail.
        ASSERT_TRUE(QDir(sources.path()).mkpath(QStringLiteral("folder")));
        write(QStringLiteral("folder/a.png"));
        write(QStringLiteral("folder/b.jpg"));
        write(QStringLiteral("one.png"));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    void write(const QString& name) const
    {
        QFile file(sources.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes are not an encoded image. These tests only look at which files end up in the
        // inbox.
        file.write("image");
    }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(sources.filePath(name)); }
    // Every file left anywhere in the inbox.
    static QStringList inboxFiles()
    {
        QStringList files;
        // Hidden files and subdirectories are included, so nothing left anywhere under the inbox
        // root escapes the check.
        QDirIterator found(ReceivedPhotos::Inbox::root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (found.hasNext())
            files.append(found.next());
        return files;
    }

    QTemporaryDir runtime;
    QTemporaryDir sources;

private:
    QByteArray m_savedRuntime;
};

} // namespace

TEST_F(TemplateDropFailure, LeavesNoCopiesOfTheItemsBeforeTheOneThatFailed)
{
    // In each drop, existing items come before the missing gone.png. In the second drop the
    // folder's two files come before it as well.
    const QList<QList<QUrl>> drops {
        { url(QStringLiteral("one.png")), url(QStringLiteral("gone.png")) },
        { url(QStringLiteral("folder")), url(QStringLiteral("one.png")), url(QStringLiteral("gone.png")) },
    };
    for (const QList<QUrl>& urls : drops) {
        SCOPED_TRACE(urls.size());
        QMimeData data;
        data.setUrls(urls);
        EXPECT_THROW(templateDrops(data), PhotoError);
        EXPECT_TRUE(inboxFiles().isEmpty()) << inboxFiles().join(QLatin1Char(' ')).toStdString();
    }

    // A drop that works keeps its copies.
    QMimeData whole;
    whole.setUrls({ url(QStringLiteral("folder")), url(QStringLiteral("one.png")) });
    EXPECT_EQ(templateDrops(whole).size(), 2);
    // The folder counts as one drop result but contributes two files; with one.png that makes 3
    // files.
    EXPECT_EQ(inboxFiles().size(), 3);
}
