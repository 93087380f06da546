#pragma once

#include "FeedbackMediaFixtures.h"
#include "FeedbackPreparation.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <variant>

// A folder of source files and a report folder beside them, for the preparation tests. Skips
// the test when one of the command line tools that check the results is missing.
class FeedbackPreparationTest : public ::testing::Test {
protected:
    void requireTools(std::initializer_list<const char*> tools)
    {
        ASSERT_TRUE(m_folder.isValid());
        for (const char* tool : tools)
            if (!FeedbackMediaFixtures::hasTool(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is missing; scripts/setup installs it";
    }

    QString source(const QString& name) const { return m_folder.filePath(name); }
    SkerrowUI::FeedbackFiles::Directory report() const { return { m_folder.filePath(QStringLiteral("report")) }; }
    QStringList reportFiles() const { return QDir(report().path).entryList(QDir::Files); }

    // The prepared attachment; a failure ends the test.
    static SkerrowUI::FeedbackMedia::Prepared preparedOf(SkerrowUI::FeedbackMedia::Result result)
    {
        if (!std::holds_alternative<SkerrowUI::FeedbackMedia::Prepared>(result))
            throw std::runtime_error("preparation failed");
        return std::get<SkerrowUI::FeedbackMedia::Prepared>(std::move(result));
    }
    static std::optional<SkerrowUI::FeedbackMedia::Failure> failureOf(const SkerrowUI::FeedbackMedia::Result& result)
    {
        if (const auto* failure = std::get_if<SkerrowUI::FeedbackMedia::Failure>(&result))
            return *failure;
        return std::nullopt;
    }
    static QString fileOf(const SkerrowUI::FeedbackMedia::Prepared& prepared)
    {
        return prepared.attachment.file.toLocalFile();
    }

    QTemporaryDir m_folder;
};
