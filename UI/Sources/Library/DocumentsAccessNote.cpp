/*
 * Chooses which notice, if any, to show from the store's ready state and Documents access, and
 * swaps it in whenever either signal fires. kindFor maps the state to a Kind. refresh rebuilds the
 * single PermissionNotice child only when the kind changes or the notice has gone. It then hides
 * the whole widget when there is nothing to say.
 */
#include "DocumentsAccessNote.h"

#include "LibrarySymbols.h"
#include "PermissionNotice.h"
#include "PhotoStore.h"
#include "TextStyle.h"
#include "WarningColor.h"

#include <QVBoxLayout>

namespace corvia {

namespace {

using PermissionKit::PermissionState;

DocumentsAccessNote::Kind kindFor(const PhotoStore& store)
{
    // An open library, or access not read yet (no value), needs no note, whatever the access state
    // says.
    if (store.isReady() || !store.documentsAccess())
        return DocumentsAccessNote::Kind::none;
    switch (*store.documentsAccess()) {
    case PermissionState::notDetermined:
        return DocumentsAccessNote::Kind::notDetermined;
    case PermissionState::denied:
    case PermissionState::needsRelaunch:
        return DocumentsAccessNote::Kind::refused;
    case PermissionState::granted:
        break;
    }
    // Reached for granted, and for any value outside the listed states.
    return DocumentsAccessNote::Kind::none;
}

} // namespace

// "›" is U+203A between plain spaces.
QString DocumentsAccessNote::notDeterminedText()
{
    return QStringLiteral("Corvia keeps your photos in Documents \u203A Corvia. When you add your first photos, Corvia "
                          "checks that it can use that folder.");
}

QString DocumentsAccessNote::refusedText()
{
    return QStringLiteral("Corvia keeps your photos in Documents \u203A Corvia, but your user account cannot read "
                          "or write that folder. Show it in the file manager to change its permissions.");
}

DocumentsAccessNote::DocumentsAccessNote(PhotoStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&store, &PhotoStore::isReadyChanged, this, &DocumentsAccessNote::refresh);
    connect(&store, &PhotoStore::documentsAccessChanged, this, &DocumentsAccessNote::refresh);
    // Calling refresh once here sets the initial notice before any signal arrives.
    refresh();
}

void DocumentsAccessNote::refresh()
{
    const Kind kind = kindFor(m_store);
    // m_notice is a QPointer, so a notice deleted elsewhere reads as null and is rebuilt even
    // though the kind is unchanged.
    if (kind == m_kind && (kind == Kind::none || m_notice))
        return;
    m_kind = kind;
    // Deleting through the QPointer leaves it null. A change to none therefore ends with no
    // notice, and nothing is added below. For example, going from notDetermined to refused deletes
    // the plain notice, builds the warning and adds it to the layout.
    delete m_notice;
    if (kind == Kind::notDetermined)
        m_notice = new InterfaceComponents::PermissionNotice(
            drawnSymbol(QStringLiteral("hand.raised"), QStringLiteral("lock")),
            InterfaceComponents::secondaryTextColor(palette()), notDeterminedText(),
            QStringLiteral("corvia.library.documents-note"), {}, this);
    else if (kind == Kind::refused)
        m_notice = new InterfaceComponents::PermissionNotice(QStringLiteral("exclamationmark.triangle.fill"),
            warningColor(), refusedText(), QStringLiteral("corvia.library.documents-refused"), {}, this);
    if (m_notice)
        layout()->addWidget(m_notice);
    // Hiding the widget for none keeps the empty layout from taking space under the heading.
    setVisible(kind != Kind::none);
}

} // namespace corvia
