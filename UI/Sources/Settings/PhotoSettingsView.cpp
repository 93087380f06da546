#include "PhotoSettingsView.h"

#include <QIcon>
#include <QTabWidget>
#include <QVBoxLayout>

namespace corvia {

PhotoSettingsView::PhotoSettingsView(PhotoStore& store, SettingsTab firstTab, Services services, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("corvia.settings"));
    setWindowTitle(windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    // The tab bar takes the keyboard itself. As the tab bar's focus proxy the tab widget would
    // read as focused too, a nameless pane a screen reader lands on before the tab list.
    m_tabs->setFocusProxy(nullptr);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_tabs);

    // The form keeps the height of its content: the tab is as tall as the form, never stretched.
    auto* general = new QWidget(m_tabs);
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->setContentsMargins(0, 0, 0, 0);
    m_form = new SettingsForm(store, std::move(services.form), general);
    m_form->setObjectName(QStringLiteral("corvia.settings.window"));
    m_form->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    generalLayout->addWidget(m_form);
    m_tabs->addTab(general, QIcon::fromTheme(QStringLiteral("preferences-system")), generalTitle());

    if (services.accountTab && services.accountTab->make) {
        m_account = services.accountTab->make(m_tabs);
        if (m_account) {
            m_account->setFixedWidth(accountTabWidth);
            m_tabs->addTab(m_account, services.accountTab->icon, services.accountTab->title);
        }
    }
    selectTab(firstTab);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

SettingsTab PhotoSettingsView::selectedTab() const
{
    return m_account && m_tabs->currentWidget() == m_account ? SettingsTab::halcyra : SettingsTab::general;
}

void PhotoSettingsView::selectTab(SettingsTab tab)
{
    m_tabs->setCurrentIndex(tab == SettingsTab::halcyra && m_account ? m_tabs->indexOf(m_account) : 0);
}

} // namespace corvia
