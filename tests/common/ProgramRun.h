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

// Runs Program in WorkingFolder (the test's own when empty).
inline ProgramRun RunProgram(const QString& Program, const QStringList& Arguments, const QString& WorkingFolder = {})
{
    QProcess Process;
    Process.setProgram(Program);
    Process.setArguments(Arguments);
    Process.setWorkingDirectory(WorkingFolder);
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

// Runs the built program.
inline ProgramRun RunProgram(const QStringList& Arguments)
{
    return RunProgram(QStringLiteral(OSTRIVAL_PROGRAM), Arguments);
}
