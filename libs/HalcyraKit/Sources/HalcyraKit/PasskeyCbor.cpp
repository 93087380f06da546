/*
 * Builds and takes apart the CBOR wrappers around passkey data with libcbor. Every item is held by
 * a CborItem whose deleter drops one reference, so each early return frees what was built.
 */
#include "PasskeyCbor.h"

#include <cbor.h>

#include <cstdlib>
#include <memory>

namespace HalcyraKit {

namespace {

struct CborRelease {
    void operator()(cbor_item_t* item) const { cbor_decref(&item); }
};
using CborItem = std::unique_ptr<cbor_item_t, CborRelease>;

} // namespace

std::optional<QByteArray> attestationObject(const SecurityKeyAttestation& attestation)
{
    if (attestation.format.isEmpty() || attestation.authenticatorData.isEmpty())
        return std::nullopt;
    CborItem statement;
    if (attestation.statement.isEmpty()) {
        statement.reset(cbor_new_definite_map(0));
    } else {
        // A non-empty statement must decode as exactly one CBOR map: bytes left after the first
        // item, or an array in its place, give none.
        cbor_load_result loaded {};
        statement.reset(cbor_load(reinterpret_cast<cbor_data>(attestation.statement.constData()),
            size_t(attestation.statement.size()), &loaded));
        if (!statement || loaded.error.code != CBOR_ERR_NONE || loaded.read != size_t(attestation.statement.size())
            || !cbor_isa_map(statement.get()))
            return std::nullopt;
    }

    const QByteArray format = attestation.format.toUtf8();
    // Keys and values made with cbor_move pass their only reference to the map. The statement goes
    // in without it, so the map takes its own reference and `statement` still drops one when it
    // leaves scope.
    const CborItem object(cbor_new_definite_map(3));
    // The && chain stops at the first failed allocation or cbor_map_add, leaving `built` false.
    const bool built = object && statement
        && cbor_map_add(object.get(),
            { cbor_move(cbor_build_string("fmt")),
                cbor_move(cbor_build_stringn(format.constData(), size_t(format.size()))) })
        && cbor_map_add(object.get(), { cbor_move(cbor_build_string("attStmt")), statement.get() })
        && cbor_map_add(object.get(),
            { cbor_move(cbor_build_string("authData")),
                cbor_move(cbor_build_bytestring(reinterpret_cast<cbor_data>(attestation.authenticatorData.constData()),
                    size_t(attestation.authenticatorData.size()))) });
    if (!built)
        return std::nullopt;
    unsigned char* buffer = nullptr;
    size_t capacity = 0;
    // On failure the length is 0 and the buffer may be null; both the QByteArray copy and
    // std::free accept that, and the zero length then gives none.
    const size_t length = cbor_serialize_alloc(object.get(), &buffer, &capacity);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(length));
    std::free(buffer);
    if (length == 0)
        return std::nullopt;
    return bytes;
}

QByteArray unwrappedByteString(const QByteArray& encoded)
{
    cbor_load_result loaded {};
    const CborItem item(cbor_load(reinterpret_cast<cbor_data>(encoded.constData()), size_t(encoded.size()), &loaded));
    // Indefinite-length byte strings are refused because their content sits in chunks rather than
    // behind one handle. A failure gives an empty array, which callers cannot tell apart from an
    // empty byte string.
    if (!item || loaded.error.code != CBOR_ERR_NONE || !cbor_isa_bytestring(item.get())
        || !cbor_bytestring_is_definite(item.get()))
        return {};
    return QByteArray(reinterpret_cast<const char*>(cbor_bytestring_handle(item.get())),
        qsizetype(cbor_bytestring_length(item.get())));
}

} // namespace HalcyraKit
