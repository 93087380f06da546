#pragma once

#include <QList>
#include <QWidget>

class QLabel;

namespace InterfaceComponents {
class SymbolView;
}

namespace corvia {

// The page that stands where content would be when there is none: a large symbol, a title, an
// optional description and optional action buttons, centred in the space given and at least
// `minimumHeight` tall. The library uses it for a search without results, a section without
// photos and a library that failed to open.
class EmptyStatePlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr int symbolSize = 40;
    static constexpr int spacing = 8;
    static constexpr int actionsSpacing = 16; // above the buttons
    static constexpr int minimumHeight = 320;
    static constexpr int textMaximumWidth = 360;

    EmptyStatePlaceholder(const QString& symbol, const QString& title, const QString& description = {},
        const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

    // The search placeholder names the search text, which changes while it is shown.
    void setTitle(const QString& title);
    void setDescription(const QString& description);

    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    InterfaceComponents::SymbolView* m_symbol;
    QLabel* m_title;
    QLabel* m_description;
};

} // namespace corvia
