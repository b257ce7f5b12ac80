#include "data/constants.h"
#include "data/filesetting.h"
#include "messagerecorder.h"
#include "platform/platformprobe.h"
#include "testbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Plays a machine with the given programs folder, executable folder and system version.
class FakeProbe : public PlatformProbe
{
public:
    QString root;
    QString programs;
    QString appDir;
    bool vista = true;

    QString programsFolder() const override { return programs; }
    bool isVistaOrLater() const override { return vista; }
    QString documentsLocation() const override { return root + "/docs"; }
    QString dataLocation() const override { return root + "/appdata"; }
    QString applicationDirPath() const override { return appDir; }
    QChar separator() const override { return '/'; }
};

void writeFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TestConstants : public QObject
{
    Q_OBJECT

private slots:
    void folderDecision_data()
    {
        QTest::addColumn<QString>("programs");
        QTest::addColumn<QString>("appDir");
        QTest::addColumn<bool>("vista");
        QTest::addColumn<bool>("installed");

        QTest::newRow("under programs, Vista or later") << "/Programs"
                                                        << "/Programs/Quillbay" << true << true;
        QTest::newRow("under programs, older system") << "/Programs"
                                                      << "/Programs/Quillbay" << false << false;
        QTest::newRow("outside programs") << "/Programs"
                                          << "/opt/Quillbay" << true << false;
        QTest::newRow("other letter case") << "/programs"
                                           << "/Programs/Quillbay" << true << false;
        QTest::newRow("no programs folder set") << ""
                                                << "/opt/Quillbay" << true << true;
    }

    void folderDecision()
    {
        QFETCH(QString, programs);
        QFETCH(QString, appDir);
        QFETCH(bool, vista);
        QFETCH(bool, installed);

        QTemporaryDir tmp;
        FakeProbe probe;
        probe.root = tmp.path();
        probe.programs = programs;
        probe.appDir = tmp.path() + appDir;
        if (!programs.isEmpty())
            probe.programs = tmp.path() + programs;
        probe.vista = vista;
        Constants::resetInstance(probe);

        const QString expected = installed ? tmp.path() + "/docs/Quillbay/" : tmp.path() + appDir + "/data/";
        QCOMPARE(Constants::getInstance()->getDbDir(), expected);
        QCOMPARE(Constants::getInstance()->getConfigDir(), expected);
        QVERIFY(QDir(expected).exists());
    }

    void migrationHappensOnce()
    {
        QTemporaryDir tmp;
        FakeProbe probe;
        probe.root = tmp.path();
        probe.appDir = tmp.path() + "/prog";
        writeFile(tmp.path() + "/docs/Fennick/Fennick.db", "book");
        writeFile(tmp.path() + "/docs/Fennick/sub/nested.db");
        writeFile(tmp.path() + "/appdata/Fennick/Fennick.ini", "ini");

        Constants::resetInstance(probe);
        const QString dir = tmp.path() + "/docs/Quillbay/";
        QVERIFY(QFile::exists(dir + "Quillbay.db"));
        QVERIFY(QFile::exists(dir + "Quillbay.ini"));
        QVERIFY(!QFile::exists(dir + "Fennick.db"));
        QVERIFY(!QDir(dir + "sub").exists());
        // The old folders keep their files.
        QVERIFY(QFile::exists(tmp.path() + "/docs/Fennick/Fennick.db"));

        // Once the new folder exists, nothing is carried over again.
        QFile::remove(dir + "Quillbay.db");
        Constants::resetInstance(probe);
        QVERIFY(!QFile::exists(dir + "Quillbay.db"));
    }

    void renameKeepsExistingFiles()
    {
        QTemporaryDir tmp;
        FakeProbe probe;
        probe.root = tmp.path();
        probe.programs = tmp.path() + "/Programs";
        probe.appDir = tmp.path() + "/opt";
        writeFile(tmp.path() + "/opt/data/Fennick.ini", "old");
        writeFile(tmp.path() + "/opt/data/Quillbay.ini", "new");
        writeFile(tmp.path() + "/opt/data/Fennick.db", "book");

        Constants::resetInstance(probe);
        const QString dir = tmp.path() + "/opt/data/";
        QVERIFY(QFile::exists(dir + "Fennick.ini"));
        QFile ini(dir + "Quillbay.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(), QByteArray("new"));
        QVERIFY(QFile::exists(dir + "Quillbay.db"));
        QVERIFY(!QFile::exists(dir + "Fennick.db"));
    }

    void linuxUserFolder()
    {
        TestBook home;
        QCOMPARE(Constants::getInstance()->getDbDir(), home.home() + "/Documents/Quillbay/");
    }

    void bookName()
    {
        TestBook home;
        Constants* c = Constants::getInstance();
        QCOMPARE(c->getBookName(), QString("Quillbay.db"));
        c->setBookName("Home.db");
        QCOMPARE(c->getBookName(), QString("Home.db"));
        QCOMPARE(FileSetting::getInstance()->getValue("Common/LastBook").toString(), QString("Home.db"));
    }

    void emptyStoredBookNameCountsAsNone()
    {
        TestBook home;
        FileSetting::getInstance()->setValue("Common/LastBook", "");
        QCOMPARE(Constants::getInstance()->getBookName(), QString("Quillbay.db"));
    }

    // The address as a user types it. One that is refused leaves no base to send anything to, and is named without
    // its password, on the screen and once on the terminal, whatever characters the password holds.
    void serviceAddress_data()
    {
        QTest::addColumn<QByteArray>("typed"); // null: unset
        QTest::addColumn<QString>("wrong");    // what the refusal says is wrong; empty: taken
        QTest::addColumn<QString>("result");   // the base when taken, else the address as the refusal names it
        const QString notHttp = "不是 http 或 https 地址", query = "带有查询或片段（“?”或“#”及其后的部分）";
        const QString port = "的端口无效（应为 1 到 65535）", host = "没有有效的主机名";
        const QString unencoded = "中的用户名或密码含有未经百分号编码的“/”、“?”、“#”、“:”或“@”";
        // clang-format off
        QTest::newRow("unset") << QByteArray() << "" << "http://127.0.0.1:8647/";
        QTest::newRow("with the slash") << QByteArray("http://127.0.0.1:9999/") << "" << "http://127.0.0.1:9999/";
        QTest::newRow("without the slash") << QByteArray(" HTTP://Example.ORG:8443 ") << "" << "http://example.org:8443/";
        QTest::newRow("path behind a proxy") << QByteArray("https://example.org/a/quillbay//") << "" << "https://example.org/a/quillbay/";
        QTest::newRow("highest port, bracketed host") << QByteArray("http://u:p@[::1]:65535") << "" << "http://u:p@[::1]:65535/";
        QTest::newRow("empty port") << QByteArray("http://example.org:/") << "" << "http://example.org/";
        QTest::newRow("encoded password") << QByteArray("http://user:se%2Fc%3Fr%23e%3At%40@127.0.0.1:18760") << "" << "http://user:se%2Fc%3Fr%23e%3At%40@127.0.0.1:18760/";
        QTest::newRow("other scheme, password") << QByteArray("ftp://me:secret@example.org/") << notHttp << "ftp://me@example.org/";
        QTest::newRow("no scheme") << QByteArray("example.org:8647") << notHttp << "example.org:8647";
        QTest::newRow("no scheme, password") << QByteArray("me:secret@example.org:8647") << notHttp << "me@example.org:8647";
        QTest::newRow("no host") << QByteArray("http:///quillbay") << host << "http:///quillbay";
        QTest::newRow("bad host") << QByteArray("http://exa mple.org/") << host << "http://exa mple.org/";
        QTest::newRow("query") << QByteArray("http://example.org/?a=1") << query << "http://example.org/?a=1";
        QTest::newRow("fragment") << QByteArray("http://example.org:0/#a") << query << "http://example.org:0/#a";
        QTest::newRow("port 0") << QByteArray("http://example.org:0/") << port << "http://example.org:0/";
        QTest::newRow("port too high, password") << QByteArray("https://me:secret@example.org:65536/") << port << "https://me@example.org:65536/";
        QTest::newRow("port not a number") << QByteArray("http://example.org:http/") << port << "http://example.org:http/";
        QTest::newRow("negative port") << QByteArray("http://[::1]:-1") << port << "http://[::1]:-1";
        QTest::newRow("password with a slash, path") << QByteArray("https://me:se/cret@127.0.0.1:18760/quillbay/") << unencoded << "https://me@127.0.0.1:18760/quillbay/";
        QTest::newRow("password with a colon") << QByteArray("http://user:se:cret@127.0.0.1:18760") << unencoded << "http://user@127.0.0.1:18760";
        QTest::newRow("path with an encoded at sign") << QByteArray("http://127.0.0.1:18760/quill%40bay/") << "" << "http://127.0.0.1:18760/quill%40bay/";
        QTest::newRow("path with an at sign") << QByteArray("http://127.0.0.1:18760/quill@bay/") << unencoded << "http://127.0.0.1@bay/";
        QTest::newRow("password with a question mark") << QByteArray("http://user:se?cret@127.0.0.1:18760") << unencoded << "http://user@127.0.0.1:18760";
        QTest::newRow("password with at signs, a colon, a hash") << QByteArray("http://user:p@ss:w@rd#x@127.0.0.1:18760") << unencoded << "http://user@127.0.0.1:18760";
        QTest::newRow("password with an at sign, bad port") << QByteArray("http://me:se@cret@example.org:0/") << unencoded << "http://me@example.org:0/";
        QTest::newRow("user name with an at sign") << QByteArray("http://me@mail.example:secret@example.org:8647/") << unencoded << "http://me@mail.example@example.org:8647/";
        // clang-format on
    }
    void serviceAddress()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QString, wrong);
        QFETCH(QString, result);
        TestBook home;
        typed.isNull() ? qunsetenv("QUILLBAY_SERVICE_URL") : qputenv("QUILLBAY_SERVICE_URL", typed);
        const MessageRecorder terminal;
        const bool taken = wrong.isEmpty();
        QCOMPARE(Constants::getInstance()->getBaseUrl(), taken ? result : QString());
        const QString problem = Constants::getInstance()->getServiceUrlProblem();
        qunsetenv("QUILLBAY_SERVICE_URL");
        QCOMPARE(problem, taken ? QString()
                                : "环境变量 QUILLBAY_SERVICE_URL 的值“" + result + "”" + wrong + "，无法连接服务器。");
        const QString said = terminal.lines().join('\n');
        QCOMPARE(terminal.lines().size(), taken ? 0 : 1);
        QVERIFY2(taken || said.contains("QUILLBAY_SERVICE_URL=\"" + result + "\" "), qPrintable(said));
        for (const char* secret : {"cret", "p@ss", "rd#x"})
            QVERIFY(!(problem + said).contains(secret));
    }
};

QTEST_MAIN(TestConstants)
#include "tst_constants.moc"
