// The scene generator: the same prompt gives the same PNG bytes, any other prompt other bytes,
// and what it writes is a PNG of the scene's size in the private temporary folder.

#include "AppTemporaryFolder.h"
#include "SceneGenerator.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class RuntimeFolder {
public:
    RuntimeFolder()
        : m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", m_folder.path().toUtf8());
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_saved); }

private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
};

} // namespace

TEST(SceneGeneratorTests, EqualPromptsGiveEqualBytesAndOthersDifferentOnes)
{
    const QStringList prompts {
        QStringLiteral("An empty pale stone table beside a window, soft daylight, no objects"),
        QStringLiteral("An empty pale stone table beside a window, soft daylight, no objects "),
        QStringLiteral("an empty pale stone table beside a window, soft daylight, no objects"),
        QStringLiteral("Walnut desk, evening lamp"),
        QStringLiteral("Tisch aus Eiche, Morgenlicht, ganz leer ☀️"),
        QString(),
        QString(50000, QLatin1Char('x')),
    };
    QSet<QByteArray> digests;
    for (const QString& prompt : prompts) {
        SCOPED_TRACE(prompt.left(40).toStdString());
        const QByteArray first = SceneGenerator::png(prompt);
        EXPECT_EQ(sha256(SceneGenerator::png(prompt)), sha256(first));
        digests.insert(sha256(first));

        QBuffer buffer;
        buffer.setData(first);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), QByteArray("png"));
        const QImage decoded = reader.read();
        ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(decoded.size(), QSize(SceneGenerator::sceneWidth, SceneGenerator::sceneHeight));
    }
    EXPECT_EQ(digests.size(), prompts.size());
}

TEST(SceneGeneratorTests, WritesThePngIntoThePrivateTemporaryFolder)
{
    RuntimeFolder runtime;
    const QString prompt = QStringLiteral("Linen cloth on a marble counter");
    const QString path = SceneGenerator::write(prompt);
    EXPECT_TRUE(path.startsWith(AppTemporaryFolder::path() + QLatin1Char('/'))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), SceneGenerator::png(prompt));
    file.close();
    // The same prompt lands in the same file; another in its own.
    EXPECT_EQ(SceneGenerator::write(prompt), path);
    EXPECT_NE(SceneGenerator::write(prompt + QLatin1Char('.')), path);
}
