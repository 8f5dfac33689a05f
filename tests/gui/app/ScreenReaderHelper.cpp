// SPDX-License-Identifier: GPL-3.0-or-later
// The program that screen_reader_check.py reads from outside through AT-SPI: the real main
// window after a search (its status line counts the results) with the window's skinned
// message box open over it, as a user meets them. It waits for the box to be answered (the
// check presses "确定" through AT-SPI) and then exits with status 0; with 2 when the search
// did not end, and 3 when nobody answered the box within two minutes.

#include <cstdio>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "gui/app/MainForm.h"
#include "gui/app/RadioGroup.h"
#include "gui/platform/Application.h"
#include "gui/platform/SkinEdit.h"

int main(int argc, char** argv)
{
    zorvane::platform::Application app(argc, argv);
    FakeBackend backend;
    backend.setSearchReply(QStringLiteral(
        "[{\"info\":\"head\"},"
        "{\"DIT_NAME\":\"电影 1.avi\",\"DIT_ED2K\":\"ed2k://|file|m1.avi|1536|H1|/\","
        "\"DIT_SIZE\":\"1536\"},"
        "{\"DIT_NAME\":\"电影 2.avi\",\"DIT_ED2K\":\"ed2k://|file|m2.avi|3072|H2|/\","
        "\"DIT_SIZE\":\"3072\"}]"));
    const auto form = shownForm();
    form->Search_Edit->setText(QStringLiteral("电影"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return form->Lucky_Button->isEnabled(); }, 20000)) {
        std::fprintf(stderr, "screen-reader helper: the search did not end\n");
        return 2;
    }
    std::printf("status: %s\n", qPrintable(form->statusText()));

    // Trying one's luck in the powerful mode is refused with a message box over the
    // window; the click returns once the box has been answered.
    bool unanswered = false;
    QTimer::singleShot(std::chrono::minutes(2), &app, [&unanswered] {
        unanswered = true;
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    form->MainRadioGroup->setItemIndex(1);
    std::printf("opening the message box\n");
    std::fflush(stdout);
    QTest::mouseClick(form->Lucky_Button, Qt::LeftButton);
    if (unanswered) {
        std::fprintf(stderr, "screen-reader helper: nobody answered the message box\n");
        return 3;
    }
    std::printf("box answered\n");
    return 0;
}
