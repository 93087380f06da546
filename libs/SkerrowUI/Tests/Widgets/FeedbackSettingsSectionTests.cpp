/*
 * Tests the diagnostics and feedback settings sections, the feedback menu commands and how a
 * feedback launch screen is parsed from its raw string. DiagnosticsSectionTest gives each test its
 * own user-defaults file in a temporary folder. stored reads the raw consent key, so a test can
 * tell a choice that was never stored from one stored as false. The section saves each flip
 * through the app's consent call, which stores the value and announces it on the process-wide
 * ConsentNotifier. A change saved through another defaults object over the same file reaches the
 * section through that announcement.
 */
#include "DiagnosticsSection.h"
#include "FeedbackCommands.h"
#include "FeedbackSection.h"
#include "GroupedSection.h"
#include "SkerrowConfiguration.h"
#include "SkerrowConsentNotifier.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SkerrowUI;

namespace {

class DiagnosticsSectionTest : public ::testing::Test {
protected:
    // Builds a new UserDefaults over the same d.ini on every call, so the section and the test
    // read one store through separate objects.
    Platform::UserDefaults defaults() const { return Platform::UserDefaults(m_dir.filePath(QStringLiteral("d.ini"))); }
    QVariant stored() const { return defaults().value(SkerrowKit::SkerrowApp::consentDefaultsKey); }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DiagnosticsSectionTest, IsOnAtFirstLaunchAndStoresEachFlipThroughSetConsent)
{
    DiagnosticsSection section(defaults());
    EXPECT_EQ(section.header()->text(), QStringLiteral("Diagnostics"));
    EXPECT_EQ(section.toggle()->objectName(), QStringLiteral("skerrow.shareDiagnostics"));
    EXPECT_EQ(section.toggle()->text(), QStringLiteral("Share diagnostics"));
    EXPECT_EQ(section.footer()->text(),
        QStringLiteral("Sends crash and freeze reports and how features perform, to help fix problems. A crash "
                       "report can include text or media the app had open. Turning this off deletes unsent "
                       "reports."));
    // Checked at first launch although nothing is stored: the switch defaults to on without
    // writing that default.
    EXPECT_TRUE(section.toggle()->isChecked());
    EXPECT_FALSE(stored().isValid());

    // The notifier is process-wide; each stored choice emits one consentStored whose first
    // argument is the new value.
    QSignalSpy told(
        &SkerrowKit::SkerrowApp::ConsentNotifier::instance(), &SkerrowKit::SkerrowApp::ConsentNotifier::consentStored);
    section.toggle()->click();
    EXPECT_FALSE(section.toggle()->isChecked());
    EXPECT_FALSE(SkerrowKit::SkerrowApp::savedConsent(defaults()));
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told.at(0).at(0).toBool());

    section.toggle()->click();
    EXPECT_TRUE(section.toggle()->isChecked());
    EXPECT_TRUE(SkerrowKit::SkerrowApp::savedConsent(defaults()));
    // Each click stores and announces once: two clicks, two signals.
    EXPECT_EQ(told.size(), 2);
}

TEST_F(DiagnosticsSectionTest, FollowsAChoiceStoredElsewhere)
{
    // A second defaults object over the same file stands in for another place that stores the
    // choice.
    Platform::UserDefaults elsewhere = defaults();
    SkerrowKit::SkerrowApp::setConsent(false, elsewhere);
    DiagnosticsSection section(defaults());
    EXPECT_FALSE(section.toggle()->isChecked());

    SkerrowKit::SkerrowApp::setConsent(true, elsewhere);
    // The section follows the notifier's announcement, so the switch turns on without being
    // touched.
    EXPECT_TRUE(section.toggle()->isChecked());
    // Following the announcement stores nothing of its own.
    EXPECT_TRUE(SkerrowKit::SkerrowApp::savedConsent(defaults()));
}

// In the host's settings form the section sits between the host's own grouped sections: the same
// header, the switch on the same plate, the same footer.
TEST_F(DiagnosticsSectionTest, ReadsAsOneOfTheHostsGroupedSections)
{
    DiagnosticsSection section(defaults());
    InterfaceComponents::GroupedSection host(QStringLiteral("Defaults"));
    // Header and footer are compared pairwise with a host GroupedSection: same font, same text
    // colour for their foreground role, same margins.
    for (auto [ours, theirs] :
        { std::pair { section.header(), host.header() }, std::pair { section.footer(), host.footer() } }) {
        SCOPED_TRACE(ours->objectName().toStdString());
        EXPECT_EQ(ours->font(), theirs->font());
        EXPECT_EQ(ours->palette().color(ours->foregroundRole()), theirs->palette().color(theirs->foregroundRole()));
        EXPECT_EQ(ours->contentsMargins(), theirs->contentsMargins());
    }
    // The switch sits on the plate, as the host's switches do.
    EXPECT_EQ(section.toggle()->parentWidget(), section.plate());
}

TEST(FeedbackSection, WithoutAServiceTheButtonIsDisabledAndTheFooterSaysWhy)
{
    // A default-built section has no report service.
    FeedbackSection section;
    EXPECT_EQ(section.header()->text(), QStringLiteral("Feedback"));
    EXPECT_EQ(section.reportButton()->text(), QStringLiteral("Report a Problem…"));
    EXPECT_EQ(section.reportButton()->objectName(), QStringLiteral("skerrow.feedback.reportProblem"));
    EXPECT_FALSE(section.reportButton()->isEnabled());
    // Without a service the unavailable label exists and explains why the button is disabled.
    ASSERT_NE(section.unavailable(), nullptr);
    EXPECT_EQ(section.unavailable()->objectName(), QStringLiteral("skerrow.feedback.reportingUnavailable"));
    EXPECT_EQ(section.unavailable()->text(), QStringLiteral("Reports can’t be sent from this build of the app."));
}

TEST(FeedbackCommands, OfferOneDisabledItemWithoutAService)
{
    QObject owner;
    // Without a service the menu has exactly one action, disabled and without a shortcut.
    const QList<QAction*> actions = FeedbackCommands::actions(&owner);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.front()->text(), QStringLiteral("Submit Feedback…"));
    EXPECT_EQ(actions.front()->objectName(), QStringLiteral("skerrow.feedback.menu"));
    EXPECT_TRUE(actions.front()->shortcut().isEmpty());
    EXPECT_FALSE(actions.front()->isEnabled());

    FeedbackMenuTarget target;
    QAction bound;
    QAction other;
    // After attach, validate returns false for the bound action and true for any other action.
    target.attach(bound);
    EXPECT_FALSE(FeedbackMenuTarget::validate(bound));
    EXPECT_TRUE(FeedbackMenuTarget::validate(other));
}

TEST(FeedbackLaunchScreen, IsBuiltFromItsExactRawValueOnly)
{
    using Screen = FeedbackLaunchScreen;
    EXPECT_EQ(Platform::fromString<Screen>(QStringLiteral("feedback/draft")), Screen::draft);
    EXPECT_EQ(Platform::fromString<Screen>(QStringLiteral("feedback/diagnostics-off")), Screen::withoutDiagnostics);
    // Only the exact raw strings parse: a different case, a trailing slash, a bare prefix and the
    // empty string all give nullopt.
    for (const char* other : { "Feedback/Draft", "feedback/draft/", "feedback/", "FEEDBACK", "" })
        EXPECT_EQ(Platform::fromString<Screen>(QString::fromUtf8(other)), std::nullopt) << other;
    // allCases lists all three screens in this order.
    EXPECT_EQ(Platform::allCases<Screen>(), (std::array { Screen::form, Screen::withoutDiagnostics, Screen::draft }));
}
