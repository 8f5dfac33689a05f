// FillData of service replies of 500, 1,000 and 2,000 resources: time and memory per
// panel, and the 2,000/1,000 time ratio (linear layout work gives about 2).
//
// Each size is measured in a fresh main window, three times; the median counts. Time
// runs from the reply message until the window has handled every pending event (layout
// and painting of the shown list included); memory is the growth of the heap in use.
// BENCH_NO_SKIN=1 leaves the skin out, for comparison; BENCH_SPLIT=1 also prints the handler's
// share and the pending events' share.

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>

#include "app/MainForm.h"
#include "common/UnitTypeDefs.h"
#include "platform/Messages.h"
#include "platform/Skin.h"
#include "platform/SkinMessage.h"

namespace {

QString reply(int resources)
{
    QString text = QStringLiteral("[{\"head\":0}");
    text.reserve(resources * 160);
    for (int i = 1; i <= resources; ++i) {
        text +=
            QStringLiteral(",{\"DIT_NAME\":\"资源 %1 [1080p].mkv\",\"DIT_ED2K\":"
                           "\"ed2k://|file|resource%1.mkv|%2|0123456789ABCDEF0123456789ABCD%1|/\","
                           "\"DIT_SIZE\":\"%2\"}")
                .arg(i)
                .arg(qint64(i) * 7340033);
    }
    return text + QLatin1Char(']');
}

/// Bytes of heap in use (freed memory that the allocator keeps does not count).
double heapInUse()
{
    return double(mallinfo2().uordblks);
}

struct Sample
{
    double ms;
    double kibPerPanel;
};

Sample measure(int resources)
{
    TMainForm form(TMainForm::StartMode::WithoutLogin);
    form.show();
    QCoreApplication::processEvents();
    auto record = std::make_unique<TResult>();
    record->JsonString = reply(resources); // plus element 0, which is never shown
    const double before = heapInUse();
    QElapsedTimer timer;
    timer.start();
    zorvane::platform::sendOwned(form.handle(), Msg::SearchResult, 0, std::move(record));
    const double handled = timer.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    if (qEnvironmentVariableIsSet("BENCH_SPLIT")) {
        std::printf("  handler %.1f ms, events %.1f ms\n", handled,
                    timer.nsecsElapsed() / 1e6 - handled);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    const double after = heapInUse();
    if (form.items().size() != std::size_t(resources)) {
        std::fprintf(stderr, "expected %d panels, got %zu\n", resources, form.items().size());
        std::exit(1);
    }
    return {ms, (after - before) / 1024.0 / resources};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("BENCH_NO_SKIN")) { // for comparison: Qt's plain look
        zorvane::platform::applySkin(app);
    }
    zorvane::platform::SkinMessage::setAutoAnswerHook([](QWidget&, const QString&) {});
    const int sizes[] = {500, 1000, 2000};
    double median[3] = {};
    for (int s = 0; s < 3; ++s) {
        std::vector<Sample> samples;
        for (int run = 0; run < 3; ++run) {
            samples.push_back(measure(sizes[s]));
        }
        std::sort(samples.begin(), samples.end(),
                  [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
        median[s] = samples[1].ms;
        std::printf("FillData %5d resources: %8.1f ms  %6.3f ms/panel  %6.1f KiB/panel\n", sizes[s],
                    samples[1].ms, samples[1].ms / sizes[s], samples[1].kibPerPanel);
    }
    std::printf("time ratio 2000/1000: %.2f (goal <= 2.2)\n", median[2] / median[1]);
    std::printf("time ratio 1000/500:  %.2f\n", median[1] / median[0]);
    return 0;
}
