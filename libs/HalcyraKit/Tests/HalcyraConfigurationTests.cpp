/*
 * Tests HalcyraConfiguration::app, which builds an application's service settings from the
 * catalogue row for an id, an optional distribution, an environment, a flag for honouring launch
 * overrides and an optional main-bundle identifier. Values fall back in order: an explicit
 * distribution wins over the catalogue's, and a row's bundle identifier wins over the main
 * bundle's. Environment URLs count only when overrides are honoured and localServiceURL accepts
 * them; refused values leave the production settings. The file also covers HalcyraCatalog lookups,
 * HalcyraLinks::openURL, and reading HalcyraCredentials while another thread writes it.
 */
#include "BuildInformation.h"
#include "HalcyraCatalog.h"
#include "HalcyraConfiguration.h"
#include "HalcyraCredentials.h"
#include "HalcyraDeployment.h"
#include "HalcyraLinks.h"

#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace HalcyraKit;

namespace {

// The web host, which both the open links and the passkey relying party use.
const QString webHost = QString::fromLatin1(HalcyraDeployment::webHost);

// Starts from an empty environment, so only the listed variables are present and nothing comes
// from the system.
QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> variables)
{
    QProcessEnvironment result;
    for (const auto& [name, value] : variables)
        result.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return result;
}

} // namespace

TEST(HalcyraConfigurationTests, ThisApplicationComesFromTheCatalogue)
{
    // Passes the real environment along with honorsLaunchOverrides, which the later static_assert
    // pins to false. Any HALCYRA_ variables set where the tests run are therefore ignored.
    const auto configuration = HalcyraConfiguration::app(QStringLiteral("corvia"), std::nullopt,
        QProcessEnvironment::systemEnvironment(), HalcyraConfiguration::honorsLaunchOverrides);
    EXPECT_EQ(configuration.appID, QStringLiteral("corvia"));
    EXPECT_EQ(configuration.distribution, HalcyraDistribution::developerID);
    // This application's row takes its bundle identifier from the build, which says
    // "com.vexlo.corvia" unless a build is configured otherwise.
    const QString buildIdentifier = QString::fromUtf8(Platform::BuildInformation::applicationIdentifier.data(),
        qsizetype(Platform::BuildInformation::applicationIdentifier.size()));
    EXPECT_EQ(configuration.clientID, buildIdentifier);
    EXPECT_EQ(configuration.baseURL, QUrl(QString::fromLatin1(HalcyraDeployment::serviceURL)));
    EXPECT_EQ(configuration.baseURL.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(configuration.baseURL.path().isEmpty());
    EXPECT_EQ(configuration.gatewayURL.scheme(), QStringLiteral("https"));
    EXPECT_EQ(configuration.gatewayURL.path(), QStringLiteral("/v1/"));
    EXPECT_EQ(configuration.keychainAccessGroup,
        QString::fromLatin1(HalcyraDeployment::teamIdentifier) + QStringLiteral(".com.vexlo.halcyra"));
    EXPECT_EQ(configuration.passkeyRelyingParty, webHost);
    EXPECT_EQ(HalcyraCatalog::app(QStringLiteral("corvia"))->bundleID, buildIdentifier);
}

TEST(HalcyraConfigurationTests, DistributionAndClientFallBackInOrder)
{
    // The texts the endpoints send.
    EXPECT_EQ(toString(HalcyraDistribution::appStore), QStringLiteral("app_store"));
    EXPECT_EQ(toString(HalcyraDistribution::developerID), QStringLiteral("developer_id"));
    // Parsing accepts only the text the endpoints send; the enumerator's own spelling is refused.
    EXPECT_EQ(halcyraDistributionFromString(QStringLiteral("developer_id")), HalcyraDistribution::developerID);
    EXPECT_EQ(halcyraDistributionFromString(QStringLiteral("developerID")), std::nullopt);

    const QProcessEnvironment none;
    // An id missing from the catalogue falls back to appStore and to the main-bundle identifier
    // passed last. When none is passed, the client id is empty.
    const auto unknown = HalcyraConfiguration::app(
        QStringLiteral("no-such-app"), std::nullopt, none, false, QStringLiteral("com.example.host"));
    EXPECT_EQ(unknown.distribution, HalcyraDistribution::appStore);
    EXPECT_EQ(unknown.clientID, QStringLiteral("com.example.host"));
    EXPECT_EQ(
        HalcyraConfiguration::app(QStringLiteral("no-such-app"), std::nullopt, none, false, std::nullopt).clientID,
        QString());

    // An explicit distribution wins over the catalogue's.
    EXPECT_EQ(
        HalcyraConfiguration::app(QStringLiteral("corvia"), HalcyraDistribution::appStore, none, false).distribution,
        HalcyraDistribution::appStore);
    // A row without a bundle identifier leaves the client to the main bundle.
    EXPECT_EQ(HalcyraConfiguration::app(
                  QStringLiteral("fernpost"), std::nullopt, none, false, QStringLiteral("com.example.host"))
                  .clientID,
        QStringLiteral("com.example.host"));
    // A row with one wins over the main bundle.
    EXPECT_EQ(HalcyraConfiguration::app(
                  QStringLiteral("halcyra"), std::nullopt, none, false, QStringLiteral("com.example.host"))
                  .clientID,
        QStringLiteral("com.vexlo.halcyra"));
}

TEST(HalcyraConfigurationTests, LaunchOverridesOnlyWhenHonouredAndAccepted)
{
    // This build does not honour overrides. Passing true below stands for a build that does.
    static_assert(!HalcyraConfiguration::honorsLaunchOverrides);
    const auto production = HalcyraConfiguration::app(QStringLiteral("corvia"), std::nullopt, {}, false);
    const auto local = environment({ { "HALCYRA_BASE_URL", "https://staging.example.com" },
        { "HALCYRA_GATEWAY_URL", "http://127.0.0.1:8081/v1/" } });

    // When overrides are not honoured, even acceptable environment URLs change nothing.
    EXPECT_EQ(HalcyraConfiguration::app(QStringLiteral("corvia"), std::nullopt, local, false), production);

    // Once honoured, both the https base and the loopback http gateway are taken exactly as given.
    const auto overridden = HalcyraConfiguration::app(QStringLiteral("corvia"), std::nullopt, local, true);
    EXPECT_EQ(overridden.baseURL, QUrl(QStringLiteral("https://staging.example.com")));
    EXPECT_EQ(overridden.gatewayURL, QUrl(QStringLiteral("http://127.0.0.1:8081/v1/")));

    const auto refused = environment({ { "HALCYRA_BASE_URL", "http://example.com" }, { "HALCYRA_GATEWAY_URL", "" } });
    // Plain http to an ordinary host and an empty gateway are both refused, which leaves the
    // production settings.
    EXPECT_EQ(HalcyraConfiguration::app(QStringLiteral("corvia"), std::nullopt, refused, true), production);
}

TEST(HalcyraConfigurationTests, LocalServiceURLAcceptsHttpsAndLoopbackHttpOnly)
{
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        { "https://account.example.com", true },
        { "https://account.example.com:8443/api/", true },
        { "HTTPS://Account.Example.com", true },
        { "https://10.0.0.1", true },
        { "http://localhost", true },
        { "http://localhost:8080/", true },
        { "http://LocalHost:1", true },
        { "HTTP://LOCALHOST", true },
        { "http://127.0.0.1:9000/v1/", true },
        { "http://[::1]", true },
        { "http://[::1]:8443/x", true },
        { "http://%6Cocalhost:80", true },
        { "http://example.com", false },
        { "http://127.0.0.2", false },
        { "http://localhost.example.com", false },
        { "http://127.0.0.1.example.com", false },
        { "http://[::2]", false },
        { "http://0.0.0.0", false },
        { "ftp://localhost", false },
        { "file:///tmp/socket", false },
        { "ws://localhost", false },
        { "https://", false },
        { "http://", false },
        { "https:///path", false },
        { "localhost:8080", false },
        { "//localhost", false },
        { "/relative/path", false },
        { "", false },
        { "http://exa mple.com", false },
    };
    for (const auto& item : cases) {
        const auto url = HalcyraConfiguration::localServiceURL(QString::fromLatin1(item.text));
        EXPECT_EQ(url.has_value(), item.accepted) << item.text;
        if (url) {
            // An accepted URL is returned unchanged, equal to QUrl's parse of the same text.
            EXPECT_EQ(*url, QUrl(QString::fromLatin1(item.text))) << item.text;
        }
    }
}

TEST(HalcyraCatalogTests, LookupsFindEveryRowAndTheListHoldsTheListedOnes)
{
    // The account app is looked up on its own, and the loop expects it to be absent from the row
    // list, so seen starts with its id.
    const HalcyraCatalogApp& account = HalcyraCatalog::accountApp();
    EXPECT_EQ(account.id, QStringLiteral("halcyra"));
    EXPECT_EQ(account.bundleID, QStringLiteral("com.vexlo.halcyra"));
    EXPECT_EQ(account.distribution, HalcyraDistribution::appStore);
    EXPECT_EQ(account.siteURL->scheme(), QStringLiteral("https"));
    EXPECT_EQ(HalcyraCatalog::app(QStringLiteral("halcyra")), account);
    // Lookup respects letter case, and an empty id finds nothing.
    EXPECT_EQ(HalcyraCatalog::app(QStringLiteral("Corvia")), std::nullopt);
    EXPECT_EQ(HalcyraCatalog::app(QString()), std::nullopt);

    QSet<QString> seen { account.id };
    QList<HalcyraCatalogApp> listed;
    // Each row must have an id no other row shares and must be found by app(). apps() must equal
    // exactly the listed rows, in catalogue order.
    for (const HalcyraCatalogApp& row : HalcyraCatalog::vexloApps()) {
        EXPECT_FALSE(seen.contains(row.id)) << "two rows share the id " << row.id.toStdString();
        seen.insert(row.id);
        EXPECT_EQ(HalcyraCatalog::app(row.id), row);
        if (row.listed)
            listed.append(row);
    }
    EXPECT_LT(listed.size(), HalcyraCatalog::vexloApps().size()) << "the catalogue should keep an unlisted row";
    EXPECT_EQ(HalcyraCatalog::apps(), listed);
    EXPECT_FALSE(HalcyraCatalog::apps().contains(account));
}

TEST(HalcyraLinksTests, OpenLinksCarryTheBundleIdentifierAsTheirPath)
{
    // A plain identifier yields https, the web host, then /open/ followed by the identifier.
    EXPECT_EQ(HalcyraLinks::openURL(QStringLiteral("com.vexlo.tallyway")).toString(),
        QStringLiteral("https://") + webHost + QStringLiteral("/open/com.vexlo.tallyway"));

    // Identifiers with blanks, ?, #, % or non-ASCII letters still land entirely in the path: no
    // query or fragment is split off, and the path still decodes to the identifier after a fully
    // encoded text round trip.
    for (const char* bundle : { "com.example.app", "", "odd id?x=1#frag", "100%/sure", "a%41b", "caf\u00E9" }) {
        const QString bundleID = QString::fromUtf8(bundle);
        const QUrl url = HalcyraLinks::openURL(bundleID);
        EXPECT_TRUE(url.isValid()) << bundle;
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.host(), webHost);
        EXPECT_EQ(url.path(), QStringLiteral("/open/") + bundleID) << bundle;
        EXPECT_FALSE(url.hasQuery()) << bundle;
        EXPECT_FALSE(url.hasFragment()) << bundle;
        // The link survives being passed on as text.
        EXPECT_EQ(QUrl(url.toString(QUrl::FullyEncoded)).path(), QStringLiteral("/open/") + bundleID) << bundle;
    }
}

TEST(HalcyraCredentialsTests, ReadersSeeAWholeTokenBeforeOrAfterEachChange)
{
    // Two long, distinct tokens: a read that mixed parts of both would match neither.
    const QString first = QStringLiteral("first-").repeated(200);
    const QString second = QStringLiteral("second-").repeated(300);
    HalcyraCredentials credentials(first);
    EXPECT_EQ(credentials.token(), first);

    // The writer keeps changing the token for as long as the reader reads.
    std::atomic<bool> done = false;
    int torn = 0;
    // The reader counts any non-null token that is neither whole value. Null reads are allowed
    // because the writer also clears the token.
    std::thread reader([&] {
        for (int i = 0; i < 2000000; ++i) {
            const auto token = credentials.token();
            if (token && *token != first && *token != second)
                ++torn;
        }
        done = true;
    });
    // The writer cycles through null, second and first by i mod 3 until the reader finishes. done
    // is atomic, so this loop observes the reader's flag.
    for (int i = 0; !done; ++i)
        credentials.setToken(i % 3 == 0 ? std::nullopt : std::optional<QString>(i % 3 == 1 ? second : first));
    reader.join();
    EXPECT_EQ(torn, 0);

    credentials.setToken(std::nullopt);
    EXPECT_EQ(credentials.token(), std::nullopt);
}
