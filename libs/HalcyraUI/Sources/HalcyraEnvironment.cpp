/*
 * Stores the values a host sets in one hidden child object per host widget, and answers reads by
 * walking a widget's chain of parents. A setter finds the host's Values child, or makes it, and
 * fills one optional field. A reader asks each widget, from itself upward, for that field and
 * returns the first one that is set. So a nearer host overrides a farther one, field by field. The
 * account object is held through a QPointer, so one that has been destroyed reads as null rather
 * than dangling.
 */
#include "HalcyraEnvironment.h"

#include "Halcyra.h"

#include <QWidget>

namespace HalcyraUI {

// Runs only when an action is set and presented() answers true; a missing isPresented reads as not
// presented.
void HalcyraDismiss::operator()() const
{
    if (action && presented())
        action();
}

namespace HalcyraEnvironment {

namespace {

// The values one host set, kept as a child object of the host so they go away with it.
class Values final : public QObject {
public:
    using QObject::QObject;

    // Each field stays unset until its setter runs; unset lets nearest() look further up instead
    // of stopping here.
    std::optional<QPointer<HalcyraKit::Halcyra>> halcyra;
    std::optional<bool> dismissesWhenDone;
    std::optional<bool> isSettingsPane;
    std::optional<HalcyraDismiss> dismiss;
};

Values* ownValues(const QWidget* widget)
{
    // Only direct children are searched, so a descendant's own Values never count as this
    // widget's.
    for (QObject* child : widget->children())
        if (auto* values = dynamic_cast<Values*>(child))
            return values;
    return nullptr;
}

Values& valuesFor(QWidget* host)
{
    Values* values = ownValues(host);
    // Made on the first set, with the host as parent so Qt deletes it along with the host; later
    // sets reuse it.
    return values ? *values : *new Values(host);
}

// The nearest value set on `widget` or one of its parents.
template <typename T> std::optional<T> nearest(const QWidget* widget, std::optional<T> Values::*field)
{
    // The test is whether the optional is set, not what it holds: a host that set false still ends
    // the walk, so a near false overrides a far true.
    for (const QWidget* at = widget; at; at = at->parentWidget())
        if (const Values* values = ownValues(at); values && (values->*field))
            return values->*field;
    return std::nullopt;
}

} // namespace

void setHalcyra(QWidget* host, HalcyraKit::Halcyra* halcyra)
{
    valuesFor(host).halcyra = QPointer(halcyra);
}

HalcyraKit::Halcyra* halcyra(const QWidget* widget)
{
    return nearest(widget, &Values::halcyra).value_or(nullptr);
}

void setDismissesWhenDone(QWidget* host, bool value)
{
    valuesFor(host).dismissesWhenDone = value;
}

bool dismissesWhenDone(const QWidget* widget)
{
    return nearest(widget, &Values::dismissesWhenDone).value_or(false);
}

void setIsSettingsPane(QWidget* host, bool value)
{
    valuesFor(host).isSettingsPane = value;
}

bool isSettingsPane(const QWidget* widget)
{
    return nearest(widget, &Values::isSettingsPane).value_or(false);
}

void setDismiss(QWidget* host, HalcyraDismiss dismiss)
{
    valuesFor(host).dismiss = std::move(dismiss);
}

std::optional<HalcyraDismiss> dismiss(const QWidget* widget)
{
    return nearest(widget, &Values::dismiss);
}

} // namespace HalcyraEnvironment

} // namespace HalcyraUI
