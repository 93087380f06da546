/*
 * Tests NewerUpdateProbe::bestCandidate against hand-built feeds and a fixture. The cases cover
 * which item wins among the allowed channels, how element values override enclosure attributes,
 * how text is trimmed, and that any XML fault yields no candidate. feed() wraps items in an rss
 * channel with a namespace declaration, and item() prefixes a title. Each table case runs under
 * its own name.
 */
#include "NewerUpdateProbe.h"

#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

using namespace UpdaterKit;
using Candidate = NewerUpdateProbe::Candidate;

namespace UpdaterKit {

// Lives in UpdaterKit so gtest finds it by argument-dependent lookup and prints candidates
// readably in failure messages.
void PrintTo(const UpdateCandidate& candidate, std::ostream* out)
{
    *out << "{" << candidate.buildVersion.toStdString() << ", " << candidate.displayVersion.toStdString() << ", "
         << (candidate.channel ? candidate.channel->toStdString() : "<no channel>") << "}";
}

} // namespace UpdaterKit

namespace {

// Passing an empty declaration leaves the corvia prefix undeclared, which one case relies on.
QByteArray feed(const QByteArray& items, const QByteArray& namespaceDeclaration = "xmlns:corvia=\"urn:corvia:update\"")
{
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" " + namespaceDeclaration + "><channel>" + items
        + "</channel></rss>\n";
}

QByteArray item(const QByteArray& body)
{
    return "<item><title>Release</title>" + body + "</item>";
}

} // namespace

TEST(BestCandidate, picksTheNewestAllowedItem)
{
    struct Case {
        const char* name;
        QByteArray document;
        QSet<QString> allowed;
        // An empty optional means bestCandidate is expected to find nothing.
        std::optional<Candidate> expected;
    };
    // Candidate values list the build, the display version and the channel. With {"stable"}, 40
    // beats the untagged 30. With {}, only the untagged 30 remains. With {"nightly"}, 50 wins.
    const QByteArray channels = feed(item("<corvia:build>50</corvia:build><corvia:channel>nightly</corvia:channel>")
        + item("<corvia:build>30</corvia:build>")
        + item("<corvia:build>40</corvia:build><corvia:channel>stable</corvia:channel>"));
    // Some traced cases: 9 against 10 gives 10 because builds compare as numbers. 2.0 and 2.0.0
    // are equivalent, so the earlier item's display text "first" is kept. chopped(12) cuts into
    // the closing tags. A trailing <rss/> after the root invalidates the whole document,
    // discarding the item already read.
    const Case cases[] = {
        { "an empty build element drops the item despite the enclosure's attribute",
            feed(item("<corvia:build></corvia:build><enclosure url=\"u\" corvia:build=\"9\"/>")
                + item("<enclosure url=\"u\" corvia:build=\"8\"/><corvia:build>  </corvia:build>")),
            {}, std::nullopt },
        { "no display version: the build stands in", feed(item("<corvia:build>12</corvia:build>")), {},
            Candidate { "12", "12", std::nullopt } },
        { "a foreign channel is ignored and no channel is always kept", channels, { "stable" },
            Candidate { "40", "40", "stable" } },
        { "an empty allowed set keeps only items without a channel", channels, {}, Candidate { "30", "30", {} } },
        { "the allowed channel's newest", channels, { "nightly" }, Candidate { "50", "50", "nightly" } },
        { "equal highest versions: the earlier item",
            feed(item("<corvia:build>2.0</corvia:build><corvia:displayVersion>first</corvia:displayVersion>")
                + item("<corvia:build>2.0.0</corvia:build><corvia:displayVersion>second</corvia:displayVersion>")
                + item("<corvia:build>1.9</corvia:build>")),
            {}, Candidate { "2.0", "first", {} } },
        { "numbers, not text, decide",
            feed(item("<corvia:build>9</corvia:build>") + item("<corvia:build>10</corvia:build>")), {},
            Candidate { "10", "10", {} } },
        { "elements override the enclosure after it",
            feed(item("<enclosure url=\"u\" corvia:build=\"1\" corvia:displayVersion=\"one\"/>"
                      "<corvia:build>7</corvia:build><corvia:displayVersion>seven</corvia:displayVersion>")),
            {}, Candidate { "7", "seven", {} } },
        { "elements override the enclosure before it",
            feed(item("<corvia:build>7</corvia:build><corvia:displayVersion>seven</corvia:displayVersion>"
                      "<enclosure url=\"u\" corvia:build=\"1\" corvia:displayVersion=\"one\"/>")),
            {}, Candidate { "7", "seven", {} } },
        { "the enclosure alone gives both versions",
            feed(item("<enclosure url=\"u\" corvia:build=\"3\" corvia:displayVersion=\"0.3\"/>")), {},
            Candidate { "3", "0.3", {} } },
        { "text is trimmed and CDATA counts as text",
            feed(item("<corvia:build>\n  <![CDATA[ 21 ]]>\n</corvia:build>"
                      "<corvia:displayVersion>\t2.1 &amp; more </corvia:displayVersion>")),
            {}, Candidate { "21", "2.1 & more", {} } },
        { "an undeclared prefix reads the same", feed(item("<corvia:build>5</corvia:build>"), ""), {},
            Candidate { "5", "5", {} } },
        // Names are compared as written, so another prefix for our namespace is not ours.
        { "another prefix is not recognised", feed(item("<u:build>5</u:build>"), "xmlns:u=\"urn:corvia:update\""), {},
            std::nullopt },
        { "no items", feed(""), {}, std::nullopt },
        { "truncated", feed(item("<corvia:build>5</corvia:build>")).chopped(12), {}, std::nullopt },
        { "mismatched tags", feed(item("<corvia:build>5</corvia:channel>")), {}, std::nullopt },
        { "a valid item before the fault still gives none", feed(item("<corvia:build>5</corvia:build>")) + "<rss/>", {},
            std::nullopt },
        { "not XML", "Corvia 2.4 is out!", {}, std::nullopt },
        { "empty", "", {}, std::nullopt },
    };
    for (const Case& c : cases) {
        // Adds the case name to any failure, since one loop checks every case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NewerUpdateProbe::bestCandidate(c.document, c.allowed), c.expected);
    }
}

TEST(BestCandidate, readsTheFixtureFeedPerChannel)
{
    const QByteArray document = UpdaterTestSupport::readFixture("feed.xml");
    // Which item wins depends on the allowed channels. Allowing only stable gives the untagged
    // build 240. Allowing latest gives build 251, tagged latest.
    EXPECT_EQ(NewerUpdateProbe::bestCandidate(document, { "stable" }), (Candidate { "240", "2.4", {} }));
    EXPECT_EQ(NewerUpdateProbe::bestCandidate(document, { "latest" }), (Candidate { "251", "2.5b1", "latest" }));
}
