// The built Rekindo program, copied into a folder of its own with or without a stand-in editor
// (a shell script that records each start) beside it.
#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr qint64 kPauseMs = 5000;
// Generous: the sanitizer builds start slowly. Only an upper bound for a hung program.
constexpr int kEndTimeoutMs = 60000;

QString ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

class RekindoProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(REKINDO_PATH), rekindo_));
    }

    // The stand-in appends its argument count to the marker file, one line per start.
    void PutStandInEditorBeside() {
        QFile script(folder_.filePath(QStringLiteral("KelvaneV7.exe")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$#\" >> '%1'\n").arg(marker_).toUtf8());
        script.close();
        ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner));
    }

    // Runs Rekindo to its end and checks that it ended normally, and not before the pause.
    void RunToEnd() {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        // Started from elsewhere: Rekindo must find the editor by its own location.
        process.setWorkingDirectory(QDir::tempPath());
        QElapsedTimer sinceStart;
        sinceStart.start();
        process.start(rekindo_, {});
        ASSERT_TRUE(process.waitForStarted());
        ASSERT_TRUE(process.waitForFinished(kEndTimeoutMs));
        EXPECT_GE(sinceStart.elapsed(), kPauseMs);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        errors_ = process.readAllStandardError();
    }

    QTemporaryDir folder_;
    const QString rekindo_ = folder_.filePath(QStringLiteral("Rekindo"));
    const QString marker_ = folder_.filePath(QStringLiteral("marker"));
    QByteArray errors_;
};

TEST_F(RekindoProgram, StartsTheEditorBesideItOnceWithoutArgumentsThenEnds) {
    PutStandInEditorBeside();
    RunToEnd();
    // The editor runs on its own and may write only after Rekindo ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker_); }, kEndTimeoutMs));
    EXPECT_EQ(ReadAll(marker_), QStringLiteral("0\n"));
}

TEST_F(RekindoProgram, EndsSilentlyWithoutEditor) {
    RunToEnd();
    // Qt's own start-up notes may appear; nothing about the missing editor.
    EXPECT_FALSE(errors_.contains("KelvaneV7")) << errors_.constData();
}

}  // namespace
