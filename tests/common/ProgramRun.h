// Runs the built program (its path is OSTRIVAL_PROGRAM) with no standard input
// and collects its exit code and what it printed.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

struct ProgramRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

inline ProgramRun RunProgram(const QStringList& Arguments)
{
    QProcess Process;
    Process.setProgram(QStringLiteral(OSTRIVAL_PROGRAM));
    Process.setArguments(Arguments);
    Process.setStandardInputFile(QProcess::nullDevice());
    Process.start();
    ProgramRun Result;
    if (!Process.waitForFinished(120000) || Process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "ostrival did not finish normally: " << Process.errorString().toStdString();
        Process.kill();
        Process.waitForFinished();
        return Result;
    }
    Result.ExitCode = Process.exitCode();
    Result.Out = QString::fromLocal8Bit(Process.readAllStandardOutput());
    Result.Err = QString::fromLocal8Bit(Process.readAllStandardError());
    return Result;
}
