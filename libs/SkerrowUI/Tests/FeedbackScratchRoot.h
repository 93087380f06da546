#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Points the user's private temporary folder at a fresh folder for one test, so that scratch
// folders of the tests never meet those of a running application.
class FeedbackScratchRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_previous); }

private:
    QTemporaryDir m_runtime;
    QByteArray m_previous;
};
