#pragma once

#include "EventQueue.h"
#include "FrontState.h"
#include "SkerrowTransport.h"
#include "UUIDv7.h"
#include "Worker.h"

#include "skerrow/v1/crash.pb.h"
#include "skerrow/v1/event.pb.h"

#include <QDir>
#include <QFutureInterface>
#include <QTemporaryDir>

#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace SkerrowKit {

// Tests reach the remote configuration in force through this; the worker otherwise only takes
// it from the cache at start-up.
struct WorkerProbe {
    static RemoteConfig& config(Worker& worker) { return worker.m_config; }
    // Delivery state, and identity delivery run on its own.
    static const Backoff& backoff(const Worker& worker) { return worker.m_backoff; }
    static const std::optional<QDateTime>& retryAt(const Worker& worker) { return worker.m_retryAt; }
    static const std::optional<QDateTime>& tickAt(const Worker& worker) { return worker.m_tickAt; }
    static bool tickPending(const Worker& worker) { return worker.m_timer.isPending(); }
    static PrivacyOutbox& outbox(Worker& worker) { return worker.m_privacyOutbox; }
    static bool sendPendingIdentities(Worker& worker) { return worker.sendPendingIdentities(); }
};

} // namespace SkerrowKit

// A clock that stands still until a test moves it.
class SteppingClock final : public SkerrowKit::SkerrowClock {
public:
    explicit SteppingClock(QDateTime start)
        : m_now(std::move(start))
    {
    }
    QDateTime now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    std::uint64_t uptimeMilliseconds() const override { return 1000; }
    void set(const QDateTime& now)
    {
        std::lock_guard lock(m_mutex);
        m_now = now;
    }

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
};

// Answers every call from a script, in order; once the script is used up, every call fails as
// retryable, so that nothing counts as delivered by accident. Requests are kept for checks.
class ScriptedTransport final : public SkerrowKit::SkerrowTransport {
public:
    using Failure = SkerrowKit::TransportFailure;
    template <typename R> using Result = SkerrowKit::TransportResult<R>;

    std::vector<skerrow::v1::TrackRequest> tracked;
    std::vector<skerrow::v1::ReportCrashRequest> reported;
    std::deque<Result<skerrow::v1::TrackResponse>> trackAnswers;
    std::deque<Result<skerrow::v1::ReportCrashResponse>> reportAnswers;
    std::deque<Result<skerrow::v1::GetConfigResponse>> configAnswers;
    int configCalls = 0;

    QFuture<Result<skerrow::v1::TrackResponse>> track(const skerrow::v1::TrackRequest& request) override
    {
        tracked.push_back(request);
        return answer(trackAnswers);
    }
    QFuture<Result<skerrow::v1::ReportCrashResponse>> reportCrash(
        const skerrow::v1::ReportCrashRequest& request) override
    {
        reported.push_back(request);
        return answer(reportAnswers);
    }
    QFuture<Result<skerrow::v1::GetConfigResponse>> getConfig(const skerrow::v1::GetConfigRequest&) override
    {
        ++configCalls;
        return answer(configAnswers);
    }
    QFuture<Result<skerrow::v1::StartFeedbackResponse>> startFeedback(const skerrow::v1::StartFeedbackRequest&) override
    {
        std::deque<Result<skerrow::v1::StartFeedbackResponse>> none;
        return answer(none);
    }
    QFuture<Result<skerrow::v1::SubmitFeedbackResponse>> submitFeedback(
        const skerrow::v1::SubmitFeedbackRequest&) override
    {
        std::deque<Result<skerrow::v1::SubmitFeedbackResponse>> none;
        return answer(none);
    }

private:
    template <typename R> static QFuture<Result<R>> answer(std::deque<Result<R>>& script)
    {
        Result<R> result = Failure::retryable();
        if (!script.empty()) {
            result = std::move(script.front());
            script.pop_front();
        }
        QFutureInterface<Result<R>> ready;
        ready.reportStarted();
        ready.reportResult(result);
        ready.reportFinished();
        return ready.future();
    }
};

// One record read back from the journal files, oldest file first.
struct JournalEntry {
    QString sessionID;
    std::optional<skerrow::v1::Event> event;
    std::optional<skerrow::v1::CrashReport> report;

    QString name() const { return event ? QString::fromStdString(event->name()) : QStringLiteral("<report>"); }
    // The attribute's value as text ("7", "true", "cold"); "<absent>" when not there.
    QString attribute(const char* key) const
    {
        if (!event)
            return QStringLiteral("<absent>");
        for (const auto& attribute : event->attributes()) {
            if (attribute.key() != key)
                continue;
            switch (attribute.value_case()) {
            case skerrow::v1::Attribute::kStringValue:
                return QString::fromStdString(attribute.string_value());
            case skerrow::v1::Attribute::kIntValue:
                return QString::number(attribute.int_value());
            case skerrow::v1::Attribute::kBoolValue:
                return attribute.bool_value() ? QStringLiteral("true") : QStringLiteral("false");
            default:
                return QStringLiteral("<other>");
            }
        }
        return QStringLiteral("<absent>");
    }
    QStringList keys() const
    {
        QStringList result;
        if (event)
            for (const auto& attribute : event->attributes())
                result.append(QString::fromStdString(attribute.key()));
        return result;
    }
};

// Decodes every journal file in `queueDirectory` with a journal of its own, so the worker's
// writing is checked by an independent reader.
inline std::vector<JournalEntry> readJournal(const QString& queueDirectory)
{
    std::vector<JournalEntry> entries;
    if (!QDir(queueDirectory).exists())
        return entries;
    SkerrowKit::EventQueue reader(queueDirectory, std::int64_t(1) << 40, std::chrono::hours(24 * 365 * 100));
    for (const QString& path : reader.files()) {
        const auto parsed = reader.parse(path);
        if (!parsed)
            continue;
        for (const auto& record : parsed->records) {
            JournalEntry entry { parsed->envelope.sessionID, std::nullopt, std::nullopt };
            if (record.kind == SkerrowKit::EventQueue::RecordKind::event) {
                entry.event.emplace();
                entry.event->ParseFromArray(record.payload.constData(), int(record.payload.size()));
            } else {
                entry.report.emplace();
                entry.report->ParseFromArray(record.payload.constData(), int(record.payload.size()));
            }
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

inline QStringList namesOf(const std::vector<JournalEntry>& entries)
{
    QStringList names;
    for (const JournalEntry& entry : entries)
        names.append(entry.name());
    return names;
}

// A worker over a private folder, with its front state, a stepping clock and a scripted
// transport, driven through handle() as the service's loop would.
class WorkerHarness {
public:
    QTemporaryDir temporary;
    QString directory = temporary.path() + "/corvia";
    std::shared_ptr<SteppingClock> clock
        = std::make_shared<SteppingClock>(QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC));
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    // When set, the worker talks to this instead of the scripted transport.
    std::shared_ptr<SkerrowKit::SkerrowTransport> otherTransport;
    std::shared_ptr<SkerrowKit::CommandChannel> channel = std::make_shared<SkerrowKit::CommandChannel>();
    std::shared_ptr<SkerrowKit::FrontState> front;
    std::unique_ptr<SkerrowKit::Worker> worker;
    // What the worker last published as the installation identifier.
    std::optional<QString> publishedInstallID;

    SkerrowKit::SkerrowConfiguration configuration() const
    {
        SkerrowKit::SkerrowConfiguration result;
        result.appID = "corvia";
        result.appVersion = "1.0";
        result.build = "11";
        result.directory = directory;
        result.allowedEventNames = SkerrowKit::SkerrowConfiguration::defaultAllowedEventNames();
        result.allowedProperties = SkerrowKit::SkerrowConfiguration::commonProperties();
        result.installCrashHandlers = false;
        result.clock = clock;
        result.device = SkerrowKit::DeviceInfo { "6.1.0", "x86_64", "en_US", 0, 0, 1.0, 0, "16gb" };
        return result;
    }

    // Builds the worker; `adjust` may change the configuration first.
    void make(bool consent = true, SkerrowKit::Worker::Account account = {},
        std::function<void(SkerrowKit::SkerrowConfiguration&)> adjust = {},
        std::shared_ptr<SkerrowKit::CaptureFactory> captureFactory = nullptr,
        std::shared_ptr<SkerrowKit::CrashReporting> crashReporting = nullptr)
    {
        SkerrowKit::SkerrowConfiguration config = configuration();
        if (adjust)
            adjust(config);
        front = SkerrowKit::FrontState::make(consent, clock, std::move(captureFactory));
        front->withValues([&](SkerrowKit::FrontState::Values& values) { values.policy = config.policy; });
        SkerrowKit::Worker::Setup setup;
        setup.configuration = config;
        setup.transport = otherTransport ? otherTransport : transport;
        setup.device = *config.device;
        setup.front = front;
        setup.onInstallID = [this](const std::optional<QString>& id) {
            publishedInstallID = id;
            front->withValues([&](SkerrowKit::FrontState::Values& values) { values.installID = id; });
        };
        setup.consent = consent;
        setup.consentGeneration = front->withValues([](const auto& values) { return values.consentGeneration; });
        setup.privacyOutbox = SkerrowKit::PrivacyOutbox::open(directory);
        setup.account = std::move(account);
        setup.crashReporting = std::move(crashReporting);
        worker = std::make_unique<SkerrowKit::Worker>(std::move(setup));
        worker->setContinuation(channel);
    }

    void handle(SkerrowKit::Command command) { worker->handle(std::move(command)); }

    // Journal files sort by their session's start: sessions of one millisecond have no order.
    void advance(std::chrono::milliseconds step = std::chrono::seconds(1))
    {
        clock->set(clock->now().addMSecs(step.count()));
    }

    // Changes consent as the settings do, then hands the worker what that yielded.
    void changeConsent(bool on)
    {
        front->changeConsent(on, channel.get());
        while (auto pending = channel->tryNext())
            worker->handle(std::move(pending->command));
    }

    std::int64_t generation() const
    {
        return front->withValues([](const auto& values) { return values.consentGeneration; });
    }

    std::vector<JournalEntry> journal() const { return readJournal(directory + "/queue"); }

    SkerrowKit::PendingCounts counts()
    {
        SkerrowKit::Command::Counts request;
        QFuture<SkerrowKit::PendingCounts> answer = request.answer.future();
        handle(std::move(request));
        return answer.result();
    }
};
