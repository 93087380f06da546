#pragma once

#include "AppLifecycleObserver.h"
#include "Command.h"
#include "CommandChannel.h"
#include "DeviceInfo.h"
#include "FrontState.h"
#include "LaunchAnalysis.h"
#include "ObservabilitySink.h"
#include "SkerrowConfiguration.h"
#include "SkerrowFeedback.h"
#include "SkerrowServices.h"
#include "Worker.h"

#include "skerrow/v1/client.pb.h"

#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace SkerrowKit {

class SkerrowOperation;

// The one object through which the application reaches the diagnostics service. Every call is
// short and never waits on disk or network: it reads or changes the front state and turns the
// request into a command for the channel. One loop, on its own thread, hands the commands one
// at a time and in order to the worker.
//
// Only `flush`, `pendingCounts`, `shutdown` and `submitFeedback` wait, and none of them on the
// GUI thread: each answers with a future that finishes when the worker or the feedback courier
// is done (the GUI thread must not block on it, since the worker may need the GUI thread
// meanwhile).
class Skerrow final : public Observability::ObservabilitySink,
                      public LifecycleHooks,
                      public std::enable_shared_from_this<Skerrow> {
    struct Passkey { };

public:
    // The launched instance; none before launch and after its shutdown.
    static std::shared_ptr<Skerrow> shared();
    // The shared instance when there is one (the arguments are then ignored), else a new one,
    // which becomes the shared instance. GUI thread.
    static std::shared_ptr<Skerrow> launch(
        SkerrowConfiguration configuration, std::optional<bool> consent, SkerrowServices services = {});
    // The launched instance, or a sink that records nothing. Taken once: a sink obtained before
    // launch stays a no-op.
    static std::shared_ptr<Observability::ObservabilitySink> observability();
    static const QSet<QString>& defaultAllowedEventNames() { return SkerrowConfiguration::defaultAllowedEventNames(); }
    // The mapped session state the exit hook marks (set while crash capture runs, cleared when
    // it stops).
    static void setTerminationState(std::shared_ptr<SessionStateMarks> state);

    // Builds every long-lived piece and starts the loop; use `launch`. Never throws. Stops the
    // program when `feedbackChunkBytes` is not a positive multiple of 256 KiB.
    Skerrow(Passkey, SkerrowConfiguration configuration, std::optional<bool> consent, SkerrowServices services);
    ~Skerrow() override;
    Skerrow(const Skerrow&) = delete;
    Skerrow& operator=(const Skerrow&) = delete;

    bool consent() const;
    void identify(std::optional<SkerrowAccount> account, skerrow::v1::Identifiers identifiers);
    // With consent: yields the event for the worker to check. Without: an allowed, well-formed
    // name without attributes becomes a breadcrumb, and nothing is yielded.
    void track(const QString& name, Attributes attributes = {});
    // The new report's id; none without consent.
    std::optional<QString> captureError(const QString& name, const QString& message);
    // The first call per instance tracks "app.ready" with the time since construction.
    void markReady() override;
    // None without consent, with the kill switch on, or for a name not allowed.
    std::shared_ptr<SkerrowOperation> beginOperation(const QString& name);
    // Finishes when the worker has sent what is pending and the courier's drain is over; at
    // once after shutdown.
    QFuture<void> flush();
    // Journaled events and crash reports not yet sent; (0, 0) after shutdown.
    QFuture<PendingCounts> pendingCounts();
    // Stops the program when the policy's distribution is not the configured one.
    void setPolicy(const CollectionPolicy& policy);
    void refreshTrackingAuthorization();

    // The lifecycle hooks, called on the GUI thread; none looks at consent.
    void didBecomeActive() override;
    void didEnterBackground() override;
    void willTerminate() override;
    void didReceiveMemoryWarning() override;

    // Validates and stores the report and starts its delivery; the future answers its id once
    // the courier has committed it, or fails with the SkerrowFeedback::Problem of the
    // validation or the save. Returns at once.
    QFuture<QString> submitFeedback(const SkerrowFeedback& feedback, bool includeDiagnostics);

    // Stops the courier, turns consent off, lets the worker close its journal, then refuses
    // every later command and clears the shared instance if it is this one. A second call
    // finishes at once.
    QFuture<void> shutdown();

    // ObservabilitySink.
    std::optional<Observability::ObservedOperation> startOperation(const QString& name) override;
    void reportFailure(const QString& name) override;

    const SkerrowConfiguration& configuration() const { return m_configuration; }
    const std::shared_ptr<FrontState>& front() const { return m_front; }
    const std::shared_ptr<CommandChannel>& channel() const { return m_channel; }
    const std::shared_ptr<FeedbackCourier>& courier() const { return m_courier; }
    const std::shared_ptr<const SkerrowClock>& clock() const { return m_clock; }
    const LaunchAnalysis& launchAnalysis() const { return m_launchAnalysis; }

private:
    // The monitor's session state, when a crash monitor runs and keeps one.
    std::shared_ptr<SessionStateMarks> sessionState();
    QString currentScreen();
    std::uint64_t wallMilliseconds(const QDateTime& at) const;

    const SkerrowConfiguration m_configuration;
    const std::shared_ptr<const SkerrowClock> m_clock;
    LaunchAnalysis m_launchAnalysis;
    std::shared_ptr<FrontState> m_front;
    std::shared_ptr<Worker> m_worker;
    std::shared_ptr<FeedbackCourier> m_courier;
    DeviceInfo m_device;
    std::shared_ptr<CommandChannel> m_channel;
    std::stop_source m_loopStop;
    std::unique_ptr<AppLifecycleObserver> m_lifecycle;
    std::mutex m_readinessMutex;
    bool m_ready = false;
    std::uint64_t m_launchUptime = 0;
};

} // namespace SkerrowKit
