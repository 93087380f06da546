/*
 * Routes every incoming URL for one account object. A link of the private scheme is rewritten to
 * https. A waiting web sign-in hook sees the URL first, and any URL it declines starts its own
 * handle() task. The intake is a child of the account object, and of() finds it again through
 * findChild. Wait tickets count up, so a cancel from an older sign-in cannot drop a newer hook.
 */
#include "HalcyraLinkIntake.h"

#include "Halcyra.h"
#include "HalcyraHandoffLink.h"

#include <QCoro/QCoroTask>

namespace HalcyraUI {

namespace {

// The task of one URL. The account object counts it as running while handle() runs.
QCoro::Task<> handleLink(HalcyraKit::Halcyra& halcyra, QString link)
{
    QCoro::Task<bool> handling = halcyra.handle(std::move(link));
    co_await handling;
}

std::optional<QString> schemeOf(const QString& text)
{
    const std::optional<HalcyraKit::HalcyraHandoffLink::LinkParts> parts = HalcyraKit::HalcyraHandoffLink::split(text);
    if (!parts)
        return std::nullopt;
    // Lower-cased so that schemes written in upper or mixed case still match; text that does not
    // split yields no scheme, which equals none of the compared schemes.
    return parts->scheme.toLower();
}

} // namespace

const QString HalcyraLinkIntake::privateScheme = QStringLiteral("com.vexlo.corvia");

HalcyraLinkIntake::HalcyraLinkIntake(HalcyraKit::Halcyra& halcyra)
    : QObject(&halcyra)
    , m_halcyra(halcyra)
{
    setObjectName(QStringLiteral("halcyra.linkIntake"));
}

HalcyraLinkIntake& HalcyraLinkIntake::of(HalcyraKit::Halcyra& halcyra)
{
    // Only direct children are searched, so an intake belonging to a nested object is never taken
    // for this one's.
    if (auto* existing = halcyra.findChild<HalcyraLinkIntake*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new HalcyraLinkIntake(halcyra);
}

quint64 HalcyraLinkIntake::awaitWebSignIn(WebSignInHook hook)
{
    m_webSignIn = std::move(hook);
    // Pre-increment: the first ticket is 1, and each wait gets a number no earlier wait had.
    return ++m_ticket;
}

void HalcyraLinkIntake::cancelWebSignIn(quint64 ticket)
{
    if (ticket == m_ticket)
        m_webSignIn = nullptr;
}

QString HalcyraLinkIntake::rewritten(const QString& link)
{
    if (schemeOf(link) != privateScheme)
        return link;
    // The slice starts at the first colon, which ends the scheme, so only the scheme text is
    // swapped and the colon and everything after it are kept as written.
    return QStringLiteral("https") + link.sliced(link.indexOf(QLatin1Char(':')));
}

bool HalcyraLinkIntake::isLink(const QString& argument)
{
    const std::optional<QString> scheme = schemeOf(argument);
    return scheme == privateScheme || scheme == u"https" || scheme == u"http";
}

void HalcyraLinkIntake::intake(const QString& link)
{
    const QString https = rewritten(link);
    if (m_webSignIn) {
        // Held in a local: the hook may start a new wait while it runs.
        const WebSignInHook hook = m_webSignIn;
        // Read before the hook runs: if the hook starts a newer wait, the ticket has moved on, the
        // cancel below does not match, and the newer hook stays.
        const quint64 ticket = m_ticket;
        if (hook(QUrl(https))) {
            cancelWebSignIn(ticket);
            return;
        }
    }
    // A declined URL, or any URL when no sign-in waits, is handed on; the returned task is not
    // kept.
    handleLink(m_halcyra, https);
}

void HalcyraLinkIntake::intake(const QUrl& url)
{
    intake(url.toString(QUrl::FullyEncoded));
}

} // namespace HalcyraUI
