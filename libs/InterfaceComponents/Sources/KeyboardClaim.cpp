#include "KeyboardClaim.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace InterfaceComponents {

namespace {

bool isEditableText(const QWidget* widget)
{
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return !field->isReadOnly();
    if (const auto* editor = qobject_cast<const QTextEdit*>(widget))
        return !editor->isReadOnly();
    if (const auto* editor = qobject_cast<const QPlainTextEdit*>(widget))
        return !editor->isReadOnly();
    return false;
}

QRect rectInWindow(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

void walk(QWidget* window, QWidget* widget, const QRect& claimArea, QWidget*& best, qint64& bestScore)
{
    if (isEditableText(widget) && widget->isVisibleTo(window) && widget->isEnabled()) {
        const QRect overlap = rectInWindow(widget, window).intersected(claimArea);
        const qint64 score = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (score > bestScore) {
            best = widget;
            bestScore = score;
        }
    }
    for (QObject* child : widget->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        // Dialogs and popups parented to the window are windows of their own.
        if (childWidget && !childWidget->isWindow())
            walk(window, childWidget, claimArea, best, bestScore);
    }
}

} // namespace

KeyboardClaim::KeyboardClaim(QWidget* parent)
    : QWidget(parent)
{
    setGeometry(0, 0, 0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_ancestors.follow(this, this);
}

KeyboardClaim::~KeyboardClaim()
{
    // Deleting the claim removes it from its window.
    if (m_window && m_window->isVisible())
        giveUpKeyboard();
}

QWidget* KeyboardClaim::bestCandidate(QWidget* window, const QRect& claimArea)
{
    QWidget* best = nullptr;
    qint64 bestScore = 0;
    walk(window, window, claimArea, best, bestScore);
    return best;
}

bool KeyboardClaim::holdsKeyboard(QWidget* window, QWidget* control)
{
    QWidget* focus = window->focusWidget();
    if (!focus || !control)
        return false;
    return focus == control || control->isAncestorOf(focus) || control->focusProxy() == focus;
}

bool KeyboardClaim::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        m_ancestors.follow(this, this);
        windowMayHaveChanged();
        break;
    case QEvent::Show:
        windowMayHaveChanged();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool KeyboardClaim::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        m_ancestors.follow(this, this);
        windowMayHaveChanged();
    } else if (event->type() == QEvent::Resize && m_coversParent && watched == parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    return false;
}

void KeyboardClaim::windowMayHaveChanged()
{
    QWidget* top = AncestorChain::shownWindow(this);
    if (!top) {
        // Leaving for no window: the keyboard goes back unless the user has moved it elsewhere.
        if (m_window && window() != m_window) {
            giveUpKeyboard();
            m_window = nullptr;
        }
        return;
    }
    m_window = top;
    if (m_hasClaimed || !isVisible())
        return;
    m_hasClaimed = true;
    // After the current round of showing and layout, so every control has its final geometry.
    // A claim deleted meanwhile takes its queued call with it.
    QMetaObject::invokeMethod(this, &KeyboardClaim::claim, Qt::QueuedConnection);
}

void KeyboardClaim::claim()
{
    // The view may have left every window before its turn came; a detached tree is no window,
    // and a focus set there would be taken whenever that tree is next shown.
    QWidget* top = AncestorChain::shownWindow(this);
    if (!top)
        return;
    QWidget* best = bestCandidate(top, rectInWindow(this, top));
    if (!best)
        return;
    best->setFocus(Qt::OtherFocusReason);
    m_field = best;
}

void KeyboardClaim::giveUpKeyboard()
{
    if (m_window && m_field && holdsKeyboard(m_window, m_field))
        m_window->focusWidget()->clearFocus();
}

KeyboardClaim* takesKeyboardOnAppear(QWidget* view)
{
    auto* claim = new KeyboardClaim(view);
    claim->m_coversParent = true;
    claim->setGeometry(view->rect());
    // Behind the view's other children: it draws nothing and lets clicks through anyway.
    claim->lower();
    // A child added to a view already on screen stays hidden until it is shown, and a hidden
    // claim would never claim; on a view not shown yet this only lets it appear with the view.
    claim->show();
    return claim;
}

} // namespace InterfaceComponents
