#include "data/shownaddress.h"

#include <QtTest>

class TestShownAddress : public QObject
{
    Q_OBJECT

private slots:
    // Only the password goes; the rest stays as written, whether QUrl would take the address or not.
    void passwordIsLeftOut_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("no user") << "http://127.0.0.1:8647/weibo" << "http://127.0.0.1:8647/weibo";
        QTest::newRow("user without a password") << "http://user@127.0.0.1:8647/" << "http://user@127.0.0.1:8647/";
        QTest::newRow("user and password") << "http://user:secret@127.0.0.1:8647/" << "http://user@127.0.0.1:8647/";
        QTest::newRow("password with a colon") << "http://user:se:cret@[::1]:8647/a" << "http://user@[::1]:8647/a";
        QTest::newRow("password with an at sign") << "http://user:se@cret@host:0/" << "http://user@host:0/";
        QTest::newRow("at sign in the path only") << "http://host/a:b@c" << "http://host/a:b@c";
        QTest::newRow("no scheme") << "user:secret@example.org:8647" << "user@example.org:8647";
        QTest::newRow("host and port only") << "example.org:8647" << "example.org:8647";
        // clang-format on
    }
    void passwordIsLeftOut()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        QCOMPARE(ShownAddress::of(address), shown);
    }
};

QTEST_MAIN(TestShownAddress)
#include "tst_shownaddress.moc"
