#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

// Where every URL the application is asked to open goes: command-line arguments of the first
// start, URLs a second start hands over, and links of the application's private scheme, which
// the desktop opens with it. One intake per account object, made on first use and kept for the
// object's life.
//
// A URL of the private scheme is first made the https link it stands for: the scheme is
// replaced and the rest is left exactly as written. A web sign-in that waits for its redirect
// is offered each URL first; the first URL it takes ends its wait. Every other URL goes to
// Halcyra::handle() in a task of its own; the intake neither filters, orders nor cancels them.
class HalcyraLinkIntake final : public QObject {
    Q_OBJECT

public:
    // Answers whether the URL was the waiting sign-in's redirect, which it then takes.
    using WebSignInHook = std::function<bool(const QUrl&)>;

    // The scheme the desktop entry registers for the application.
    static const QString privateScheme;

    // The intake of `halcyra`, made the first time it is asked for.
    static HalcyraLinkIntake& of(HalcyraKit::Halcyra& halcyra);

    // A web sign-in waits for its redirect; it replaces any earlier waiting one. The ticket
    // names this wait for cancelWebSignIn().
    quint64 awaitWebSignIn(WebSignInHook hook);
    // The sign-in with `ticket` stopped waiting (cancelled or ended); a later wait stays.
    void cancelWebSignIn(quint64 ticket);
    bool isWebSignInWaiting() const { return bool(m_webSignIn); }

    // Takes one URL, given as its text exactly as it arrived.
    void intake(const QString& link);
    void intake(const QUrl& url);

    // `link` with the private scheme replaced by "https"; any other text unchanged.
    static QString rewritten(const QString& link);
    // Whether a command-line argument is a link for the intake (a URL of the private scheme,
    // http or https) rather than a file or path for the import.
    static bool isLink(const QString& argument);

private:
    explicit HalcyraLinkIntake(HalcyraKit::Halcyra& halcyra);

    HalcyraKit::Halcyra& m_halcyra;
    WebSignInHook m_webSignIn;
    quint64 m_ticket = 0;
};

} // namespace HalcyraUI
