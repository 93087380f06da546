#pragma once

#include "HTTPTestServer.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace UpdaterTestSupport {

// How long a test waits for something that must happen before it calls it a hang.
inline constexpr int hangCeilingMilliseconds = int(HTTPKit::testHangCeiling.count());

inline QString fixturePath(const QString& name)
{
    return QStringLiteral(CORVIA_TEST_FIXTURES "/") + name;
}

inline QByteArray readFixture(const QString& name)
{
    QFile file(fixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

struct ProcessResult {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs `program` to its end with `input` on its standard input.
inline ProcessResult run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return { -1, {}, program.toUtf8() + " did not start" };
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(hangCeilingMilliseconds);
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        process.readAllStandardError() };
}

} // namespace UpdaterTestSupport
