// SPDX-License-Identifier: GPL-3.0-or-later
// What one keystroke in the filter line costs with 500 and with 1,000 results listed: the
// keys "1" and "0" typed and taken back with Backspace, each measured from the key event
// until the window has handled every pending event (painting included), then Enter, which
// applies the filter at once. A keystroke that costs more than a frame (16 ms) makes typing
// stutter: the line filters after a pause in typing, so a keystroke costs the typing alone
// and the filter's cost comes once, after the pause or at Enter.
//
// Each size is measured in a fresh main window, BENCH_RUNS rounds (default 5); medians
// count. CPU time of the GUI thread is the steadier figure on a shared machine.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include "ServiceReply.h"
#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"
#include "core/platform/Messages.h"
#include "gui/app/MainForm.h"
#include "gui/platform/Skin.h"
#include "gui/platform/SkinMessage.h"

using zorvane::bench::serviceReply;
using zorvane::bench::threadCpuMs;

namespace {

struct Cost
{
    double wall; ///< ms
    double cpu;  ///< ms of the GUI thread
};

/// One key into `box`, until the window is idle again.
Cost press(QLineEdit& box, Qt::Key key)
{
    QElapsedTimer timer;
    const double cpuBefore = threadCpuMs();
    timer.start();
    QTest::keyClick(&box, key);
    QCoreApplication::processEvents();
    return {timer.nsecsElapsed() / 1e6, threadCpuMs() - cpuBefore};
}

/// Lets a filter still waiting for the pause in typing apply.
void settle()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 400) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

void measure(int resources, std::vector<Cost>& keys, std::vector<Cost>& enters)
{
    TMainForm form(TMainForm::StartMode::WithoutLogin);
    form.show();
    QCoreApplication::processEvents();
    auto record = std::make_unique<TResult>();
    record->JsonString = serviceReply(resources);
    zorvane::platform::sendOwned(form.handle(), Msg::SearchResult, 0, std::move(record));
    QCoreApplication::processEvents();
    if (form.items().size() != std::size_t(resources)) {
        std::fprintf(stderr, "expected %d panels, got %zu\n", resources, form.items().size());
        std::exit(1);
    }
    QLineEdit& box = *form.Filter_Edit;
    box.setFocus();
    QCoreApplication::processEvents();
    keys.push_back(press(box, Qt::Key_1));
    keys.push_back(press(box, Qt::Key_0));
    enters.push_back(press(box, Qt::Key_Return));
    settle();
    keys.push_back(press(box, Qt::Key_Backspace));
    keys.push_back(press(box, Qt::Key_Backspace));
    enters.push_back(press(box, Qt::Key_Return));
    settle();
}

double median(std::vector<Cost> list, double Cost::*field)
{
    std::sort(list.begin(), list.end(),
              [field](const Cost& a, const Cost& b) { return a.*field < b.*field; });
    return list[list.size() / 2].*field;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    zorvane::platform::applySkin(app);
    zorvane::platform::SkinMessage::setAutoAnswerHook([](QWidget&, const QString&) {});
    const int runs =
        qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    const int sizes[] = {500, 1000};
    std::vector<Cost> keys[2];
    std::vector<Cost> enters[2];
    for (int run = 0; run < runs; ++run) {
        for (int s = 0; s < 2; ++s) {
            measure(sizes[s], keys[s], enters[s]);
        }
    }
    for (int s = 0; s < 2; ++s) {
        std::printf("%5d results: keystroke wall %6.1f ms cpu %6.1f ms (max cpu %6.1f ms); "
                    "Enter wall %6.1f ms cpu %6.1f ms\n",
                    sizes[s], median(keys[s], &Cost::wall), median(keys[s], &Cost::cpu),
                    std::max_element(keys[s].begin(), keys[s].end(),
                                     [](const Cost& a, const Cost& b) { return a.cpu < b.cpu; })
                        ->cpu,
                    median(enters[s], &Cost::wall), median(enters[s], &Cost::cpu));
    }
    return 0;
}
