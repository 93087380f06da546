// Shows one account screen, signed in to the in-memory account service, so it can be captured
// from a real display (Tools/render-halcyra-account-screenshots does this under Xvfb):
//   account   the account view in its sheet
//   apps      the apps sheet over the account view
//   settings  the account tab of a settings window
//   keychain  that tab while the keychain does not answer
// The X id of the window to capture is printed once it has been painted; the program ends after
// a minute or when standard input closes.
#include "FixtureAppOpener.h"
#include "FixtureBackend.h"
#include "FixturePasskeys.h"
#include "GalleryHost.h"
#include "Halcyra.h"
#include "HalcyraAccountView.h"
#include "HalcyraEnvironment.h"
#include "HalcyraSettingsTab.h"
#include "HalcyraSheetContent.h"
#include "KeychainSessionStore.h"
#include "KeychainSyncedCredentialStore.h"
#include "MemorySessionStore.h"
#include "MemorySyncedCredentialStore.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

using namespace HalcyraKit;
using namespace HalcyraUI;

namespace {

const QString address = QStringLiteral("mira.tallis@example-shop.co.uk");

std::unique_ptr<Halcyra> signedIn(const QString& folder)
{
    FixtureBackend::State state;
    state.names[address] = QStringLiteral("Mira Tallis");
    const QDateTime now = QDateTime::currentDateTime();
    state.usage[QStringLiteral("tallyway")] = { now.addDays(-40), now.addDays(-1) };
    auto backend = std::make_shared<FixtureBackend>(state);
    auto sessions = std::make_shared<MemorySessionStore>();
    sessions->save(StoredSession { QStringLiteral("fixture:") + address, backend->account(address) });
    HalcyraConfiguration configuration;
    configuration.appID = QStringLiteral("corvia");
    configuration.clientID = QStringLiteral("com.vexlo.corvia");
    auto halcyra = std::make_unique<Halcyra>(configuration, backend, sessions,
        std::make_shared<MemorySyncedCredentialStore>(), std::make_shared<FixturePasskeys>(),
        std::make_shared<FixtureAppOpener>(), Platform::UserDefaults(folder + QStringLiteral("/defaults.ini")));
    halcyra->start();
    return halcyra;
}

// A keyring that answers nothing, as one that hangs does once its calls have run out of time.
class UnansweredKeychain final : public Keychain {
public:
    Read read(const KeychainItemKey&) override { return { KeychainStatusCode::notAvailable, std::nullopt }; }
    KeychainStatus find(const KeychainItemKey&) override { return KeychainStatusCode::notAvailable; }
    KeychainStatus update(const KeychainItemKey&, const QByteArray&, const std::optional<QByteArray>&) override
    {
        return KeychainStatusCode::notAvailable;
    }
    KeychainStatus add(
        const KeychainItemKey&, const QByteArray&, const std::optional<QByteArray>&, KeychainAccessibility) override
    {
        return KeychainStatusCode::notAvailable;
    }
    KeychainStatus remove(const KeychainItemKey&, const std::optional<QByteArray>&) override
    {
        return KeychainStatusCode::notAvailable;
    }
    bool answers() const override { return false; }
};

std::unique_ptr<Halcyra> unanswered(const QString& folder)
{
    auto keychain = std::make_shared<UnansweredKeychain>();
    HalcyraConfiguration configuration;
    configuration.appID = QStringLiteral("corvia");
    configuration.clientID = QStringLiteral("com.vexlo.corvia");
    auto halcyra = std::make_unique<Halcyra>(configuration, std::make_shared<FixtureBackend>(),
        std::make_shared<KeychainSessionStore>(QStringLiteral("gallery"), keychain),
        std::make_shared<KeychainSyncedCredentialStore>(QStringLiteral("gallery"), keychain),
        std::make_shared<FixturePasskeys>(), std::make_shared<FixtureAppOpener>(),
        Platform::UserDefaults(folder + QStringLiteral("/defaults.ini")));
    halcyra->start();
    return halcyra;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("account");
    QTemporaryDir folder;
    std::unique_ptr<Halcyra> halcyra
        = sample == QLatin1String("keychain") ? unanswered(folder.path()) : signedIn(folder.path());

    auto host = std::make_unique<QWidget>();
    HalcyraEnvironment::setHalcyra(host.get(), halcyra.get());
    QWidget* captured = nullptr;
    if (sample == QLatin1String("settings") || sample == QLatin1String("keychain")) {
        host->setWindowTitle(HalcyraSettingsTab::title());
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new HalcyraSettingsTab(halcyra.get()));
        host->move(0, 0);
        host->show();
        captured = host.get();
    } else {
        host->resize(700, 640);
        host->move(0, 0);
        host->show();
        auto* sheet = new HalcyraSheetContent(HalcyraSheet::account, host.get());
        sheet->move(20, 20);
        sheet->show();
        captured = sheet;
        if (sample == QLatin1String("apps")) {
            auto* view = qobject_cast<HalcyraAccountView*>(sheet->findChild<HalcyraAccountView*>());
            QTimer::singleShot(300, view, [view, &captured] {
                view->showApps();
                view->appsSheet()->move(40, 40);
                captured = view->appsSheet();
            });
        }
    }

    GalleryHost::printWindowIdAfter(1500, [&captured] { return captured; });
    const int status = GalleryHost::run(app);
    host.reset();
    // The account object's requests end on their own; wait for them before it goes.
    while (halcyra->hasRunningTasks())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return status;
}
