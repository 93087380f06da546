/*
 * Runs update cycles: beginCycle loads the feed on the thread pool, feedLoaded picks a candidate,
 * offer asks the user driver, download fetches and verifies the archive on the pool, downloaded
 * unpacks it on the pool, extracted asks again, and install swaps folders, relaunches and quits.
 * m_cycle holds the one open cycle. Each pool job and driver reply carries the cycle id and a
 * QPointer, and acts only while isCurrent still holds back on the main thread. Each step rechecks
 * isCurrent after calling the delegate and stops once the cycle is closed. finish signals the
 * cycle's stop token, clears it and schedules the next automatic check.
 */
#include "FeedUpdater.h"

#include "AppcastCandidateParser.h"
#include "ArchiveDownload.h"
#include "FeedSignature.h"
#include "HTTPClient.h"
#include "MainThread.h"
#include "UnifiedLog.h"
#include "UpdateVersionComparator.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace UpdaterKit {

namespace {

const QLoggingCategory& updaterLog()
{
    return Platform::logCategory(QStringLiteral("dev.trevik.UpdaterKit"), QStringLiteral("framework"));
}

// Feeds and archives come over https; plain http is accepted only from this computer, which is
// where tests serve them.
std::optional<HTTPKit::TransportError> refuseInsecure(const QUrl& url)
{
    if (url.scheme() == u"https")
        return std::nullopt;
    if (url.scheme() == u"http") {
        const QString host = url.host();
        // Loopback is recognised by host text only: "localhost", "::1" (QUrl::host gives IPv6
        // addresses without brackets) or any address starting "127."; every other http host falls
        // through to the refusal.
        if (host == u"localhost" || host == u"::1" || host.startsWith(u"127."))
            return std::nullopt;
    }
    // Returning nothing accepts the address; any other scheme or host gets this error back through
    // the client's requestGuard.
    return HTTPKit::TransportError { QStringLiteral("UpdaterKit"), 1,
        QStringLiteral("Updates are only loaded over a secure connection.") };
}

HTTPKit::HTTPClient updateClient(std::chrono::milliseconds timeout, qsizetype maximumSize)
{
    // A fresh client is built for each request from the caller's timeout and size cap, plus a
    // fixed 60-second stall timeout and the scheme check above.
    HTTPKit::HTTPClientOptions options;
    options.timeout = timeout;
    options.stallTimeout = std::chrono::seconds(60);
    options.requestGuard = refuseInsecure;
    options.maximumBodySize = maximumSize;
    return HTTPKit::HTTPClient(options);
}

HTTPKit::HTTPResult fetch(
    const QUrl& url, std::chrono::milliseconds timeout, qsizetype maximumSize, std::stop_token stop)
{
    // Asks caches on the way not to answer from a stored copy, so the feed is seen as the server
    // holds it now.
    const HTTPKit::HeaderMap headers { { QStringLiteral("Cache-Control"), { QStringLiteral("no-cache") } } };
    return updateClient(timeout, maximumSize)
        .send(HTTPKit::HTTPRequest { url.toString(QUrl::FullyEncoded), std::nullopt, headers }, stop);
}

// The user defaults key of the build the user chose to skip.
const QString skippedBuildKey = QStringLiteral("updateSkippedBuild");

// The body of a successful answer, or the error a failed one means.
std::variant<QByteArray, UpdaterError> bodyOf(const HTTPKit::HTTPResult& result, int code, const QString& what)
{
    // Transport failures are checked first, then any status outside 200–299 or a missing body. For
    // example, a 404 yields "The update information could not be loaded: the server answered 404."
    if (const auto* failure = std::get_if<HTTPKit::HTTPFailure>(&result))
        return UpdaterError(code, what + QStringLiteral(": ") + failure->error.description);
    const auto& response = std::get<HTTPKit::HTTPResponse>(result);
    if (response.status < 200 || response.status > 299 || !response.body)
        return UpdaterError(code, what + QStringLiteral(": the server answered %1.").arg(response.status));
    return *response.body;
}

std::variant<UpdateFeed, UpdaterError> loadFeed(
    const QUrl& url, bool requireSignature, const QString& publicKeyBase64, std::stop_token stop)
{
    // 8 * 1024 * 1024 = 8,388,608 bytes is the largest feed body accepted; the fetch gets 60
    // seconds.
    static constexpr qsizetype maximumFeedSize = 8 * 1024 * 1024;
    std::variant<QByteArray, UpdaterError> body = bodyOf(fetch(url, std::chrono::seconds(60), maximumFeedSize, stop),
        UpdaterError::feedLoadFailedCode, QStringLiteral("The update information could not be loaded"));
    if (auto* error = std::get_if<UpdaterError>(&body))
        return *error;
    QByteArray content = std::get<QByteArray>(body);
    // The signature is checked only when the bundle asks for it. The parser then sees just the
    // bytes before the signature comment, never the comment itself.
    if (requireSignature) {
        std::optional<QByteArray> verified = FeedSignature::verifiedContent(content, publicKeyBase64);
        if (!verified)
            return UpdaterError(UpdaterError::feedSignatureCode,
                QStringLiteral("The update information is not signed by the maker of this application."));
        content = std::move(*verified);
    }
    std::optional<UpdateFeed> feed = AppcastCandidateParser::feed(content);
    if (!feed)
        return UpdaterError(UpdaterError::malformedFeedCode, QStringLiteral("The update information is damaged."));
    return std::move(*feed);
}

// Holds a driver reply's answer and notices when the reply goes away unanswered.
template <typename... Args> struct ReplyState {
    std::function<void(Args...)> answer;
    std::function<void()> dropped;
    bool answered = false;
    ~ReplyState()
    {
        if (!answered && dropped)
            dropped();
    }
};

} // namespace

FeedUpdater::FeedUpdater(UpdateBundle hostBundle, UpdateBundle applicationBundle, UpdateUserDriver& userDriver,
    UpdateCycleDelegate* delegate, UpdaterEnvironment environment, QObject* parent)
    : Updater(parent)
    , m_hostBundle(std::move(hostBundle))
    , m_applicationBundle(std::move(applicationBundle))
    , m_userDriver(userDriver)
    , m_delegate(delegate)
    , m_environment(std::move(environment))
{
    // Single-shot: each firing starts one background check, and finish arms the next one.
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, &FeedUpdater::checkForUpdatesInBackground);
    // Without defaults, no skipped build is loaded or stored, so a skip lasts only as long as this
    // updater.
    if (m_environment.defaults)
        m_skippedBuild = m_environment.defaults->stringValue(skippedBuildKey);
}

FeedUpdater::~FeedUpdater()
{
    // Signals the stop token that pool jobs of the open cycle were given; their results would be
    // discarded anyway once the QPointer they hold goes null.
    if (m_cycle)
        m_cycle->stop.request_stop();
}

UpdateCycleDelegate& FeedUpdater::delegate() const
{
    // A default-constructed delegate stands in when none was given, so callers never test
    // m_delegate.
    static UpdateCycleDelegate neutral;
    return m_delegate ? *m_delegate : neutral;
}

std::optional<UpdaterError> FeedUpdater::start()
{
    // A second call after a successful start does nothing and reports no error.
    if (m_started)
        return std::nullopt;
    const std::optional<QString> key = m_hostBundle.stringValue(UpdateBundle::publicEDKeyKey);
    const auto decoded
        = QByteArray::fromBase64Encoding(key.value_or(QString()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A missing key, text that is not strict Base64, or a decoded length other than 32 bytes all
    // refuse to start.
    if (!key || !decoded || decoded.decoded.size() != 32)
        return UpdaterError(UpdaterError::unavailableCode,
            QStringLiteral("Updates are not available: this build carries no key to check them with."));
    // forExecutable's UpdaterError is handed back as start's result, and the updater stays
    // unstarted.
    try {
        m_installation = UpdateInstallation::forExecutable(m_environment.executablePath);
    } catch (const UpdaterError& error) {
        return error;
    }
    m_publicKey = decoded.decoded;
    // removeLeftovers runs once per successful start, before any cycle can begin.
    m_installation->removeLeftovers();
    m_started = true;
    scheduleNextCheck(m_environment.firstCheckDelay);
    emit canCheckForUpdatesChanged();
    return std::nullopt;
}

void FeedUpdater::checkForUpdates()
{
    // While a cycle is open, a manual check does not start another; showUpdateInFocus is called on
    // the driver instead. Before start, beginCycle refuses it.
    if (m_started && m_cycle) {
        m_userDriver.showUpdateInFocus();
        return;
    }
    beginCycle(UpdateCheckKind::userInitiated);
}

void FeedUpdater::checkForUpdatesInBackground()
{
    beginCycle(UpdateCheckKind::background);
}

void FeedUpdater::resetUpdateCycle()
{
    // Restarts the schedule from firstCheckDelay. It is ignored while a cycle runs, because finish
    // reschedules when that cycle ends.
    if (m_started && !m_cycle)
        scheduleNextCheck(m_environment.firstCheckDelay);
}

std::optional<QUrl> FeedUpdater::feedURL() const
{
    // The delegate's address takes precedence over the bundle's. Whichever is used must parse in
    // strict mode and be absolute, else there is no feed URL.
    std::optional<QString> address = delegate().feedURLString();
    if (!address)
        address = m_hostBundle.stringValue(UpdateBundle::feedURLKey);
    if (!address)
        return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    if (m_automaticallyChecks == on)
        return;
    m_automaticallyChecks = on;
    // Turning checks off also goes through scheduleNextCheck, which stops the timer and tells the
    // delegate that no check is scheduled.
    if (m_started && !m_cycle)
        scheduleNextCheck(m_environment.firstCheckDelay);
}

std::chrono::seconds FeedUpdater::updateCheckInterval() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(m_environment.checkInterval);
}

void FeedUpdater::scheduleNextCheck(std::chrono::milliseconds delay)
{
    // The timer stops first, so turning automatic checks off leaves nothing pending.
    m_schedule.stop();
    if (!m_automaticallyChecks) {
        delegate().willNotScheduleUpdateCheck();
        return;
    }
    // The log uses integer division and the delegate a double: 1,500 ms logs as 1 s but reaches
    // the delegate as 1.5.
    qCDebug(updaterLog).noquote() << "next automatic check in" << delay.count() / 1000 << "s";
    delegate().willScheduleUpdateCheck(double(delay.count()) / 1000.0);
    m_schedule.start(delay);
}

template <typename... Args>
UpdateReply<Args...> FeedUpdater::reply(
    quint64 cycle, std::type_identity_t<std::function<void(FeedUpdater&, Args...)>> answer)
{
    // The state is shared so the callable can be copied freely. Whether a drop is reported is
    // decided only when the last copy dies.
    auto state = std::make_shared<ReplyState<Args...>>();
    const QPointer<FeedUpdater> updater(this);
    // An answer that arrives after the updater is destroyed, or after its cycle ended, is ignored.
    state->answer = [updater, cycle, answer = std::move(answer)](Args... args) {
        if (updater && updater->isCurrent(cycle))
            answer(*updater, args...);
    };
    // Queued, so the driver that drops a reply never finds its cycle ended under its feet.
    state->dropped = [updater, cycle] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [updater, cycle] {
                if (updater && updater->isCurrent(cycle))
                    updater->finish(cycle, std::nullopt);
            },
            Qt::QueuedConnection);
    };
    // answered is set before the answer runs, so an invoked reply never counts as dropped, even
    // when its cycle had already ended.
    return UpdateReply<Args...>([state](Args... args) {
        state->answered = true;
        state->answer(args...);
    });
}

void FeedUpdater::beginCycle(UpdateCheckKind kind)
{
    // A check is refused before start, while a cycle is open, or when the delegate declines.
    if (!m_started || m_cycle || !delegate().mayPerformUpdateCheck(kind))
        return;
    m_schedule.stop();
    // Ids come from a counter that only grows, so a callback from an ended cycle can never match a
    // later one.
    m_cycle = Cycle { ++m_cycleCount, kind, std::nullopt, false, {} };
    const quint64 cycle = m_cycle->id;
    emit canCheckForUpdatesChanged();
    if (kind == UpdateCheckKind::userInitiated)
        m_userDriver.showUserInitiatedUpdateCheck([updater = QPointer(this), cycle] {
            if (updater)
                updater->cancel(cycle);
        });

    const std::optional<QUrl> url = feedURL();
    if (!url) {
        // Without a URL the cycle fails at once; the driver is shown the error only for a
        // user-initiated check.
        fail(cycle, UpdaterError(UpdaterError::feedLoadFailedCode, QStringLiteral("No update address is configured.")),
            kind == UpdateCheckKind::userInitiated);
        return;
    }
    // A missing flag means no feed signature is required; download still verifies the archive with
    // the key.
    const bool requireSignature = m_hostBundle.boolValue(UpdateBundle::requireSignedFeedKey).value_or(false);
    // The key is encoded back to Base64 because verifiedContent takes it in that form.
    const QString key = QString::fromLatin1(m_publicKey.toBase64());
    // The job gets copies of what it needs plus the stop token, never this object directly. Its
    // result is posted back to the main thread and delivered only while the cycle is current.
    QThreadPool::globalInstance()->start(
        [updater = QPointer(this), cycle, url = *url, requireSignature, key, stop = m_cycle->stop.get_token()] {
            auto loaded = loadFeed(url, requireSignature, key, stop);
            Platform::runOnMainThread([updater, cycle, loaded = std::move(loaded)] {
                if (updater && updater->isCurrent(cycle))
                    updater->feedLoaded(cycle, loaded);
            });
        });
}

void FeedUpdater::feedLoaded(quint64 cycle, const std::variant<UpdateFeed, UpdaterError>& loaded)
{
    // feedLoaded is reached only while its cycle is current, so m_cycle is set here.
    const bool userInitiated = m_cycle->kind == UpdateCheckKind::userInitiated;
    if (const auto* error = std::get_if<UpdaterError>(&loaded)) {
        fail(cycle, *error, userInitiated);
        return;
    }
    const UpdateFeed& feed = std::get<UpdateFeed>(loaded);
    delegate().didFinishLoadingFeed(feed);
    if (!isCurrent(cycle))
        return;

    const QString running = m_applicationBundle.stringValue(UpdateBundle::buildVersionKey).value_or(QString());
    const QSet<QString> allowed = delegate().allowedChannels();
    const UpdateItem* best = nullptr;
    // Items in channels the delegate does not allow are skipped, and items without a channel are
    // always eligible. The highest build wins; among equal versions, the first one listed stays.
    for (const UpdateItem& item : feed.items) {
        if (item.channel && !allowed.contains(*item.channel))
            continue;
        if (!best || UpdateVersionComparator::compare(best->buildVersion, item.buildVersion) < 0)
            best = &item;
    }
    // A build the user skipped is offered again only when they ask; a newer one always is.
    const bool skipped = best && !userInitiated && !m_skippedBuild.isEmpty()
        && UpdateVersionComparator::compare(best->buildVersion, m_skippedBuild) == 0;
    if (skipped)
        qCInfo(updaterLog) << "build" << best->buildVersion << "was skipped by the user; not offered";
    if (best && !skipped && UpdateVersionComparator::compare(running, best->buildVersion) < 0) {
        offer(cycle, *best);
        return;
    }

    using Reason = UpdaterError::NoUpdateReason;
    // The reason is unknown when no item passed the channel filter, onLatestVersion when the
    // running build equals the best, and onNewerThanLatestVersion otherwise.
    Reason reason = Reason::unknown;
    if (best)
        reason = UpdateVersionComparator::compare(running, best->buildVersion) == 0 ? Reason::onLatestVersion
                                                                                    : Reason::onNewerThanLatestVersion;
    const UpdaterError notFound(
        UpdaterError::noUpdateFoundCode, QStringLiteral("You're up to date."), static_cast<int>(reason), userInitiated);
    delegate().didNotFindUpdate(notFound);
    if (!isCurrent(cycle))
        return;
    // Background checks end quietly. A user check waits for the driver to acknowledge, and a
    // dropped acknowledgement ends the cycle with no error.
    if (!userInitiated) {
        finish(cycle, notFound);
        return;
    }
    m_userDriver.showUpdateNotFound(
        notFound, reply<>(cycle, std::function<void(FeedUpdater&)>([notFound, cycle](FeedUpdater& updater) {
            updater.finish(cycle, notFound);
        })));
}

void FeedUpdater::offer(quint64 cycle, const UpdateItem& item)
{
    // Stored in the cycle so the reply and later steps read the item from m_cycle.
    m_cycle->item = item;
    delegate().didFindValidUpdate(item);
    if (!isCurrent(cycle))
        return;
    m_userDriver.showUpdateFound(item, UpdateStage::notDownloaded,
        reply<UpdateChoice>(cycle, [cycle](FeedUpdater& updater, UpdateChoice choice) {
            // A skip is remembered and then ends the cycle like a dismissal. Install on an
            // information-only item also just ends the cycle.
            if (choice == UpdateChoice::skip)
                updater.rememberSkipped(updater.m_cycle->item->buildVersion);
            if (choice == UpdateChoice::install && !updater.m_cycle->item->isInformationOnly())
                updater.download(cycle);
            else
                updater.finish(cycle, std::nullopt);
        }));
}

void FeedUpdater::rememberSkipped(const QString& build)
{
    m_skippedBuild = build;
    if (m_environment.defaults)
        m_environment.defaults->setValue(skippedBuildKey, build);
}

void FeedUpdater::download(quint64 cycle)
{
    // A copy, because the delegate call below may end the cycle and reset m_cycle.
    const UpdateItem item = *m_cycle->item;
    m_cycle->downloading = true;
    delegate().willDownloadUpdate(item, *item.fileURL);
    if (!isCurrent(cycle))
        return;
    m_userDriver.showDownloadInitiated([updater = QPointer(this), cycle] {
        if (updater)
            updater->cancel(cycle);
    });
    // The archive goes into a private file beside the install, never into memory; the driver
    // hears of every thousandth of it (or every quarter megabyte while its size is unknown).
    const auto progress = [updater = QPointer(this), cycle, posted = std::int64_t(-1)](
                              std::int64_t received, std::int64_t expected) mutable {
        // Example: expected 1,000,000,000 bytes gives a 1,000,000-byte step, and expected
        // 50,000,000 gives 50,000, so the 262,144-byte floor applies. The first call (posted is
        // -1), a restart (received not above posted) and the final count always post.
        const std::int64_t step = std::max<std::int64_t>(expected / 1000, 256 * 1024);
        if (posted >= 0 && received > posted && received - posted < step && received != expected)
            return;
        // posted lives in this mutable lambda, so throttling counts per copy of it.
        posted = received;
        Platform::runOnMainThread([updater, cycle, received, expected] {
            if (updater && updater->isCurrent(cycle))
                updater->downloadProgressed(received, expected);
        });
    };
    // This client gets a two-hour total timeout and the library's default size cap, unlike the
    // feed fetch.
    QThreadPool::globalInstance()->start(
        [updater = QPointer(this), cycle, item, key = m_publicKey, path = m_installation->downloadPath(), progress,
            stop = m_cycle->stop.get_token()] {
            std::optional<UpdaterError> error;
            try {
                ArchiveDownload::download(updateClient(std::chrono::hours(2), HTTPKit::defaultMaximumBodySize),
                    *item.fileURL, path, item.contentLength, progress, stop);
                // The file on disk is verified with the bundle's key whether or not the feed was
                // signed. An UpdaterError thrown by either step becomes the result.
                error = ArchiveDownload::verify(path, item.archiveSignature, key);
            } catch (const UpdaterError& failure) {
                error = failure;
            }
            // A cancelled download's file is left for the next one (or the next start) to replace:
            // by now another cycle may be writing it.
            if (error && !stop.stop_requested())
                QFile::remove(path);
            Platform::runOnMainThread([updater, cycle, error] {
                if (updater && updater->isCurrent(cycle))
                    updater->downloaded(cycle, error);
            });
        });
}

void FeedUpdater::downloadProgressed(std::int64_t received, std::int64_t expected)
{
    // Drivers add up what they are told: a download that started over is announced afresh.
    if (expected != m_cycle->reportedExpected || received < m_cycle->reportedBytes) {
        m_cycle->reportedExpected = expected;
        m_cycle->reportedBytes = 0;
        m_userDriver.showDownloadDidReceiveExpectedContentLength(std::uint64_t(std::max<std::int64_t>(expected, 0)));
    }
    if (received > m_cycle->reportedBytes) {
        // The driver is sent only the increase since the last report, never the running total.
        m_userDriver.showDownloadDidReceiveData(std::uint64_t(received - m_cycle->reportedBytes));
        m_cycle->reportedBytes = received;
    }
}

void FeedUpdater::downloaded(quint64 cycle, const std::optional<UpdaterError>& error)
{
    const UpdateItem item = *m_cycle->item;
    // The delegate hears of the failure even if the cycle has since ended; while the cycle is
    // current, the error is always shown.
    if (error) {
        delegate().failedToDownloadUpdate(item, *error);
        if (isCurrent(cycle))
            fail(cycle, *error, true);
        return;
    }
    m_cycle->downloading = false;
    delegate().didDownloadUpdate(item);
    delegate().willExtractUpdate(item);
    // If the cycle ended during the delegate calls, the verified archive is removed because no
    // extraction will follow.
    if (!isCurrent(cycle)) {
        QFile::remove(m_installation->downloadPath());
        return;
    }
    m_userDriver.showDownloadDidStartExtractingUpdate();
    QThreadPool::globalInstance()->start(
        [updater = QPointer(this), cycle, archive = m_installation->downloadPath(),
            staging = m_installation->stagingFolder(), stop = m_cycle->stop.get_token()] {
            std::optional<UpdaterError> error;
            // The staging folder is cleared first so that nothing from an earlier attempt mixes
            // into this one.
            QDir(staging).removeRecursively();
            try {
                UpdateInstallation::unpackFile(
                    archive, staging,
                    [updater, cycle](double fraction) {
                        Platform::runOnMainThread([updater, cycle, fraction] {
                            if (updater && updater->isCurrent(cycle))
                                updater->m_userDriver.showExtractionReceivedProgress(fraction);
                        });
                    },
                    stop);
            } catch (const UpdaterError& failure) {
                error = failure;
            }
            // The archive is removed whether unpacking succeeded, failed or was stopped.
            QFile::remove(archive);
            Platform::runOnMainThread([updater, cycle, error] {
                if (updater && updater->isCurrent(cycle))
                    updater->extracted(cycle, error);
            });
        });
}

void FeedUpdater::extracted(quint64 cycle, const std::optional<UpdaterError>& error)
{
    if (error) {
        fail(cycle, *error, true);
        return;
    }
    delegate().didExtractUpdate(*m_cycle->item);
    if (!isCurrent(cycle))
        return;
    // An explicit answer other than install deletes the staged files and ends the cycle. A dropped
    // reply ends it too but leaves the staging folder in place.
    m_userDriver.showReadyToInstallAndRelaunch(
        reply<UpdateChoice>(cycle, [cycle](FeedUpdater& updater, UpdateChoice choice) {
            if (choice == UpdateChoice::install) {
                updater.install(cycle);
                return;
            }
            updater.discardStaged();
            updater.finish(cycle, std::nullopt);
        }));
}

void FeedUpdater::install(quint64 cycle)
{
    delegate().willInstallUpdate(*m_cycle->item);
    if (!isCurrent(cycle))
        return;
    // The driver gets the environment's quit function as its callback; if the cycle ended during
    // that call, nothing is installed.
    m_userDriver.showInstallingUpdate(false, [quit = m_environment.quit] {
        if (quit)
            quit();
    });
    if (!isCurrent(cycle))
        return;
    try {
        m_installation->install();
    } catch (const UpdaterError& error) {
        // A failed install discards the staged copy and shows the error.
        discardStaged();
        fail(cycle, error, true);
        return;
    }
    qCInfo(updaterLog) << "installed build" << m_cycle->item->buildVersion << "into" << m_installation->folder();
    delegate().willRelaunchApplication();
    // The cycle stays open: the application is about to quit, and no check may start meanwhile.
    if (!m_environment.launch
        || !m_environment.launch(m_installation->executablePath(), m_environment.relaunchArguments)) {
        fail(cycle,
            UpdaterError(UpdaterError::installationFailedCode,
                QStringLiteral(
                    "The update was installed but could not be opened. Quit and open the application again.")),
            true);
        return;
    }
    if (m_environment.quit)
        m_environment.quit();
}

void FeedUpdater::cancel(quint64 cycle)
{
    if (!isCurrent(cycle))
        return;
    // downloading is true only from download until a successful downloaded, so the delegate hears
    // of a cancel only in that window.
    if (m_cycle->downloading)
        delegate().userDidCancelDownload();
    // Checked again because the delegate call may have ended the cycle.
    if (isCurrent(cycle))
        finish(cycle, std::nullopt);
}

void FeedUpdater::discardStaged()
{
    if (m_installation)
        QDir(m_installation->stagingFolder()).removeRecursively();
}

void FeedUpdater::fail(quint64 cycle, const UpdaterError& error, bool show)
{
    qCWarning(updaterLog) << "update cycle failed:" << error.description();
    // An error that is not shown ends the cycle at once. A shown one ends it when the driver
    // acknowledges or drops the reply.
    if (!show) {
        finish(cycle, error);
        return;
    }
    m_userDriver.showUpdaterError(error,
        reply<>(cycle,
            std::function<void(FeedUpdater&)>([cycle, error](FeedUpdater& updater) { updater.finish(cycle, error); })));
}

void FeedUpdater::finish(quint64 cycle, const std::optional<UpdaterError>& error)
{
    if (!isCurrent(cycle))
        return;
    const UpdateCheckKind kind = m_cycle->kind;
    // The cycle is cleared before the delegate is told. The next check is scheduled only if no new
    // cycle was opened during those calls.
    m_cycle->stop.request_stop();
    m_cycle.reset();
    if (error)
        delegate().didAbortWithError(*error);
    delegate().didFinishUpdateCycle(kind, error);
    if (m_started && !m_cycle) {
        scheduleNextCheck(m_environment.checkInterval);
        emit canCheckForUpdatesChanged();
    }
}

} // namespace UpdaterKit
