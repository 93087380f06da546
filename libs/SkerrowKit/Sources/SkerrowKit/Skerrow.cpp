/*
 * Runs the diagnostics facade. launch keeps one process-wide instance in a mutex-guarded slot. The
 * constructor reads consent, cached settings and stored preferences, builds the transport, the
 * Worker behind a CommandChannel and a feedback courier, and starts the loop thread that feeds the
 * worker. Public calls read or change FrontState synchronously and queue commands for the worker,
 * while feedback goes through the courier's save and delivery. An exit hook reads a separate
 * termination slot to record an orderly exit. shutdown stops the courier, withdraws consent, waits
 * for the worker's Shutdown, then closes the channel and empties the shared slot.
 */
#include "Skerrow.h"

#include "BreakpadMonitor.h"
#include "ClientEnvelope.h"
#include "ConfigCache.h"
#include "ConnectTransport.h"
#include "CrashCaptureFactory.h"
#include "DiagnosticsFiles.h"
#include "EventNameRules.h"
#include "FeedbackRequest.h"
#include "Graphemes.h"
#include "IdentityStore.h"
#include "MainThread.h"
#include "MinidumpWriter.h"
#include "NoopObservability.h"
#include "OutboxFeedbackCourier.h"
#include "PrivacyOutbox.h"
#include "ProtoTimestamp.h"
#include "SkerrowOperation.h"
#include "SkerrowRequestMetadata.h"
#include "UUIDv7.h"

#include <QDir>
#include <QFuture>
#include <QList>

#include <cstdlib>
#include <limits>
#include <thread>

namespace SkerrowKit {

namespace {

// The constructor refuses any chunk size that is not a positive multiple of this value.
constexpr std::int64_t feedbackChunkUnit = 262144;
constexpr qsizetype preferencesMaxBytes = 64 * 1024;
constexpr qsizetype feedbackScreenMaxBytes = 256;

// Both slots are made once and never destroyed: the exit hook reads the termination state while
// the program's statics are being torn down.
struct SharedSlot {
    std::mutex mutex;
    std::shared_ptr<Skerrow> instance;
};

SharedSlot& sharedSlot()
{
    static auto* slot = new SharedSlot;
    return *slot;
}

struct TerminationSlot {
    std::mutex mutex;
    std::shared_ptr<SessionStateMarks> state;
};

TerminationSlot& terminationSlot()
{
    static auto* slot = new TerminationSlot;
    return *slot;
}

// Marks an orderly exit in the running session's state, so the next launch does not take it
// for a crash.
void exitHook()
{
    TerminationSlot& slot = terminationSlot();
    std::lock_guard lock(slot.mutex);
    // With no state registered, the hook does nothing.
    if (slot.state)
        slot.state->recordExit();
}

// Crash capture for every piece the launch leaves empty: the crash monitor with our minidump
// writer, the analysis of the previous launch and the crash files' reports.
SkerrowServices withCrashCapture(
    SkerrowServices services, const std::shared_ptr<const SkerrowClock>& clock, const QString& product)
{
    // Only when the caller gave no factory is the minidump writer installed as the crash monitor's
    // process-wide factory.
    if (!services.captureFactory) {
        BreakpadMonitor::setFactory(MinidumpWriter::factory());
        services.captureFactory = std::make_shared<CrashCaptureFactory>(clock, product);
    }
    // One file-based reporter fills both roles when both are empty; it is created even when
    // neither slot uses it.
    const auto files = std::make_shared<CrashFileReporting>();
    if (!services.crashReporting)
        services.crashReporting = files;
    if (!services.launchAnalyzer)
        services.launchAnalyzer = files;
    return services;
}

QString newID(const QDateTime& at)
{
    return UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(at));
}

skerrow::v1::FeedbackSource feedbackSource(SkerrowFeedback::Source source)
{
    // The settings case falls through to the final return, and so does any other value.
    switch (source) {
    case SkerrowFeedback::Source::shake:
        return skerrow::v1::FEEDBACK_SOURCE_SHAKE;
    case SkerrowFeedback::Source::menu:
        return skerrow::v1::FEEDBACK_SOURCE_MENU;
    case SkerrowFeedback::Source::settings:
        break;
    }
    return skerrow::v1::FEEDBACK_SOURCE_SETTINGS;
}

// Finishes when every part has finished, whatever became of each.
QFuture<void> allFinished(QList<QFuture<void>> parts)
{
    // The list of finished parts is discarded; the synchronous continuation only turns the
    // combined future into a void one.
    return QtFuture::whenAll(parts.begin(), parts.end()).then(QtFuture::Launch::Sync, [](const QList<QFuture<void>>&) {
    });
}

} // namespace

std::shared_ptr<Skerrow> Skerrow::shared()
{
    SharedSlot& slot = sharedSlot();
    std::lock_guard lock(slot.mutex);
    return slot.instance;
}

std::shared_ptr<Skerrow> Skerrow::launch(
    SkerrowConfiguration configuration, std::optional<bool> consent, SkerrowServices services)
{
    // A later launch returns the existing instance and ignores its own configuration, consent and
    // services.
    if (std::shared_ptr<Skerrow> existing = shared())
        return existing;
    // Built outside the lock: construction reads files and starts the loop.
    auto made = std::make_shared<Skerrow>(Passkey {}, std::move(configuration), consent, std::move(services));
    SharedSlot& slot = sharedSlot();
    std::lock_guard lock(slot.mutex);
    slot.instance = made;
    return made;
}

std::shared_ptr<Observability::ObservabilitySink> Skerrow::observability()
{
    if (std::shared_ptr<Skerrow> instance = shared())
        return instance;
    return std::make_shared<Observability::NoopObservability>();
}

void Skerrow::setTerminationState(std::shared_ptr<SessionStateMarks> state)
{
    TerminationSlot& slot = terminationSlot();
    std::lock_guard lock(slot.mutex);
    slot.state = std::move(state);
}

Skerrow::Skerrow(Passkey, SkerrowConfiguration configuration, std::optional<bool> consent, SkerrowServices services)
    : m_configuration(std::move(configuration))
    , m_clock(m_configuration.clock ? m_configuration.clock : std::make_shared<SystemSkerrowClock>())
{
    // Checked before any file is read or thread started, so a bad size stops the program with
    // nothing running.
    if (m_configuration.feedbackChunkBytes < 1 || m_configuration.feedbackChunkBytes % feedbackChunkUnit != 0)
        qFatal("Skerrow: feedbackChunkBytes must be a positive multiple of 262144");

    services = withCrashCapture(std::move(services), m_clock, m_configuration.appID);
    const QString& directory = m_configuration.directory;
    const IdentityStore identity { directory };
    // An explicit answer wins; otherwise consent is assumed unless the consent marker file exists.
    const bool consenting = consent ? *consent : !identity.consentMarkerExists();
    m_device = m_configuration.device ? *m_configuration.device : DeviceInfo::current();

    // The cached settings are read only for the background out-of-memory flag that the launch
    // analysis needs, before any fetch.
    const RemoteConfig cached = ConfigCache { identity.filePath("config.json") }.load();
    const LaunchContext context { m_configuration.appVersion, m_configuration.build, m_device.osVersion,
        m_device.physicalMemory, m_clock->now(), cached.reportBackgroundOOM, m_configuration.backgroundDeathIsReclaim };
    IdentityStore::protectDirectory(directory);

    std::optional<SkerrowAccount> remembered;
    // Without consent, the previous launch is not analysed and no remembered account is loaded.
    if (consenting) {
        m_launchAnalysis = services.launchAnalyzer->analyzePreviousLaunch(directory, context);
        remembered = identity.rememberedAccount();
    }

    m_front = FrontState::make(consenting, m_clock, services.captureFactory);
    // The slot exists before the hook is registered, so it outlives every call of the hook.
    terminationSlot();
    std::atexit(exitHook);

    CollectionPolicy policy = m_configuration.policy;
    // Answers stored by setPolicy override those of the configured policy; a missing or oversized
    // file keeps the configured one.
    if (const std::optional<QByteArray> stored
        = DiagnosticsFiles::readBounded(identity.filePath("preferences.json"), preferencesMaxBytes))
        policy = policy.restoringAnswers(*stored);
    // This platform has no tracking authorization to ask: it stays "not determined".
    if (policy.distribution == SkerrowDistribution::appStore)
        policy.attAuthorized = false;
    m_front->withValues([&](FrontState::Values& values) { values.policy = policy; });
    m_launchUptime = m_clock->uptimeMilliseconds();

    std::shared_ptr<SkerrowTransport> transport = m_configuration.transport;
    if (!transport)
        transport = std::make_shared<ConnectTransport>(m_configuration.host, m_configuration.advertisingHost,
            m_configuration.writeKey,
            SkerrowRequestMetadata(m_configuration.appID, m_configuration.appVersion, m_configuration.build,
                m_configuration.policy.distribution),
            m_configuration.environment, m_configuration.requestTimeout, m_configuration.feedbackTimeout,
            m_configuration.networkPolicy);

    Worker::Setup setup;
    setup.configuration = m_configuration;
    setup.transport = transport;
    setup.device = m_device;
    setup.front = m_front;
    setup.launchAnalysis = m_launchAnalysis;
    // A weak pointer, so the worker's callback does not keep the front state alive and does
    // nothing once it is gone.
    setup.onInstallID = [weakFront = std::weak_ptr<FrontState>(m_front)](const std::optional<QString>& id) {
        if (const std::shared_ptr<FrontState> front = weakFront.lock())
            front->withValues([&](FrontState::Values& values) { values.installID = id; });
    };
    setup.consent = consenting;
    setup.consentGeneration
        = m_front->withValues([](const FrontState::Values& values) { return values.consentGeneration; });
    setup.privacyOutbox = PrivacyOutbox::open(directory);
    setup.account = Worker::Account { Worker::Account::Source::remembered, remembered };
    setup.crashReporting = services.crashReporting;
    m_worker = std::make_shared<Worker>(std::move(setup));

    m_channel = std::make_shared<CommandChannel>(CommandChannel::defaultMaxCount, CommandChannel::defaultMaxBytes);

    FeedbackCourier::Setup courierSetup { m_configuration, transport, m_front, m_clock, m_channel,
        QDir(directory).filePath(QStringLiteral("feedback")) };
    courierSetup.chunkBytes = m_configuration.feedbackChunkBytes;
    // A factory that returns null falls back to the outbox courier, just like having no factory.
    m_courier = services.makeCourier ? services.makeCourier(courierSetup) : nullptr;
    if (!m_courier)
        m_courier = OutboxFeedbackCourier::make(courierSetup);

    if (services.runLoop) {
        // The loop holds only what it uses, so it can outlive the facade by the command it is
        // finishing; it is detached because that command may be waiting for the GUI thread.
        std::thread([worker = m_worker, channel = m_channel, stop = m_loopStop.get_token()] {
            worker->setContinuation(channel);
            while (std::optional<CommandChannel::Pending> pending = channel->next(stop))
                worker->handle(std::move(pending->command));
        }).detach();
    }

    // Capture starts under the front's lock with the consent generation current at that moment.
    m_front->withValues([&](FrontState::Values& values) {
        m_front->startCapture(values, m_configuration, m_device, values.consentGeneration, m_channel);
    });
    // The Start command is queued before the courier's first pass is launched.
    m_channel->yield(Command::Start {});
    m_courier->launch();
    // The observer looks up the shared instance on each call, so its hooks reach whichever facade
    // is shared then.
    m_lifecycle = AppLifecycleObserver::install([] { return std::shared_ptr<LifecycleHooks>(Skerrow::shared()); });
}

Skerrow::~Skerrow()
{
    // Finishing the channel first lets the loop drain out before the stop token ends any wait.
    m_channel->finish();
    m_loopStop.request_stop();
    // The observer's socket notifier belongs to the GUI thread.
    if (m_lifecycle && !Platform::isMainThread() && QCoreApplication::instance())
        Platform::runOnMainThread([observer = std::shared_ptr<AppLifecycleObserver>(std::move(m_lifecycle))] {});
}

bool Skerrow::consent() const
{
    return m_front->withValues([](const FrontState::Values& values) { return values.consent; });
}

QString Skerrow::currentScreen()
{
    return m_front->withValues([](const FrontState::Values& values) { return values.currentScreen; });
}

std::uint64_t Skerrow::wallMilliseconds(const QDateTime& at) const
{
    // Times before 1970 clamp to 0 so the unsigned result never wraps.
    return std::uint64_t(std::max<qint64>(at.toMSecsSinceEpoch(), 0));
}

void Skerrow::identify(std::optional<SkerrowAccount> account, skerrow::v1::Identifiers identifiers)
{
    // The front sees the account at once, before the worker handles the queued command.
    m_front->withValues([&](FrontState::Values& values) { values.identifiedAccount = account; });
    m_channel->yield(Command::Identify { std::move(account), std::move(identifiers) });
}

void Skerrow::track(const QString& name, Attributes attributes)
{
    const auto [consenting, screen] = m_front->withValues([](const FrontState::Values& values) {
        return std::pair { values.consent, values.currentScreen };
    });
    // Without consent nothing is queued; the name can at most become a breadcrumb, depending on
    // the name check with no attributes.
    if (!consenting) {
        if (!EventNameRules::validate(name, {}, m_configuration.allowedEventNames))
            m_front->breadcrumb(name);
        return;
    }
    // Screen and time are taken now, not when the worker gets to the command.
    m_channel->yield(Command::Track { name, std::move(attributes), screen, m_clock->now() });
}

std::optional<QString> Skerrow::captureError(const QString& name, const QString& message)
{
    struct Seen {
        bool consent;
        QString screen;
        bool foreground;
    };
    const Seen seen = m_front->withValues([](const FrontState::Values& values) {
        return Seen { values.consent, values.currentScreen, values.foreground };
    });
    if (!seen.consent)
        return std::nullopt;
    const QDateTime now = m_clock->now();
    // The identifier is made here so the caller can refer to the error; without consent there is
    // none.
    const QString id = newID(now);
    m_channel->yield(Command::Error { id, name, message, seen.screen, seen.foreground, now });
    return id;
}

void Skerrow::markReady()
{
    {
        // Only the first call gets past the flag; the lock guards the flag alone, and tracking
        // runs outside it.
        std::lock_guard lock(m_readinessMutex);
        if (m_ready)
            return;
        m_ready = true;
    }
    const std::uint64_t uptime = m_clock->uptimeMilliseconds();
    // A clock that went back gives 0; the cap keeps the value within int64 for the attribute.
    const std::uint64_t duration = std::min<std::uint64_t>(
        uptime > m_launchUptime ? uptime - m_launchUptime : 0, std::numeric_limits<std::int64_t>::max());
    track(QStringLiteral("app.ready"), { { QStringLiteral("duration_ms"), std::int64_t(duration) } });
}

std::shared_ptr<SkerrowOperation> Skerrow::beginOperation(const QString& name)
{
    const auto [consenting, disabled] = m_front->withValues([](const FrontState::Values& values) {
        return std::pair { values.consent, values.disabled };
    });
    // Null for a name missing from the configured allowed operation names, as well as without
    // consent or when disabled.
    if (!consenting || disabled || !m_configuration.allowedOperationNames.contains(name))
        return nullptr;
    const QString id = newID(m_clock->now());
    const std::int64_t generation
        = m_front->withValues([](const FrontState::Values& values) { return values.consentGeneration; });
    return SkerrowOperation::begin(shared_from_this(), id, name, generation);
}

std::optional<Observability::ObservedOperation> Skerrow::startOperation(const QString& name)
{
    if (std::shared_ptr<SkerrowOperation> operation = beginOperation(name))
        return operation->observed();
    return std::nullopt;
}

void Skerrow::reportFailure(const QString& name)
{
    captureError(name, QStringLiteral("Operation failed"));
}

QFuture<void> Skerrow::flush()
{
    // A channel that is finished drops the command, and with it the last copy of its
    // continuation, which then resumes: the future never waits for a worker that has stopped.
    Command::Flush command;
    QFuture<void> worker = command.done.future();
    m_channel->yield(std::move(command));
    // Passing false makes the courier drain without waiting out its back-off; the future ends when
    // both the worker's flush and the drain have finished.
    return allFinished({ worker, m_courier->drain(false) });
}

QFuture<PendingCounts> Skerrow::pendingCounts()
{
    Command::Counts command;
    QFuture<PendingCounts> answer = command.answer.future();
    m_channel->yield(std::move(command));
    return answer;
}

void Skerrow::setPolicy(const CollectionPolicy& policy)
{
    // The distribution fixed at construction cannot change at run time.
    if (policy.distribution != m_configuration.policy.distribution)
        qFatal("Skerrow::setPolicy: the policy must keep the configured distribution");
    m_front->withValues([&](FrontState::Values& values) { values.policy = policy; });
    // Written so that the next construction restores these answers.
    DiagnosticsFiles::tryReplaceWhole(
        IdentityStore { m_configuration.directory }.filePath("preferences.json"), policy.encoded());
    m_channel->yield(Command::PolicyChanged {});
}

void Skerrow::refreshTrackingAuthorization()
{
    const CollectionPolicy current
        = m_front->withValues([](const FrontState::Values& values) { return values.policy; });
    if (current.distribution != SkerrowDistribution::appStore)
        return;
    // Forces the authorization to false and applies the change only when it differs, so a repeated
    // call does not rewrite preferences or queue a command.
    CollectionPolicy built = current;
    built.attAuthorized = false;
    const CollectionPolicy now = m_front->withValues([](const FrontState::Values& values) { return values.policy; });
    if (built != now)
        setPolicy(built);
}

std::shared_ptr<SessionStateMarks> Skerrow::sessionState()
{
    const std::shared_ptr<CaptureMonitor> monitor
        = m_front->withValues([](const FrontState::Values& values) { return values.monitor; });
    // Null when there is no monitor or it does not provide session-state marks.
    return std::dynamic_pointer_cast<SessionStateMarks>(monitor);
}

void Skerrow::didBecomeActive()
{
    m_front->withValues([](FrontState::Values& values) { values.foreground = true; });
    const QDateTime now = m_clock->now();
    if (const std::shared_ptr<SessionStateMarks> state = sessionState())
        state->markForeground(wallMilliseconds(now));
    m_front->breadcrumb(QStringLiteral("app.foreground"));
    m_channel->yield(Command::Foreground { now });
    // Returning to the foreground also prompts a delivery pass of queued feedback.
    m_courier->deliver();
    // Runs later on the GUI thread; the weak pointer lets a facade destroyed meanwhile skip it.
    Platform::runOnMainThread([weak = weak_from_this()] {
        if (const std::shared_ptr<Skerrow> self = weak.lock())
            self->refreshTrackingAuthorization();
    });
}

void Skerrow::didEnterBackground()
{
    m_front->withValues([](FrontState::Values& values) { values.foreground = false; });
    const QDateTime now = m_clock->now();
    if (const std::shared_ptr<SessionStateMarks> state = sessionState())
        state->markBackground(wallMilliseconds(now));
    m_channel->yield(Command::Background { now });
}

void Skerrow::willTerminate()
{
    if (const std::shared_ptr<SessionStateMarks> state = sessionState())
        state->markCleanExit();
    m_channel->yield(Command::Terminate { m_clock->now(), std::nullopt });
}

void Skerrow::didReceiveMemoryWarning()
{
    const std::uint64_t footprint = ProcessMemory::footprint();
    const std::uint64_t available = ProcessMemory::available();
    const QDateTime now = m_clock->now();
    if (const std::shared_ptr<SessionStateMarks> state = sessionState())
        state->markMemoryWarning(available, footprint, wallMilliseconds(now));
    m_front->breadcrumb(QStringLiteral("ui.memory_warning"));
    m_channel->yield(Command::MemoryWarning { footprint, available, now });
}

QFuture<QString> Skerrow::submitFeedback(const SkerrowFeedback& feedback, bool includeDiagnostics)
{
    try {
        // Only a validation problem becomes a failed future; any other exception leaves this call.
        feedback.validate();
    } catch (const SkerrowFeedback::Problem&) {
        return QtFuture::makeExceptionalFuture<QString>(std::current_exception());
    }
    const QDateTime now = m_clock->now();
    const QString id = newID(now);
    // Diagnostics and generation come from one locked read, so the report and the generation
    // passed to save match.
    const auto [diagnostics, generation] = m_front->withValues(
        [&](const FrontState::Values& values) { return m_front->feedbackDiagnostics(values, includeDiagnostics); });
    const QString screen = currentScreen();

    skerrow::v1::SubmitFeedbackRequest request;
    skerrow::v1::Client* client = request.mutable_client();
    client->set_platform(thisPlatform);
    client->set_app_version(m_configuration.appVersion.toStdString());
    client->set_build(m_configuration.build.toStdString());
    *client->mutable_device() = m_device.proto();
    skerrow::v1::Feedback* report = request.mutable_feedback();
    report->set_event_id(id.toStdString());
    *report->mutable_time() = makeTimestamp(now);
    report->set_source(feedbackSource(feedback.source));
    report->set_message(feedback.message.toStdString());
    // The screen name is cut to at most 256 bytes of UTF-8.
    report->set_screen(Platform::truncatedToUtf8Bytes(screen, feedbackScreenMaxBytes).toStdString());
    // Withheld reports carry no account, identifiers or breadcrumbs; shared ones add install and
    // session identifiers; included ones add the account and breadcrumbs without those two
    // identifiers.
    if (diagnostics.kind == FeedbackDiagnostics::Kind::withheld) {
        report->set_diagnostics(skerrow::v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
    } else {
        if (diagnostics.kind == FeedbackDiagnostics::Kind::shared) {
            client->set_install_id(diagnostics.installID.toStdString());
            client->set_session_id(diagnostics.sessionID.toStdString());
            report->set_diagnostics(skerrow::v1::FEEDBACK_DIAGNOSTICS_SHARED);
        } else {
            report->set_diagnostics(skerrow::v1::FEEDBACK_DIAGNOSTICS_INCLUDED);
        }
        // An empty user identifier when there is no account.
        client->set_user_id(diagnostics.account ? diagnostics.account->id.toStdString() : std::string());
        client->set_test_account(diagnostics.account && diagnostics.account->isTest);
        for (skerrow::v1::Breadcrumb& breadcrumb :
            FeedbackRequest::recent(diagnostics.breadcrumbs, wallMilliseconds(now)))
            *report->add_breadcrumbs() = std::move(breadcrumb);
    }

    // A problem of the save passes through unchanged, and then nothing is tracked or delivered.
    return m_courier->save(request, feedback.attachments, generation)
        .then(QtFuture::Launch::Sync, [self = shared_from_this(), id, generation, source = feedback.source] {
            // Tracked only if consent is on and its generation is still the one the report was
            // built under; delivery is prompted either way.
            const bool current = self->m_front->withValues([&](const FrontState::Values& values) {
                return values.consent && values.consentGeneration == generation;
            });
            if (current)
                self->track(QStringLiteral("feedback.submitted"),
                    { { QStringLiteral("source"), Platform::toString(source) },
                        { QStringLiteral("feedback_id"), id } });
            self->m_courier->deliver();
            return id;
        });
}

QFuture<void> Skerrow::shutdown()
{
    // Started at once so callers see a running future until the thread finishes it.
    QPromise<void> promise;
    promise.start();
    QFuture<void> finished = promise.future();
    // The steps wait on the courier and the worker, so they run on a thread of their own; the
    // worker may need the GUI thread meanwhile.
    std::thread([self = shared_from_this(), promise = std::move(promise)]() mutable {
        // The order matters: the courier stops first, consent goes off, the worker's Shutdown is
        // awaited, and only then do the channel and loop end.
        self->m_courier->stop().waitForFinished();
        self->m_front->changeConsent(false, nullptr);
        Command::Shutdown command;
        QFuture<void> done = command.done.future();
        self->m_channel->yield(std::move(command));
        done.waitForFinished();
        self->m_channel->finish();
        self->m_loopStop.request_stop();
        {
            SharedSlot& slot = sharedSlot();
            std::lock_guard lock(slot.mutex);
            // Cleared only if the slot still holds this facade, so a newer instance is left in
            // place.
            if (slot.instance == self)
                slot.instance.reset();
        }
        promise.finish();
    }).detach();
    return finished;
}

} // namespace SkerrowKit
