#include "shelltesting.h"

#include "messageboxrecorder.h"
#include "messagerecorder.h"
#include "serviceprocess.h"
#include "shell/ucontent.h"
#include "shell/utoolbar.h"
#include "testbook.h"
#include "widgets/messagetext.h"

#include <QClipboard>
#include <QDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QToolButton>

namespace {
// The tool bar driving a content stack, as the header wires them up.
struct Frame
{
    Frame() { toolBar.setContentWidget(&content); }
    QToolButton* button(const QString& name) { return toolBar.findChild<QToolButton*>(name); }
    QString page() const { return content.currentWidget()->objectName(); }
    QString checked()
    {
        for (const char* name : {"pbBook", "tbSync", "tbData", "tbSetting"})
            if (button(name)->isChecked())
                return name;
        return QString();
    }
    UContent content;
    UToolBar toolBar;
};

// The buttons that open a page of the web site, with the address each opens.
void addLinkRows()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("url");
    QTest::newRow("website") << "tbWebsite"
                             << "http://127.0.0.1:8647/";
    QTest::newRow("microblog") << "tbWeibo"
                               << "http://127.0.0.1:8647/weibo";
}
} // namespace

class TestToolBar : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = new TestBook;
        m_home->open();
        BookPageFactory::setCurrent(&m_pages);
        m_urls.urls.clear();
        UrlOpener::setCurrent(&m_urls);
    }
    void cleanup()
    {
        UrlOpener::setCurrent(nullptr);
        BookPageFactory::setCurrent(nullptr);
        delete m_home;
    }

    void startsOnTheBookPage()
    {
        Frame frame;
        QCOMPARE(frame.page(), QString("pgBook"));
        QCOMPARE(frame.checked(), QString("pbBook"));
    }

    void pageButtonsSwitchPages_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        QTest::newRow("sync") << "tbSync"
                              << "pgSync";
        QTest::newRow("data") << "tbData"
                              << "pgData";
        QTest::newRow("setting") << "tbSetting"
                                 << "pgSetting";
        QTest::newRow("book") << "pbBook"
                              << "pgBook";
    }
    void pageButtonsSwitchPages()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        Frame frame;
        frame.button(button == "pbBook" ? "tbData" : "pbBook")->click();
        frame.button(button)->click();
        QCOMPARE(frame.page(), page);
        QCOMPARE(frame.checked(), button);
        frame.button(button)->click();
        QCOMPARE(frame.page(), page);
        QCOMPARE(frame.checked(), button);
    }

    void otherButtonsKeepThePage_data()
    {
        addLinkRows();
        QTest::newRow("feedback") << "tbFeedback"
                                  << "";
    }
    void otherButtonsKeepThePage()
    {
        QFETCH(QString, button);
        QFETCH(QString, url);
        qunsetenv("QUILLBAY_SERVICE_URL");
        Frame frame;
        frame.button("tbSync")->click();
        bool dialogShown = false;
        if (url.isEmpty())
            whenModalShows([&dialogShown](QWidget* dialog) {
                dialogShown = dialog->property("style").toString() == "dialog";
                static_cast<QDialog*>(dialog)->reject();
            });
        frame.button(button)->click();
        QCOMPARE(frame.page(), QString("pgSync"));
        QCOMPARE(frame.checked(), QString("tbSync"));
        QCOMPARE(m_urls.urls, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(url)});
        QCOMPARE(dialogShown, url.isEmpty());
    }

    // Without a browser the address shows in a box, where the user can select it to copy it, and nothing reaches
    // the terminal. A password written into the service's address shows nowhere.
    void linkWithoutABrowserShowsItsAddress_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("typed"); // null: unset
        QTest::addColumn<QString>("url");
        QTest::newRow("website") << "tbWebsite" << QByteArray() << "http://127.0.0.1:8647/";
        QTest::newRow("microblog") << "tbWeibo" << QByteArray() << "http://127.0.0.1:8647/weibo";
        QTest::newRow("website, password in the address")
            << "tbWebsite" << QByteArray("http://user:secret@127.0.0.1:8647") << "http://user@127.0.0.1:8647/";
        QTest::newRow("microblog, password in the address")
            << "tbWeibo" << QByteArray("http://user:secret@127.0.0.1:8647/") << "http://user@127.0.0.1:8647/weibo";
    }
    void linkWithoutABrowserShowsItsAddress()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, typed);
        QFETCH(QString, url);
        typed.isNull() ? qunsetenv("QUILLBAY_SERVICE_URL") : qputenv("QUILLBAY_SERVICE_URL", typed);
        // The real opener, on a system that has no program to open a web page with.
        UrlOpener::setCurrent(nullptr);
        QTemporaryDir noPrograms;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", noPrograms.path().toLocal8Bit());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        Frame frame;
        QString shown;
        QString copied;
        whenModalShows([&shown, &copied, url](QWidget* box) {
            // The user selects the address at the end of the text and copies it.
            auto* text = box->findChild<MessageText*>("tlText");
            shown = text->toPlainText();
            QGuiApplication::clipboard()->clear();
            QTextCursor selection(text->document());
            selection.movePosition(QTextCursor::End);
            selection.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, url.size());
            text->setTextCursor(selection);
            QTest::keySequence(text, QKeySequence::Copy);
            copied = QGuiApplication::clipboard()->text();
            static_cast<QDialog*>(box)->accept();
        });
        QStringList printed;
        {
            MessageRecorder terminal;
            frame.button(button)->click();
            printed = terminal.lines();
        }
        qputenv("PATH", path);
        qunsetenv("QUILLBAY_SERVICE_URL");
        QVERIFY(shown.endsWith("\n" + url));
        QCOMPARE(copied, url);
        // The offscreen platform of the tests says its own things about any window; none is about the link.
        QCOMPARE(printed.filter(url), QStringList());
        QVERIFY(!(shown + printed.join('\n')).contains("secret"));
    }

    // With a refused service address a link opens nothing and says what is wrong with the address.
    void linkWithABadAddressSaysSo_data() { addLinkRows(); }
    void linkWithABadAddressSaysSo()
    {
        QFETCH(QString, button);
        qputenv("QUILLBAY_SERVICE_URL", "http://127.0.0.1:8647/?page=1");
        Frame frame;
        MessageBoxRecorder boxes;
        frame.button(button)->click();
        qunsetenv("QUILLBAY_SERVICE_URL");
        QCOMPARE(m_urls.urls, QList<QUrl>());
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY(boxes.boxes().at(0).second.contains("“http://127.0.0.1:8647/?page=1”带有查询或片段"));
    }

    // What the microblog button opens is a page the real service serves.
    void microblogPageIsServed()
    {
        ServiceProcess service;
        qputenv("QUILLBAY_SERVICE_URL", service.baseUrl().toUtf8());
        Frame frame;
        frame.button("tbWeibo")->click();
        qunsetenv("QUILLBAY_SERVICE_URL");
        QCOMPARE(m_urls.urls.size(), 1);
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(m_urls.urls.at(0))));
        QVERIFY(QSignalSpy(reply.get(), &QNetworkReply::finished).wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->readAll().contains("<html"));
    }

    void showPageKnowsOnlyItsOwnPages()
    {
        Frame frame;
        frame.content.showPage("Data");
        QCOMPARE(frame.page(), QString("pgData"));
        frame.content.showPage("BillList");
        QCOMPARE(frame.page(), QString("pgData"));
        frame.content.showPage("Nothing");
        QCOMPARE(frame.page(), QString("pgData"));
    }

    void returningToTheBookPageReloadsItsPage()
    {
        Frame frame;
        frame.content.show();
        auto* bills = static_cast<LightPage*>(frame.content.findChild<QWidget*>("wgtBillList"));
        QCOMPARE(bills->binds, 1);
        frame.button("tbSetting")->click();
        frame.button("pbBook")->click();
        QCOMPARE(bills->binds, 2);
    }

private:
    TestBook* m_home = nullptr;
    LightPageFactory m_pages;
    RecordingUrlOpener m_urls;
};

QTEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
