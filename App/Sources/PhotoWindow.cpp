/*
 * Sizes the photo window. Given a photo's UUID it fills the window with that photo's editor; a
 * null UUID leaves an empty placeholder, and content() stays null.
 */
#include "PhotoWindow.h"

#include "PhotoEditorWindow.h"

namespace corvia {

PhotoWindow::PhotoWindow(PhotoStore& store, const QUuid& projectId, FocusedValues* focused, QWidget* parent)
    : QMainWindow(parent)
    , m_projectId(projectId)
{
    setObjectName(QStringLiteral("photo"));
    setWindowTitle(QStringLiteral("Photo"));
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);
    if (projectId.isNull()) {
        setCentralWidget(new QWidget(this));
        return;
    }
    m_content = new PhotoEditorWindow(store, projectId, focused, this);
    setCentralWidget(m_content);
}

} // namespace corvia
