// The account object's handoff links: which opened URLs are this app's own link, the preview
// that turns a link into a question or a silent step, and the user's answer.

#include "Halcyra.h"

#include "HalcyraDeployment.h"
#include "HalcyraHandoffLink.h"
#include "HalcyraInternals.h"

#include "Cancellation.h"

#include <QCoro/QCoroFuture>

namespace HalcyraKit {

namespace {

using HalcyraInternals::deviceName;
using HalcyraInternals::RunningTask;
using HalcyraInternals::sessionLog;

// Takes the code out of the previews in flight when the handling of its link ends, however it
// ends.
class PreviewInFlight {
public:
    PreviewInFlight(QSet<QString>& previews, QString code)
        : m_previews(previews)
        , m_code(std::move(code))
    {
        m_previews.insert(m_code);
    }
    ~PreviewInFlight() { m_previews.remove(m_code); }
    PreviewInFlight(const PreviewInFlight&) = delete;
    PreviewInFlight& operator=(const PreviewInFlight&) = delete;

private:
    QSet<QString>& m_previews;
    QString m_code;
};

} // namespace

void Halcyra::setPendingHandoff(std::optional<HalcyraHandoff> handoff)
{
    if (m_pendingHandoff == handoff)
        return;
    m_pendingHandoff = std::move(handoff);
    Q_EMIT pendingHandoffChanged();
}

void Halcyra::setHandoffError(std::optional<HalcyraError> error)
{
    if (m_handoffError == error)
        return;
    m_handoffError = std::move(error);
    Q_EMIT handoffErrorChanged();
}

std::optional<HalcyraAccount> Halcyra::sessionAccount() const
{
    if (m_phase != Phase::signedIn || !m_session)
        return std::nullopt;
    return m_session->account;
}

bool Halcyra::isOwnLink(QStringView link) const
{
    return HalcyraHandoffLink::isOwnLink(
        link, QString::fromLatin1(HalcyraDeployment::webHost), m_configuration.clientID);
}

std::optional<QString> Halcyra::handoffCode(QStringView link)
{
    return HalcyraHandoffLink::handoffCode(link);
}

QCoro::Task<bool> Halcyra::handle(QString link)
{
    RunningTask running(m_runningTasks);
    if (!isOwnLink(link))
        co_return false;
    const std::optional<QString> code = handoffCode(link);
    qCInfo(sessionLog(), "A link from %s opened the app %s", HalcyraDeployment::webHost,
        code ? "with a code" : "with no code");
    if (!code) {
        QCoro::Task<> refreshing = refresh();
        co_await refreshing;
        co_return true;
    }
    if (*code == m_handoffCode || m_handoffPreviews.contains(*code))
        co_return true;

    const PreviewInFlight inFlight(m_handoffPreviews, *code);
    const quint64 number = ++m_handoffLinks;
    setHandoffError(std::nullopt);
    std::optional<HalcyraAccount> previewed;
    try {
        QFuture<HalcyraAccount> request
            = m_backend->previewHandoff(*code, m_configuration.clientID, std::stop_token {});
        previewed = co_await request;
    } catch (...) {
        // Published even when a newer link started meanwhile: the user opened this one too.
        previewFailed(std::current_exception());
        co_return true;
    }
    if (!m_session) {
        // A device that the synced credential signs in compares as that account.
        QCoro::Task<> signingIn = signInWithSyncedCredential();
        co_await signingIn;
    }
    if (m_handoffLinks != number)
        co_return true;
    std::optional<HalcyraAccount> current = sessionAccount();
    if (current && current->id == previewed->id) {
        // Signed in as the link's account already, as far as this device knows: confirm it.
        QCoro::Task<> refreshing = refresh();
        co_await refreshing;
        if (m_handoffLinks != number)
            co_return true;
        current = sessionAccount();
        if (!current) {
            // The session of that very account ended meanwhile; the link restores it unasked.
            setPendingHandoff(std::nullopt);
            m_handoffCode.reset();
            QCoro::Task<> redeeming = redeemHandoff(*code);
            co_await redeeming;
            co_return true;
        }
    }
    if (current && current->id == previewed->id) {
        setPendingHandoff(std::nullopt);
        m_handoffCode.reset();
    } else {
        m_handoffCode = *code;
        setPendingHandoff(HalcyraHandoff { QUuid::createUuid(), *previewed, current });
    }
    co_return true;
}

void Halcyra::previewFailed(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Platform::CancellationError&) {
    } catch (const HalcyraError& error) {
        setHandoffError(error);
    } catch (...) {
        setHandoffError(HalcyraError::offline());
    }
}

QCoro::Task<> Halcyra::redeemHandoff(QString code)
{
    RunningTask running(m_runningTasks);
    const std::optional<QString> previousToken = m_session ? std::optional(m_session->token) : std::nullopt;
    std::optional<QString> newToken;
    try {
        std::optional<HalcyraSignedIn> answer;
        {
            WorkingScope working(*this);
            QFuture<HalcyraSignedIn> request
                = m_backend->signInWithHandoff(code, m_configuration.clientID, deviceName, std::stop_token {});
            answer = co_await request;
        }
        newToken = answer->token;
        QCoro::Task<> taking = signedIn(std::move(*answer));
        co_await taking;
    } catch (const HalcyraError& error) {
        setHandoffError(error);
        co_return;
    } catch (...) {
        // A cancelled redeem is shown too: the user asked for it and it did not happen.
        setHandoffError(HalcyraError::offline());
        co_return;
    }
    if (previousToken && previousToken != newToken) {
        // The replaced account's session would otherwise live on at the service.
        try {
            QFuture<void> signingOut = m_backend->signOut(*previousToken, std::stop_token {});
            co_await signingOut;
        } catch (...) {
        }
    }
}

QCoro::Task<> Halcyra::acceptHandoff(HalcyraHandoff handoff)
{
    RunningTask running(m_runningTasks);
    if (!m_pendingHandoff || m_pendingHandoff->id != handoff.id || !m_handoffCode)
        co_return;
    const QString code = *std::exchange(m_handoffCode, std::nullopt);
    setPendingHandoff(std::nullopt);
    const std::optional<HalcyraAccount> current = sessionAccount();
    if (current && current->id == handoff.account.id)
        co_return;
    QCoro::Task<> redeeming = redeemHandoff(code);
    co_await redeeming;
}

void Halcyra::declineHandoff(const HalcyraHandoff& handoff)
{
    if (!m_pendingHandoff || m_pendingHandoff->id != handoff.id)
        return;
    m_handoffCode.reset();
    setPendingHandoff(std::nullopt);
}

void Halcyra::dismissHandoffError()
{
    setHandoffError(std::nullopt);
}

} // namespace HalcyraKit
