/*
 * Wraps an OpenSSL EVP_PKEY in a Key struct defined only here and owned through a unique_ptr, so
 * the header needs no OpenSSL types. generate and fromPem are the only ways to make a key; pem,
 * publicKey and sign use the key held. The static verify builds a throwaway public key from raw
 * bytes and needs no object. Each OpenSSL object is freed by a deleter struct, and failures either
 * throw std::runtime_error or, in verify, give false.
 */
#include "Ed25519SigningKey.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

namespace UpdaterKit {

namespace {

// Deleters that let unique_ptr free each OpenSSL object with its own free function.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Converts Qt's char data to the unsigned char pointers OpenSSL takes.
const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

} // namespace

struct Ed25519SigningKey::Key {
    Pkey pkey;
};

Ed25519SigningKey::Ed25519SigningKey(std::unique_ptr<Key> key)
    : m_key(std::move(key))
{
}

// Defaulted here, where Key is complete, because unique_ptr's deleter needs the full type.
Ed25519SigningKey::Ed25519SigningKey(Ed25519SigningKey&&) noexcept = default;
Ed25519SigningKey& Ed25519SigningKey::operator=(Ed25519SigningKey&&) noexcept = default;
Ed25519SigningKey::~Ed25519SigningKey() = default;

Ed25519SigningKey Ed25519SigningKey::generate()
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* raw = nullptr;
    // Any failed step throws before raw is wrapped, so a partly made key is never returned.
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &raw) != 1)
        throw std::runtime_error("Unable to make a signing key: OpenSSL could not generate an Ed25519 key");
    return Ed25519SigningKey(std::make_unique<Key>(Key { Pkey(raw) }));
}

Ed25519SigningKey Ed25519SigningKey::fromPem(QByteArrayView pem)
{
    // The memory BIO reads the PEM bytes in place; its size is passed as an int.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    Pkey pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // Cleared whatever the outcome, since the PEM reader can leave errors queued even when it
    // succeeds.
    ERR_clear_error();
    if (!pkey)
        throw std::runtime_error("Unable to read the signing key: the file holds no PEM private key");
    if (EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519)
        throw std::runtime_error("Unable to read the signing key: the key is not an Ed25519 key");
    return Ed25519SigningKey(std::make_unique<Key>(Key { std::move(pkey) }));
}

QByteArray Ed25519SigningKey::pem() const
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), m_key->pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("Unable to write the signing key: OpenSSL could not encode it");
    char* data = nullptr;
    // The pointer is into the BIO's own buffer, so it is copied into a QByteArray before the BIO
    // is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(length));
}

QByteArray Ed25519SigningKey::publicKey() const
{
    QByteArray key(32, '\0');
    // In: the buffer's size; out: the bytes written, which the resize then keeps.
    size_t length = size_t(key.size());
    if (EVP_PKEY_get_raw_public_key(m_key->pkey.get(), reinterpret_cast<unsigned char*>(key.data()), &length) != 1)
        throw std::runtime_error("Unable to read the public key: OpenSSL refused the signing key");
    key.resize(qsizetype(length));
    return key;
}

QByteArray Ed25519SigningKey::sign(QByteArrayView message) const
{
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    // No digest is passed and the one-shot EVP_DigestSign is used, as OpenSSL requires for
    // Ed25519.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key->pkey.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes(message),
               size_t(message.size()))
            != 1)
        throw std::runtime_error("Unable to sign: OpenSSL refused the data or the key");
    signature.resize(qsizetype(length));
    return signature;
}

bool Ed25519SigningKey::verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    const Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), size_t(publicKey.size())));
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    // Short-circuits: a key OpenSSL rejects, a missing context or a failed init gives false
    // without checking the signature.
    const bool valid = key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(
               context.get(), bytes(signature), size_t(signature.size()), bytes(message), size_t(message.size()))
            == 1;
    // A refusal leaves its reasons in this thread's OpenSSL error queue, where a later, unrelated
    // OpenSSL call would find them.
    if (!valid)
        ERR_clear_error();
    return valid;
}

} // namespace UpdaterKit
