#pragma once

#include "Backoff.h"
#include "Batcher.h"
#include "Command.h"
#include "CommandChannel.h"
#include "ConfigCache.h"
#include "CrashReporting.h"
#include "DeviceInfo.h"
#include "EventQueue.h"
#include "FrontState.h"
#include "IdentityStore.h"
#include "LaunchAnalysis.h"
#include "PrivacyOutbox.h"
#include "RemoteConfig.h"
#include "SessionTracker.h"
#include "SkerrowAccount.h"
#include "SkerrowClock.h"
#include "SkerrowConfiguration.h"
#include "SkerrowTransport.h"
#include "TickTimer.h"

#include "skerrow/v1/client.pb.h"
#include "skerrow/v1/crash.pb.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace SkerrowKit {

struct WorkerProbe;

// The diagnostics service's one consumer of commands. It owns everything the service does on
// disk and on the network for events: the installation identity, sessions, the journal, the
// remote configuration, identity records and delivery.
//
// Threading: the worker is not thread-safe. Its state is touched only by the thread that runs
// its commands, one at a time, in the order the channel accepted them (the service's command
// loop); its own timer and the hang watchdog reach it only by yielding commands. handle()
// blocks that thread for everything a command waits on; the one hop it makes to the GUI thread
// (starting crash capture) blocks only the worker, and nothing on the GUI thread waits for the
// worker, so the hop cannot deadlock.
class Worker {
public:
    // The account last known: read from the folder at launch (`remembered`), or reported by
    // the account service in this process (`identified`, none meaning signed out).
    struct Account {
        enum class Source { remembered, identified };
        Source source = Source::remembered;
        std::optional<SkerrowAccount> payload;
        bool operator==(const Account&) const = default;
    };

    enum class DrainReason { immediate, background, scheduled, foreground };

    // What the service hands the worker when it builds it.
    struct Setup {
        SkerrowConfiguration configuration;
        // Required: identity updates, batches and configuration fetches all go through it.
        std::shared_ptr<SkerrowTransport> transport;
        DeviceInfo device;
        std::shared_ptr<FrontState> front;
        LaunchAnalysis launchAnalysis;
        // Publishes the installation identifier (or none) to the front state; any thread.
        std::function<void(const std::optional<QString>&)> onInstallID;
        bool consent = false;
        std::int64_t consentGeneration = 0;
        PrivacyOutbox privacyOutbox;
        Account account;
        // None: a process without crash capture.
        std::shared_ptr<CrashReporting> crashReporting;
    };

    // Makes the first session at the clock's now; nothing is read or written until `start`.
    explicit Worker(Setup setup);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The channel the worker's own timer yields into; set by the loop before the first command.
    void setContinuation(std::shared_ptr<CommandChannel> channel);

    // Performs one command. Never throws: every failure is absorbed here.
    void handle(Command command);

    // The sampling decision for a session: a rate of 1 or more (or NaN) keeps every session, 0
    // or less none; otherwise a session is kept when rate × 10,000 exceeds its bucket, the
    // 64-bit FNV-1a hash of its id's UTF-8 bytes modulo 10,000 (6037 for an empty id).
    static bool sampled(const QString& sessionID, double rate);
    // The bucket `sampled` compares with.
    static std::uint64_t samplingBucket(const QString& sessionID);

    // The position of the first image whose range [base, base + size) holds `address`, or −1.
    static std::int32_t imageIndex(const std::vector<skerrow::v1::BinaryImage>& images, std::uint64_t address);

    // Views of the state for the service and tests.
    const SessionTracker& sessions() const { return m_sessions; }
    const Account& account() const { return m_account; }
    const std::optional<QString>& installID() const { return m_installID; }
    const skerrow::v1::Identifiers& identifiers() const { return m_identifiers; }
    bool hasJournal() const { return m_queue != nullptr; }
    bool isSampledIn() const { return m_sampledIn; }

private:
    friend struct WorkerProbe;

    // Dispatch of the command cases.
    void identify(const Command::Identify& command);
    void hang(const Command::Hang& command);
    void capturedError(const Command::Error& command);
    void operation(const Command::Operation& command);
    void metricKit(const Command::MetricKit& command);
    void exitCounts(const Command::ExitCounts& command);
    void policyChanged();
    void shutdown(const Command::Shutdown& command);
    void rememberAccount();

    // Start-up, sessions and consent.
    void start();
    void openSession(EventQueue& queue);
    void foreground(const QDateTime& at);
    void restartSession(const QDateTime& at);
    void recordSessionEnd(const Session& session, const QDateTime& at);
    void setConsent(bool consent, std::int64_t generation, const QDateTime& at);
    void startCaptureOnMainThread();
    SessionTracker freshSessions(const QDateTime& at) const;

    // Recording.
    void record(const QString& name, const Attributes& attributes, const QString& screen, const QDateTime& at);
    void journal(const skerrow::v1::CrashReport& report);
    void enforceCaps();
    void reportDrops(const std::vector<EventQueue::Drop>& drops);

    // Delivery, remote configuration and identity delivery.
    void drain(DrainReason reason);
    void tick();
    void scheduleTimer();
    void cancelTimer();
    void refreshConfigIfNeeded();
    void applyKillSwitch();
    void persistIdentity();
    bool sendPendingIdentities();

    // One batch as one request: the failure (none when answered) and the records that a drop
    // of the batch would count.
    std::pair<std::optional<TransportFailure>, int> send(const EventQueue::Batch& batch);
    // Replaces the pending tick by one at `at` (at once when it has passed).
    void scheduleTick(const QDateTime& at);
    // Counts a failed attempt and sets the retry time after the back-off's delay.
    void backOff(std::optional<std::chrono::milliseconds> pushback);
    // The envelope of this installation's current session, for `account` (none: no account).
    ClientEnvelope currentEnvelope(const std::optional<SkerrowAccount>& account) const;
    // The account held as identified by the account service; none when signed out or unknown.
    std::optional<SkerrowAccount> identifiedAccount() const;

    // The two recurring checks: consent as the worker applied it still holds in the front
    // state; a command's generation is the one in force.
    bool consentGateHolds();
    bool generationIsCurrent(std::int64_t generation);
    QString frontScreen();
    // A report of `kind` and `source` at `at` in the current session.
    skerrow::v1::CrashReport reportAt(
        const QDateTime& at, skerrow::v1::CrashKind kind, skerrow::v1::CrashSource source) const;

    const SkerrowConfiguration m_configuration;
    const IdentityStore m_identity;
    const std::shared_ptr<SkerrowTransport> m_transport;
    const DeviceInfo m_device;
    const std::shared_ptr<FrontState> m_front;
    const LaunchAnalysis m_launchAnalysis;
    const std::function<void(const std::optional<QString>&)> m_onInstallID;
    const std::shared_ptr<const SkerrowClock> m_clock;
    const std::shared_ptr<CrashReporting> m_crashReporting;
    bool m_consent;
    std::int64_t m_consentGeneration;
    bool m_reportingDrops = false;
    bool m_consumedLaunchAnalysis = false;
    std::optional<QString> m_installID;
    PrivacyOutbox m_privacyOutbox;
    Account m_account;
    skerrow::v1::Identifiers m_identifiers;
    std::unique_ptr<EventQueue> m_queue;
    SessionTracker m_sessions;
    Batcher m_batcher;
    Backoff m_backoff;
    RemoteConfig m_config;
    ConfigCache m_configCache;
    std::optional<QDateTime> m_retryAt;
    bool m_configRefreshInFlight = false;
    std::shared_ptr<CommandChannel> m_continuation;
    bool m_sending = false;
    bool m_stopped = false;
    bool m_sampledIn = true;
    std::optional<int> m_batchLimit;
    TickTimer m_timer;
    // The moment the tick was last armed for; none once cancelled.
    std::optional<QDateTime> m_tickAt;
    std::mt19937_64 m_jitterSource { std::random_device {}() };
};

} // namespace SkerrowKit
