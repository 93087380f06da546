#pragma once

#include "SystemSymbol.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace InterfaceComponents {

// Shows one symbol image at a glyph size, centred in the widget. Without a colour of its own it
// is drawn in the accent colour of its palette at paint time, so it follows palette changes.
// Symbols are decoration: the widget takes no focus and the views that use it carry the text.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& name, int glyphSize, std::optional<QColor> color = std::nullopt,
        SystemSymbol::Weight weight = SystemSymbol::Weight::regular, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    int glyphSize() const { return m_glyphSize; }
    // The colour the symbol is drawn in now: its own, else the accent colour.
    QColor effectiveColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_name;
    int m_glyphSize = 0;
    std::optional<QColor> m_color;
    SystemSymbol::Weight m_weight = SystemSymbol::Weight::regular;
};

} // namespace InterfaceComponents
