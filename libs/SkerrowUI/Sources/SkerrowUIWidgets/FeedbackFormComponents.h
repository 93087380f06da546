#pragma once

#include "FeedbackNotice.h"
#include "FeedbackReport.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;

namespace InterfaceComponents {
class SymbolView;
}

// The small views the feedback form is built from. They read the report and follow its change
// signals; none keeps a state of its own.
namespace SkerrowUI {

namespace FeedbackFormMetrics {
// The widest an explanatory text under a control may be, at the standard subheadline size.
inline constexpr qreal footerWidth = 385;
// The subheadline size the footer width is measured at.
inline constexpr qreal standardSubheadlinePixels = 11;
// The warning symbol of a notice line.
inline constexpr int noticeSymbolSize = 13;
inline constexpr int noticeSpacing = 6;
// Space between the toggle's title and its detail text.
inline constexpr int toggleDetailSpacing = 2;
// The outline of framed areas.
inline constexpr qreal edgeWidth = 1;
// The colour of a notice line.
inline constexpr QRgb noticeRed = 0xffd70015;
} // namespace FeedbackFormMetrics

// The colour of separators and unemphasised outlines: the text colour, faint enough to frame
// without drawing attention.
QColor separatorColor(const QPalette& palette);

// The footer width scaled like the subheadline text: grows with larger text, never wider for
// smaller text than the text needs.
qreal sectionFooterMeasure();
// Lets `label` wrap within the footer width and grow only in height.
void applySectionFooterMeasure(QLabel* label);

// One warning line: a red triangle and the notice's text, wrapping to as many lines as it needs.
// Title and symbol are one accessible element named by `identifier`.
class FeedbackNoticeLine : public QWidget {
    Q_OBJECT
public:
    FeedbackNoticeLine(const FeedbackNotice& notice, const QString& identifier, QWidget* parent = nullptr);

    void setNotice(const FeedbackNotice& notice);
    QLabel* textLabel() const { return m_text; }

private:
    InterfaceComponents::SymbolView* m_symbol = nullptr;
    QLabel* m_text = nullptr;
};

// What a report carries, in muted text within the footer width.
class FeedbackDisclosure : public QLabel {
    Q_OBJECT
public:
    explicit FeedbackDisclosure(bool sharesDiagnostics, QWidget* parent = nullptr);
};

// The per-report choice to include diagnostics, bound both ways to the report; usable only while
// the report is being edited.
class IncludeDiagnosticsToggle : public QWidget {
    Q_OBJECT
public:
    explicit IncludeDiagnosticsToggle(std::shared_ptr<FeedbackReport> report, QWidget* parent = nullptr);

    QCheckBox* checkBox() const { return m_check; }
    QLabel* detailLabel() const { return m_detail; }

private:
    void update();

    std::shared_ptr<FeedbackReport> m_report;
    QCheckBox* m_check = nullptr;
    QLabel* m_detail = nullptr;
};

// "3 of 10 items, 12 MB of 1 GB" in muted text. Its digits keep one width, so the line doesn't
// jitter while attachments come and go.
class MediaUsage : public QLabel {
    Q_OBJECT
public:
    MediaUsage(std::int64_t items, std::int64_t bytes, QWidget* parent = nullptr);
    void setUsage(std::int64_t items, std::int64_t bytes);
};

// The usage, limit and media problem lines of a report, added in that order to the caller's
// layout (the caller owns the arrangement); each line shows only when it has something to say.
class MediaStatus : public QObject {
    Q_OBJECT
public:
    MediaStatus(std::shared_ptr<FeedbackReport> report, bool showsUsage, QBoxLayout* layout, QWidget* parent);

    MediaUsage* usageLine() const { return m_usage; }
    QLabel* limitLine() const { return m_limit; }
    FeedbackNoticeLine* problemLine() const { return m_problem; }

private:
    void update();

    std::shared_ptr<FeedbackReport> m_report;
    bool m_showsUsage = false;
    MediaUsage* m_usage = nullptr;
    QLabel* m_limit = nullptr;
    FeedbackNoticeLine* m_problem = nullptr;
};

// A 1-pixel outline drawn inside the rounded rectangle of the widget it lies over: the muted
// text colour when borders are to be shown, the separator colour otherwise. Clicks go through
// it. It follows its target's size.
class FeedbackEdge : public QWidget {
    Q_OBJECT
public:
    // `showsBorders` unset follows the desktop's show-borders setting, which Qt does not expose:
    // it reads as off.
    FeedbackEdge(QWidget* target, qreal cornerRadius, std::optional<bool> showsBorders = std::nullopt);

    bool bordersShown() const;
    QColor strokeColor() const;
    void setSystemShowsBorders(bool shows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius = 0;
    std::optional<bool> m_showsBorders;
    bool m_systemShowsBorders = false;
};

} // namespace SkerrowUI
