#pragma once

#include <QLocale>
#include <QString>

struct UCollator;
struct UStringSearch;

namespace corvia {

// Containment of a search text in a name the way a user of `locale` expects it: case and
// accents are ignored ("cafe" finds "Café", composed or not), and the letters are those of the
// user's language (in Turkish, dotless "ı" is the lower case of "I", so "ısparta" finds "Isparta"
// there and not in English). Built on ICU's collation-based string search at primary strength;
// QString::contains cannot do this, as it keeps accents apart.
//
// The collator is opened once per instance and reused for every search; the prepared search for
// the last search text is reused too, so filtering many names by one text costs one set-up.
// Not thread-safe: each thread needs its own instance.
class NameSearch {
public:
    explicit NameSearch(const QLocale& locale);
    ~NameSearch();
    NameSearch(const NameSearch&) = delete;
    NameSearch& operator=(const NameSearch&) = delete;

    // The instance for the user's locale (QLocale()), for the GUI thread. It is opened again
    // when the default locale has changed since the last call.
    static NameSearch& forUserLocale();

    const QLocale& locale() const { return m_locale; }

    // True when `name` contains `text`. A text that weighs nothing at this strength (the empty
    // text, or only combining marks) is contained in every name, the empty one included.
    bool contains(const QString& name, const QString& text);

private:
    bool prepare(const QString& text);
    void closeSearch();

    QLocale m_locale;
    UCollator* m_collator = nullptr;
    UStringSearch* m_search = nullptr;
    // The search text the prepared search looks for (ICU keeps a pointer to it).
    QString m_text;
    bool m_prepared = false;
    bool m_textIsIgnorable = false;
};

} // namespace corvia
