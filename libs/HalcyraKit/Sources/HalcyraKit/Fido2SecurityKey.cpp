/*
 * Runs one FIDO2 ceremony through libfido2 on the first security key the system lists. perform
 * picks sign-in or registration from the request's alternative, opens the key, and hands it to
 * getAssertion or makeCredential. Each of those fills a libfido2 object step by step and copies
 * the key's output into the answer. Every libfido2 handle is held by a unique_ptr with a release
 * functor, so it is freed on every return and throw. A stop is checked once the key is open and is
 * passed on to the key while it waits for a touch.
 */
#include "Fido2SecurityKey.h"

#include "Cancellation.h"
#include "PasskeyCbor.h"
#include "PasskeyErrors.h"
#include "UnifiedLog.h"

#include <fido.h>

#include <memory>
#include <mutex>
#include <optional>

namespace HalcyraKit {

namespace {

// qCWarning takes this function and calls it for the category each time it logs.
const QLoggingCategory& passkeyLog()
{
    return Platform::logCategory(QStringLiteral("com.vexlo.halcyra"), QStringLiteral("session"));
}

// Runs whenever fido_dev_new succeeded, including when fido_dev_open then failed; the result of
// closing is ignored. The device is closed before its handle is freed.
struct DeviceRelease {
    void operator()(fido_dev_t* device) const
    {
        fido_dev_close(device);
        fido_dev_free(&device);
    }
};
// The libfido2 free functions take the pointer's address, so the deleter passes the address of its
// own copy.
struct AssertRelease {
    void operator()(fido_assert_t* assertion) const { fido_assert_free(&assertion); }
};
struct CredentialRelease {
    void operator()(fido_cred_t* credential) const { fido_cred_free(&credential); }
};

// A null pointer, which is a field the key did not return, becomes an empty array whatever
// `length` says.
QByteArray bytes(const unsigned char* data, size_t length)
{
    return data ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(length)) : QByteArray();
}

// A view of `bytes` for the libfido2 setters; it stays valid only while `bytes` lives and is
// unchanged.
const unsigned char* data(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// The path of the first security key the system lists, if any.
std::optional<QByteArray> firstKeyPath()
{
    // The capacity of the list handed to libfido2; only the first entry found is ever used.
    constexpr size_t most = 16;
    fido_dev_info_t* list = fido_dev_info_new(most);
    if (!list)
        return std::nullopt;
    size_t found = 0;
    std::optional<QByteArray> path;
    if (fido_dev_info_manifest(list, most, &found) == FIDO_OK && found > 0)
        path = QByteArray(fido_dev_info_path(fido_dev_info_ptr(list, 0)));
    // Reached whether or not the listing succeeded, so the list is always freed.
    fido_dev_info_free(&list, most);
    return path;
}

// Returns a libfido2 status and sets `answer` only on FIDO_OK. Each step runs only while the
// status is still FIDO_OK, so the first failing step's status is what comes back. No PIN is passed
// (nullptr) and no credential list is set, so the key relies on its discoverable credentials.
int getAssertion(fido_dev_t* device, const SecurityKeyAssertionRequest& request, SecurityKeyAnswer& answer)
{
    const std::unique_ptr<fido_assert_t, AssertRelease> assertion(fido_assert_new());
    if (!assertion)
        return FIDO_ERR_INTERNAL;
    // Kept in a local so its UTF-8 buffer lives for the duration of the set call.
    const QByteArray relyingParty = request.relyingParty.toUtf8();
    int status = fido_assert_set_rp(assertion.get(), relyingParty.constData());
    if (status == FIDO_OK)
        status = fido_assert_set_clientdata_hash(
            assertion.get(), data(request.clientDataHash), size_t(request.clientDataHash.size()));
    if (status == FIDO_OK)
        status = fido_dev_get_assert(device, assertion.get(), nullptr);
    if (status != FIDO_OK)
        return status;
    // A ceremony that succeeds but yields no assertion is turned into an error status, which
    // perform reports as a failure.
    if (fido_assert_count(assertion.get()) == 0)
        return FIDO_ERR_NO_CREDENTIALS;
    // With several passkeys of this service on the key, the first one signs in; a key cannot
    // show a choice, and the service tells the accounts apart by the credential.
    answer = SecurityKeyAssertion {
        bytes(fido_assert_id_ptr(assertion.get(), 0), fido_assert_id_len(assertion.get(), 0)),
        unwrappedByteString(
            bytes(fido_assert_authdata_ptr(assertion.get(), 0), fido_assert_authdata_len(assertion.get(), 0))),
        bytes(fido_assert_sig_ptr(assertion.get(), 0), fido_assert_sig_len(assertion.get(), 0)),
    };
    // libfido2 returns the authenticator data as a CBOR byte string, and unwrappedByteString takes
    // what is inside it; the credential id and the signature are copied as they are.
    return FIDO_OK;
}

// Same step chaining and return contract as getAssertion. The relying party serves as both its id
// and its name, the user name as both name and display name, and FIDO_OPT_TRUE for rk asks for a
// discoverable credential.
int makeCredential(fido_dev_t* device, const SecurityKeyRegistrationRequest& request, SecurityKeyAnswer& answer)
{
    const std::unique_ptr<fido_cred_t, CredentialRelease> credential(fido_cred_new());
    if (!credential)
        return FIDO_ERR_INTERNAL;
    const QByteArray relyingParty = request.relyingParty.toUtf8();
    const QByteArray userName = request.userName.toUtf8();
    int status = fido_cred_set_type(credential.get(), COSE_ES256);
    if (status == FIDO_OK)
        status = fido_cred_set_clientdata_hash(
            credential.get(), data(request.clientDataHash), size_t(request.clientDataHash.size()));
    if (status == FIDO_OK)
        status = fido_cred_set_rp(credential.get(), relyingParty.constData(), relyingParty.constData());
    if (status == FIDO_OK)
        status = fido_cred_set_user(credential.get(), data(request.userID), size_t(request.userID.size()),
            userName.constData(), userName.constData(), nullptr);
    if (status == FIDO_OK)
        status = fido_cred_set_rk(credential.get(), FIDO_OPT_TRUE);
    if (status == FIDO_OK)
        status = fido_dev_make_cred(device, credential.get(), nullptr);
    if (status != FIDO_OK)
        return status;
    // The attestation format may be null; it then becomes an empty string. The raw authenticator
    // data and the attestation statement are copied unchanged.
    const char* format = fido_cred_fmt(credential.get());
    answer = SecurityKeyAttestation {
        format ? QString::fromUtf8(format) : QString(),
        bytes(fido_cred_authdata_raw_ptr(credential.get()), fido_cred_authdata_raw_len(credential.get())),
        bytes(fido_cred_attstmt_ptr(credential.get()), fido_cred_attstmt_len(credential.get())),
    };
    return FIDO_OK;
}

} // namespace

// fido_init runs once per process however many keys are constructed, and call_once makes it safe
// for several threads constructing keys at the same time.
Fido2SecurityKey::Fido2SecurityKey()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { fido_init(0); });
}

SecurityKeyAnswer Fido2SecurityKey::perform(const SecurityKeyRequest& request, std::stop_token cancel)
{
    const bool signIn = std::holds_alternative<SecurityKeyAssertionRequest>(request);
    // Chosen once, so every failure after this point reports the ceremony the request asked for.
    const HalcyraError& failed = signIn ? PasskeyErrors::notUsed() : PasskeyErrors::notSaved();

    // A missing key has an error of its own, distinct from `failed`.
    const auto path = firstKeyPath();
    if (!path)
        throw PasskeyErrors::noSecurityKey();
    const std::unique_ptr<fido_dev_t, DeviceRelease> device(fido_dev_new());
    // Returning or throwing here still runs DeviceRelease on a non-null handle.
    if (!device || fido_dev_open(device.get(), path->constData()) != FIDO_OK) {
        qCWarning(passkeyLog) << "Could not open the security key" << *path;
        throw failed;
    }
    // Checked before the ceremony, so a stop that is already requested never sends a request to
    // the key.
    Platform::checkCancellation(cancel);

    SecurityKeyAnswer answer;
    int status = FIDO_OK;
    {
        // The key blocks until it is touched; a stop tells it to give up waiting. The callback
        // is gone before the device closes.
        const std::stop_callback stopWaiting(cancel, [raw = device.get()] { fido_dev_cancel(raw); });
        // If `cancel` is already stopped, std::stop_callback runs the callback at once on this
        // thread, before the ceremony starts.
        status = signIn ? getAssertion(device.get(), std::get<SecurityKeyAssertionRequest>(request), answer)
                        : makeCredential(device.get(), std::get<SecurityKeyRegistrationRequest>(request), answer);
    }
    // A cancel pressed on the key itself counts as the user cancelling.
    if (cancel.stop_requested() || status == FIDO_ERR_KEEPALIVE_CANCEL)
        throw Platform::CancellationError();
    if (status != FIDO_OK) {
        // Only the log records libfido2's reason; the caller sees the generic error.
        qCWarning(passkeyLog) << "The security key refused:" << fido_strerr(status);
        throw failed;
    }
    return answer;
}

} // namespace HalcyraKit
