// The newer-build probe's work after the transfer: reading a long feed for its best build, and
// checking the signature of a large signed feed.
#include "Ed25519SigningKey.h"
#include "FeedSignature.h"
#include "NewerUpdateProbe.h"

#include <benchmark/benchmark.h>

using namespace UpdaterKit;

namespace {

// A feed with `count` items over three channels, with enclosures, in no particular order.
QByteArray feed(int count)
{
    // Builds synthetic RSS update feeds and times the two steps that follow their transfer:
    // picking the best candidate out of a 5000-item feed, and verifying a signed feed of at least
    // 5 MiB.
    static const char* channels[] = { "stable", "latest", "nightly" };
    QByteArray document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<rss version=\"2.0\" xmlns:corvia=\"urn:corvia:update\"><channel><title>Corvia</title>\n";
    for (int i = 0; i < count; ++i) {
        // Because 7919 shares no factor with 5000, i * 7919 % 5000 visits every value once, so the
        // builds 1 to 5000 appear in scrambled order; for i = 1 the build is 2920.
        const QByteArray build = QByteArray::number((i * 7919) % count + 1);
        const QByteArray display = "2." + QByteArray::number(i % 50) + "." + build;
        // Every fourth item (i % 4 == 0) has no channel element; the others cycle through the
        // three channels by i % 3.
        document += "<item><title>Corvia " + display
            + "</title>"
              "<description><![CDATA[<p>Fixes and improvements for the photo editor and the export sheet.</p>]]>"
              "</description><pubDate>Tue, 03 Mar 2026 10:00:00 +0000</pubDate>"
              "<corvia:build>"
            + build + "</corvia:build><corvia:displayVersion>" + display + "</corvia:displayVersion>"
            + (i % 4 ? "<corvia:channel>" + QByteArray(channels[i % 3]) + "</corvia:channel>" : "")
            + "<enclosure url=\"https://updates.example.com/corvia/Corvia-" + display
            + ".tar.xz\" length=\"48213044\" "
              "type=\"application/x-xz\" corvia:ed25519Signature=\""
            + QByteArray(88, 'A') + "\"/></item>\n";
    }
    return document + "</channel></rss>\n";
}

void bestCandidateOf5000Items(benchmark::State& state)
{
    const QByteArray document = feed(5000);
    // Only items on the "latest" channel are allowed.
    const QSet<QString> allowed { "latest" };
    for (auto _ : state)
        benchmark::DoNotOptimize(NewerUpdateProbe::bestCandidate(document, allowed));
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(bestCandidateOf5000Items)->Unit(benchmark::kMillisecond);

void verifyFiveMegabyteSignedFeed(benchmark::State& state)
{
    QByteArray document = feed(1);
    // Each round appends a whole 200-item feed, header included, until the bytes reach 5 MiB.
    while (document.size() < 5 * 1024 * 1024)
        document += feed(200);
    const Ed25519SigningKey key = Ed25519SigningKey::generate();
    // The signing key is generated fresh in each run, so only its public half is needed for the
    // check.
    const QByteArray signedFeed = FeedSignature::sign(document, key);
    const QString publicKey = QString::fromLatin1(key.publicKey().toBase64());
    for (auto _ : state) {
        auto verified = FeedSignature::verifiedContent(signedFeed, publicKey);
        if (!verified)
            state.SkipWithError("the signed feed did not verify");
        benchmark::DoNotOptimize(verified);
    }
    state.SetBytesProcessed(state.iterations() * signedFeed.size());
}
BENCHMARK(verifyFiveMegabyteSignedFeed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
