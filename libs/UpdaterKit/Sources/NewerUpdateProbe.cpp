#include "NewerUpdateProbe.h"

#include "FeedSignature.h"
#include "HTTPClient.h"
#include "MainThread.h"
#include "UpdateVersionComparator.h"

#include <QPointer>
#include <QThreadPool>

namespace UpdaterKit {

namespace {

struct SigningSettings {
    bool requiresSignedFeed = false;
    std::optional<QString> publicEDKey;
};

// The one GET of the feed: nothing cached on the way may answer, since the probe exists to see
// the feed as it is now.
HTTPKit::HTTPResult fetch(const QUrl& url, std::stop_token stop)
{
    static const HTTPKit::HTTPClient client = [] {
        HTTPKit::HTTPClientOptions options;
        options.timeout = NewerUpdateProbe::timeout;
        return HTTPKit::HTTPClient(options);
    }();
    const HTTPKit::HeaderMap headers { { QStringLiteral("User-Agent"),
                                           { QString::fromLatin1(NewerUpdateProbe::userAgent) } },
        { QStringLiteral("Cache-Control"), { QStringLiteral("no-cache") } },
        { QStringLiteral("Accept-Encoding"), { QStringLiteral("gzip") } } };
    return client.send(HTTPKit::HTTPRequest { url.toString(QUrl::FullyEncoded), std::nullopt, headers }, stop);
}

// Everything after the transfer, on the worker: the status, the signature and the feed's items
// turned into an outcome.
NewerUpdateProbe::Outcome outcomeOf(
    const HTTPKit::HTTPResult& fetched, const SigningSettings& signing, const QSet<QString>& allowedChannels)
{
    using Probe = NewerUpdateProbe;
    if (const auto* failure = std::get_if<HTTPKit::HTTPFailure>(&fetched))
        return Probe::Failed { *failure };
    const HTTPKit::HTTPResponse& response = std::get<HTTPKit::HTTPResponse>(fetched);
    if (response.status < 200 || response.status > 299 || !response.body)
        return Probe::Failed { Probe::ProbeError::badServerResponse };

    QByteArray content = *response.body;
    if (signing.requiresSignedFeed) {
        std::optional<QByteArray> verified;
        if (signing.publicEDKey)
            verified = Probe::verifiedSignedFeedContent(content, *signing.publicEDKey);
        if (!verified)
            return Probe::Failed { Probe::ProbeError::invalidFeedSignature };
        content = std::move(*verified);
    }
    const std::optional<Probe::Candidate> best = Probe::bestCandidate(content, allowedChannels);
    if (!best)
        return Probe::NoUpdateFound {};
    return Probe::Found { best->buildVersion, best->displayVersion };
}

} // namespace

NewerUpdateProbe::NewerUpdateProbe(
    QUrl feedURL, QSet<QString> allowedChannels, UpdateBundle bundle, Completion completion, QObject* parent)
    : QObject(parent)
    , m_feedURL(std::move(feedURL))
    , m_allowedChannelSet(std::move(allowedChannels))
    , m_bundle(std::move(bundle))
    , m_completion(std::move(completion))
{
}

NewerUpdateProbe::~NewerUpdateProbe()
{
    cancel();
}

void NewerUpdateProbe::cancel()
{
    m_task.request_stop();
}

void NewerUpdateProbe::start()
{
    Q_ASSERT(Platform::isMainThread());
    if (m_started)
        return;
    m_started = true;

    const SigningSettings signing { m_bundle.boolValue(UpdateBundle::requireSignedFeedKey).value_or(false),
        m_bundle.stringValue(UpdateBundle::publicEDKeyKey) };
    // The worker holds the probe only through a guarded pointer, read back on the GUI thread; it
    // works on copies of what it needs, so a probe released meanwhile is never touched.
    QThreadPool::globalInstance()->start(
        [probe = QPointer(this), url = m_feedURL, allowed = m_allowedChannelSet, signing, stop = m_task.get_token()] {
            const HTTPKit::HTTPResult fetched = fetch(url, stop);
            if (stop.stop_requested())
                return;
            Outcome outcome = outcomeOf(fetched, signing, allowed);
            Platform::runOnMainThread([probe, stop, outcome = std::move(outcome)] {
                if (stop.stop_requested() || !probe)
                    return;
                // Taken out first: a completion may release the probe, and it is called once.
                const Completion completion = std::exchange(probe->m_completion, nullptr);
                if (completion)
                    completion(outcome);
            });
        });
}

std::optional<QByteArray> NewerUpdateProbe::verifiedSignedFeedContent(
    const QByteArray& feed, const QString& publicEDKeyBase64)
{
    return FeedSignature::verifiedContent(feed, publicEDKeyBase64);
}

std::optional<NewerUpdateProbe::Candidate> NewerUpdateProbe::bestCandidate(
    const QByteArray& appcastData, const QSet<QString>& allowedChannels)
{
    const std::optional<QList<Candidate>> candidates = AppcastCandidateParser::candidates(appcastData);
    if (!candidates)
        return std::nullopt;
    std::optional<Candidate> best;
    for (const Candidate& candidate : *candidates) {
        if (candidate.channel && !allowedChannels.contains(*candidate.channel))
            continue;
        // Only a strictly newer build replaces the best, so the earlier of equals stays.
        if (!best || UpdateVersionComparator::compare(best->buildVersion, candidate.buildVersion) < 0)
            best = candidate;
    }
    return best;
}

} // namespace UpdaterKit
