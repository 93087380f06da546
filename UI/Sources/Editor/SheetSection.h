#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace corvia {

// One section of a sheet's grouped form: an optional header above a rounded plate that holds
// the section's rows, and an optional footer of secondary text under it.
class SheetSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int plateRadius = 8;
    static constexpr int platePadding = 10;
    static constexpr int rowSpacing = 8;
    static constexpr int captionGap = 4;
    static constexpr qreal plateEdgeOpacity = 0.12;
    // The header and footer start where the plate's rows start.
    static constexpr int captionIndent = platePadding;

    explicit SheetSection(const QString& header = {}, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // The footer label, made on first use.
    QLabel* footer();
    QLabel* header() const { return m_header; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_header = nullptr;
    QLabel* m_footer = nullptr;
    QWidget* m_plate;
    QVBoxLayout* m_rows;
    QVBoxLayout* m_column;
};

} // namespace corvia
