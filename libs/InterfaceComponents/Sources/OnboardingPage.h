#pragma once

#include <QWidget>

class QFont;
class QHBoxLayout;
class QLabel;

namespace InterfaceComponents {

class BalancedLines;

// A row that centres `widget` at any width: the widget grows up to its maximum width before the
// space on either side takes the rest. Unlike an alignment flag, it lays out wrapped text at the
// width it is shown at, so no line is cut off.
QHBoxLayout* centredRow(QWidget* widget);

// Plain text, wrapped and centred, as the onboarding pages show titles and messages.
QLabel* wrappedLabel(const QString& text, const QFont& font, QWidget* parent);

// One full-window onboarding page: a hero (usually an OnboardingSymbol), the title, the message
// and the page's own content, stacked in a column at most 540 pixels wide that the page centres
// in whatever width it is given. Title and message are shown verbatim. The column is the page's
// one accessibility element, named by the title, and its object name is `identifier`.
class OnboardingPage : public QWidget {
    Q_OBJECT
public:
    OnboardingPage(const QString& title, const QString& message, const QString& identifier, QWidget* hero,
        QWidget* content, QWidget* parent = nullptr);

    QWidget* column() const { return m_column; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    BalancedLines* titleLines() const { return m_titleLines; }
    BalancedLines* messageLines() const { return m_messageLines; }
    QWidget* hero() const { return m_hero; }
    QWidget* content() const { return m_content; }

private:
    QWidget* m_column = nullptr;
    QWidget* m_hero = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    BalancedLines* m_titleLines = nullptr;
    BalancedLines* m_messageLines = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace InterfaceComponents
