#pragma once

#include <QScrollArea>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace HalcyraUI {

namespace HalcyraFormMetrics {
inline constexpr int sectionSpacing = 18;
inline constexpr int headerSpacing = 6;
inline constexpr int cardRadius = 8;
inline constexpr int rowHorizontalPadding = 12;
inline constexpr int rowVerticalPadding = 8;
inline constexpr int formMargin = 20;
} // namespace HalcyraFormMetrics

// One section of a grouped form: an optional header above a rounded card of rows, and an
// optional footer below it in the secondary text colour.
class HalcyraFormSection final : public QWidget {
    Q_OBJECT

public:
    explicit HalcyraFormSection(QWidget* parent = nullptr);

    // The header is any widget (the account view puts the identity header there); text headers
    // are plain labels in the headline style.
    void setHeader(QWidget* header);
    QLabel* setHeaderText(const QString& text);
    void addRow(QWidget* row);
    void setFooter(QWidget* footer);
    QLabel* setFooterText(const QString& text);

    int rowCount() const;
    QWidget* card() const { return m_card; }

private:
    QVBoxLayout* m_layout;
    QWidget* m_card;
    QVBoxLayout* m_rows;
    QWidget* m_header = nullptr;
    QWidget* m_footer = nullptr;
};

// A grouped form: sections top to bottom in a scroll area that scrolls only vertically. The
// content widget carries the margins, so the screen chrome can widen them on wide windows.
class HalcyraForm final : public QScrollArea {
    Q_OBJECT

public:
    explicit HalcyraForm(QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    void addSection(HalcyraFormSection* section);
    // Removes and deletes every section.
    void clear();
    QList<HalcyraFormSection*> sections() const;

private:
    QWidget* m_content;
    QVBoxLayout* m_sections;
};

// A label for the form's texts: plain text, wrapped, never markup (messages come from the
// service and names from the account).
QLabel* formText(const QString& text, QWidget* parent = nullptr);

// A row holding `child` (a button, say), so the row's padding goes around it, not into it.
QWidget* rowHolding(QWidget* child);

} // namespace HalcyraUI
