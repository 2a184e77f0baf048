// A thousand presses of "Redraw Diagram" in one process, with gamma texts that
// draw and texts that end in a floating-point error, "Gamut Only" on and off,
// and the window repainted after each. Resident memory (VmRSS) after the first
// redraw and after the last may differ by at most 1 MiB; the growth is the
// counter rss_growth_kib.
//
//   build/soak_bench

#include "window/Application.h"
#include "window/Chart.h"
#include "window/Dialogs.h"
#include "base/SysUtils.h"
#include "window/TForm1.h"

#include <QByteArray>
#include <QCheckBox>
#include <QLineEdit>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// VmRSS from /proc/self/status, in KiB; -1 when it cannot be read.
long ResidentKiB()
{
    std::FILE* Status = std::fopen("/proc/self/status", "r");
    if (!Status)
        return -1;
    long KiB = -1;
    char Line[256];
    while (std::fgets(Line, sizeof Line, Status))
        if (std::sscanf(Line, "VmRSS: %ld kB", &KiB) == 1)
            break;
    std::fclose(Status);
    return KiB;
}

// An odd number of texts, so that with "Gamut Only" alternating every text
// is drawn both ways.
const char* const GammaTexts[] = {"1", "2.2", "0.45", "abc", "0", "1e400", "-1", "", "1.8", "1e-310", " 2.4 "};
static_assert(std::size(GammaTexts) % 2 == 1);

constexpr int Redraws = 1000;
constexpr long AllowedGrowthKiB = 1024;

// Returns whether the redraw raised a floating-point error.
bool Redraw(int Index)
{
    Form1->Edit1->setText(QString::fromLatin1(GammaTexts[Index % std::size(GammaTexts)]));
    Form1->CheckBox1->setChecked(Index % 2 == 1);
    bool Failed = false;
    try {
        Form1->BitBtn1Click(nullptr);
    } catch (const EMathError&) {
        Failed = true;
    }
    Application->ProcessMessages();  // repaint the chart
    return Failed;
}

void BM_SoakRedraws(benchmark::State& State)
{
    long First = 0, Last = 0;
    int Failures = 0;
    for (auto _ : State) {
        Failures = Redraw(0);
        First = ResidentKiB();
        for (int i = 1; i < Redraws; ++i)
            Failures += Redraw(i);
        Last = ResidentKiB();
    }
    if (First < 0 || Last < 0) {
        State.SkipWithError("VmRSS cannot be read from /proc/self/status");
        return;
    }
    const long Growth = Last - First;
    State.counters["rss_first_kib"] = double(First);
    State.counters["rss_last_kib"] = double(Last);
    State.counters["rss_growth_kib"] = double(Growth);
    State.counters["failed_redraws"] = Failures;
    if (Growth > AllowedGrowthKiB)
        State.SkipWithError("resident memory grew by more than 1 MiB over the redraws");
}
BENCHMARK(BM_SoakRedraws)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    TApplication App(argc, argv);
    SetMessageSink([](const QString&, const QString& Text, QMessageBox::Icon) {
        std::fprintf(stderr, "soak_bench: %s\n", qPrintable(Text));
    });
    App.Initialize();
    App.CreateForm(Form1);
    Form1->show();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
