#include "AppListReading.h"

#include "Cancellation.h"
#include "Halcyra.h"

#include <QGuiApplication>

namespace HalcyraUI {

namespace {

std::optional<QUuid> signedInID(const HalcyraKit::Halcyra* halcyra)
{
    if (!halcyra)
        return std::nullopt;
    const std::optional<HalcyraKit::HalcyraAccount> account = halcyra->account();
    return account ? std::optional(account->id) : std::nullopt;
}

} // namespace

AppListReading::AppListReading(HalcyraKit::Halcyra* halcyra, QObject* parent)
    : QObject(parent)
    , m_halcyra(halcyra)
    , m_account(signedInID(halcyra))
{
    // Queued: the account object may announce a new account while it holds the keychain lock,
    // and the read that follows is a request, which must not go out under that lock.
    if (halcyra)
        connect(
            halcyra, &HalcyraKit::Halcyra::accountChanged, this, &AppListReading::accountChanged, Qt::QueuedConnection);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AppListReading::applicationStateChanged);
}

AppListReading::Read AppListReading::key() const
{
    return Read { m_account, m_rereads };
}

void AppListReading::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (shown)
        start();
    else
        cancel();
}

void AppListReading::reread()
{
    ++m_rereads;
    start();
}

void AppListReading::accountChanged()
{
    // Only a change of who is signed in counts; a renamed account keeps its list and error.
    const std::optional<QUuid> account = signedInID(m_halcyra);
    if (account == m_account)
        return;
    m_account = account;
    setFailure(std::nullopt);
    start();
}

void AppListReading::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        reread();
}

void AppListReading::start()
{
    if (!m_shown)
        return;
    // The key decides: the same key shown again while its read runs does not read twice.
    if (m_running && m_started == key())
        return;
    cancel();
    m_started = key();
    const int generation = ++m_generation;
    m_running = generation;
    read(generation);
}

void AppListReading::cancel()
{
    m_running.reset();
    m_started.reset();
}

void AppListReading::setFailure(std::optional<QString> failure)
{
    if (m_failure == failure)
        return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

QCoro::Task<> AppListReading::read(int generation)
{
    QPointer<AppListReading> self(this);
    QPointer<HalcyraKit::Halcyra> halcyra = m_halcyra;
    if (!halcyra)
        co_return;
    std::optional<QString> failed;
    bool cancelled = false;
    try {
        QCoro::Task<QList<HalcyraKit::HalcyraAppInfo>> reading = halcyra->apps();
        co_await reading;
    } catch (const Platform::CancellationError&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failed = QString::fromUtf8(error.what());
    }
    // A view that went away, or a read that a newer key replaced, leaves no trace.
    if (!self || self->m_running != generation)
        co_return;
    self->m_running.reset();
    if (cancelled)
        co_return;
    self->setFailure(failed);
}

} // namespace HalcyraUI
