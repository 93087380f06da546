/*
 * Turns each command taken from the channel into work on the journal, sessions and identity.
 * handle dispatches on the command's variant. Plain events go through record. Hangs, captured
 * errors, failed operations and MetricKit diagnostics become crash reports built like reportAt and
 * passed to journal. Hang, error and MetricKit reports are followed by an immediate drain. Consent
 * is applied only while the worker's own consent and generation still match the front state, which
 * consentGateHolds and generationIsCurrent check. Account and policy changes restart the session
 * and persist identity only under that gate.
 */
#include "Worker.h"

#include "ProtoTimestamp.h"
#include "UUIDv7.h"

#include <limits>
#include <type_traits>

namespace SkerrowKit {

namespace {

QString newID(const QDateTime& at)
{
    // The id is a UUIDv7 made from `at`, so ids of records made at the same moment share their
    // time part.
    return UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(at));
}

// Unsigned figures travel as signed 64-bit attributes; the few that could exceed that range
// (none does in practice) keep the largest value rather than turning negative.
std::int64_t signedFigure(std::uint64_t value)
{
    // Example: 2^63 is one above the int64 maximum, so it becomes 2^63 − 1 instead of wrapping to
    // a negative number.
    constexpr auto largest = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return std::int64_t(std::min(value, largest));
}

// Only crash and hang keep their own kind; CPU, disk-write and launch diagnostics all fall through
// to the error kind.
skerrow::v1::CrashKind metricKitKind(MetricKitDiagnostic::Kind kind)
{
    switch (kind) {
    case MetricKitDiagnostic::Kind::crash:
        return skerrow::v1::CRASH_KIND_CRASH;
    case MetricKitDiagnostic::Kind::hang:
        return skerrow::v1::CRASH_KIND_HANG;
    case MetricKitDiagnostic::Kind::cpuException:
    case MetricKitDiagnostic::Kind::diskWriteException:
    case MetricKitDiagnostic::Kind::launch:
        break;
    }
    return skerrow::v1::CRASH_KIND_ERROR;
}

} // namespace

// Several initializers read members built just before them (m_configuration for m_identity,
// m_clock for m_sessions, m_identity for m_configCache), which works only because of the
// declaration order in the header. A missing install-ID callback becomes a no-op, a missing clock
// the system clock, and missing crash reporting a default CrashReporting. The batcher starts with
// nothing pending and no first-pending time.
Worker::Worker(Setup setup)
    : m_configuration(std::move(setup.configuration))
    , m_identity { m_configuration.directory }
    , m_transport(std::move(setup.transport))
    , m_device(std::move(setup.device))
    , m_front(std::move(setup.front))
    , m_launchAnalysis(std::move(setup.launchAnalysis))
    , m_onInstallID(setup.onInstallID ? std::move(setup.onInstallID) : [](const std::optional<QString>&) {})
    , m_clock(m_configuration.clock ? m_configuration.clock : std::make_shared<SystemSkerrowClock>())
    , m_crashReporting(setup.crashReporting ? std::move(setup.crashReporting) : std::make_shared<CrashReporting>())
    , m_consent(setup.consent)
    , m_consentGeneration(setup.consentGeneration)
    , m_privacyOutbox(std::move(setup.privacyOutbox))
    , m_account(std::move(setup.account))
    , m_sessions(m_clock->now(), m_configuration.sessionTimeout)
    , m_batcher { m_configuration.batchSize, m_configuration.flushInterval, 0, std::nullopt }
    , m_configCache { m_identity.filePath("config.json") }
{
}

Worker::~Worker() = default;

void Worker::setContinuation(std::shared_ptr<CommandChannel> channel)
{
    m_continuation = std::move(channel);
}

// Both sides must agree. With worker generation 3 and the front at consent true, generation 4,
// this is false until the SetConsent for 4 reaches the worker.
bool Worker::consentGateHolds()
{
    if (!m_consent)
        return false;
    return m_front->withValues([&](const FrontState::Values& values) {
        return values.consent && values.consentGeneration == m_consentGeneration;
    });
}

// A command stamped under an older generation, or under any generation after consent was withdrawn
// in the front, is refused.
bool Worker::generationIsCurrent(std::int64_t generation)
{
    if (generation != m_consentGeneration)
        return false;
    return m_front->withValues(
        [&](const FrontState::Values& values) { return values.consent && values.consentGeneration == generation; });
}

QString Worker::frontScreen()
{
    return m_front->withValues([](const FrontState::Values& values) { return values.currentScreen; });
}

skerrow::v1::CrashReport Worker::reportAt(
    const QDateTime& at, skerrow::v1::CrashKind kind, skerrow::v1::CrashSource source) const
{
    skerrow::v1::CrashReport report;
    report.set_event_id(newID(at).toStdString());
    *report.mutable_time() = makeTimestamp(at);
    report.set_kind(kind);
    report.set_source(source);
    // The report is tied to the session current when it is built.
    report.set_previous_session_id(m_sessions.current.id.toStdString());
    return report;
}

void Worker::handle(Command command)
{
    // Each variant alternative is one if-constexpr branch; the final static_assert makes any
    // alternative other than Tick that is not listed fail to compile.
    std::visit(
        [&](auto& item) {
            using C = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<C, Command::Identify>) {
                identify(item);
            } else if constexpr (std::is_same_v<C, Command::Track>) {
                record(item.name, item.attributes, item.screen, item.at);
            } else if constexpr (std::is_same_v<C, Command::Screen>) {
                Attributes attributes { { QStringLiteral("screen"), item.name } };
                // An empty previous screen leaves the attribute out rather than sending an empty
                // value.
                if (!item.previous.isEmpty())
                    attributes.emplace(QStringLiteral("previous"), item.previous);
                record(QStringLiteral("screen.view"), attributes, item.name, item.at);
            } else if constexpr (std::is_same_v<C, Command::Foreground>) {
                foreground(item.at);
            } else if constexpr (std::is_same_v<C, Command::Background>) {
                // The session enters the background before the event is recorded, so
                // app.background carries the new state; the drain then uses the background reason.
                m_sessions.enterBackground(item.at);
                record(QStringLiteral("app.background"), {}, frontScreen(), item.at);
                drain(DrainReason::background);
            } else if constexpr (std::is_same_v<C, Command::Terminate>) {
                // The session is copied before recordSessionEnd runs, so the end record describes
                // the session as it stood at termination. The waiter, if any, resumes only after
                // the drain has returned.
                const Session ending = m_sessions.current;
                recordSessionEnd(ending, item.at);
                drain(DrainReason::immediate);
                if (item.done)
                    item.done->resume();
            } else if constexpr (std::is_same_v<C, Command::MemoryWarning>) {
                record(QStringLiteral("ui.memory_warning"),
                    { { QStringLiteral("footprint_bytes"), signedFigure(item.footprint) },
                        { QStringLiteral("available_bytes"), signedFigure(item.available) } },
                    frontScreen(), item.at);
            } else if constexpr (std::is_same_v<C, Command::Hang>) {
                hang(item);
            } else if constexpr (std::is_same_v<C, Command::Error>) {
                capturedError(item);
            } else if constexpr (std::is_same_v<C, Command::Operation>) {
                operation(item);
            } else if constexpr (std::is_same_v<C, Command::MetricKit>) {
                metricKit(item);
            } else if constexpr (std::is_same_v<C, Command::ExitCounts>) {
                exitCounts(item);
            } else if constexpr (std::is_same_v<C, Command::SetConsent>) {
                setConsent(item.consent, item.generation, item.at);
            } else if constexpr (std::is_same_v<C, Command::Flush>) {
                // Resumed only after drain returns. That drain may have sent nothing, if consent
                // fails or a send is already in progress.
                drain(DrainReason::immediate);
                item.done.resume();
            } else if constexpr (std::is_same_v<C, Command::Counts>) {
                PendingCounts counts;
                // Before start there is no journal, and the counts stay at their defaults.
                if (m_queue) {
                    const EventQueue::Counts pending = m_queue->pendingCounts();
                    counts = { pending.events, pending.reports };
                }
                item.answer.resume(counts);
            } else if constexpr (std::is_same_v<C, Command::Shutdown>) {
                shutdown(item);
            } else if constexpr (std::is_same_v<C, Command::PolicyChanged>) {
                policyChanged();
            } else if constexpr (std::is_same_v<C, Command::Start>) {
                start();
            } else {
                static_assert(std::is_same_v<C, Command::Tick>);
                tick();
            }
        },
        command.value);
}

void Worker::identify(const Command::Identify& command)
{
    // The previous account is kept so the session restarts only when the account really changes;
    // identifying again as the same account keeps the session.
    const std::optional<SkerrowAccount> kept = m_account.payload;
    m_account = Account { Account::Source::identified, command.account };
    const CollectionPolicy policy = m_front->withValues([](const FrontState::Values& values) { return values.policy; });
    // Marketing identifiers are kept only when the policy allows advertising. The consent signals
    // are always replaced by the current policy's.
    m_identifiers = policy.permitsAdvertising() ? command.identifiers : skerrow::v1::Identifiers();
    *m_identifiers.mutable_consent() = policy.proto();
    // SkerrowAccount compares both the identifier and the test flag.
    if (command.account != kept)
        restartSession(m_clock->now());
    rememberAccount();
    if (consentGateHolds()) {
        persistIdentity();
        sendPendingIdentities();
    }
}

void Worker::rememberAccount()
{
    // Only an identified account is written; one merely read from the folder at launch is never
    // written back, and nothing is written without consent.
    if (m_account.source == Account::Source::identified && consentGateHolds())
        m_identity.remember(m_account.payload);
}

void Worker::policyChanged()
{
    const CollectionPolicy policy = m_front->withValues([](const FrontState::Values& values) { return values.policy; });
    // Unlike identify, the advertising id is emptied here under every policy. The session restarts
    // on each policy change.
    if (!policy.permitsAdvertising())
        m_identifiers = skerrow::v1::Identifiers();
    *m_identifiers.mutable_consent() = policy.proto();
    m_identifiers.set_advertising_id("");
    restartSession(m_clock->now());
    if (consentGateHolds()) {
        persistIdentity();
        sendPendingIdentities();
    }
}

void Worker::hang(const Command::Hang& command)
{
    const HangRecord& record = command.record;
    // The ui.hang event is recorded for every hang. The threshold below decides only whether a
    // crash report follows: with 2000 ms, a 1500 ms hang yields the event alone.
    this->record(QStringLiteral("ui.hang"), { { QStringLiteral("duration_ms"), signedFigure(record.durationMs) } },
        frontScreen(), command.at);
    // Only a damaged cached configuration can hold a negative threshold; it counts as 0, which
    // reports every hang, rather than silencing them.
    const std::int64_t threshold = m_config.hangSampleMs;
    if (threshold > 0 && record.durationMs < std::uint64_t(threshold))
        return;

    // The images are none in a process without crash capture. The stack is attached only when both
    // images and a non-empty sample exist.
    const std::optional<std::vector<skerrow::v1::BinaryImage>> images
        = m_crashReporting->images(m_configuration.directory, m_configuration.bundlePath);
    const auto [monitor, foreground] = m_front->withValues([](const FrontState::Values& values) {
        return std::pair { values.monitor, values.foreground };
    });
    const std::optional<CrashReporting::LiveMemory> memory
        = monitor ? m_crashReporting->liveMemory(*monitor) : std::nullopt;

    skerrow::v1::CrashReport report
        = reportAt(command.at, skerrow::v1::CRASH_KIND_HANG, skerrow::v1::CRASH_SOURCE_WATCHDOG);
    if (images && !record.sample.empty()) {
        for (const skerrow::v1::BinaryImage& image : *images)
            *report.add_images() = image;
        skerrow::v1::Thread* thread = report.add_threads();
        thread->set_index(0);
        thread->set_name("main");
        thread->set_crashed(true);
        // Each sampled address becomes a frame of the single main thread, with the index of the
        // image holding it, or −1 when no image does.
        for (const std::uint64_t address : record.sample) {
            skerrow::v1::StackFrame* frame = thread->add_frames();
            frame->set_address(address);
            frame->set_image_index(imageIndex(*images, address));
        }
    }
    skerrow::v1::CrashContext* context = report.mutable_context();
    context->set_foreground(foreground);
    context->set_hang_duration_ms(signedFigure(record.durationMs));
    if (memory) {
        context->set_memory_available_bytes(memory->availableBytes);
        context->set_memory_footprint_bytes(memory->footprintBytes);
        context->set_memory_warnings(memory->warnings);
    }
    journal(report);
    drain(DrainReason::immediate);
}

std::int32_t Worker::imageIndex(const std::vector<skerrow::v1::BinaryImage>& images, std::uint64_t address)
{
    // A linear scan where the first match wins. With base 0x1000 and size 0x100, address 0x10ff
    // matches and 0x1100 does not.
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::uint64_t base = images[i].base_address();
        // Written as a difference so that an image at the top of the address space cannot wrap.
        if (address >= base && address - base < images[i].size())
            return std::int32_t(i);
    }
    return -1;
}

void Worker::capturedError(const Command::Error& command)
{
    skerrow::v1::CrashReport report;
    // The id comes from the command rather than newID, so it stays the one the caller created.
    // Screen and foreground are also taken from the command, not from the front state.
    report.set_event_id(command.id.toStdString());
    *report.mutable_time() = makeTimestamp(command.at);
    report.set_kind(skerrow::v1::CRASH_KIND_ERROR);
    report.set_source(skerrow::v1::CRASH_SOURCE_APP);
    report.set_previous_session_id(m_sessions.current.id.toStdString());
    report.set_exception_type(command.name.toStdString());
    report.set_exception_message(command.message.toStdString());
    report.mutable_context()->set_last_screen(command.screen.toStdString());
    report.mutable_context()->set_foreground(command.foreground);
    journal(report);
    drain(DrainReason::immediate);
}

void Worker::operation(const Command::Operation& command)
{
    // A stale generation drops the whole operation, the started event included.
    if (!generationIsCurrent(command.generation))
        return;
    Attributes attributes { { QStringLiteral("operation"), command.name },
        { QStringLiteral("operation_id"), command.id }, { QStringLiteral("attempt"), command.attempt } };
    if (!command.outcome) {
        record(QStringLiteral("workflow.started"), attributes, frontScreen(), command.at);
        return;
    }
    const Observability::OperationOutcome outcome = *command.outcome;
    attributes.emplace(QStringLiteral("outcome"), Platform::toString(outcome));
    attributes.emplace(QStringLiteral("duration_ms"), signedFigure(command.durationMs));
    // Recovered is true only for success after a retry: attempt 2 with success gives true, attempt
    // 1 gives false.
    attributes.emplace(
        QStringLiteral("recovered"), outcome == Observability::OperationOutcome::success && command.attempt > 1);
    // A failure journals its report first, so the event can carry the report's id under
    // error_report_id. Nothing is drained here; the event and report wait for the next drain.
    if (outcome == Observability::OperationOutcome::failure) {
        skerrow::v1::CrashReport report
            = reportAt(command.at, skerrow::v1::CRASH_KIND_ERROR, skerrow::v1::CRASH_SOURCE_APP);
        report.set_exception_type(command.name.toStdString());
        report.set_exception_message("Operation failed");
        const auto [screen, foreground] = m_front->withValues([](const FrontState::Values& values) {
            return std::pair { values.currentScreen, values.foreground };
        });
        report.mutable_context()->set_last_screen(screen.toStdString());
        report.mutable_context()->set_foreground(foreground);
        journal(report);
        attributes.emplace(QStringLiteral("error_report_id"), QString::fromStdString(report.event_id()));
    }
    record(QStringLiteral("workflow.finished"), attributes, frontScreen(), command.at);
}

void Worker::metricKit(const Command::MetricKit& command)
{
    if (command.diagnostics.empty() || !generationIsCurrent(command.generation))
        return;
    // The previous session comes from launch analysis, not the current session; with none known it
    // is an empty string.
    const std::string previous = m_launchAnalysis.previousSessionID().value_or(QString()).toStdString();
    // Each diagnostic becomes its own report with its own id, and one drain follows them all.
    for (const MetricKitDiagnostic& diagnostic : command.diagnostics) {
        skerrow::v1::CrashReport report;
        report.set_event_id(newID(command.at).toStdString());
        *report.mutable_time() = makeTimestamp(command.at);
        report.set_kind(metricKitKind(diagnostic.kind));
        report.set_source(skerrow::v1::CRASH_SOURCE_METRICKIT);
        report.set_previous_session_id(previous);
        report.set_exception_type(("metrickit." + Platform::toString(diagnostic.kind)).toStdString());
        report.set_metrickit_diagnostic(diagnostic.payload.toStdString());
        journal(report);
    }
    drain(DrainReason::immediate);
}

void Worker::exitCounts(const Command::ExitCounts& command)
{
    if (command.counts.empty() || !generationIsCurrent(command.generation))
        return;
    Attributes attributes;
    // Each exit reason becomes one attribute holding its count.
    for (const auto& [key, count] : command.counts)
        attributes.emplace(key, count);
    record(QStringLiteral("app.exit_metrics"), attributes, frontScreen(), command.at);
}

void Worker::shutdown(const Command::Shutdown& command)
{
    // The timer is cancelled first so no tick is yielded afterwards. m_stopped then makes any
    // later drain return at once, and the journal is closed before the waiter resumes. Shutdown
    // itself sends nothing.
    cancelTimer();
    m_stopped = true;
    if (m_queue)
        m_queue->close();
    command.done.resume();
}

} // namespace SkerrowKit
