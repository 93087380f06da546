#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace corvia {

class SheetSection;

// The library inspector's grouped form: sections (SheetSection) one under the other on the
// window's background, scrolling vertically when they do not fit and never horizontally, so
// every row is as wide as the inspector column.
class InspectorForm : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int margin = 12;
    static constexpr int sectionSpacing = 16;

    explicit InspectorForm(QWidget* parent = nullptr);
    // A form that fills `view` edge to edge, as the body of an inspector view.
    static InspectorForm* filling(QWidget* view);

    // Adds the section at the end of the form, which owns it from then on.
    void addSection(SheetSection* section);
    // Adds a widget that holds sections of its own (the batch controls) at the end of the form.
    void addWidget(QWidget* widget);

private:
    QVBoxLayout* m_column;
};

} // namespace corvia
