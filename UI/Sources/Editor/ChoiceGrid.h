#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace corvia {

// A wrapping grid of equal-width choices: as many columns of at least `minimumWidth` as the width
// holds (never more than there are items), every cell stretched to share the whole width, and
// each row as high as its tallest item at that cell width. Rows fill from the left, so a short
// last row leaves its right-hand cells empty.
class ChoiceGrid : public QLayout {
public:
    ChoiceGrid(double minimumWidth, double spacing, double rowSpacing, QWidget* parent = nullptr);
    ~ChoiceGrid() override;

    // The number of columns for `width` and `count` items. k columns fit as soon as the width
    // reaches exactly k × minimumWidth + (k − 1) × spacing; a width that is not positive and
    // finite puts every item in one row.
    int columns(double width, int count) const;
    double cellWidth(double width, int columns) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The contents' height at this contents width.
    double contentHeight(double width) const;
    QList<double> rowHeights(int columns, double cellWidth) const;

    double m_minimumWidth;
    double m_spacing;
    double m_rowSpacing;
    QList<QLayoutItem*> m_items;
};

// A row of choices in a ChoiceGrid with 10 points between rows and 12 points of margin on the
// left and right.
class ChoiceRow : public QWidget {
    Q_OBJECT

public:
    ChoiceRow(double minimumWidth, double spacing, QWidget* parent = nullptr);

    void addChoice(QWidget* choice);
    ChoiceGrid* grid() const { return m_grid; }

private:
    ChoiceGrid* m_grid;
};

} // namespace corvia
