// SPDX-License-Identifier: GPL-3.0-or-later
// FillData of service replies of 250, 500 and 1,000 resources (a reply holds at most 1,000):
// time and memory per panel, and the 1,000/500 time ratio (linear layout work gives about
// 2). Then the filter line over the same list: one letter typed (about a third of the names
// stay) and cleared again, as CPU time against the list's own FillData in the same run.
//
// Each size is measured in a fresh main window, five times (BENCH_RUNS). For times the least
// of the runs counts: the work itself, which other programs on a shared machine only add
// to; for memory the median. Time runs from the reply message until the window has handled
// every pending event (layout and painting of the shown list included); memory is the
// growth of the heap in use.
// BENCH_NO_SKIN=1 leaves the skin out, for comparison; BENCH_SPLIT=1 also prints the handler's
// share and the pending events' share.
//
// The baselines, measured in the same rounds: the same panels built by BuildResultPanel into
// a ResultStack in a plain scroll area, with no style sheet and no look-up of taken marks,
// shown and settled the same way; once with Qt's own Fusion style (the palette and font
// stay), once with the skin's style. The window's cost per panel is printed as a multiple
// of each (goal <= 1.5 of the first). The stack alone is also measured at 2,000 panels, with
// the skin's style, for the growth from 1,000 to 2,000 panels (goal <= 2.2).

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyleFactory>

#include "ServiceReply.h"
#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"
#include "core/platform/Messages.h"
#include "core/session/FileSize.h"
#include "core/session/ResultData.h"
#include "gui/app/MainForm.h"
#include "gui/app/ResultPanel.h"
#include "gui/app/ResultStack.h"
#include "gui/platform/Skin.h"
#include "gui/platform/SkinMessage.h"

using zorvane::bench::serviceReply;
using zorvane::bench::threadCpuMs;

namespace {

/// Bytes of heap in use (freed memory that the allocator keeps does not count).
double heapInUse()
{
    return double(mallinfo2().uordblks);
}

struct Sample
{
    double ms;  ///< wall time
    double cpu; ///< CPU time of the GUI thread
    double kibPerPanel;
    double filterCpu; ///< CPU time of the GUI thread to filter the list and clear the filter
};

Sample measure(int resources)
{
    TMainForm form(TMainForm::StartMode::WithoutLogin);
    form.show();
    QCoreApplication::processEvents();
    auto record = std::make_unique<TResult>();
    record->JsonString = serviceReply(resources); // plus element 0, which is never shown
    const double before = heapInUse();
    QElapsedTimer timer;
    const double cpuBefore = threadCpuMs();
    timer.start();
    zorvane::platform::sendOwned(form.handle(), Msg::SearchResult, 0, std::move(record));
    const double handled = timer.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    if (qEnvironmentVariableIsSet("BENCH_SPLIT")) {
        std::printf("  handler %.1f ms, events %.1f ms\n", handled,
                    timer.nsecsElapsed() / 1e6 - handled);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    const double cpu = threadCpuMs() - cpuBefore;
    const double after = heapInUse();
    if (form.items().size() != std::size_t(resources)) {
        std::fprintf(stderr, "expected %d panels, got %zu\n", resources, form.items().size());
        std::exit(1);
    }
    // The filter: a letter typed, then taken back, each until the window is idle again.
    const double filterBefore = threadCpuMs();
    form.Filter_Edit->setText(QStringLiteral("7"));
    QCoreApplication::processEvents();
    form.Filter_Edit->clear();
    QCoreApplication::processEvents();
    const double filterCpu = threadCpuMs() - filterBefore;
    return {ms, cpu, (after - before) / 1024.0 / resources, filterCpu};
}

/// A baseline: the same panels with no style sheet and no look-ups of marks, drawn by
/// plain Fusion (`fusion`) or by the application's style (the skin's, when `skinned`).
Sample measurePlain(QApplication& app, int resources, bool fusion, bool skinned)
{
    if (fusion) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    double cpu = 0;
    double ms = 0;
    {
        QScrollArea area;
        zorvane::platform::skinByParts(area, {}); // no style sheet anywhere
        area.resize(494, 600);
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* stack = new ResultStack;
        area.setWidget(stack);
        area.show();
        QCoreApplication::processEvents();
        std::vector<TResultPanelData> data;
        data.reserve(resources);
        for (int i = 1; i <= resources; ++i) {
            const qint64 size = qint64(i) * 7340033;
            data.push_back(TResultPanelData{
                ResultKind::Service, QStringLiteral("资源 %1 [1080p].mkv").arg(i),
                QStringLiteral("ed2k://|file|resource%1.mkv|%2|0123456789ABCDEF0123456789ABCD%1|/")
                    .arg(i)
                    .arg(size),
                FormatFileSize(QString::number(size)), QString()});
        }
        QElapsedTimer timer;
        const double cpuBefore = threadCpuMs();
        timer.start();
        area.hide();
        for (int i = resources; i >= 1; --i) {
            QWidget* page = stack->pageForNewPanel();
            const TResultPanelControls controls = BuildResultPanel(page, i, data[i - 1]);
            stack->putOnTop(controls.Panel);
        }
        area.show();
        QCoreApplication::processEvents();
        ms = timer.nsecsElapsed() / 1e6;
        cpu = threadCpuMs() - cpuBefore;
    }
    if (fusion && skinned) {
        zorvane::platform::applySkin(app); // the skin's style again
    }
    QCoreApplication::processEvents();
    return {ms, cpu, 0, 0};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool skinned = !qEnvironmentVariableIsSet("BENCH_NO_SKIN");
    if (skinned) { // for comparison: Qt's plain look
        zorvane::platform::applySkin(app);
    }
    zorvane::platform::SkinMessage::setAutoAnswerHook([](QWidget&, const QString&) {});
    const int sizes[] = {250, 500, 1000};
    const int runs =
        qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    // Rounds over all sizes, so that a change in the machine's load touches every size.
    std::vector<Sample> samples[3];
    std::vector<Sample> plain[3];
    std::vector<Sample> styled[3];
    std::vector<Sample> styledLarge;
    for (int run = 0; run < runs; ++run) {
        for (int s = 0; s < 3; ++s) {
            samples[s].push_back(measure(sizes[s]));
            plain[s].push_back(measurePlain(app, sizes[s], true, skinned));
            styled[s].push_back(measurePlain(app, sizes[s], false, skinned));
        }
        styledLarge.push_back(measurePlain(app, 2 * sizes[2], false, skinned));
    }
    const auto median = [](std::vector<Sample> list, double Sample::*field) {
        std::sort(list.begin(), list.end(),
                  [field](const Sample& a, const Sample& b) { return a.*field < b.*field; });
        return list[list.size() / 2].*field;
    };
    const auto least = [](const std::vector<Sample>& list, double Sample::*field) {
        double best = list.front().*field;
        for (const Sample& sample : list) {
            best = std::min(best, sample.*field);
        }
        return best;
    };
    double wall[3];
    double cpu[3];
    for (int s = 0; s < 3; ++s) {
        wall[s] = least(samples[s], &Sample::ms);
        cpu[s] = least(samples[s], &Sample::cpu);
        std::printf("FillData %5d resources: wall %8.1f ms  cpu %8.1f ms  %6.3f ms/panel (cpu)  "
                    "%6.1f KiB/panel\n",
                    sizes[s], wall[s], cpu[s], cpu[s] / sizes[s],
                    median(samples[s], &Sample::kibPerPanel));
    }
    for (int s = 0; s < 3; ++s) {
        const double base = least(plain[s], &Sample::cpu);
        std::printf("Baseline %5d resources: wall %8.1f ms  cpu %8.1f ms  %6.3f ms/panel (cpu); "
                    "FillData %.2f of it (goal <= 1.5)\n",
                    sizes[s], least(plain[s], &Sample::ms), base, base / sizes[s], cpu[s] / base);
    }
    for (int s = 0; s < 3; ++s) {
        const double base = least(styled[s], &Sample::cpu);
        std::printf("Skin's style, no sheet %5d: wall %8.1f ms  cpu %8.1f ms  %6.3f ms/panel "
                    "(cpu); FillData %.2f of it\n",
                    sizes[s], least(styled[s], &Sample::ms), base, base / sizes[s], cpu[s] / base);
    }
    const double large = least(styledLarge, &Sample::cpu);
    const double largeWall = least(styledLarge, &Sample::ms);
    std::printf("Skin's style, no sheet %5d: wall %8.1f ms  cpu %8.1f ms  %6.3f ms/panel (cpu); "
                "ratio %d/%d: cpu %.2f, wall %.2f (goal <= 2.2)\n",
                2 * sizes[2], largeWall, large, large / (2 * sizes[2]), 2 * sizes[2], sizes[2],
                large / least(styled[2], &Sample::cpu), largeWall / least(styled[2], &Sample::ms));
    for (int s = 0; s < 3; ++s) {
        const double filter = least(samples[s], &Sample::filterCpu);
        std::printf(
            "Filter   %5d resources: cpu %8.1f ms  %6.3f ms/panel  (%.2f of its FillData)\n",
            sizes[s], filter, filter / sizes[s], filter / cpu[s]);
    }
    std::printf("ratio 1000/500:  cpu %.2f, wall %.2f (goal <= 2.2)\n", cpu[2] / cpu[1],
                wall[2] / wall[1]);
    std::printf("ratio 500/250:   cpu %.2f, wall %.2f\n", cpu[1] / cpu[0], wall[1] / wall[0]);
    return 0;
}
