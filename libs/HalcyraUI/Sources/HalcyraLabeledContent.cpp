/*
 * Lays out a plain-text label and a right-aligned, selectable value in one row, and gives
 * assistive technology a single element for it. The first row made installs a Qt accessibility
 * factory. For each HalcyraLabeledContent, that factory returns a LabeledContentAccessible, which
 * reads the label as its name and the value as its value. setValue() sends a value-change event,
 * so a screen reader hears updates.
 */
#include "HalcyraLabeledContent.h"

#include "HalcyraAccessibility.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>

#include <mutex>

namespace HalcyraUI {

namespace {

// The row as one element: without it a screen reader would stop at the two labels apart and
// lose which value belongs to which label.
class LabeledContentAccessible final : public HalcyraLeafAccessible {
public:
    explicit LabeledContentAccessible(HalcyraLabeledContent* row)
        : HalcyraLeafAccessible(row, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // The factory builds this interface only for HalcyraLabeledContent, so the static_cast
        // holds.
        const auto* row = static_cast<const HalcyraLabeledContent*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return row->label();
        case QAccessible::Value:
            return row->value();
        default:
            // Other kinds, such as the description, fall back to the plain widget's answer.
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* rowInterface(const QString&, QObject* object)
{
    // Returning null for any other object leaves it to Qt's other factories.
    if (auto* row = qobject_cast<HalcyraLabeledContent*>(object))
        return new LabeledContentAccessible(row);
    return nullptr;
}

void installAccessibility()
{
    // call_once installs the factory a single time, even though every row calls this, and holds
    // across threads as well.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(rowInterface); });
}

} // namespace

HalcyraLabeledContent::HalcyraLabeledContent(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(label, this))
    , m_value(new QLabel(value, this))
{
    installAccessibility();
    setObjectName(QStringLiteral("halcyra.labeledContent"));
    // Values are the account's own data (names, addresses), never markup.
    m_label->setTextFormat(Qt::PlainText);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    row->addStretch(1);
    row->addWidget(m_value);
}

QString HalcyraLabeledContent::label() const
{
    return m_label->text();
}

QString HalcyraLabeledContent::value() const
{
    return m_value->text();
}

void HalcyraLabeledContent::setValue(const QString& value)
{
    // An unchanged value sends no event, so setting the same text again stays silent.
    if (m_value->text() == value)
        return;
    m_value->setText(value);
    QAccessibleValueChangeEvent event(this, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace HalcyraUI
