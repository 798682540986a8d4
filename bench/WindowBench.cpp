// The two commands in the real window, in a real X server: from the click until the window shows
// what the command left behind (its handler has ended and the text area has taken the list).
// handler_ms is the part up to the end of the handler alone.

#include "BoxCloser.h"
#include "TempFolder.h"

#include "ui/Unit1.h"
#include "vcl/Application.h"

#include <benchmark/benchmark.h>

#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<TForm1> ShownForm()
{
    auto form = std::make_unique<TForm1>();
    form->Show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qFatal("the window was not shown");
    Settle();
    return form;
}

// Returns how long the handler took.
double ClickAndSettle(QWidget* button)
{
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(button, Qt::LeftButton);
    const std::chrono::duration<double, std::milli> handler = std::chrono::steady_clock::now() - start;
    Settle();
    return handler.count();
}

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Generate(benchmark::State& state)
{
    auto form = ShownForm();
    form->Edit1->setText(QString::number(state.range(0)));
    double handler = 0;
    for (auto _ : state)
        handler += ClickAndSettle(form->Button1);
    state.counters["handler_ms"] = handler / static_cast<double>(state.iterations());
    state.counters["peak_RSS_MB"] = PeakResidentMegabytes();
    state.SetLabel(state.range(0) == 5000 ? "target: at most 30 ms" : "target: at most 6 s, peak_RSS_MB at most 800");
}
BENCHMARK(BM_Generate)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state)
{
    const TempFolder folder;

    auto form = ShownForm();
    form->Edit1->setText(QString::number(state.range(0)));
    ClickAndSettle(form->Button1);
    for (auto _ : state)
        CloseBoxesDuring([&] { ClickAndSettle(form->Button2); });
    state.counters["page_MB"] = static_cast<double>(fs::file_size("email.htm")) / 1e6;
    state.SetLabel("target: at most 500 ms, the box closed by the benchmark");
}
BENCHMARK(BM_SaveToFile)->Arg(1'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
