/*
 * Lists the maker's apps in a form that is rebuilt from scratch when the app list, the read
 * failure, the clock or the font changes. The account object and the AppListReading are found on
 * the first show, from the host the view sits in. A list wins over a failure; a failure shows its
 * text with a Try Again button that asks the reading to read again. The spinner covers the time
 * when neither is known.
 */
#include "HalcyraAppsView.h"

#include "ActivitySpinner.h"
#include "AppListReading.h"
#include "AppRow.h"
#include "AppShelfSections.h"
#include "Halcyra.h"
#include "HalcyraEnvironment.h"
#include "HalcyraForm.h"
#include "HalcyraScreen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace HalcyraUI {

HalcyraAppsView::HalcyraAppsView(QWidget* parent)
    : QWidget(parent)
    , m_form(new HalcyraForm(this))
    , m_spinner(new InterfaceComponents::ActivitySpinner(InterfaceComponents::ActivitySpinner::regularSide, this))
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("halcyra.apps"));
    m_spinner->setObjectName(QStringLiteral("halcyra.apps.loading"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    halcyraScreen(m_form->content(), HalcyraSheet::apps);
    // The title goes on the view as well, where a sheet reads it.
    setWindowTitle(m_form->content()->windowTitle());
    // No reading exists yet, so this first build leaves the form empty and shows only the spinner.
    rebuild();
}

void HalcyraAppsView::setClock(Clock clock)
{
    m_clock = std::move(clock);
    rebuild();
}

bool HalcyraAppsView::showsSpinner() const
{
    return !m_spinner->isHidden();
}

void HalcyraAppsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The account object is the one of the host the view now sits in.
    if (!m_reading) {
        HalcyraKit::Halcyra* halcyra = HalcyraEnvironment::halcyra(this);
        m_reading = new AppListReading(halcyra, this);
        connect(m_reading, &AppListReading::failureChanged, this, &HalcyraAppsView::rebuild);
        // Without an account object, only the reading's failure signal rebuilds the view.
        if (halcyra)
            connect(halcyra, &HalcyraKit::Halcyra::appListChanged, this, &HalcyraAppsView::rebuild);
        setWindowTitle(m_form->content()->windowTitle());
        rebuild();
    }
    m_reading->setShown(true);
}

void HalcyraAppsView::hideEvent(QHideEvent* event)
{
    // A view hidden before it was ever shown has no reading yet.
    if (m_reading)
        m_reading->setShown(false);
    QWidget::hideEvent(event);
}

void HalcyraAppsView::changeEvent(QEvent* event)
{
    // Rows change their layout at accessibility text sizes.
    if (event->type() == QEvent::FontChange)
        rebuild();
    QWidget::changeEvent(event);
}

void HalcyraAppsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSpinner();
}

void HalcyraAppsView::placeSpinner()
{
    m_spinner->adjustSize();
    // Centred over the whole view: a 20-pixel spinner in a 300 by 200 view lands at 140, 90. It is
    // raised so that it sits above the form.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_spinner->raise();
}

void HalcyraAppsView::rebuild()
{
    // Every rebuild starts from an empty form, so sections never pile up.
    m_form->clear();
    const HalcyraKit::Halcyra* halcyra = m_reading ? HalcyraEnvironment::halcyra(this) : nullptr;
    const std::optional<QList<HalcyraKit::HalcyraAppInfo>> list = halcyra ? halcyra->appList() : std::nullopt;
    const std::optional<QString> failure = m_reading ? m_reading->failure() : std::nullopt;
    if (list) {
        const AppShelfSections sections { HalcyraKit::HalcyraAppShelf(*list, halcyra->configuration().clientID) };
        sections.addTo(*m_form, m_clock(), isAccessibilityTextSize(this));
    } else if (failure) {
        auto* section = new HalcyraFormSection;
        QLabel* text = formText(*failure);
        text->setObjectName(QStringLiteral("halcyra.apps.error"));
        section->addRow(text);
        auto* retry = new QPushButton(QCoreApplication::translate("HalcyraAppsView", "Try Again"));
        retry->setObjectName(QStringLiteral("halcyra.apps.retry"));
        connect(retry, &QPushButton::clicked, m_reading, &AppListReading::reread);
        retry->setAutoDefault(false);
        auto* holder = rowHolding(retry);
        // The stretch keeps the button at its natural width at the start of its row.
        static_cast<QHBoxLayout*>(holder->layout())->addStretch(1);
        section->addRow(holder);
        m_form->addSection(section);
    }
    // The spinner shows only while neither a list nor a failure is known.
    m_spinner->setVisible(!list && !failure);
    placeSpinner();
}

} // namespace HalcyraUI
