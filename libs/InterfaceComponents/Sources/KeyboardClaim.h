#pragma once

#include "AncestorChain.h"

#include <QPointer>
#include <QWidget>

namespace InterfaceComponents {

// An invisible view that, when it first appears in a window, gives the keyboard to the editable
// text field or text editor it overlaps most, and gives the keyboard up again if it is removed
// from the window while that field still has it. It claims at most once in its life. Clicks pass
// through it, and it is no accessibility element.
class KeyboardClaim;
KeyboardClaim* takesKeyboardOnAppear(QWidget* view);

class KeyboardClaim : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardClaim(QWidget* parent = nullptr);
    ~KeyboardClaim() override;

    bool hasClaimed() const { return m_hasClaimed; }
    // The control that received the keyboard, while it exists.
    QWidget* field() const { return m_field; }

    // The editable, visible and enabled QLineEdit, QTextEdit or QPlainTextEdit of `window` whose
    // area overlaps `claimArea` (window coordinates) most; the first one met in a walk of the
    // window (each widget before its children, children in order) wins a tie. A control must
    // overlap the area to be chosen; none does: null.
    static QWidget* bestCandidate(QWidget* window, const QRect& claimArea);

    // True when the keyboard focus of `window` is `control`, a widget inside it, or its focus
    // proxy.
    static bool holdsKeyboard(QWidget* window, QWidget* control);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowMayHaveChanged();
    void claim();
    void giveUpKeyboard();

    friend KeyboardClaim* takesKeyboardOnAppear(QWidget* view);

    bool m_coversParent = false; // kept at the size of its parent
    bool m_hasClaimed = false;
    QPointer<QWidget> m_field;
    QPointer<QWidget> m_window;
    AncestorChain m_ancestors;
};

// Places a KeyboardClaim over the whole of `view`, kept at its size, so the text controls inside
// `view` compete for the keyboard when it appears.
KeyboardClaim* takesKeyboardOnAppear(QWidget* view);

} // namespace InterfaceComponents
