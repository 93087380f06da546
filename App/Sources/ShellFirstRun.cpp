#include "ShellFirstRun.h"

#include "Halcyra.h"
#include "HalcyraFirstRunPresentation.h"
#include "HalcyraFirstRunScene.h"

#include <QApplication>

namespace corvia {

namespace {

// What the first page tells a new user about this application.
HalcyraUI::HalcyraFirstRunIntro corviaIntro()
{
    return { QStringLiteral("Corvia"), QString(), QApplication::windowIcon(),
        {
            { QStringLiteral("square.on.circle"), QApplication::translate("CorviaFirstRun", "Remove backgrounds"),
                QApplication::translate(
                    "CorviaFirstRun", "Cut out your product on this computer, then refine the edges by hand.") },
            { QStringLiteral("sparkles"), QApplication::translate("CorviaFirstRun", "Create product scenes"),
                QApplication::translate("CorviaFirstRun",
                    "Put your real product in front of a photo of your own, or a setting Corvia paints for it.") },
            { QStringLiteral("square.grid.2x2"), QApplication::translate("CorviaFirstRun", "Reuse your look"),
                QApplication::translate(
                    "CorviaFirstRun", "Save a look as a template and apply it to a whole batch of photos.") },
        } };
}

// The launch's one first-run decision, for "corvia" in the standard user defaults, taken on
// first use; the window it shows needs the account object.
class FirstRun final : public ShellFirstRun {
public:
    explicit FirstRun(QProcessEnvironment environment)
        : m_environment(std::move(environment))
    {
    }

    bool isPending() override { return presentation().showsFirstRun(); }

    QWidget* makeWindow(
        QObject* account, const std::function<void(QWidget*)>& launchStart, std::function<void()> finished) override
    {
        auto* halcyra = qobject_cast<HalcyraKit::Halcyra*>(account);
        if (!halcyra)
            return nullptr;
        return new HalcyraUI::HalcyraFirstRunScene(
            *halcyra, corviaIntro(), presentation(), QStringLiteral("library"),
            [finished = std::move(finished)](const QString&) { finished(); }, launchStart);
    }

private:
    HalcyraUI::HalcyraFirstRunPresentation& presentation()
    {
        if (!m_presentation)
            m_presentation = std::make_unique<HalcyraUI::HalcyraFirstRunPresentation>(
                HalcyraUI::HalcyraFirstRunRecord { QStringLiteral("corvia"), Platform::UserDefaults::standard() },
                m_environment);
        return *m_presentation;
    }

    QProcessEnvironment m_environment;
    std::unique_ptr<HalcyraUI::HalcyraFirstRunPresentation> m_presentation;
};

} // namespace

std::unique_ptr<ShellFirstRun> makeFirstRun(const QProcessEnvironment& environment)
{
    return std::make_unique<FirstRun>(environment);
}

} // namespace corvia
