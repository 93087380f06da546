/*
 * Runs protoc to decode or encode one message type, feeding the input on stdin and answering its
 * standard output.
 */
#include "ProtocRunner.h"
#include "HTTPTestServer.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

QByteArray runProtoc(const QString& mode, const QString& type, const QString& file, const QByteArray& input)
{
    QProcess protoc;
    // mode picks --decode or --encode; the proto root and the protobuf include directory let the
    // schema's imports resolve.
    protoc.start(QStringLiteral(SKERROW_PROTOC),
        { QStringLiteral("--%1=%2").arg(mode, type), QStringLiteral("-I") + SKERROW_PROTO_ROOT,
            QStringLiteral("-I") + SKERROW_PROTOBUF_INCLUDE, file });
    EXPECT_TRUE(protoc.waitForStarted()) << SKERROW_PROTOC;
    protoc.write(input);
    // Closing stdin gives protoc the end of its input; without it protoc would keep waiting until
    // the time limit.
    protoc.closeWriteChannel();
    EXPECT_TRUE(protoc.waitForFinished(HTTPKit::testHangCeilingMilliseconds));
    // Failures are non-fatal, so the caller still gets whatever output there is.
    EXPECT_EQ(protoc.exitCode(), 0) << protoc.readAllStandardError().toStdString();
    return protoc.readAllStandardOutput();
}
