/*
 * Checks, without keeping any state, whether the process is running tests (from its environment)
 * and whether a URL points only at the local machine.
 */
#include "SkerrowNetworkPolicy.h"

namespace SkerrowKit {

bool SkerrowNetworkPolicy::isTestProcess(const QProcessEnvironment& environment, TestFramework testFramework)
{
    if (testFramework == TestFramework::present)
        return true;
    if (environment.value(QStringLiteral("TREVIK_UI_TEST_MODE")) == u"1"
        || environment.value(QStringLiteral("XCODE_RUNNING_FOR_PREVIEWS")) == u"1")
        return true;
    for (const char* name : { "XCTestConfigurationFilePath", "XCTestSessionIdentifier", "TEST_TMPDIR" })
        if (environment.contains(QString::fromLatin1(name)))
            return true;
    return false;
}

bool SkerrowNetworkPolicy::permitsLoopback(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme != u"http" && scheme != u"https")
        return false;
    // The host is compared as text, so only these exact spellings of the two loopback addresses
    // pass.
    const QString host = url.host(QUrl::FullyEncoded);
    if (host != u"127.0.0.1" && host != u"::1" && host != u"[::1]")
        return false;
    const int port = url.port();
    if (port < 1 || port > 65535)
        return false;
    return url.userName().isEmpty() && url.password().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

} // namespace SkerrowKit
