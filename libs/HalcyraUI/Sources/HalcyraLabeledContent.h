#pragma once

#include <QWidget>

class QLabel;

namespace HalcyraUI {

// A label with its value beside it, in one row. Assistive technology reads the row as one
// static text: the label is its name and the value its value.
class HalcyraLabeledContent final : public QWidget {
    Q_OBJECT

public:
    HalcyraLabeledContent(const QString& label, const QString& value, QWidget* parent = nullptr);

    QString label() const;
    QString value() const;
    void setValue(const QString& value);

private:
    QLabel* m_label;
    QLabel* m_value;
};

} // namespace HalcyraUI
