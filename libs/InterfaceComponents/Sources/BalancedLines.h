#pragma once

#include <QWidget>

namespace InterfaceComponents {

class BalancedLinesLayout;

// Shows a wrapped text (usually a word-wrapped QLabel) through BalancedLinesLayout, so its
// lines are of similar length. It claims the full width it is given and centres the text in it.
class BalancedLines : public QWidget {
    Q_OBJECT
public:
    explicit BalancedLines(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    BalancedLinesLayout* balancedLayout() const { return m_layout; }

private:
    QWidget* m_content = nullptr;
    BalancedLinesLayout* m_layout = nullptr;
};

} // namespace InterfaceComponents
