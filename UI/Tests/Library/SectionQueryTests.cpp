// The section query over a real store: section filters keep library order, and the search
// matches names as a user of the language expects.

#include "NameSearch.h"
#include "SectionQuery.h"
#include "StoreTestSupport.h"

#include <QLocale>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Fixture whose library is built from a list of names for each test, and which lists the names
// that projectsIn keeps for a section, a search and a given NameSearch.
class SectionQueryTest : public StoreTest {
protected:
    // A library whose names exercise the search, newest first; photos named "*" carry an edit.
    void open(const QStringList& names)
    {
        // Replaces the sample library entirely, so only the names passed in exist.
        stored = PhotoLibrary();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QString& name : names) {
            // A trailing star marks an edited photo: "Blue mug*" becomes the name "Blue mug" with
            // the recipe list { 0.4 }, and an unstarred name gets an empty list.
            const bool edited = name.endsWith(QLatin1Char('*'));
            PhotoProject photo
                = samplePhoto(edited ? name.chopped(1) : name, edited ? QList<double> { 0.4 } : QList<double> {});
            // Each photo is created one second before the one listed ahead of it: the first gets
            // now, and the third, added when two are stored, gets now minus 2 s.
            photo.created = now.addSecs(-stored.projects.size());
            stored.projects.append(photo);
        }
        openStore();
    }
    QStringList shown(const LibrarySection& section, const QString& search, NameSearch& names)
    {
        QStringList result;
        // The names are collected in the order projectsIn returns them, so every comparison also
        // checks order.
        for (const PhotoProject& photo : projectsIn(*store, section, search, names))
            result << photo.name;
        return result;
    }
    QUuid idOf(const QString& name) const
    {
        // Returns the first photo with that exact name, or a null QUuid when none matches.
        for (const PhotoProject& photo : store->library().projects)
            if (photo.name == name)
                return photo.id;
        return {};
    }
};

} // namespace

TEST_F(SectionQueryTest, SearchFoldsCaseAndAccentsInTheUsersLanguage)
{
    // "Cafe\u0301" spells the accent as a combining mark; "İ" and "ı" are Turkish letters.
    open({ QStringLiteral("Café"), QStringLiteral("Cafe\u0301 au lait"), QStringLiteral("Mug"),
        QStringLiteral("İstanbul"), QStringLiteral("Isparta"), QStringLiteral("ıslak"), QStringLiteral("Résumé"),
        QString() });
    // Every name in library order; the empty last name leaves the trailing ", " that join
    // produces, so cases that keep the whole section must match it exactly.
    const QString all = QStringLiteral("Café, Cafe\u0301 au lait, Mug, İstanbul, Isparta, ıslak, Résumé, ");
    NameSearch english(QLocale(QLocale::English, QLocale::UnitedStates));
    NameSearch turkish(QLocale(QLocale::Turkish, QLocale::Turkey));

    // names is a reference, so each case searches with one of the two locale-bound NameSearch
    // objects above.
    const struct {
        const char* name;
        QString search;
        NameSearch& names;
        QString expected;
    } cases[] = {
        { "accents and case fold", QStringLiteral("cafe"), english, QStringLiteral("Café, Cafe\u0301 au lait") },
        { "a search with its accent finds the plain name too", QStringLiteral("CAFÉ"), english,
            QStringLiteral("Café, Cafe\u0301 au lait") },
        { "white space and line breaks are trimmed", QStringLiteral("  mug \n"), english, QStringLiteral("Mug") },
        { "inner spaces count", QStringLiteral("e au"), english, QStringLiteral("Cafe\u0301 au lait") },
        { "only spaces and line breaks keep the section", QStringLiteral(" \t\r\n\u2028 "), english, all },
        { "an empty search keeps the section", QString(), english, all },
        { "only a combining mark weighs nothing", QStringLiteral("\u0301"), english, all },
        { "no match", QStringLiteral("lamp"), english, QString() },
        { "middle of a word", QStringLiteral("sum"), english, QStringLiteral("Résumé") },
        // Dotted capital I is i in both languages; dotless ı is I only in Turkish.
        { "dotted capital in English", QStringLiteral("istanbul"), english, QStringLiteral("İstanbul") },
        { "dotted capital in Turkish", QStringLiteral("istanbul"), turkish, QStringLiteral("İstanbul") },
        { "dotless i in English", QStringLiteral("ısparta"), english, QString() },
        { "dotless i in Turkish", QStringLiteral("ısparta"), turkish, QStringLiteral("Isparta") },
        { "capital I in Turkish is not i", QStringLiteral("ISTANBUL"), turkish, QString() },
        { "capital I in English is i", QStringLiteral("ISTANBUL"), english, QStringLiteral("İstanbul") },
        { "capital I finds dotless in Turkish", QStringLiteral("ISLAK"), turkish, QStringLiteral("ıslak") },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Compared as std::string so that a failure prints both lists as readable text.
        EXPECT_EQ(shown(LibrarySection::all(), test.search, test.names).join(", ").toStdString(),
            test.expected.toStdString());
    }
}

TEST_F(SectionQueryTest, SectionsKeepLibraryOrder)
{
    open({ QStringLiteral("Blue mug*"), QStringLiteral("Red mug"), QStringLiteral("Lamp"), QStringLiteral("Green mug*"),
        QStringLiteral("Chair") });
    // Marked in an order different from the library's, so the attention section must reorder them
    // as Blue mug, Red mug, Chair.
    PhotoStoreTestAccess::markNeedsAttention(*store, { idOf("Chair"), idOf("Blue mug"), idOf("Red mug") });
    // A mark for a photo that no longer exists shows nothing.
    PhotoStoreTestAccess::markNeedsAttention(*store, { QUuid::createUuid() });
    NameSearch english(QLocale(QLocale::English, QLocale::UnitedStates));

    // A template page with a fresh id keeps all five photos, like the all section; searches of
    // spaces alone leave a section unfiltered.
    const struct {
        LibrarySection section;
        QString search;
        const char* expected;
    } cases[] = {
        { LibrarySection::all(), {}, "Blue mug, Red mug, Lamp, Green mug, Chair" },
        { LibrarySection::templatePage(QUuid::createUuid()), {}, "Blue mug, Red mug, Lamp, Green mug, Chair" },
        { LibrarySection::unedited(), {}, "Red mug, Lamp, Chair" },
        { LibrarySection::attention(), {}, "Blue mug, Red mug, Chair" },
        { LibrarySection::unedited(), QStringLiteral("MUG"), "Red mug" },
        { LibrarySection::attention(), QStringLiteral(" mug"), "Blue mug, Red mug" },
        { LibrarySection::attention(), QStringLiteral("   "), "Blue mug, Red mug, Chair" },
    };
    for (const auto& test : cases) {
        // The trace joins the section's identifier and the search so a failing case can be told
        // apart.
        SCOPED_TRACE(test.section.identifier().toStdString() + " / " + test.search.toStdString());
        EXPECT_EQ(shown(test.section, test.search, english).join(", ").toStdString(), test.expected);
    }
}

TEST_F(SectionQueryTest, TheUsersSearchFollowsTheDefaultLocale)
{
    open({ QStringLiteral("Isparta") });
    // The current default is kept and restored before the checks, so a failed expectation cannot
    // leave Turkish or British English as the default for later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // No NameSearch is passed here, so the search uses the default locale: "ısparta" finds
    // "Isparta" once under Turkish and nothing under British English.
    const qsizetype inTurkish = projectsIn(*store, LibrarySection::all(), QStringLiteral("ısparta")).size();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const qsizetype inEnglish = projectsIn(*store, LibrarySection::all(), QStringLiteral("ısparta")).size();
    QLocale::setDefault(before);
    EXPECT_EQ(inTurkish, 1);
    EXPECT_EQ(inEnglish, 0);
}
