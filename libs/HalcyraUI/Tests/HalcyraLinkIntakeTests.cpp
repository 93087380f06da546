/*
 * Tests HalcyraLinkIntake: how it rewrites the app's private scheme to https, which arguments
 * count as links and which are left as files, and that there is one intake per account object. It
 * also covers how a waiting web sign-in is offered each link before the account object sees it.
 * The tests use LinksWorld to build a started account object and settleUntil to run the event loop
 * until a handoff is pending, since intake delivers asynchronously.
 */
#include "HalcyraLinksTesting.h"

#include "HalcyraLinkIntake.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace HalcyraUI;
using namespace HalcyraLinksTesting;

TEST(HalcyraLinkIntakeTest, PrivateSchemeBecomesHttpsAndNothingElseChanges)
{
    // Only a scheme equal to the client ID, in any case, is replaced. The host's case, percent
    // escapes (even the invalid "%zz"), query and fragment come back as written. A scheme with an
    // extra letter, a file URL holding the scheme in its path, and a bare path are returned
    // unchanged.
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("com.vexlo.corvia://halcyra.app/open/com.vexlo.corvia#code=a%zz+b"),
            QStringLiteral("https://halcyra.app/open/com.vexlo.corvia#code=a%zz+b") },
        { QStringLiteral("COM.Vexlo.Corvia://Halcyra.APP/open/x?code=%63"),
            QStringLiteral("https://Halcyra.APP/open/x?code=%63") },
        { QStringLiteral("https://halcyra.app/open/x"), QStringLiteral("https://halcyra.app/open/x") },
        { QStringLiteral("com.vexlo.corviax://halcyra.app/"), QStringLiteral("com.vexlo.corviax://halcyra.app/") },
        { QStringLiteral("file:///home/ada/com.vexlo.corvia://x"),
            QStringLiteral("file:///home/ada/com.vexlo.corvia://x") },
        { QStringLiteral("/home/ada/photo.jpg"), QStringLiteral("/home/ada/photo.jpg") },
    };
    // The input is streamed so that a failure names its case.
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(HalcyraLinkIntake::rewritten(given), expected) << given.toStdString();
}

TEST(HalcyraLinkIntakeTest, FilesAndPathsAreLeftToTheImport)
{
    // Links are the private scheme and http or https in any case. File URLs, absolute and relative
    // paths, a name with a colon like "holiday:2024.jpg", and a mailto address are not links.
    const std::pair<QString, bool> cases[] = {
        { QStringLiteral("com.vexlo.corvia://halcyra.app/open/com.vexlo.corvia"), true },
        { QStringLiteral("HTTPS://halcyra.app/open/com.vexlo.corvia"), true },
        { QStringLiteral("http://example.com/"), true },
        { QStringLiteral("file:///home/ada/photo.jpg"), false },
        { QStringLiteral("/home/ada/photo.jpg"), false },
        { QStringLiteral("photo.jpg"), false },
        { QStringLiteral("holiday:2024.jpg"), false },
        { QStringLiteral("mailto:ada@example.com"), false },
    };
    for (const auto& [argument, link] : cases)
        EXPECT_EQ(HalcyraLinkIntake::isLink(argument), link) << argument.toStdString();
}

TEST(HalcyraLinkIntakeTest, OneIntakePerAccountObject)
{
    LinksWorld world;
    LinksWorld other;
    // of() is compared by address: the same account object yields the same intake, and two objects
    // yield two intakes.
    EXPECT_EQ(&HalcyraLinkIntake::of(*world.halcyra), &HalcyraLinkIntake::of(*world.halcyra));
    EXPECT_NE(&HalcyraLinkIntake::of(*world.halcyra), &HalcyraLinkIntake::of(*other.halcyra));
}

TEST(HalcyraLinkIntakeTest, PrivateSchemeLinkReachesTheAccountObject)
{
    LinksWorld world;
    // The handoff code travels in the fragment of a private-scheme link. Delivery is not
    // immediate, so the check below waits for the pending handoff.
    HalcyraLinkIntake::of(*world.halcyra)
        .intake(QStringLiteral("com.vexlo.corvia://halcyra.app/open/com.vexlo.corvia#code=")
            + handoffCode(QStringLiteral("ada@example.com")));
    ASSERT_TRUE(settleUntil([&] { return world.halcyra->pendingHandoff().has_value(); }));
    EXPECT_EQ(world.halcyra->pendingHandoff()->account.email, QStringLiteral("ada@example.com"));
    // The world was started without an address, and the handoff is expected not to be replacing.
    EXPECT_FALSE(world.halcyra->pendingHandoff()->replacing);
}

TEST(HalcyraLinkIntakeTest, WaitingWebSignInIsOfferedEachLinkFirstAndTakesOnlyOne)
{
    LinksWorld world;
    HalcyraLinkIntake& intake = HalcyraLinkIntake::of(*world.halcyra);
    QList<QUrl> offered;
    // Records every URL it is offered and accepts only paths under /app-sign-in/, so ordinary open
    // links are refused and passed on.
    intake.awaitWebSignIn([&](const QUrl& url) {
        offered.append(url);
        return url.path().startsWith(QStringLiteral("/app-sign-in/"));
    });

    // Not its redirect: offered, refused, and handled as a link.
    intake.intake(link(handoffCode(QStringLiteral("ada@example.com"))));
    // The refused link still reaches the account object, and the wait stays registered.
    ASSERT_TRUE(settleUntil([&] { return world.halcyra->pendingHandoff().has_value(); }));
    EXPECT_TRUE(intake.isWebSignInWaiting());

    // Its redirect, over the private scheme: taken, and the wait is over.
    intake.intake(QStringLiteral("com.vexlo.corvia://halcyra.app/app-sign-in/com.vexlo.corvia?code=c&state=s"));
    // The second offer has the https scheme even though a private-scheme URL came in, so the
    // rewrite happens before the waiting sign-in sees it.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[1].scheme(), QStringLiteral("https"));
    EXPECT_FALSE(intake.isWebSignInWaiting());

    // Nothing waits any more: the next link goes straight to the account object.
    world.halcyra->declineHandoff(*world.halcyra->pendingHandoff());
    intake.intake(link(handoffCode(QStringLiteral("bo@example.com"))));
    ASSERT_TRUE(settleUntil([&] { return world.halcyra->pendingHandoff().has_value(); }));
    EXPECT_EQ(world.halcyra->pendingHandoff()->account.email, QStringLiteral("bo@example.com"));
    // Still two offers: once the callback has accepted a URL, it is not called again.
    EXPECT_EQ(offered.size(), 2);
}

TEST(HalcyraLinkIntakeTest, CancellingAnEarlierWaitLeavesTheLaterOne)
{
    LinksWorld world;
    HalcyraLinkIntake& intake = HalcyraLinkIntake::of(*world.halcyra);
    // awaitWebSignIn returns a token that cancelWebSignIn takes, and several waits can be
    // registered at once.
    const quint64 first = intake.awaitWebSignIn([](const QUrl&) { return true; });
    int laterOffers = 0;
    const quint64 later = intake.awaitWebSignIn([&](const QUrl&) {
        ++laterOffers;
        return true;
    });
    // Cancelling by the first token removes only that wait; the later one still waits.
    intake.cancelWebSignIn(first);
    EXPECT_TRUE(intake.isWebSignInWaiting());
    intake.cancelWebSignIn(later);
    EXPECT_FALSE(intake.isWebSignInWaiting());
    intake.intake(QStringLiteral("https://example.com/"));
    // With both waits cancelled, the link is offered to no callback.
    EXPECT_EQ(laterOffers, 0);
}
