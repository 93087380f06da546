/*
 * Marks widgets with a dynamic property and installs an accessibility factory on first use. The
 * factory answers only for marked widgets, with an interface that reports no role, no text, no
 * children and an invisible, unfocusable state. For unmarked widgets it returns nullptr, leaving
 * them to other factories.
 */
#include "HalcyraAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace HalcyraUI {

namespace {

constexpr const char* hiddenProperty = "halcyraAccessibilityHidden";

class HiddenAccessible final : public HalcyraLeafAccessible {
public:
    explicit HiddenAccessible(QWidget* widget)
        : HalcyraLeafAccessible(widget, QAccessible::NoRole)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        hidden.focusable = false;
        return hidden;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* hiddenInterface(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && isHiddenFromAccessibility(widget))
        return new HiddenAccessible(widget);
    return nullptr;
}

} // namespace

void hideFromAccessibility(QWidget* widget)
{
    static std::once_flag installed;
    // Installed at most once however many widgets are hidden, even when first called from several
    // threads.
    std::call_once(installed, [] { QAccessible::installFactory(hiddenInterface); });
    widget->setProperty(hiddenProperty, true);
}

bool isHiddenFromAccessibility(const QWidget* widget)
{
    return widget->property(hiddenProperty).toBool();
}

} // namespace HalcyraUI
