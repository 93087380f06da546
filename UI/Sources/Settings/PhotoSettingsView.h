#pragma once

#include "SettingsAccountTab.h"
#include "SettingsForm.h"
#include "SettingsTab.h"

#include <QWidget>

#include <optional>

class QTabWidget;

namespace corvia {

class PhotoStore;

// The settings window's content: the General tab with the settings form and, when the
// application has an account service, its account tab. It starts on the tab it is given (the
// general tab when that tab is not there) and then keeps the one the user picks.
class PhotoSettingsView : public QWidget {
    Q_OBJECT
public:
    static QString windowTitle() { return QStringLiteral("Settings"); }
    static QString generalTitle() { return QStringLiteral("General"); }
    static constexpr int accountTabWidth = SettingsForm::width;

    struct Services {
        SettingsForm::Services form;
        std::optional<SettingsAccountTab> accountTab;
    };

    PhotoSettingsView(PhotoStore& store, SettingsTab firstTab, Services services, QWidget* parent = nullptr);

    SettingsTab selectedTab() const;
    void selectTab(SettingsTab tab);
    QTabWidget* tabs() const { return m_tabs; }
    SettingsForm* form() const { return m_form; }
    // The account tab's content; null without an account service.
    QWidget* accountContent() const { return m_account; }

private:
    QTabWidget* m_tabs;
    SettingsForm* m_form;
    QWidget* m_account = nullptr;
};

} // namespace corvia
