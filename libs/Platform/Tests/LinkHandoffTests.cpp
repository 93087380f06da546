#include "LinkHandoff.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A stand-in for xdg-open that writes the link it was given beside itself and ends with `status`.
QString standIn(const QTemporaryDir& folder, const QString& name, int status)
{
    const QString path = folder.filePath(name);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"$0.link\"\nexit %1\n").arg(status).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The answer is what xdg-open tells by its exit status, given once: a program took the link (0),
// none could (3, as xdg-open ends when nothing handles the link), or xdg-open itself is missing.
// The link reaches it whole, percent-encoded.
TEST(LinkHandoffTest, TheHandlersExitStatusIsTheAnswer)
{
    QTemporaryDir folder;
    const QUrl link(
        QStringLiteral("https://halcyra.app/authorize?redirect_uri=com.vexlo.corvia%3A%2F%2Fdone&state=a b"));
    struct Case {
        const char* name;
        QString program;
        bool taken;
    };
    const Case cases[] = {
        { "a program took it", standIn(folder, QStringLiteral("took"), 0), true },
        { "no program for it", standIn(folder, QStringLiteral("none"), 3), false },
        { "no xdg-open", folder.filePath(QStringLiteral("missing")), false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<bool> answer;
        int answers = 0;
        Platform::handOffLink(
            link,
            [&](bool taken) {
                answer = taken;
                ++answers;
            },
            test.program);
        const QDeadlineTimer ceiling(60000);
        while (!answer && !ceiling.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, test.taken);
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 1);
        if (QFile::exists(test.program)) {
            QFile given(test.program + QStringLiteral(".link"));
            ASSERT_TRUE(given.open(QIODevice::ReadOnly));
            EXPECT_EQ(given.readAll(), link.toString(QUrl::FullyEncoded).toUtf8());
        }
    }
}

} // namespace
