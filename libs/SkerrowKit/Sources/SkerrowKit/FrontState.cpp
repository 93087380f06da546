/*
 * Holds the front end's shared state behind one mutex: consent and its generation, session and
 * account, the activity ring, and the capture monitor with its hang watchdog. `changeConsent`
 * advances the generation on every real flip and tears capture down when consent goes off;
 * `startCapture` installs capture only for the generation it is given, so a start that lost a race
 * with a consent change does nothing. Breadcrumbs and session changes update the values under the
 * lock and reach the monitor only after it is released. `startCapture` and `feedbackDiagnostics`
 * work on the Values handed in and take no lock themselves.
 */
#include "FrontState.h"

#include "Skerrow.h"

#include <algorithm>

namespace SkerrowKit {

std::shared_ptr<FrontState> FrontState::make(
    bool consent, std::shared_ptr<const SkerrowClock> clock, std::shared_ptr<CaptureFactory> captureFactory)
{
    // Ownership by a shared_ptr from the start is what lets `weak_from_this` in `startCapture`
    // return a usable pointer.
    return std::shared_ptr<FrontState>(new FrontState(consent, std::move(clock), std::move(captureFactory)));
}

FrontState::FrontState(
    bool consent, std::shared_ptr<const SkerrowClock> clock, std::shared_ptr<CaptureFactory> captureFactory)
    : m_clock(std::move(clock))
    , m_captureFactory(captureFactory ? std::move(captureFactory) : std::make_shared<NoCaptureFactory>())
{
    m_values.consent = consent;
}

std::int64_t FrontState::changeConsent(bool on, CommandChannel* continuation)
{
    std::lock_guard lock(m_mutex);
    // Setting consent to its current value keeps the generation: with generation 3 and consent on,
    // `changeConsent(true)` stays 3, `changeConsent(false)` gives 4.
    if (on != m_values.consent)
        m_values.consentGeneration += 1;
    if (!on) {
        m_values.consent = false;
        if (m_values.monitor) {
            if (m_values.watchdog)
                m_values.watchdog->stop();
            m_values.monitor->uninstall();
            // Clearing the termination state here ends the exit() marking set up in
            // `startCapture`.
            Skerrow::setTerminationState(nullptr);
            m_values.monitor.reset();
            m_values.watchdog.reset();
        }
    } else {
        // Only an off-to-on flip moves the mark, so shared reports later carry just the
        // breadcrumbs recorded since.
        if (!m_values.consent)
            m_values.sharingSince = m_values.activity.recorded;
        m_values.consent = true;
    }
    if (continuation)
        continuation->yield(Command::SetConsent { on, m_values.consentGeneration, m_clock->now() });
    return m_values.consentGeneration;
}

void FrontState::startCapture(Values& values, const SkerrowConfiguration& configuration, const DeviceInfo& device,
    std::int64_t generation, std::shared_ptr<CommandChannel> continuation)
{
    // A stale start is dropped: one asked for generation 3 after consent went off and on again
    // (now 5) installs nothing.
    if (!values.consent || values.consentGeneration != generation || values.monitor
        || !configuration.installCrashHandlers)
        return;
    std::shared_ptr<CaptureMonitor> monitor = m_captureFactory->makeMonitor(configuration);
    if (!monitor)
        return;
    // A clock before 1970 counts as 0, so the unsigned cast cannot wrap to a huge value.
    const std::uint64_t now = std::uint64_t(std::max<qint64>(m_clock->now().toMSecsSinceEpoch(), 0));
    const std::uint64_t uptime = m_clock->uptimeMilliseconds();
    monitor->writeLaunchState({ configuration.appVersion, configuration.build, device.osVersion, values.sessionID,
        values.installID.value_or(QString()), values.currentScreen, now, uptime, device.physicalMemory,
        values.foreground });
    monitor->installHandlers();
    // From here on an exit through exit() is marked in the state the monitor keeps.
    if (std::shared_ptr<SessionStateMarks> marks = std::dynamic_pointer_cast<SessionStateMarks>(monitor))
        Skerrow::setTerminationState(std::move(marks));

    // Negative settings count as 0. The first value is the threshold raised to at least 50 ms, the
    // second the sample time raised to at least the unraised threshold: threshold 20 and sample 10
    // give {50, 20}; threshold 2000 and sample 500 give {2000, 2000}.
    const std::uint64_t threshold = std::uint64_t(std::max(configuration.hangThresholdMs, 0));
    const CaptureFactory::HangSettings settings { std::max<std::uint64_t>(threshold, 50),
        std::max<std::uint64_t>(std::uint64_t(std::max(configuration.hangSampleMs, 0)), threshold) };
    // The watchdog may outlive this state; it must not keep it alive, and a hang that ends
    // after consent moved on belongs to nobody.
    std::weak_ptr<FrontState> weakSelf = weak_from_this();
    auto onHang = [weakSelf, generation, continuation, clock = m_clock](const HangRecord& record) {
        const std::shared_ptr<FrontState> self = weakSelf.lock();
        if (!self)
            return;
        // A hang is reported only while consent is on in the very generation this watchdog was
        // started for.
        const bool current
            = self->withValues([&](const Values& now) { return now.consent && now.consentGeneration == generation; });
        if (current && continuation)
            continuation->yield(Command::Hang { record, clock->now() });
    };
    values.watchdog = m_captureFactory->makeWatchdog(monitor, settings, std::move(onHang));
    values.monitor = std::move(monitor);
}

void FrontState::breadcrumb(const QString& name)
{
    const QDateTime at = m_clock->now();
    std::shared_ptr<CaptureMonitor> monitor;
    // The mapped ring gets the full name; it cuts texts to its own slot size.
    Breadcrumb latest { std::uint64_t(std::max<qint64>(at.toMSecsSinceEpoch(), 0)), name, {} };
    {
        std::lock_guard lock(m_mutex);
        // The monitor is used through a copied shared_ptr after the lock is released, so a consent
        // change meanwhile cannot free it mid-call.
        m_values.activity.append(name, m_values.currentScreen, at);
        monitor = m_values.monitor;
        latest.screen = m_values.currentScreen;
    }
    if (monitor)
        monitor->appendBreadcrumb(latest);
}

void FrontState::sessionChanged(const QString& id, std::optional<SkerrowAccount> account)
{
    std::shared_ptr<CaptureMonitor> monitor;
    {
        std::lock_guard lock(m_mutex);
        m_values.sessionID = id;
        m_values.sessionAccount = std::move(account);
        monitor = m_values.monitor;
    }
    if (monitor)
        monitor->setSessionID(id);
}

std::pair<FeedbackDiagnostics, std::int64_t> FrontState::feedbackDiagnostics(const Values& values, bool including) const
{
    FeedbackDiagnostics diagnostics;
    const std::vector<Breadcrumb> entries = values.activity.entries();
    // With recorded 120 and sharingSince 100, the last 20 entries are shared, or all of them if
    // the ring holds fewer; a negative difference shares none.
    if (values.consent) {
        diagnostics.kind = FeedbackDiagnostics::Kind::shared;
        diagnostics.installID = values.installID.value_or(QString());
        diagnostics.sessionID = values.sessionID;
        diagnostics.account = values.sessionAccount;
        const std::int64_t since = std::max<std::int64_t>(values.activity.recorded - values.sharingSince, 0);
        const std::size_t k = std::size_t(std::min<std::int64_t>(since, std::int64_t(entries.size())));
        diagnostics.breadcrumbs.assign(entries.end() - std::ptrdiff_t(k), entries.end());
    } else if (including) {
        diagnostics.kind = FeedbackDiagnostics::Kind::included;
        diagnostics.account = values.identifiedAccount;
        diagnostics.breadcrumbs = entries;
    }
    // The generation the values were read under is returned alongside them.
    return { diagnostics, values.consentGeneration };
}

} // namespace SkerrowKit
