#pragma once

#include "PhotoTemplate.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace corvia {

class PhotoStore;
class PhotoWindowBinding;
class TemplateDropTarget;
class TemplateMenu;
class TemplateSymbolView;

// One template in the sidebar: an 18-point swatch of its background, its name on one line (cut
// short with an ellipsis when the column is narrow) and, for the library's template for new
// photos, the sparkles mark. Photos dropped on it take the template (dropOnTemplate); while such
// a drag hovers the row is tinted with the accent colour. Its context menu is the template's
// menu. The row leaves clicks to the list around it, which selects it.
class TemplateRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int verticalPadding = 2;
    static constexpr int horizontalPadding = 6;
    static constexpr int swatchSide = 18;
    static constexpr qreal swatchCornerRadius = 5;
    static constexpr qreal swatchEdgeOpacity = 0.15;
    static constexpr int spacing = 8;
    static constexpr int markSize = 13;
    static constexpr int minimumHeight = 28;
    static constexpr qreal targetCornerRadius = 6;
    static constexpr qreal targetOpacity = 0.2;

    TemplateRow(
        PhotoStore& store, PhotoWindowBinding& window, const PhotoTemplate& photoTemplate, QWidget* parent = nullptr);
    ~TemplateRow() override;

    const PhotoTemplate& photoTemplate() const { return m_template; }
    void setTemplate(const PhotoTemplate& photoTemplate);
    // Whether the row shows the new-photo mark.
    bool isMarked() const;
    void setMarked(bool marked);
    TemplateSymbolView* mark() const { return m_mark; }

    bool isTargeted() const { return m_targeted; }
    // The name as drawn at the row's current width.
    QString shownName() const;

    // A new context menu for the template, as a secondary click opens it.
    std::unique_ptr<TemplateMenu> contextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRectF swatchRect() const;
    QRect nameRect() const;
    void setTargeted(bool targeted);

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    PhotoTemplate m_template;
    bool m_targeted = false;
    TemplateSymbolView* m_mark;
    TemplateDropTarget* m_drop;
};

} // namespace corvia
