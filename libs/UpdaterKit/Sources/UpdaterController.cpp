/*
 * Ties the channel choice, the feed question and the two presentations together. The constructor
 * settles the channel and fills the delegate's callbacks with guarded lambdas, so a destroyed
 * controller answers nothing. It builds the inline engine when asked, and only then starts the
 * updater, unless the build is unstamped. Both start() and the engine's updater-changed hook go
 * through observeCanCheck. It keeps a single connection to whichever updater is active and mirrors
 * its value, and the setters emit only on change.
 */
#include "UpdaterController.h"

#include "UnifiedLog.h"
#include "UpdateConfirmationAlert.h"

#include <QPointer>

namespace UpdaterKit {

namespace {

const QLoggingCategory& controllerLog()
{
    return Platform::logCategory(QStringLiteral("dev.trevik.UpdaterKit"), QStringLiteral("updater"));
}

} // namespace

// Answers the framework's feed and channel questions with the controller's channel at that
// moment: its feed document, and the items tagged with it beside those tagged with none.
class UpdaterController::Delegate final : public UpdateCycleDelegate {
public:
    std::function<std::optional<QString>()> answer;
    std::function<QSet<QString>()> channels;

    std::optional<QString> feedURLString() override { return answer ? answer() : std::nullopt; }
    QSet<QString> allowedChannels() override { return channels ? channels() : QSet<QString>(); }
};

UpdaterController::UpdaterController(Platform::UserDefaults defaults, UpdateBundle bundle,
    UpdaterPresentation presentation, UpdateState* state, std::unique_ptr<UpdateChannelPreferences> preferences,
    bool startingUpdater, SilentUpdaterUserDriver::ConfirmInstall confirmInstall,
    SilentUpdaterUserDriver::InstallationStateChanged installationStateChanged, UpdaterLog log,
    UpdaterEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences ? std::move(preferences) : std::make_unique<DefaultsUpdatePreferences>(defaults))
    , m_state(state ? state : &UpdateState::shared())
    , m_defaults(std::move(defaults))
    , m_bundle(std::move(bundle))
    , m_delegate(std::make_unique<Delegate>())
{
    // The standard controller is built in both presentations and holds the raw delegate pointer.
    // m_delegate is declared before it and is therefore destroyed after it.
    m_standardController = std::make_unique<StandardUpdaterController>(m_bundle, m_delegate.get(), environment);

    // Resolved without change handling: nothing is written or logged at construction.
    if (const std::optional<UpdateChannel> stored = m_preferences->readChannel())
        m_channel = *stored;
    else
        m_channel = fromString<UpdateChannel>(m_bundle.stringValue(UpdateBundle::channelKey).value_or(QString()))
                        .value_or(UpdateChannel::stable);
    // Seeds the mirror directly from the updater, so no change signal fires during construction.
    m_automaticallyChecksForUpdates = m_standardController->updater().automaticallyChecksForUpdates();

    // The lambda captures a QPointer rather than `this`, so a question asked after the controller
    // is gone yields no feed instead of touching freed memory.
    m_delegate->answer = [controller = QPointer(this)]() -> std::optional<QString> {
        if (!controller)
            return std::nullopt;
        return controller->feedURLString();
    };
    m_delegate->channels = [controller = QPointer(this)]() -> QSet<QString> {
        if (!controller)
            return {};
        return allowedChannels(controller->channel());
    };

    if (presentation == UpdaterPresentation::inline_) {
        m_inlineEngine = std::make_unique<InlineUpdaterEngine>(m_bundle, m_channel, *m_state,
            confirmInstall ? std::move(confirmInstall) : defaultUpdateConfirmation(),
            std::move(installationStateChanged), std::move(log),
            [environment](const UpdateBundle& bundle, UpdateUserDriver& driver, UpdateCycleDelegate& delegate) {
                // The engine supplies the driver and delegate. The same bundle fills both bundle
                // parameters.
                return std::make_unique<FeedUpdater>(bundle, bundle, driver, &delegate, environment);
            });
        // The driver drops a found update while the engine has a superseding check pending. Once
        // the engine is gone, the lambda returns false.
        m_inlineEngine->userDriver().setShouldDiscardUpdate(
            [engine = QPointer(m_inlineEngine.get())] { return engine && engine->pendingSupersedingCheck(); });
        // When the engine reports an updater, availability follows `active`, and the canCheck
        // observation moves to that updater.
        m_inlineEngine->setUpdaterChanged([controller = QPointer(this)](Updater& updater, bool active) {
            if (!controller)
                return;
            controller->setAvailable(active);
            controller->observeCanCheck(updater);
        });
    }

    // Without start(), m_isAvailable keeps its initial false here, so checkForUpdates returns at
    // once.
    if (!startingUpdater || isUnstampedBuild(m_bundle)) {
        qCInfo(controllerLog).noquote() << disabledLogLine;
        return;
    }
    start();
}

UpdaterController::~UpdaterController()
{
    disconnect(m_canCheckObservation);
    // The connection is cut before the updaters are destroyed, so a canCheckForUpdatesChanged
    // fired during their teardown cannot reach this object's slot.
    m_inlineEngine.reset();
    m_standardController.reset();
}

Updater& UpdaterController::activeUpdater()
{
    return m_inlineEngine ? m_inlineEngine->updater() : m_standardController->updater();
}

void UpdaterController::start()
{
    if (m_inlineEngine) {
        // In the inline branch, availability is set only through the updater-changed hook, not
        // here.
        if (m_inlineEngine->channel())
            m_inlineEngine->startUpdater(m_inlineEngine->channel());
        // This copies the updater's own value into the mirror. The setter writes to the updater
        // only when the values differ, so nothing is written back.
        setAutomaticallyChecksForUpdates(m_inlineEngine->updater().automaticallyChecksForUpdates());
        return;
    }
    Updater& updater = m_standardController->updater();
    // On failure the error is logged and updates become unavailable, but canCheck is still
    // observed below.
    if (const std::optional<UpdaterError> error = updater.start()) {
        qCCritical(controllerLog).noquote() << "updater unavailable:" << error->localizedDescription();
        setAvailable(false);
    } else {
        setAvailable(true);
    }
    setAutomaticallyChecksForUpdates(updater.automaticallyChecksForUpdates());
    observeCanCheck(updater);
}

void UpdaterController::observeCanCheck(Updater& updater)
{
    // Dropping the previous connection means signals come from one updater at a time.
    disconnect(m_canCheckObservation);
    // Guards the slot against a signal arriving after the updater is destroyed.
    const QPointer<Updater> observed(&updater);
    m_canCheckObservation = connect(&updater, &Updater::canCheckForUpdatesChanged, this, [this, observed] {
        if (observed)
            setCanCheckForUpdates(observed->canCheckForUpdates());
    });
    // Told once at registration, with the value the updater has now.
    setCanCheckForUpdates(updater.canCheckForUpdates());
}

void UpdaterController::setAvailable(bool available)
{
    if (m_isAvailable == available)
        return;
    m_isAvailable = available;
    emit isAvailableChanged();
}

void UpdaterController::setCanCheckForUpdates(bool canCheck)
{
    if (m_canCheckForUpdates == canCheck)
        return;
    m_canCheckForUpdates = canCheck;
    emit canCheckForUpdatesChanged();
}

void UpdaterController::setChannel(UpdateChannel channel)
{
    // Writing before the equality test turns a channel that came from the bundle or the stable
    // fallback into a stored choice, even when the user picks the same one.
    m_preferences->writeChannel(channel);
    if (m_channel == channel)
        return;
    m_channel = channel;
    emit channelChanged();
    qCInfo(controllerLog).noquote() << "update channel selected" << toString(channel);
    if (m_inlineEngine) {
        // The engine handles the switch itself, so the standard cycle reset below is skipped.
        m_inlineEngine->selectChannel(channel);
        return;
    }
    if (m_isAvailable)
        activeUpdater().resetUpdateCycle();
}

void UpdaterController::setAutomaticallyChecksForUpdates(bool on)
{
    Updater& updater = activeUpdater();
    // The updater is set first and only when it differs. The mirror and its signal follow
    // separately.
    if (updater.automaticallyChecksForUpdates() != on)
        updater.setAutomaticallyChecksForUpdates(on);
    if (m_automaticallyChecksForUpdates == on)
        return;
    m_automaticallyChecksForUpdates = on;
    emit automaticallyChecksForUpdatesChanged();
}

std::optional<QString> UpdaterController::feedURLString() const
{
    return channelFeedURLString(m_bundle, m_channel);
}

bool UpdaterController::isUnstampedBuild(const UpdateBundle& bundle)
{
    const std::optional<QString> build = bundle.stringValue(UpdateBundle::buildVersionKey);
    // The match is exact: "1" and a missing value are unstamped, while "12" and "01" count as
    // stamped.
    return !build || *build == u"0" || *build == u"1";
}

void UpdaterController::checkForUpdates()
{
    if (!m_isAvailable)
        return;
    if (m_inlineEngine) {
        m_inlineEngine->checkForUpdates();
        return;
    }
    m_standardController->checkForUpdates();
}

} // namespace UpdaterKit
