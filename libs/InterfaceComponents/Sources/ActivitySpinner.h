#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace InterfaceComponents {

// An indeterminate progress spinner: a ring of spokes whose brightest spoke goes round while
// the widget is visible. The small control size is 16 pixels square, the regular one 24.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(int side = smallSide, QWidget* parent = nullptr);

    static constexpr int smallSide = 16;
    static constexpr int regularSide = 24;
    static constexpr int spokeCount = 12;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_side;
    int m_step = 0;
    QBasicTimer m_timer;
};

} // namespace InterfaceComponents
