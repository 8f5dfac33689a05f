// SPDX-License-Identifier: GPL-3.0-or-later
// The whole system as a user meets it: the real zorvane-server program with a catalogue
// imported from a link file and an account registered through its registration page,
// and the real desktop client under X, started the way the program starts (the main
// window shows the login window while it is created). The user fails once with a wrong
// password, logs in, searches, tries their luck, runs a powerful search over two result
// pages, fetches two addresses at once and copies one.
//
// With ZORVANE_E2E_TLS=1 the same runs over HTTPS: the server gets a certificate made for
// the run by openssl, signed by an authority of the run that the client trusts through
// ZORVANE_CA_FILE.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>

#include "core/common/Settings.h"
#include "core/platform/HttpClient.h"
#include "core/platform/HttpError.h"
#include "core/platform/Thread.h"
#include "gui/app/MainForm.h"
#include "gui/app/RadioGroup.h"
#include "gui/login/LoginForm.h"
#include "gui/platform/Application.h"
#include "gui/platform/SkinEdit.h"
#include "support/ServerProcess.h"
#include "support/gui/MessageRecorder.h"
#include "support/gui/Screenshots.h"
#include "support/gui/Typing.h"

using zorvane::platform::Application;
using zorvane::testing::MessageRecorder;
using zorvane::testing::retype;
using zorvane::testing::saveScreenshot;
using zorvane::testing::typeInto;

namespace {

// Far beyond what a request takes on a loaded machine; only a hang reaches them.
constexpr int kReplyLimitMs = 30000;
constexpr int kPowerfulLimitMs = 60000;

const QString kUser = QStringLiteral("星河旅人");
const QString kPassword = QStringLiteral("Galaxy-2026!");
const QString kWrongPassword = QStringLiteral("Galaxy-2025!");

/// One resource of the catalogue the server imports.
struct Resource
{
    QString name;
    qint64 size = 0;
    QString hash;
    /// Size text of a normal-search panel.
    QString serviceSize;
    /// Size text of a powerful-search panel (the site's text after "文件大小：").
    QString siteSize;

    QString link() const
    {
        return QStringLiteral("ed2k://|file|%1|%2|%3|/").arg(name).arg(size).arg(hash);
    }
};

QString hashOf(char set, int i)
{
    return QChar::fromLatin1(set) + QStringLiteral("%1").arg(i, 31, 10, QChar(u'0'));
}

/// Found by the powerful search for "星河的归途": 13 results, 10 on the site's first
/// page and 3 on its second.
std::vector<Resource> galaxySeries()
{
    std::vector<Resource> series;
    for (int i = 1; i <= 13; ++i) {
        series.push_back({QStringLiteral("[星河的归途].Homeward.Galaxy.E%1.1080p.mkv")
                              .arg(i, 2, 10, QChar(u'0')),
                          10485760LL * i, hashOf('A', i), QStringLiteral("%1.00 MB ").arg(10 * i),
                          QStringLiteral("%1.00 MB").arg(10 * i)});
    }
    return series;
}

/// Found by the normal search for "Silent River" (sent as "SilentRiver"), shortest name
/// first; their sizes fall in different units.
std::vector<Resource> riverSeries()
{
    return {
        {QStringLiteral("[静河]SilentRiver.avi"),
         700,
         hashOf('B', 1),
         QStringLiteral("700 Byte(s) "),
         {}},
        {QStringLiteral("[静河]SilentRiver.E2.avi"),
         1572864,
         hashOf('B', 2),
         QStringLiteral("1.50 MB "),
         {}},
        {QStringLiteral("[静河]SilentRiver.Extended.avi"),
         1610612736,
         hashOf('B', 3),
         QStringLiteral("1.50 GB "),
         {}},
    };
}

/// Found by neither search.
std::vector<Resource> otherResources()
{
    return {
        {QStringLiteral("Silent.Night.mp3"),
         3145728,
         hashOf('C', 1),
         QStringLiteral("3.00 MB "),
         {}},
        {QStringLiteral("星河.Starlight.flac"),
         2048,
         hashOf('C', 2),
         QStringLiteral("2.00 KB "),
         {}},
    };
}

std::vector<Resource> wholeCatalogue()
{
    std::vector<Resource> all = galaxySeries();
    for (const auto& part : {riverSeries(), otherResources()}) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

/// What one result panel shows.
struct ShownPanel
{
    QFrame* panel = nullptr;
    QString number;
    QString name;
    QString address;
    QString size;
};

template <typename T> T* child(const QWidget& panel, const QString& stem, const QString& number)
{
    return panel.findChild<T*>(stem + number, Qt::FindDirectChildrenOnly);
}

/// The result panels from the top of the list down.
std::vector<ShownPanel> shownPanels(const TMainForm& form)
{
    std::vector<ShownPanel> shown;
    for (QFrame* panel : form.items()) {
        ShownPanel s;
        s.panel = panel;
        s.number = panel->objectName().mid(QStringLiteral("ItemPanel").size());
        if (const auto* name =
                child<QLabel>(*panel, QStringLiteral("ItemNameShowLabel"), s.number)) {
            s.name = name->text();
        }
        if (const auto* address =
                child<QLineEdit>(*panel, QStringLiteral("ItemED2KShowEdit"), s.number)) {
            s.address = address->text();
        }
        if (const auto* size = child<QLabel>(*panel, QStringLiteral("ItemSizeLabel"), s.number)) {
            s.size = size->text();
        }
        shown.push_back(s);
    }
    std::sort(shown.begin(), shown.end(), [&form](const ShownPanel& a, const ShownPanel& b) {
        return a.panel->mapTo(&form, QPoint()).y() < b.panel->mapTo(&form, QPoint()).y();
    });
    return shown;
}

QStringList namesOf(const std::vector<ShownPanel>& panels)
{
    QStringList names;
    for (const ShownPanel& p : panels) {
        names << p.name;
    }
    return names;
}

const Resource* findByName(const std::vector<Resource>& resources, const QString& name)
{
    const auto found = std::find_if(resources.begin(), resources.end(),
                                    [&name](const Resource& r) { return r.name == name; });
    return found == resources.end() ? nullptr : &*found;
}

/// Scrolls the list to `control` and clicks it.
void clickInList(TMainForm& form, QWidget& control)
{
    form.Main_ScrollBox->ensureWidgetVisible(&control);
    QCoreApplication::processEvents();
    QTest::mouseClick(&control, Qt::LeftButton);
}

/// Posts the registration form of the forum as a browser does; returns the page shown.
QString registerAccount(const QByteArray& serviceUrl, QString& error)
{
    try {
        zorvane::platform::HttpClient client;
        client.setURL(serviceUrl + "/register");
        const QByteArray form = client.Get();
        for (const char* field : {"name=\"name\"", "name=\"password\"", "name=\"confirm\""}) {
            if (!form.contains(field)) {
                error = QStringLiteral("the registration form lacks ") + QLatin1String(field);
                return {};
            }
        }
        client.setSendStream("name=" + QUrl::toPercentEncoding(kUser) +
                             "&password=" + QUrl::toPercentEncoding(kPassword) +
                             "&confirm=" + QUrl::toPercentEncoding(kPassword));
        const QByteArray reply = client.Post();
        if (client.StatusCode() != 200) {
            error = QStringLiteral("POST /register failed with status %1").arg(client.StatusCode());
            return {};
        }
        return QString::fromUtf8(reply);
    } catch (const zorvane::platform::HttpError& failure) {
        error = QStringLiteral("registration failed: ") + QString::fromUtf8(failure.what());
        return {};
    }
}

/// True when this run goes over HTTPS.
bool overTls()
{
    return qgetenv("ZORVANE_E2E_TLS") == "1";
}

/// Makes, in `folder`, a certificate authority (ca.pem) and a certificate for 127.0.0.1
/// signed by it (server.pem, server.key) with openssl; the reason when it fails.
QString makeCertificates(const QString& folder)
{
    const QList<QStringList> steps = {
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
         QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
         QStringLiteral("/CN=Zorvane End-to-End CA")},
        {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
         QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
         QStringLiteral("/CN=127.0.0.1")},
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
         QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
         QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
         QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("san.ext")},
    };
    QFile extension(folder + QStringLiteral("/san.ext"));
    if (!extension.open(QIODevice::WriteOnly) ||
        extension.write("subjectAltName=IP:127.0.0.1\n") < 0) {
        return QStringLiteral("cannot write san.ext");
    }
    extension.close();
    for (const QStringList& arguments : steps) {
        QProcess openssl;
        openssl.setWorkingDirectory(folder);
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            return QStringLiteral("openssl %1 failed: %2")
                .arg(arguments.join(u' '), QString::fromUtf8(openssl.readAllStandardError()));
        }
    }
    return {};
}

/// The usage reports the server has counted, as "app name/report type", by day.
QStringList storedUsageReports(const QString& database)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(database).constData(), &raw,
                                       SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    if (opened != SQLITE_OK) {
        return {QStringLiteral("cannot open the database")};
    }
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT app_name || '/' || report_type, count FROM usage_daily "
                           "ORDER BY day, app_name, report_type",
                           -1, &rawStatement, nullptr) != SQLITE_OK) {
        return {QString::fromUtf8(sqlite3_errmsg(db.get()))};
    }
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(rawStatement,
                                                                               &sqlite3_finalize);
    QStringList reports;
    // The server keeps a count per day and pair: one entry per report counted.
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const QString pair = QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
        for (sqlite3_int64 i = sqlite3_column_int64(statement.get(), 1); i > 0; --i) {
            reports << pair;
        }
    }
    return reports;
}

const QString kUsageReport = QStringLiteral("Kestrune/1");

/// The login window on the screen, if any.
TLoginForm* shownLoginWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* login = qobject_cast<TLoginForm*>(window); login && login->isVisible()) {
            return login;
        }
    }
    return nullptr;
}

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void logInAfterWrongPassword();
    void normalSearch();
    void tryYourLuck();
    void powerfulSearchOverTwoPages();
    void fetchAddressesAndCopyOne();
    void serverAnsweredEveryRequest();

private:
    /// Fills the modal login window of the starting program: a wrong password first,
    /// then the right one.
    void driveLoginWindow();
    QString database() const { return m_folder.filePath(QStringLiteral("zorvane.db")); }

    QTemporaryDir m_folder;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<TMainForm> m_form;
    bool m_loggedIn = false; ///< the steps below the login run in order on its window
    bool m_failed = false;
};

void EndToEndTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("state"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("config"))));

    const QString links = m_folder.filePath(QStringLiteral("links.txt"));
    {
        QFile file(links);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# catalogue of the end-to-end test\n");
        for (const Resource& r : wholeCatalogue()) {
            file.write(r.link().toUtf8() + '\n');
        }
    }

    const CommandRun imported =
        ServerProcess::run({"--db", database().toStdString(), "import", links.toStdString()});
    QVERIFY2(imported.exitCode == 0, imported.errors.c_str());
    QCOMPARE(QString::fromStdString(imported.output).trimmed(),
             QStringLiteral("imported %1 new, 0 already present, 0 invalid lines")
                 .arg(wholeCatalogue().size()));

    std::vector<std::string> options;
    if (overTls()) {
        const QString failure = makeCertificates(m_folder.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        options = {"--tls-cert", m_folder.filePath(QStringLiteral("server.pem")).toStdString(),
                   "--tls-key", m_folder.filePath(QStringLiteral("server.key")).toStdString()};
        qputenv("ZORVANE_CA_FILE", QFile::encodeName(m_folder.filePath(QStringLiteral("ca.pem"))));
    }
    m_server = std::make_unique<ServerProcess>(database().toStdString(), options);
    std::string failure;
    QVERIFY2(m_server->start(failure), failure.c_str());
    const QByteArray serviceUrl = QByteArray::fromStdString(m_server->serviceUrl());
    const QByteArray siteUrl = QByteArray::fromStdString(m_server->siteUrl());
    const QByteArray scheme = overTls() ? "https" : "http";
    QVERIFY(serviceUrl.startsWith(scheme + "://127.0.0.1:"));
    QVERIFY(siteUrl.startsWith(scheme + "://127.0.0.1:"));
    QVERIFY(serviceUrl != siteUrl);

    QString error;
    const QString page = registerAccount(serviceUrl, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(page.contains(QStringLiteral("注册成功")), qPrintable(page));

    qputenv("ZORVANE_SERVICE_URL", serviceUrl);
    qputenv("ZORVANE_SITE_URL", siteUrl);
    LoadSettings();
}

void EndToEndTest::cleanupTestCase()
{
    m_form.reset();
    QVERIFY(zorvane::platform::Thread::waitForAll(std::chrono::seconds(30)));
    if (!m_server) {
        return;
    }
    const bool stopped = m_server->stop() == 0;
    if (!stopped || m_failed || QTest::currentTestFailed()) {
        qInfo().noquote() << "zorvane-server said:\n" << QString::fromStdString(m_server->log());
    }
    m_server.reset();
    QVERIFY2(stopped, "zorvane-server did not end cleanly on SIGTERM");
}

void EndToEndTest::cleanup()
{
    m_failed = m_failed || QTest::currentTestFailed();
}

void EndToEndTest::driveLoginWindow()
{
    QTRY_VERIFY_WITH_TIMEOUT(shownLoginWindow() != nullptr, kReplyLimitMs);
    TLoginForm* login = shownLoginWindow();
    QVERIFY(QTest::qWaitForWindowExposed(login));
    const MessageRecorder boxes(QStringLiteral("e2e_login_failed_box"));

    typeInto(*login->Login_UserName_Edit, kUser);
    typeInto(*login->Login_Password_Edit, kWrongPassword);
    QTest::mouseClick(login->Login_Button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{QStringLiteral("登陆失败！")},
                              kReplyLimitMs);
    QVERIFY(login->isVisible());
    QVERIFY(login->Login_Button->isEnabled());
    QCOMPARE(login->Login_UserName_Edit->text(), kUser);

    retype(*login->Login_Password_Edit, kPassword);
    saveScreenshot(*login, QStringLiteral("e2e_login"));
    QTest::keyClick(login->Login_Password_Edit, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!login->isVisible(), kReplyLimitMs);
    QVERIFY(login->LoginSuccess());
    QCOMPARE(boxes.texts().size(), 1);
}

void EndToEndTest::logInAfterWrongPassword()
{
    // The login window runs its own modal loop inside the main window's creation; the
    // user acts from there. The timer goes with this function, so it never fires later.
    bool driven = false;
    QTimer user;
    user.setSingleShot(true);
    connect(&user, &QTimer::timeout, this, [this, &driven] {
        driveLoginWindow();
        driven = true;
        if (QTest::currentTestFailed()) {
            if (TLoginForm* login = shownLoginWindow()) {
                login->close(); // ends the modal loop (and asks the program to end)
            }
        }
    });
    user.start(0);
    m_form = std::make_unique<TMainForm>(TMainForm::StartMode::WithLogin);
    QVERIFY(driven);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(!Application::Terminated());

    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_loggedIn = true;
    // One usage report for the successful login, none for the failed one.
    QTRY_COMPARE_WITH_TIMEOUT(storedUsageReports(database()), QStringList{kUsageReport},
                              kReplyLimitMs);
}

void EndToEndTest::normalSearch()
{
    if (!m_loggedIn) {
        QSKIP("the login did not succeed");
    }
    const MessageRecorder boxes;
    QCOMPARE(m_form->MainRadioGroup->ItemIndex(), 0);
    retype(*m_form->Search_Edit, QStringLiteral("Silent River"));
    QTest::mouseClick(m_form->Search_Button, Qt::LeftButton);
    QVERIFY(!m_form->Search_Button->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(m_form->Lucky_Button->isEnabled(), kReplyLimitMs);
    QVERIFY(m_form->Lucky_Button->isEnabled());
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(m_form->Main_ScrollBox->isVisible());

    const std::vector<Resource> expected = riverSeries();
    QCOMPARE(m_form->statusText(), QStringLiteral("共 %1 个资源").arg(expected.size()));
    const std::vector<ShownPanel> shown = shownPanels(*m_form);
    QCOMPARE(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(shown[i].name, expected[i].name);
        QCOMPARE(shown[i].address, expected[i].link());
        QCOMPARE(shown[i].size, expected[i].serviceSize);
        QVERIFY(!child<QPushButton>(*shown[i].panel, QStringLiteral("ItemGetAddressButton"),
                                    shown[i].number));
    }
    saveScreenshot(*m_form, QStringLiteral("e2e_normal_search"));
}

void EndToEndTest::tryYourLuck()
{
    if (!m_loggedIn) {
        QSKIP("the login did not succeed");
    }
    const MessageRecorder boxes;
    QTest::mouseClick(m_form->Lucky_Button, Qt::LeftButton);
    QCOMPARE(m_form->statusText(), QStringLiteral("资源搜索中..."));
    QVERIFY(!m_form->Search_Button->isEnabled());
    // The previous results stay until the reply is there, and then make room for it.
    const std::size_t before = m_form->items().size();
    QVERIFY(before > 0);

    QTRY_VERIFY_WITH_TIMEOUT(m_form->Lucky_Button->isEnabled(), kReplyLimitMs);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(m_form->statusText(), QStringLiteral("共 %1 个资源").arg(m_form->items().size()));

    // Random picks: each one a resource of the catalogue, shown in full, none twice.
    const std::vector<Resource> catalogue = wholeCatalogue();
    const std::vector<ShownPanel> shown = shownPanels(*m_form);
    QVERIFY(!shown.empty());
    QVERIFY(shown.size() <= catalogue.size());
    std::set<QString> seen;
    for (const ShownPanel& panel : shown) {
        const Resource* resource = findByName(catalogue, panel.name);
        QVERIFY2(resource != nullptr, qPrintable(panel.name));
        QCOMPARE(panel.address, resource->link());
        QCOMPARE(panel.size, resource->serviceSize);
        QVERIFY2(seen.insert(panel.name).second, qPrintable(panel.name));
    }
    saveScreenshot(*m_form, QStringLiteral("e2e_try_your_luck"));
}

void EndToEndTest::powerfulSearchOverTwoPages()
{
    if (!m_loggedIn) {
        QSKIP("the login did not succeed");
    }
    QRadioButton* powerful = nullptr;
    for (QRadioButton* button : m_form->MainRadioGroup->findChildren<QRadioButton*>()) {
        if (button->text() == QStringLiteral("强力搜索")) {
            powerful = button;
        }
    }
    QVERIFY(powerful != nullptr);
    QTest::mouseClick(powerful, Qt::LeftButton);
    QCOMPARE(m_form->MainRadioGroup->ItemIndex(), 1);

    const MessageRecorder boxes;
    retype(*m_form->Search_Edit, QStringLiteral(" 星河的归途 "));
    QTest::mouseClick(m_form->Search_Button, Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("强力搜索速度较慢，请耐心等待！")});
    QCOMPARE(m_form->statusText(), QStringLiteral("正在搜索"));
    QCOMPARE(m_form->Search_Button->text(), QStringLiteral("停止"));

    QTRY_VERIFY_WITH_TIMEOUT(m_form->Lucky_Button->isEnabled(), kPowerfulLimitMs);
    QCOMPARE(boxes.texts().size(), 1); // no "nothing found"
    QVERIFY(m_form->Main_ScrollBox->isVisible());
    QCOMPARE(m_form->Search_Button->text(), QStringLiteral("搜索"));
    // Both of the site's pages read.
    QCOMPARE(m_form->statusText(),
             QStringLiteral("共 %1 个资源（已读 2/2 页）").arg(galaxySeries().size()));

    // Every result of both pages, in whatever order the site listed them.
    const std::vector<Resource> expected = galaxySeries();
    const std::vector<ShownPanel> shown = shownPanels(*m_form);
    QStringList names = namesOf(shown);
    names.sort();
    QStringList expectedNames;
    for (const Resource& r : expected) {
        expectedNames << r.name;
    }
    QCOMPARE(names, expectedNames);
    const QString detailPages =
        QString::fromStdString(m_server->siteUrl()) + QStringLiteral("/file/");
    std::set<QString> details;
    for (const ShownPanel& panel : shown) {
        const Resource* resource = findByName(expected, panel.name);
        QCOMPARE(panel.size, resource->siteSize);
        QCOMPARE(panel.address, QString()); // fetched on request
        const auto* getAddress =
            child<QPushButton>(*panel.panel, QStringLiteral("ItemGetAddressButton"), panel.number);
        QVERIFY(getAddress != nullptr);
        const QString detail = getAddress->property("Hint").toString();
        QVERIFY2(detail.startsWith(detailPages), qPrintable(detail));
        QVERIFY2(details.insert(detail).second, qPrintable(detail));
    }
    saveScreenshot(*m_form, QStringLiteral("e2e_powerful_search"));
    // The powerful search reported its start, after the login's report.
    QTRY_COMPARE_WITH_TIMEOUT(storedUsageReports(database()),
                              (QStringList{kUsageReport, kUsageReport}), kReplyLimitMs);
}

void EndToEndTest::fetchAddressesAndCopyOne()
{
    if (!m_loggedIn) {
        QSKIP("the login did not succeed");
    }
    const std::vector<Resource> series = galaxySeries();
    const std::vector<ShownPanel> shown = shownPanels(*m_form);
    QVERIFY(!shown.empty());

    // One result of each result page, fetched at the same time.
    struct Fetch
    {
        const Resource* resource = nullptr;
        ShownPanel panel;
        QLineEdit* address = nullptr;
        QPushButton* copy = nullptr;
        QPushButton* getAddress = nullptr;
    };
    std::vector<Fetch> fetches;
    for (const Resource* resource : {&series.front(), &series[11]}) {
        const auto panel =
            std::find_if(shown.begin(), shown.end(),
                         [resource](const ShownPanel& p) { return p.name == resource->name; });
        QVERIFY2(panel != shown.end(), qPrintable(resource->name));
        Fetch fetch{
            resource, *panel,
            child<QLineEdit>(*panel->panel, QStringLiteral("ItemED2KShowEdit"), panel->number),
            child<QPushButton>(*panel->panel, QStringLiteral("ItemCopyButton"), panel->number),
            child<QPushButton>(*panel->panel, QStringLiteral("ItemGetAddressButton"),
                               panel->number)};
        QVERIFY(fetch.address && fetch.copy && fetch.getAddress);
        fetches.push_back(fetch);
    }
    for (const Fetch& fetch : fetches) {
        clickInList(*m_form, *fetch.getAddress);
        QCOMPARE(fetch.getAddress->text(), QStringLiteral("正在获取..."));
        QVERIFY(!fetch.getAddress->isEnabled());
        QVERIFY(!fetch.copy->isEnabled());
    }
    for (const Fetch& fetch : fetches) {
        QTRY_COMPARE_WITH_TIMEOUT(fetch.address->text(), fetch.resource->link(), kReplyLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(fetch.getAddress->isEnabled(), kReplyLimitMs);
        QCOMPARE(fetch.getAddress->text(), QStringLiteral("获取下载地址"));
        QVERIFY(fetch.copy->isEnabled());
    }
    // Fetches that succeed leave the count as it was.
    QCOMPARE(m_form->statusText(),
             QStringLiteral("共 %1 个资源（已读 2/2 页）").arg(galaxySeries().size()));
    saveScreenshot(*m_form, QStringLiteral("e2e_address_fetched"));

    const Fetch& copied = fetches.back();
    QGuiApplication::clipboard()->setText(QStringLiteral("before the copy"));
    const MessageRecorder boxes(QStringLiteral("e2e_copied_box"));
    clickInList(*m_form, *copied.copy);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("复制成功！")});
    QCOMPARE(QGuiApplication::clipboard()->text(), copied.resource->link());
}

/// The requests the server logged, one line per request: time, listener, client address,
/// method, path, status and duration.
struct LoggedRequests
{
    QStringList routes;  ///< "listener method path", detail pages as "/file/…", sorted
    QStringList refused; ///< the lines with a status of 400 or above
};

LoggedRequests loggedRequests(const QString& log)
{
    static const QRegularExpression line(
        QStringLiteral(R"(^\S+ (service|site) \S+ (\S+) (\S+) (\d{3}) )"));
    LoggedRequests requests;
    for (const QString& text : log.split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch()) {
            continue;
        }
        QString path = m.captured(3);
        if (path.startsWith(QStringLiteral("/file/"))) {
            path = QStringLiteral("/file/…");
        }
        requests.routes << m.captured(1) + u' ' + m.captured(2) + u' ' + path;
        if (m.captured(4).toInt() >= 400) {
            requests.refused << text;
        }
    }
    requests.routes.sort();
    return requests;
}

void EndToEndTest::serverAnsweredEveryRequest()
{
    if (!m_loggedIn) {
        QSKIP("the login did not succeed");
    }
    // The site is read three times for the two result pages: the search address, then
    // result pages 1 and 2.
    const QStringList expected{
        QStringLiteral("service GET /register"),
        QStringLiteral("service POST /Login"),
        QStringLiteral("service POST /Login"),
        QStringLiteral("service POST /PellowinSearch"),
        QStringLiteral("service POST /PellowinSearch"),
        QStringLiteral("service POST /Tongji"),
        QStringLiteral("service POST /Tongji"),
        QStringLiteral("service POST /register"),
        QStringLiteral("site GET /file/…"),
        QStringLiteral("site GET /file/…"),
        QStringLiteral("site GET /s.php"),
        QStringLiteral("site GET /s.php"),
        QStringLiteral("site GET /s.php"),
    };
    QTRY_COMPARE_WITH_TIMEOUT(loggedRequests(QString::fromStdString(m_server->log())).routes,
                              expected, kReplyLimitMs);
    QCOMPARE(loggedRequests(QString::fromStdString(m_server->log())).refused, QStringList());
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endtoend.moc"
