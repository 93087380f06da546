#include "NameSearch.h"

#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <memory>

namespace corvia {

namespace {

const UChar* units(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

QByteArray localeId(const QLocale& locale)
{
    // ICU reads "tr_TR" as Qt writes it; the C locale is ICU's root collation.
    if (locale.language() == QLocale::C)
        return QByteArray();
    return locale.name().toLatin1();
}

} // namespace

NameSearch::NameSearch(const QLocale& locale)
    : m_locale(locale)
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(localeId(locale).constData(), &status);
    if (U_FAILURE(status)) {
        ucol_close(m_collator);
        status = U_ZERO_ERROR;
        m_collator = ucol_open("", &status);
    }
    Q_ASSERT(U_SUCCESS(status));
    // Primary strength compares base letters only; normalization makes decomposed accents
    // ("e" followed by a combining acute) weigh the same as composed ones.
    ucol_setStrength(m_collator, UCOL_PRIMARY);
    ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
}

NameSearch::~NameSearch()
{
    closeSearch();
    ucol_close(m_collator);
}

NameSearch& NameSearch::forUserLocale()
{
    static std::unique_ptr<NameSearch> shared;
    const QLocale user;
    if (!shared || shared->locale() != user)
        shared = std::make_unique<NameSearch>(user);
    return *shared;
}

void NameSearch::closeSearch()
{
    if (m_search)
        usearch_close(m_search);
    m_search = nullptr;
}

bool NameSearch::prepare(const QString& text)
{
    if (m_prepared && text == m_text)
        return m_search != nullptr;
    closeSearch();
    m_prepared = true;
    m_text = text;
    // A text that collates equal to nothing (empty, or only marks this strength ignores) is
    // found everywhere, the empty name included; ICU's search is not asked about it.
    m_textIsIgnorable = ucol_strcoll(m_collator, units(m_text), int32_t(m_text.size()), nullptr, 0) == UCOL_EQUAL;
    if (m_textIsIgnorable)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // The search needs some text to start with; its own pattern will do until the first name.
    m_search = usearch_openFromCollator(
        units(m_text), int32_t(m_text.size()), units(m_text), int32_t(m_text.size()), m_collator, nullptr, &status);
    if (U_FAILURE(status))
        closeSearch();
    return m_search != nullptr;
}

bool NameSearch::contains(const QString& name, const QString& text)
{
    if (!prepare(text))
        return m_textIsIgnorable;
    if (name.isEmpty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    usearch_setText(m_search, units(name), int32_t(name.size()), &status);
    if (U_FAILURE(status))
        return false;
    const int32_t found = usearch_first(m_search, &status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

} // namespace corvia
