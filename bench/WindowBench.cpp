// The two commands in the real window, in a real X server: from the click until the window shows
// what the command left behind (its handler has ended and the text area has taken the list).
// handler_ms is the part up to the end of the handler alone.

#include "ResidentMemory.h"
#include "support/BoxCloser.h"
#include "support/PaintWatcher.h"
#include "support/TempFolder.h"

#include "address/AddressMaker.h"
#include "ui/Unit1.h"
#include "vcl/Application.h"
#include "vcl/Memo.h"
#include "vcl/MemoReaderEvents.h"
#include "vcl/MemoReaderText.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QEventLoop>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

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

void BM_Generate(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    if (count > TForm1::MaxAddressCount) {
        state.SkipWithError("above the most one Generate makes");
        return;
    }
    auto form = ShownForm();
    form->Edit1->setText(QString::number(count));
    ResidentMemory::ResetPeak();
    const std::size_t before = ResidentMemory::Current();
    double handler = 0;
    for (auto _ : state)
        handler += ClickAndSettle(form->Button1);
    state.counters["handler_ms"] = handler / static_cast<double>(state.iterations());
    state.counters["peak_RSS_MB"] = static_cast<double>(ResidentMemory::Peak()) / 1e6;
    // What the list adds at its peak, against the text it holds.
    state.counters["peak_per_text"] = static_cast<double>(ResidentMemory::Peak() - before) /
                                      static_cast<double>(form->Memo1->Lines().Size());
    state.SetLabel(count == 5000        ? "target: at most 30 ms"
                   : count == 1'000'000 ? "target: at most 80 ms, peak_per_text at most 1.15"
                                        : "target: at most 0.8 s, peak_per_text at most 1.15");
}
BENCHMARK(BM_Generate)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate)->Arg(10'000'000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state)
{
    const TempFolder folder;

    auto form = ShownForm();
    form->Edit1->setText(QString::number(state.range(0)));
    ClickAndSettle(form->Button1);
    for (auto _ : state)
        CloseBoxesDuring([&] { ClickAndSettle(form->Button2); });
    state.counters["page_MB"] = static_cast<double>(fs::file_size("email.htm")) / 1e6;
    state.SetLabel("target: at most 100 ms until the box is up (this includes closing it)");
}
BENCHMARK(BM_SaveToFile)->Arg(1'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The text area's commands, each from the key until the text area has painted what it did.

// A shown window whose text area holds count made-up addresses, as a Generate leaves it.
std::unique_ptr<TForm1> FormWithLines(int count)
{
    auto form = ShownForm();
    form->Memo1->Clear();
    for (int line = 0; line < count; ++line)
        form->Memo1->AddLine(MakeAddress());
    Settle();
    form->Memo1->setFocus();
    return form;
}

// Milliseconds from the keys until the text area has painted.
double KeysUntilPainted(PaintWatcher& watch, const std::function<void()>& keys)
{
    watch.Start();
    const auto start = std::chrono::steady_clock::now();
    keys();
    watch.WaitForPaint();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_SelectAllThenCopy(benchmark::State& state)
{
    auto form = FormWithLines(static_cast<int>(state.range(0)));
    TMemo* memo = form->Memo1;
    PaintWatcher watch(memo->viewport());
    for (auto _ : state) {
        KeysUntilPainted(watch, [&] {
            QTest::keySequence(memo, QKeySequence::SelectAll);
            watch.WaitForPaint();
            QTest::keySequence(memo, QKeySequence::Copy);
        });
        state.PauseTiming();
        memo->Select(0, 0);
        Settle();
        state.ResumeTiming();
    }
    state.SetLabel("target: at most 300 ms");
}
BENCHMARK(BM_SelectAllThenCopy)->Arg(1'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PasteOverAll(benchmark::State& state)
{
    auto form = FormWithLines(static_cast<int>(state.range(0)));
    TMemo* memo = form->Memo1;
    PaintWatcher watch(memo->viewport());
    QTest::keySequence(memo, QKeySequence::SelectAll);
    QTest::keySequence(memo, QKeySequence::Copy);
    for (auto _ : state) {
        state.PauseTiming();
        QTest::keySequence(memo, QKeySequence::SelectAll);
        Settle();
        state.ResumeTiming();
        KeysUntilPainted(watch, [&] { QTest::keySequence(memo, QKeySequence::Paste); });
    }
    state.counters["lines"] = static_cast<double>(memo->LineCount());
    state.SetLabel("target: at most 500 ms");
}
BENCHMARK(BM_PasteOverAll)->Arg(1'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DeleteAllThenUndo(benchmark::State& state)
{
    ResidentMemory::ResetPeak();
    auto form = FormWithLines(static_cast<int>(state.range(0)));
    TMemo* memo = form->Memo1;
    PaintWatcher watch(memo->viewport());
    double deleting = 0;
    double undoing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTest::keySequence(memo, QKeySequence::SelectAll);
        Settle();
        state.ResumeTiming();
        deleting += KeysUntilPainted(watch, [&] { QTest::keyClick(memo, Qt::Key_Delete); });
        undoing += KeysUntilPainted(watch, [&] { QTest::keySequence(memo, QKeySequence::Undo); });
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["delete_ms"] = deleting / iterations;
    state.counters["undo_ms"] = undoing / iterations;
    state.counters["peak_RSS_MB"] = static_cast<double>(ResidentMemory::Peak()) / 1e6;
    state.SetLabel("target: delete_ms and undo_ms at most 200 each, peak_RSS_MB at most 1000");
}
BENCHMARK(BM_DeleteAllThenUndo)->Arg(10'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);

// Another program reading what the text area offers, as a clipboard manager does at every select:
// from the request until xclip has the last byte, with the window's event loop running all along.
// longest_stall_ms is the longest the loop went without coming round, which is how long a ping
// from the window manager may wait; extra_RSS_per_text is the peak the read adds, over the bytes
// of the text. 0 reads the primary selection after Ctrl+A, 1 the clipboard after Ctrl+C.
void BM_SelectionReadByAnotherProgram(benchmark::State& state)
{
    auto form = FormWithLines(static_cast<int>(state.range(0)));
    TMemo* memo = form->Memo1;
    const bool clipboard = state.range(1) == 1;
    QTest::keySequence(memo, QKeySequence::SelectAll);
    if (clipboard)
        QTest::keySequence(memo, QKeySequence::Copy);
    Settle();
    const std::size_t textBytes = memo->Lines().Size();
    const auto expected = static_cast<long long>(textBytes - (memo->Lines().ShownLines() - 1));
    double stall = 0;
    std::size_t extra = 0;
    for (auto _ : state) {
        QProcess reader;
        QEventLoop loop;
        QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
        // A timer due every millisecond comes round as late as a ping would be answered.
        QTimer ticker;
        auto last = std::chrono::steady_clock::now();
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            stall = std::max(stall, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        // The peak starts once the blocks kept for reuse are given back, which Current() counts.
        ResidentMemory::ResetPeak();
        const std::size_t before = ResidentMemory::Current();
        reader.start(
            "sh", {"-c", QString("xclip -o -selection %1 | wc -c").arg(clipboard ? "clipboard" : "primary")});
        ticker.start(1);
        loop.exec();
        extra = std::max(extra, ResidentMemory::Peak() - before);
        if (reader.readAllStandardOutput().trimmed().toLongLong() != expected) {
            state.SkipWithError("xclip did not get the whole text");
            return;
        }
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["extra_RSS_per_text"] = static_cast<double>(extra) / static_cast<double>(textBytes);
    state.SetLabel(std::string(clipboard ? "clipboard" : "primary") +
                   (state.range(0) == 1'000'000 ? "; target: at most 150 ms" : "; target: at most 1.5 s") +
                   ", extra_RSS_per_text at most 2.2");
}
BENCHMARK(BM_SelectionReadByAnotherProgram)
    ->ArgsProduct({{1'000'000, 10'000'000}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// What a screen reader is given with a list of ten million lines: the events of an edit as large as
// one may carry (LargestReaderText characters, removed then put back), and the answers to what a
// reader asks once everything is selected (the selected text, the line at the caret). Qt gives a
// key to the widget when a reader has not answered it within 100 ms, so a reader busy with its
// question must be done well within that.
void BM_ScreenReaderEventsAndAnswers(benchmark::State& state)
{
    auto form = FormWithLines(10'000'000);
    TMemo* memo = form->Memo1;
    const TLineStore& lines = memo->Lines();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(memo);
    QAccessibleTextInterface* text = reader->textInterface();
    const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    const std::size_t from = lines.LineStart(lines.ShownLines() / 2);
    const std::size_t to = PositionOfReaderOffset(lines, ReaderOffset(lines, from) + LargestReaderText);
    const std::string bytes = lines.Text(from, to);
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    double events = 0;
    double eventsLongest = 0;
    double answers = 0;
    double answersLongest = 0;
    // Told as the store tells them, without changing the text.
    TReaderEvents told(memo, [] { return true; });
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        told.TextChanging(lines, TChangeKind::Edit, from, to);
        told.TextChanged(lines, {from, to - from, 0, {}, {}, TChangeKind::Edit});
        told.TextChanging(lines, TChangeKind::Edit, from, from);
        told.TextChanged(lines, {from, 0, to - from, {}, {}, TChangeKind::Edit});
        const double telling = since(start);
        events += telling;
        eventsLongest = std::max(eventsLongest, telling);

        memo->SelectAll();
        start = std::chrono::steady_clock::now();
        int selectionFrom = 0;
        int selectionTo = 0;
        text->selection(0, &selectionFrom, &selectionTo);
        benchmark::DoNotOptimize(text->text(selectionFrom, selectionTo));
        int lineFrom = 0;
        int lineTo = 0;
        benchmark::DoNotOptimize(
            text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &lineFrom, &lineTo));
        const double answered = since(start);
        answers += answered;
        answersLongest = std::max(answersLongest, answered);
    }
    QAccessible::installUpdateHandler(previous);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["events_ms"] = events / iterations;
    state.counters["events_longest_ms"] = eventsLongest;
    state.counters["answers_ms"] = answers / iterations;
    state.counters["answers_longest_ms"] = answersLongest;
    state.SetLabel("target: events_longest_ms at most 10 (the two largest events, built and sent), "
                   "answers_longest_ms well "
                   "under 100");
}
BENCHMARK(BM_ScreenReaderEventsAndAnswers)->Iterations(20)->Unit(benchmark::kMillisecond);

// One key with the caret in the middle of a list of ten million lines, filled once for every key
// and closed before the application object goes.
std::unique_ptr<TForm1> LongList;

enum TKey { TypedCharacter, Enter, Backspace, PageDown, CtrlEnd };

// The key as a person presses it in the text area, and what the benchmarks' labels call it.
void PressKey(TMemo* memo, std::int64_t key)
{
    switch (key) {
    case TypedCharacter:
        QTest::keyClick(memo, Qt::Key_X);
        break;
    case Enter:
        QTest::keyClick(memo, Qt::Key_Return);
        break;
    case Backspace:
        QTest::keyClick(memo, Qt::Key_Backspace);
        break;
    case PageDown:
        QTest::keyClick(memo, Qt::Key_PageDown);
        break;
    case CtrlEnd:
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        break;
    }
}
const char* const KeyNames[] = {"a typed character", "Enter", "Backspace", "PgDn", "Ctrl+End"};

void BM_KeyInALongList(benchmark::State& state)
{
    if (!LongList)
        LongList = FormWithLines(10'000'000);
    TMemo* memo = LongList->Memo1;
    PaintWatcher watch(memo->viewport());
    const std::size_t middle = memo->Lines().LineStart(memo->Lines().ShownLines() / 2) + 3;
    for (auto _ : state) {
        state.PauseTiming();
        memo->Select(middle, middle);
        Settle();
        state.ResumeTiming();
        KeysUntilPainted(watch, [&] { PressKey(memo, state.range(0)); });
    }
    state.SetLabel(std::string(KeyNames[state.range(0)]) + " at 10,000,000 lines; target: at most 5 ms");
}
BENCHMARK(BM_KeyInALongList)
    ->DenseRange(TypedCharacter, CtrlEnd)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

// A shown window whose text area holds a short line, a line of size bytes as a pasted list gives
// it (words and commas, no line break), and a short line after it.
std::unique_ptr<TForm1> FormWithALongLine(std::size_t size)
{
    auto form = ShownForm();
    std::string line(size, 'a');
    for (std::size_t i = 0; i < size; ++i)
        line[i] = i % 9 == 8 ? ',' : static_cast<char>('a' + i % 23);
    form->Memo1->Clear();
    form->Memo1->AddLine("before");
    form->Memo1->AddLine(line);
    form->Memo1->AddLine("after");
    Settle();
    form->Memo1->setFocus();
    return form;
}

// A character, Enter or Backspace at the end of a long line, from the key until painted.
void BM_KeyAtTheEndOfALongLine(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    auto form = FormWithALongLine(size);
    TMemo* memo = form->Memo1;
    PaintWatcher watch(memo->viewport());
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t end = memo->Lines().LineEnd(1);
        memo->Select(end, end);
        Settle();
        state.ResumeTiming();
        KeysUntilPainted(watch, [&] { PressKey(memo, state.range(1)); });
    }
    state.SetLabel(std::string(KeyNames[state.range(1)]) + " at the end of a " +
                   std::to_string(size / 1'000'000) + " MB line; target: at most 5 ms");
}
BENCHMARK(BM_KeyAtTheEndOfALongLine)
    ->ArgsProduct({{1'000'000, 100'000'000}, {TypedCharacter, Enter, Backspace}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

enum TLongLineMove { ClickOnIt, EndOnIt, DownOntoIt };

// A click in the middle of the view on a 100 MB line scrolled sideways to its middle, End on it,
// and Down onto it from the line before, each from the input until painted.
void BM_MoveOnALongLine(benchmark::State& state)
{
    static std::unique_ptr<TForm1> form;
    if (!form)
        form = FormWithALongLine(100'000'000);
    TMemo* memo = form->Memo1;
    const TLineStore& lines = memo->Lines();
    PaintWatcher watch(memo->viewport());
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t middle = (lines.LineStart(1) + lines.LineEnd(1)) / 2;
        memo->Select(state.range(0) == DownOntoIt ? 3 : middle, state.range(0) == DownOntoIt ? 3 : middle);
        Settle();
        const QPoint point = memo->PositionRect(middle).center() + QPoint(37, 0);
        state.ResumeTiming();
        worst = std::max(worst, KeysUntilPainted(watch, [&] {
                             switch (state.range(0)) {
                             case ClickOnIt:
                                 QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, point);
                                 break;
                             case EndOnIt:
                                 QTest::keyClick(memo, Qt::Key_End);
                                 break;
                             default:
                                 QTest::keyClick(memo, Qt::Key_Down);
                                 break;
                             }
                         }));
    }
    // The first End measures the line from the middle on; the rest find its sums kept.
    state.counters["worst_ms"] = worst;
    static const char* const names[] = {"a click", "End", "Down"};
    state.SetLabel(std::string(names[state.range(0)]) + " on a 100 MB line; target: at most 10 ms");
    if (state.range(0) == DownOntoIt)
        form.reset();
}
BENCHMARK(BM_MoveOnALongLine)
    ->DenseRange(ClickOnIt, DownOntoIt)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// One line of 100 MB pasted into an empty text area, from the key until painted.
void BM_PasteALongLine(benchmark::State& state)
{
    auto form = FormWithALongLine(100'000'000);
    TMemo* memo = form->Memo1;
    memo->Select(memo->Lines().LineStart(1), memo->Lines().LineEnd(1));
    memo->CopyToClipboard();
    PaintWatcher watch(memo->viewport());
    for (auto _ : state) {
        state.PauseTiming();
        memo->Clear();
        Settle();
        state.ResumeTiming();
        KeysUntilPainted(watch, [&] { QTest::keySequence(memo, QKeySequence::Paste); });
    }
    state.counters["line_MB"] = static_cast<double>(memo->Lines().Size()) / 1e6;
    state.SetLabel("target: at most 1 s");
}
BENCHMARK(BM_PasteALongLine)->Iterations(3)->Unit(benchmark::kMillisecond);

// The window left alone with a 100 MB line in view and the caret blinking in its middle: the
// process's processor time over the wall time.
void BM_IdleWithALongLine(benchmark::State& state)
{
    auto form = FormWithALongLine(100'000'000);
    TMemo* memo = form->Memo1;
    const std::size_t middle = (memo->Lines().LineStart(1) + memo->Lines().LineEnd(1)) / 2;
    memo->Select(middle, middle);
    Settle();
    QTest::qWait(1000); // the line measured while idle, once
    double share = 0;
    for (auto _ : state) {
        const std::clock_t cpuStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        QTest::qWait(5000);
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        share = cpu / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["core_percent"] = share * 100;
    state.SetLabel("target: core_percent at most 1");
}
BENCHMARK(BM_IdleWithALongLine)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    LongList.reset();
    benchmark::Shutdown();
    return 0;
}
