/*
 * Derives a sheet's identity string from whichever variant alternative it holds. The export's UUID
 * texts are sorted before joining because QSet order is unspecified, so the same photos always
 * give the same id.
 */
#include "WindowSheet.h"

#include "UuidText.h"

#include <QStringList>

#include <algorithm>

namespace corvia {

QString WindowSheet::id() const
{
    if (const auto* sheet = std::get_if<Export>(&value)) {
        QStringList texts;
        texts.reserve(sheet->photos.size());
        for (const QUuid& photo : sheet->photos)
            texts << Platform::uuidText(photo);
        std::sort(texts.begin(), texts.end());
        return QStringLiteral("export-") + texts.join(QString());
    }
    if (const auto* sheet = std::get_if<RenameTemplate>(&value))
        return QStringLiteral("rename-template-") + Platform::uuidText(sheet->templateId);
    // SaveTemplate is the only alternative left here, so std::get cannot throw.
    return QStringLiteral("save-template-") + Platform::uuidText(std::get<SaveTemplate>(value).photo);
}

} // namespace corvia
