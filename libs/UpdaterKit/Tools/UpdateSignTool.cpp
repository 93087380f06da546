// corvia-update-sign: the release side of update signing. It makes the Ed25519 key pair, signs
// a feed document by appending the signature comment, and signs an archive for its enclosure.
// docs/updates.md describes the formats.
#include "Ed25519SigningKey.h"
#include "FeedSignature.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using UpdaterKit::Ed25519SigningKey;

constexpr const char* usage = "usage:\n"
                              "  corvia-update-sign generate-key <private-key.pem>\n"
                              "      writes a new private key and prints the public key for the bundle\n"
                              "  corvia-update-sign sign-feed <private-key.pem> <feed.xml>\n"
                              "      appends the signature comment to the feed\n"
                              "  corvia-update-sign sign-archive <private-key.pem> <archive>\n"
                              "      prints the enclosure attributes of the archive\n";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Unable to read " + path.toStdString() + ": " + file.errorString().toStdString());
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions = {})
{
    // Written beside and renamed into place, so an interrupted run never leaves half a feed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || (permissions && !file.setPermissions(permissions))
        || file.write(data) != data.size() || !file.commit())
        throw std::runtime_error("Unable to write " + path.toStdString() + ": " + file.errorString().toStdString());
}

Ed25519SigningKey readKey(const QString& path)
{
    return Ed25519SigningKey::fromPem(readFile(path));
}

void generateKey(const QString& path)
{
    // A signing key that gets replaced by accident cannot be recovered, and every installed
    // copy trusts only the old one.
    if (QFile::exists(path))
        throw std::runtime_error("Unable to write " + path.toStdString() + ": the file exists already");
    const Ed25519SigningKey key = Ed25519SigningKey::generate();
    writeFile(path, key.pem(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::printf("%s\n", key.publicKey().toBase64().constData());
}

void signFeed(const QString& keyPath, const QString& feedPath)
{
    const Ed25519SigningKey key = readKey(keyPath);
    const QByteArray feed = readFile(feedPath);
    writeFile(feedPath, UpdaterKit::FeedSignature::sign(feed, key));
}

void signArchive(const QString& keyPath, const QString& archivePath)
{
    const Ed25519SigningKey key = readKey(keyPath);
    const QByteArray archive = readFile(archivePath);
    std::printf("corvia:ed25519Signature=\"%s\" length=\"%lld\"\n", key.sign(archive).toBase64().constData(),
        static_cast<long long>(archive.size()));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "generate-key" && argc == 3)
            generateKey(QString::fromLocal8Bit(argv[2]));
        else if (command == "sign-feed" && argc == 4)
            signFeed(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        else if (command == "sign-archive" && argc == 4)
            signArchive(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvia-update-sign: %s\n", error.what());
        return 1;
    }
    return 0;
}
