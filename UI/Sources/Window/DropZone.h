#pragma once

#include "PhotoTemplate.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace corvia {

class PhotoStore;
struct PhotoWindowState;
class PhotoWindowBinding;
class TemplateDropTarget;
class TemplateSymbolView;

// The template page's large drop target: photos, files or folders dropped on it take the
// template (dropOnTemplate), and its two buttons open the photo picker or the file importer for
// an import with the template. While a drag it accepts hovers, it is tinted with the accent
// colour, its dashed border turns to the accent colour and the tray symbol fills.
class DropZone : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 14;
    static constexpr int padding = 32;
    static constexpr int minimumHeight = 240;
    static constexpr int symbolSize = 40;
    static constexpr int descriptionMaximumWidth = 460;
    static constexpr int buttonSpacing = 12;
    static constexpr qreal cornerRadius = 24;
    static constexpr qreal fillOpacity = 0.12;
    static constexpr qreal borderWidth = 2;
    static constexpr qreal dashLength = 10;
    static constexpr qreal gapLength = 7;
    static constexpr qreal idleBorderOpacity = 0.5;
    // The highlight eases in and out over this many milliseconds.
    static constexpr int highlightDuration = 150;

    DropZone(
        PhotoStore& store, PhotoWindowBinding& window, const PhotoTemplate& photoTemplate, QWidget* parent = nullptr);

    void setTemplate(const PhotoTemplate& photoTemplate);
    bool isTargeted() const { return m_targeted; }
    void setTargeted(bool targeted);

    TemplateSymbolView* symbol() const { return m_symbol; }
    QPushButton* photosButton() const { return m_photos; }
    QPushButton* filesButton() const { return m_files; }

signals:
    void targetedChanged(bool targeted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void choose(bool PhotoWindowState::*picker);

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    PhotoTemplate m_template;
    bool m_targeted = false;
    TemplateSymbolView* m_symbol;
    QPushButton* m_photos;
    QPushButton* m_files;
    // How far the highlight has come in, from 0 (clear) to 1 (targeted).
    qreal m_highlight = 0;
    QVariantAnimation* m_fade;
    TemplateDropTarget* m_drop;
};

} // namespace corvia
