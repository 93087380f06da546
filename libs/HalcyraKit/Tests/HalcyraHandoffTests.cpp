#include "HalcyraWorld.h"

#include <list>

using Phase = Halcyra::Phase;

namespace {

const QString previewCall = QStringLiteral("previewHandoff");
const QString redeemCall = QStringLiteral("signInWithHandoff");

QString link(const QString& code)
{
    return QStringLiteral("https://halcyra.app/open/com.vexlo.corvia#code=") + code;
}

QCoro::Task<> handling(Halcyra& halcyra, QString link, std::optional<bool>& result)
{
    QCoro::Task<bool> handled = halcyra.handle(std::move(link));
    result = co_await handled;
}

// Links opened one after another, each in a task of its own as the intake starts them.
struct Opened {
    World& world;
    std::list<std::optional<bool>> results;
    std::list<QCoro::Task<>> tasks;

    std::optional<bool>& open(const QString& url)
    {
        results.emplace_back();
        tasks.push_back(handling(*world.halcyra, url, results.back()));
        settle();
        return results.back();
    }

    // Opens the link of `code` and answers its preview with `account`.
    void previewed(const QString& code, const HalcyraAccount& account)
    {
        open(link(code));
        world.backend->resolve(previewCall, account);
        settle();
    }
};

// A world signed in as A whose first refresh has ended; later refreshes confirm A.
Halcyra& signedInAsA(World& world)
{
    world.sessions->session = sessionA;
    world.backend->answer(QStringLiteral("snapshot"), [] { return std::any(HalcyraSnapshot { accountA }); });
    Halcyra& halcyra = world.started();
    settle();
    world.journal->entries.clear();
    return halcyra;
}

Halcyra& signedOut(World& world)
{
    world.backend->answer(QStringLiteral("signInMethods"), [] { return std::any(HalcyraSignInMethods {}); });
    Halcyra& halcyra = world.started();
    settle();
    world.journal->entries.clear();
    return halcyra;
}

} // namespace

// Nothing is done for a link that is not this app's own, however close it comes.
TEST(HalcyraHandoffTest, OtherLinksAreNotHandled)
{
    const QString others[] = {
        QStringLiteral("https://halcyra.app/open/com.vexlo.other#code=x"),
        QStringLiteral("https://halcyra.app/open/com.vexlo.Corvia#code=x"),
        QStringLiteral("https://evil.example/open/com.vexlo.corvia#code=x"),
        QStringLiteral("http://halcyra.app/open/com.vexlo.corvia#code=x"),
        QStringLiteral("com.vexlo.corvia://halcyra.app/open/com.vexlo.corvia#code=x"),
        QStringLiteral("file:///open/com.vexlo.corvia"),
    };
    World world;
    Halcyra& halcyra = signedInAsA(world);
    Opened opened { world };
    for (const QString& url : others)
        EXPECT_EQ(opened.open(url), false) << url.toStdString();
    EXPECT_TRUE(world.journal->entries.isEmpty()) << world.journal->entries.join(u'\n').toStdString();
    EXPECT_EQ(halcyra.pendingHandoff(), std::nullopt);

    World without;
    without.clientID.clear();
    signedInAsA(without);
    Opened openedWithout { without };
    EXPECT_EQ(openedWithout.open(QStringLiteral("https://halcyra.app/open/#code=x")), false);
    EXPECT_EQ(openedWithout.open(QStringLiteral("https://halcyra.app/open//?code=x")), false);
    EXPECT_TRUE(without.journal->entries.isEmpty());
}

TEST(HalcyraHandoffTest, OwnLinkWithoutCodeRefreshes)
{
    World world;
    signedInAsA(world);
    Opened opened { world };
    EXPECT_EQ(opened.open(QStringLiteral("https://HALCYRA.app/open/com.vexlo.corvia/#code=")), true);
    EXPECT_EQ(world.backend->arguments(QStringLiteral("snapshot")).size(), 2);
    EXPECT_EQ(world.backend->count(previewCall), 0);
}

// The same link opened again while its preview runs, or while its question waits, changes
// nothing; a link that is not the latest never asks.
TEST(HalcyraHandoffTest, SameLinkIsPreviewedOnceAndAskedOnce)
{
    World world;
    Halcyra& halcyra = signedOut(world);
    Opened opened { world };
    const QString url = link(QStringLiteral("code-b"));
    opened.open(url);
    EXPECT_EQ(opened.open(url), true);
    EXPECT_EQ(world.backend->count(previewCall), 1);

    world.backend->resolve(previewCall, accountB);
    settle();
    ASSERT_TRUE(halcyra.pendingHandoff());
    const HalcyraHandoff asked = *halcyra.pendingHandoff();
    EXPECT_EQ(asked.account, accountB);
    // Signed out: a sign-in, not a switch, and nothing signs in before the answer.
    EXPECT_EQ(asked.replacing, std::nullopt);
    EXPECT_EQ(world.backend->count(redeemCall), 0);

    EXPECT_EQ(opened.open(url), true);
    EXPECT_EQ(world.backend->count(previewCall), 1);
    EXPECT_EQ(halcyra.pendingHandoff(), asked);
}

// Signed in as A, a link for B asks to switch; accepting signs in as B and ends A's session at
// the service too.
TEST(HalcyraHandoffTest, AcceptedSwitchRedeemsAndSignsTheOldSessionOut)
{
    World world;
    Halcyra& halcyra = signedInAsA(world);
    Opened opened { world };
    opened.previewed(QStringLiteral("code-b"), accountB);
    ASSERT_TRUE(halcyra.pendingHandoff());
    const HalcyraHandoff asked = *halcyra.pendingHandoff();
    EXPECT_EQ(asked.replacing, accountA);
    EXPECT_TRUE(asked.switchesAccount());
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    EXPECT_EQ(world.backend->count(redeemCall), 0);

    // An answer to another question does nothing.
    HalcyraHandoff stale = asked;
    stale.id = QUuid::createUuid();
    halcyra.declineHandoff(stale);
    QCoro::Task<> ignored = halcyra.acceptHandoff(stale);
    world.finish(ignored);
    EXPECT_EQ(halcyra.pendingHandoff(), asked);

    world.backend->answer(QStringLiteral("snapshot"), [] { return std::any(HalcyraSnapshot { accountB }); });
    QCoro::Task<> accepting = halcyra.acceptHandoff(asked);
    settle();
    EXPECT_EQ(halcyra.pendingHandoff(), std::nullopt);
    EXPECT_EQ(world.backend->arguments(redeemCall), QStringList { "code-b" });
    EXPECT_TRUE(halcyra.isWorking());
    world.backend->resolve(redeemCall, HalcyraSignedIn { sessionB.token, accountB });
    settle();
    world.backend->resolve(QStringLiteral("signOut"), std::any());
    world.finish(accepting);
    EXPECT_EQ(halcyra.account(), accountB);
    EXPECT_EQ(world.sessions->session, sessionB);
    EXPECT_EQ(world.backend->arguments(QStringLiteral("signOut")), QStringList { sessionA.token });
    EXPECT_EQ(halcyra.handoffError(), std::nullopt);
}

// A link for the account already signed in asks nothing once a refresh confirms the account,
// and clears a question another link left waiting.
TEST(HalcyraHandoffTest, SameAccountConfirmedAsksNothing)
{
    World world;
    Halcyra& halcyra = signedInAsA(world);
    Opened opened { world };
    opened.previewed(QStringLiteral("code-b"), accountB);
    ASSERT_TRUE(halcyra.pendingHandoff());

    opened.previewed(QStringLiteral("code-a"), accountA);
    EXPECT_EQ(halcyra.pendingHandoff(), std::nullopt);
    // The start-up refresh and the one that confirmed A.
    EXPECT_EQ(world.backend->count(QStringLiteral("snapshot")), 2);
    EXPECT_EQ(world.backend->count(redeemCall), 0);
    EXPECT_EQ(opened.results.back(), true);
}

// When the refresh finds that the link's own account was signed out meanwhile, the link
// restores it without asking.
TEST(HalcyraHandoffTest, SameAccountRevokedOnRefreshIsRedeemedUnasked)
{
    World world;
    Halcyra& halcyra = signedInAsA(world);
    world.backend->answer(QStringLiteral("snapshot"), []() -> std::any { throw HalcyraError::unauthorized(); });
    world.backend->answer(QStringLiteral("signInMethods"), [] { return std::any(HalcyraSignInMethods {}); });
    Opened opened { world };
    opened.previewed(QStringLiteral("code-a"), accountA);
    EXPECT_EQ(halcyra.pendingHandoff(), std::nullopt);
    EXPECT_EQ(world.backend->arguments(redeemCall), QStringList { "code-a" });

    world.backend->answer(QStringLiteral("snapshot"), [] { return std::any(HalcyraSnapshot { accountA }); });
    world.backend->resolve(redeemCall, HalcyraSignedIn { QStringLiteral("token-a2"), accountA });
    settle();
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    EXPECT_EQ(world.sessions->session->token, QStringLiteral("token-a2"));
    // The old session had already ended; only the service's refusal ended it, nothing else.
    EXPECT_EQ(world.backend->count(QStringLiteral("signOut")), 0);
}

// Two links, the second opened before the first one's preview answered: whichever answers
// first, only the second may ask.
TEST(HalcyraHandoffTest, OnlyTheLatestLinkActs)
{
    for (const bool secondAnswersFirst : { false, true }) {
        SCOPED_TRACE(secondAnswersFirst ? "second answers first" : "first answers first");
        World world;
        Halcyra& halcyra = signedInAsA(world);
        Opened opened { world };
        opened.open(link(QStringLiteral("code-1")));
        opened.open(link(QStringLiteral("code-2")));
        const auto answer = [&](const QString& code, const HalcyraAccount& account) {
            world.backend->resolveCall(previewCall, code, account);
            settle();
        };
        if (secondAnswersFirst) {
            answer(QStringLiteral("code-2"), accountB);
            answer(QStringLiteral("code-1"), accountB);
        } else {
            answer(QStringLiteral("code-1"), accountB);
            EXPECT_EQ(halcyra.pendingHandoff(), std::nullopt);
            answer(QStringLiteral("code-2"), accountB);
        }
        ASSERT_TRUE(halcyra.pendingHandoff());
        const HalcyraHandoff asked = *halcyra.pendingHandoff();
        // The question is the second link's: accepting redeems its code.
        world.backend->answer(redeemCall, [] { return std::any(HalcyraSignedIn { sessionB.token, accountB }); });
        world.backend->answer(QStringLiteral("snapshot"), [] { return std::any(HalcyraSnapshot { accountB }); });
        QCoro::Task<> accepting = halcyra.acceptHandoff(asked);
        settle();
        EXPECT_EQ(world.backend->arguments(redeemCall), QStringList { "code-2" });
        EXPECT_TRUE(std::all_of(opened.results.begin(), opened.results.end(), [](auto r) { return r == true; }));
    }
}

// A flood of different links previews each once; only the last may ask, and the previews in
// flight are all let go once they answered.
TEST(HalcyraHandoffTest, FloodOfLinksAsksOnceForTheLast)
{
    World world;
    Halcyra& halcyra = signedOut(world);
    Opened opened { world };
    for (int i = 0; i < 40; ++i)
        opened.open(link(QStringLiteral("code-%1").arg(i)));
    EXPECT_EQ(world.backend->count(previewCall), 40);
    int questions = 0;
    QObject::connect(&halcyra, &Halcyra::pendingHandoffChanged, [&] { ++questions; });
    for (int i = 0; i < 40; ++i)
        world.backend->resolve(previewCall, accountB);
    settle();
    EXPECT_EQ(questions, 1);
    // Every earlier code is free again: opening one previews it anew.
    opened.open(link(QStringLiteral("code-0")));
    EXPECT_EQ(world.backend->count(previewCall), 41);
}

TEST(HalcyraHandoffTest, PreviewFailuresArePublishedCancellationsAreNot)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::optional<HalcyraError> published;
    };
    const HalcyraError expired(QStringLiteral("handoff_expired"), QStringLiteral("This link has expired."));
    const Case cases[] = {
        { "offline", std::make_exception_ptr(HalcyraError::offline()), HalcyraError::offline() },
        { "service error", std::make_exception_ptr(expired), expired },
        { "other failure", std::make_exception_ptr(std::runtime_error("socket")), HalcyraError::offline() },
        { "cancelled", std::make_exception_ptr(Platform::CancellationError()), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        Halcyra& halcyra = signedInAsA(world);
        Opened opened { world };
        opened.open(link(QStringLiteral("code-b")));
        world.backend->failWith(previewCall, c.failure);
        settle();
        EXPECT_EQ(halcyra.handoffError(), c.published);
        EXPECT_EQ(halcyra.pendingHandoff(), std::nullopt);
        EXPECT_EQ(opened.results.back(), true);
    }
    // The offline error names the service; the next link's preview clears the error.
    World world;
    Halcyra& halcyra = signedInAsA(world);
    Opened opened { world };
    opened.open(link(QStringLiteral("code-b")));
    world.backend->fail(previewCall, HalcyraError::offline());
    settle();
    ASSERT_TRUE(halcyra.handoffError());
    EXPECT_TRUE(halcyra.handoffError()->message().contains(QStringLiteral("Halcyra")));
    opened.open(link(QStringLiteral("code-c")));
    EXPECT_EQ(halcyra.handoffError(), std::nullopt);
}

// Redeem failures are published, a cancelled redeem as the offline error, since the user asked
// for a sign-in that did not happen.
TEST(HalcyraHandoffTest, RedeemFailuresArePublished)
{
    const HalcyraError used(QStringLiteral("handoff_used"), QStringLiteral("This link was used already."));
    const std::pair<std::exception_ptr, HalcyraError> cases[] = {
        { std::make_exception_ptr(used), used },
        { std::make_exception_ptr(Platform::CancellationError()), HalcyraError::offline() },
    };
    for (const auto& [failure, published] : cases) {
        World world;
        Halcyra& halcyra = signedOut(world);
        Opened opened { world };
        opened.previewed(QStringLiteral("code-b"), accountB);
        ASSERT_TRUE(halcyra.pendingHandoff());
        QCoro::Task<> accepting = halcyra.acceptHandoff(*halcyra.pendingHandoff());
        settle();
        world.backend->failWith(redeemCall, failure);
        world.finish(accepting);
        EXPECT_EQ(halcyra.handoffError(), published);
        EXPECT_EQ(halcyra.phase(), Phase::signedOut);
        EXPECT_FALSE(halcyra.isWorking());
        halcyra.dismissHandoffError();
        EXPECT_EQ(halcyra.handoffError(), std::nullopt);
    }
}

// A question for the account this device has meanwhile signed in as is cleared by accepting,
// and nothing is sent.
TEST(HalcyraHandoffTest, AcceptingWhileAlreadyThatAccountSendsNothing)
{
    World world;
    Halcyra& halcyra = signedOut(world);
    Opened opened { world };
    opened.previewed(QStringLiteral("code-a"), accountA);
    ASSERT_TRUE(halcyra.pendingHandoff());
    const HalcyraHandoff asked = *halcyra.pendingHandoff();

    // Another app signs this device in as A.
    world.sessions->session = sessionA;
    world.backend->answer(QStringLiteral("snapshot"), [] { return std::any(HalcyraSnapshot { accountA }); });
    QCoro::Task<> refreshing = halcyra.refresh();
    world.finish(refreshing);
    ASSERT_EQ(halcyra.account(), accountA);

    QCoro::Task<> accepting = halcyra.acceptHandoff(asked);
    world.finish(accepting);
    EXPECT_EQ(halcyra.pendingHandoff(), std::nullopt);
    EXPECT_EQ(world.backend->count(redeemCall), 0);

    // The question is gone: declining it afterwards changes nothing either.
    halcyra.declineHandoff(asked);
    EXPECT_EQ(halcyra.pendingHandoff(), std::nullopt);
}
