#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace UpdaterKit {

// Ed25519 signatures of feeds and archives (OpenSSL). Public keys travel as their 32 raw bytes,
// private keys as PKCS #8 PEM, the form `openssl genpkey -algorithm ed25519` writes.
class Ed25519SigningKey {
public:
    // A new random key.
    static Ed25519SigningKey generate();
    // The key in a PKCS #8 PEM text; throws std::runtime_error naming the problem when the text
    // holds no Ed25519 private key.
    static Ed25519SigningKey fromPem(QByteArrayView pem);

    Ed25519SigningKey(Ed25519SigningKey&&) noexcept;
    Ed25519SigningKey& operator=(Ed25519SigningKey&&) noexcept;
    ~Ed25519SigningKey();

    QByteArray pem() const;
    // The 32 raw bytes of the public key.
    QByteArray publicKey() const;
    // The 64-byte signature of `message`.
    QByteArray sign(QByteArrayView message) const;

    // True when `signature` is a valid signature of `message` under the raw `publicKey`; false
    // as well when OpenSSL refuses the key (any length other than 32 bytes).
    static bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

private:
    struct Key;
    explicit Ed25519SigningKey(std::unique_ptr<Key> key);
    std::unique_ptr<Key> m_key;
};

} // namespace UpdaterKit
