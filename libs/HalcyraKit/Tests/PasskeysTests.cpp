/*
 * Tests the passkey ceremonies of SystemPasskeys with a scripted security key and a scripted
 * presenter. It covers which window anchors the prompt, the client data JSON that the key signs by
 * its SHA-256 hash, the CBOR attestation object built for registration, the refusal of incomplete
 * or wrong-kind answers, and cancellation from the prompt. Each ceremony shows one prompt, and the
 * open counter shows it was destroyed before the task ended. The last tests cover the fixture
 * implementation and the real FIDO2 key.
 */
#include "Fido2SecurityKey.h"
#include "FixturePasskeys.h"
#include "PasskeyErrors.h"
#include "PasskeyTestSupport.h"
#include "SystemPasskeys.h"

#include "Cancellation.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>

#include <cbor.h>
#include <gtest/gtest.h>

using namespace HalcyraKit;

namespace {

const QString relyingParty = QStringLiteral("halcyra.app");
// Raw bytes rather than text, so the client data must carry them in an encoded form.
const QByteArray challenge = QByteArray::fromHex("00fbff10203040");

// The application's windows as the test lays them out, and a prompt that records itself.
class ScriptedPresenter : public PasskeyPresenter {
public:
    QObject* active = nullptr;
    QList<Window> list;
    // When set, showPrompt calls the ceremony's cancel callback before returning, as a user
    // cancelling at once would.
    bool cancelAtOnce = false;

    struct Shown {
        QObject* anchor;
        PasskeyCeremony ceremony;
    };
    QList<Shown> shown;
    // Number of prompts alive: each Prompt raises it on construction and lowers it on destruction,
    // so 0 after a ceremony means its prompt was closed.
    int open = 0;

    QObject* activeWindow() const override { return active; }
    QList<Window> windows() const override { return list; }
    std::unique_ptr<PasskeyPrompt> showPrompt(
        QObject* anchor, PasskeyCeremony ceremony, std::function<void()> cancel) override
    {
        shown.append({ anchor, ceremony });
        if (cancelAtOnce)
            cancel();
        return std::make_unique<Prompt>(open);
    }

private:
    struct Prompt : PasskeyPrompt {
        explicit Prompt(int& open)
            : m_open(open)
        {
            ++m_open;
        }
        ~Prompt() override { --m_open; }
        int& m_open;
    };
};

struct Ceremony {
    std::shared_ptr<ScriptedSecurityKey> key = std::make_shared<ScriptedSecurityKey>();
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    QObject window;
    // Declared after the key, presenter and window, so these exist when the passkeys are built
    // from them.
    SystemPasskeys passkeys { relyingParty, key, presenter };

    // One visible window, so an anchor is found and ceremonies reach the key.
    Ceremony() { presenter->list = { { &window, true } }; }
};

struct CborRelease {
    // cbor_decref takes the pointer's address and frees the item once its last reference is
    // dropped.
    void operator()(cbor_item_t* item) const { cbor_decref(&item); }
};
using CborItem = std::unique_ptr<cbor_item_t, CborRelease>;

QByteArray serialized(cbor_item_t* item)
{
    unsigned char* buffer = nullptr;
    size_t capacity = 0;
    // libcbor allocates the buffer and returns the encoded length; the bytes are copied into the
    // QByteArray before the buffer is freed.
    const size_t length = cbor_serialize_alloc(item, &buffer, &capacity);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(length));
    free(buffer);
    return bytes;
}

// A packed attestation statement: {"alg": -7, "sig": h'3045'}.
QByteArray packedStatement()
{
    const CborItem map(cbor_new_definite_map(2));
    const unsigned char signature[] = { 0x30, 0x45 };
    // A CBOR negative integer stores n for the value -1 - n, so 6 encodes -7; cbor_move hands the
    // new items' references to the map.
    cbor_map_add(map.get(), { cbor_move(cbor_build_string("alg")), cbor_move(cbor_build_negint8(6)) });
    cbor_map_add(map.get(), { cbor_move(cbor_build_string("sig")), cbor_move(cbor_build_bytestring(signature, 2)) });
    return serialized(map.get());
}

QString text(cbor_item_t* item)
{
    // Non-string items read as an empty string, so a wrong type fails the comparison instead of
    // reading bad memory.
    return cbor_isa_string(item) ? QString::fromUtf8(
               reinterpret_cast<const char*>(cbor_string_handle(item)), qsizetype(cbor_string_length(item)))
                                 : QString();
}

} // namespace

TEST(PasskeysTests, AnchorIsTheActiveWindowElseTheFirstVisibleOne)
{
    QObject first, second, third;
    const struct {
        const char* name;
        QObject* active;
        QList<PasskeyPresenter::Window> windows;
        QObject* anchor;
    } cases[] = {
        { "active window", &third, { { &first, true } }, &third },
        { "first visible", nullptr, { { &first, false }, { &second, true }, { &third, true } }, &second },
        { "all hidden", nullptr, { { &first, false }, { &second, false } }, nullptr },
        { "no windows", nullptr, {}, nullptr },
    };
    // Each case gets a fresh presenter; where no anchor is expected, passkeyAnchor must throw
    // noWindow.
    for (const auto& test : cases) {
        ScriptedPresenter presenter;
        presenter.active = test.active;
        presenter.list = test.windows;
        if (test.anchor) {
            EXPECT_EQ(passkeyAnchor(presenter), test.anchor) << test.name;
        } else {
            // The call runs inside a coroutine, so failureOf can catch what it throws as the
            // task's failure.
            EXPECT_EQ(halcyraError(failureOf([&]() -> QCoro::Task<> {
                passkeyAnchor(presenter);
                co_return;
            }())),
                PasskeyErrors::noWindow())
                << test.name;
        }
    }
    EXPECT_EQ(
        PasskeyErrors::noWindow().message(), QStringLiteral("Open the app\u2019s window, then try the passkey again."));
}

TEST(PasskeysTests, WithoutAWindowNothingStarts)
{
    Ceremony ceremony;
    // The only window is hidden, so no anchor exists.
    ceremony.presenter->list = { { &ceremony.window, false } };
    ceremony.key->answer = SecurityKeyAssertion { "id", "data", "signature" };
    EXPECT_EQ(halcyraError(failureOf(ceremony.passkeys.assertPasskey(challenge))), PasskeyErrors::noWindow());
    // The scripted answer is never reached: neither the key nor a prompt is used without an
    // anchor.
    EXPECT_TRUE(ceremony.key->requests.isEmpty());
    EXPECT_TRUE(ceremony.presenter->shown.isEmpty());
}

TEST(PasskeysTests, SignInSignsOurClientDataOnTheKey)
{
    Ceremony ceremony;
    ceremony.key->answer = SecurityKeyAssertion { "credential", "authenticator data", "signature" };
    const PasskeyAssertion assertion = QCoro::waitFor(ceremony.passkeys.assertPasskey(challenge));

    // These are the exact bytes the key must hash: the ceremony type, the challenge encoded as
    // text, and the https origin of the relying party.
    const QByteArray clientData = R"({"type":"webauthn.get","challenge":"APv_ECAwQA","origin":"https://halcyra.app"})";
    EXPECT_EQ(assertion, (PasskeyAssertion { "credential", clientData, "authenticator data", "signature" }));
    ASSERT_EQ(ceremony.key->requests.size(), 1);
    // The key receives the relying party and the SHA-256 of those bytes, not the raw challenge.
    EXPECT_EQ(ceremony.key->requests.first(),
        SecurityKeyRequest(SecurityKeyAssertionRequest {
            relyingParty, QCryptographicHash::hash(clientData, QCryptographicHash::Sha256) }));
    ASSERT_EQ(ceremony.presenter->shown.size(), 1);
    EXPECT_EQ(ceremony.presenter->shown.first().anchor, &ceremony.window);
    EXPECT_EQ(ceremony.presenter->shown.first().ceremony, PasskeyCeremony::signIn);
    // The prompt was shown once on the window and is closed again by the time the task returns.
    EXPECT_EQ(ceremony.presenter->open, 0);
}

TEST(PasskeysTests, RegistrationAssemblesTheAttestationObject)
{
    Ceremony ceremony;
    ceremony.key->answer = SecurityKeyAttestation { QStringLiteral("packed"), "authenticator data", packedStatement() };
    const PasskeyRegistration registration
        = QCoro::waitFor(ceremony.passkeys.registerPasskey(challenge, "user-1", QStringLiteral("ada@example.com")));

    const QByteArray clientData
        = R"({"type":"webauthn.create","challenge":"APv_ECAwQA","origin":"https://halcyra.app"})";
    EXPECT_EQ(registration.clientDataJSON, clientData);
    EXPECT_EQ(ceremony.key->requests.first(),
        SecurityKeyRequest(SecurityKeyRegistrationRequest { relyingParty,
            QCryptographicHash::hash(clientData, QCryptographicHash::Sha256), "user-1",
            QStringLiteral("ada@example.com") }));
    EXPECT_EQ(ceremony.presenter->shown.first().ceremony, PasskeyCeremony::registration);

    cbor_load_result loaded {};
    const CborItem object(cbor_load(reinterpret_cast<cbor_data>(registration.attestationObject.constData()),
        size_t(registration.attestationObject.size()), &loaded));
    ASSERT_TRUE(object && loaded.error.code == CBOR_ERR_NONE && cbor_isa_map(object.get()));
    // Decoding must consume every byte, so any data after the map would fail here.
    EXPECT_EQ(loaded.read, size_t(registration.attestationObject.size()));
    ASSERT_EQ(cbor_map_size(object.get()), 3u);
    // The map's pairs are compared in order: fmt, attStmt, authData.
    const cbor_pair* pairs = cbor_map_handle(object.get());
    EXPECT_EQ(text(pairs[0].key), QStringLiteral("fmt"));
    EXPECT_EQ(text(pairs[0].value), QStringLiteral("packed"));
    EXPECT_EQ(text(pairs[1].key), QStringLiteral("attStmt"));
    EXPECT_TRUE(cbor_isa_map(pairs[1].value));
    // The statement is embedded as a CBOR map, not wrapped as a byte string, so re-encoding it
    // gives back the key's bytes.
    EXPECT_EQ(serialized(pairs[1].value), packedStatement());
    EXPECT_EQ(text(pairs[2].key), QStringLiteral("authData"));
    ASSERT_TRUE(cbor_isa_bytestring(pairs[2].value));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(cbor_bytestring_handle(pairs[2].value)),
                  qsizetype(cbor_bytestring_length(pairs[2].value))),
        "authenticator data");
}

TEST(PasskeysTests, AnswersOfTheWrongKindAreRefused)
{
    const SecurityKeyAssertion assertion { "credential", "authenticator data", "signature" };
    const SecurityKeyAttestation attestation { QStringLiteral("packed"), "authenticator data", packedStatement() };
    // Used as a statement that is not a map, and as bytes appended after a valid one.
    const QByteArray integer = QByteArray::fromHex("07");
    const struct {
        const char* name;
        bool signIn;
        SecurityKeyAnswer answer;
    } cases[] = {
        { "sign-in answered with a new credential", true, attestation },
        { "assertion without signature", true, SecurityKeyAssertion { "credential", "authenticator data", {} } },
        { "assertion without authenticator data", true, SecurityKeyAssertion { "credential", {}, "signature" } },
        { "assertion without credential", true, SecurityKeyAssertion { {}, "authenticator data", "signature" } },
        { "registration answered with an assertion", false, assertion },
        { "attestation without format", false, SecurityKeyAttestation { {}, "authenticator data", packedStatement() } },
        { "attestation without authenticator data", false,
            SecurityKeyAttestation { QStringLiteral("packed"), {}, {} } },
        { "statement that is not a map", false, SecurityKeyAttestation { QStringLiteral("packed"), "data", integer } },
        { "statement with trailing bytes", false,
            SecurityKeyAttestation { QStringLiteral("packed"), "data", packedStatement() + integer } },
    };
    // Each case uses a fresh ceremony. A sign-in must fail with notUsed and a registration with
    // notSaved, and the prompt must be closed either way.
    for (const auto& test : cases) {
        Ceremony ceremony;
        ceremony.key->answer = test.answer;
        const auto failure = test.signIn
            ? failureOf(ceremony.passkeys.assertPasskey(challenge))
            : failureOf(ceremony.passkeys.registerPasskey(challenge, "user-1", QStringLiteral("ada")));
        EXPECT_EQ(halcyraError(failure), test.signIn ? PasskeyErrors::notUsed() : PasskeyErrors::notSaved())
            << test.name;
        EXPECT_EQ(ceremony.presenter->open, 0) << test.name;
    }
    EXPECT_EQ(PasskeyErrors::notUsed().message(), QStringLiteral("The passkey couldn\u2019t be used. Try again."));
    EXPECT_EQ(PasskeyErrors::notSaved().message(), QStringLiteral("The passkey couldn\u2019t be saved. Try again."));
    EXPECT_EQ(PasskeyErrors::notSaved().code(), QStringLiteral("passkey"));

    // An empty statement, as keys without attestation give, is the empty map.
    Ceremony ceremony;
    // Format none with no statement bytes still registers instead of being refused.
    ceremony.key->answer = SecurityKeyAttestation { QStringLiteral("none"), "data", {} };
    const auto registration = QCoro::waitFor(ceremony.passkeys.registerPasskey(challenge, "u", QStringLiteral("n")));
    EXPECT_EQ(registration.attestationObject.toHex(),
        QByteArray("a363666d74646e6f6e656761747453746d74a06861757468446174614464617461"));
}

TEST(PasskeysTests, CancelledPromptStopsTheKeyAndIsNoError)
{
    Ceremony ceremony;
    // The prompt cancels as it opens and the key has no answer, so perform waits until the
    // ceremony's stop token fires.
    ceremony.presenter->cancelAtOnce = true;
    const auto failure = failureOf(ceremony.passkeys.registerPasskey(challenge, "user-1", QStringLiteral("ada")));
    // Cancellation surfaces as Platform's cancellation error, not as a HalcyraError to show the
    // user.
    EXPECT_TRUE(Platform::isCancellation(failure));
    EXPECT_EQ(halcyraError(failure), std::nullopt);
    // The key had been asked once before the cancel stopped it.
    EXPECT_EQ(ceremony.key->requests.size(), 1);
    EXPECT_EQ(ceremony.presenter->open, 0);

    // The key's own failures reach the caller unchanged.
    Ceremony missing;
    missing.key->failure = std::make_exception_ptr(PasskeyErrors::noSecurityKey());
    // A HalcyraError from the key is not turned into notUsed.
    EXPECT_EQ(halcyraError(failureOf(missing.passkeys.assertPasskey(challenge))), PasskeyErrors::noSecurityKey());
}

TEST(PasskeysTests, FixtureAnswersAtOnce)
{
    FixturePasskeys passkeys;
    // The fixture answers a sign-in with a one-byte credential id and empty fields, and a
    // registration with a default-built value.
    EXPECT_EQ(
        QCoro::waitFor(passkeys.assertPasskey(challenge)), (PasskeyAssertion { QByteArray(1, '\x01'), {}, {}, {} }));
    EXPECT_EQ(
        QCoro::waitFor(passkeys.registerPasskey(challenge, "user", QStringLiteral("name"))), PasskeyRegistration {});
}

TEST(PasskeysTests, SecurityKeyIsRequired)
{
    // Stopped beforehand, so that a machine with a key plugged in is not left waiting for a touch.
    std::stop_source stopped;
    stopped.request_stop();
    Fido2SecurityKey key;
    try {
        key.perform(SecurityKeyAssertionRequest { relyingParty, QByteArray(32, '\0') }, stopped.get_token());
        // Returning at all means perform ignored the stop.
        FAIL() << "a stopped ceremony finished";
    } catch (const Platform::CancellationError&) {
        // A cancellation means a key was found and the stop was honoured, so the absence check
        // cannot run here.
        GTEST_SKIP() << "a security key is connected";
    } catch (const HalcyraError& error) {
        EXPECT_EQ(error, PasskeyErrors::noSecurityKey());
    }
}
