#pragma once

#include "InspectorPresentation.h"

#include <QWidget>

class QVariantAnimation;

namespace InterfaceComponents {

// A view with an inspector column on its trailing side that opens and closes with a short
// animation. The caller drives it through `isPresented` like a two-way binding: setPresented()
// asks for the column, and isPresentedChanged() tells the caller when the column changed the
// request itself (the user closed it, or a waiting request took effect). A request made while the
// column is still opening or closing waits until it has settled, and then the last one wins (see
// InspectorPresentation).
class SettlingInspector : public QWidget {
    Q_OBJECT
public:
    // The column starts settled as `isPresented` asks, without animating. `main` and `inspector`
    // become children of this view.
    SettlingInspector(QWidget* main, QWidget* inspector, bool isPresented, QWidget* parent = nullptr);

    // The caller's side: the request as it stands.
    bool isPresented() const { return m_isPresented; }
    void setPresented(bool value);

    // The column's side: what it is told to show. setShown() is how the column reports, either
    // when its animation ends or when the user closes it through the inspector's own controls.
    bool isShown() const { return m_presentation.presented; }
    void setShown(bool shown);

    const InspectorPresentation& presentation() const { return m_presentation; }
    QWidget* inspector() const { return m_inspector; }
    // The column holding the inspector; its width runs between 0 and the inspector's width.
    QWidget* column() const { return m_column; }

    // How long the column takes to open or close, in milliseconds.
    static constexpr int settleDuration = 200;

signals:
    // The column changed the caller's request to `value` (never emitted for setPresented()).
    void isPresentedChanged(bool value);
    // What the column is told to show changed; a settle towards `shown` begins.
    void shownChanged(bool shown);

private:
    void setPresentation(const InspectorPresentation& presentation);
    void animateColumn();
    void columnSettled();
    void placeColumn(bool open);
    int openWidth() const;

    QWidget* m_inspector = nullptr;
    QWidget* m_column = nullptr;
    QVariantAnimation* m_animation = nullptr;
    bool m_isPresented = false;
    InspectorPresentation m_presentation;
};

} // namespace InterfaceComponents
