#include "setup/Forgetting.h"
#include "backend/BackendConfig.h"
#include "backend/KeychainStore.h"
#include "tests/fakes/FakeLoginItem.h"
#include "tests/fakes/FakeSecretStore.h"
#include "tests/fakes/FakeUrlScheme.h"
#include "tests/harness/SupportFolder.h"

#include <QTest>

using namespace murlo;

class ForgettingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingIsLeft_data() {
        QTest::addColumn<bool>("keyring");
        QTest::newRow("with a keyring") << true;
        QTest::newRow("with one that is locked") << false;
    }
    void nothingIsLeft() {
        QFETCH(bool, keyring);
        SupportFolder home;
        const auto config = BackendConfig::read({});
        FakeSecretStore secrets(home.scheduler);
        for (const QString& address : {config.address(), QString("https://old.example")})
            secrets.items[KeychainStore::names(address)[0]] = "key";
        secrets.items["another program's"] = "stays";
        if (!keyring) secrets.refusal = "locked";
        FakeUrlScheme schemes(home.scheduler);
        schemes.claimed << config.callbackScheme();
        FakeLoginItem login;
        QVERIFY(login.setEnabled(true));
        home.put("settings.json", "{\"otherAccounts\":{\"https://old.example\":\"me@old\"}}");
        home.put("history.json", "[]");
        QDir(home.paths.support()).mkpath("models/deep");
        Forgetting forgetting({secrets, schemes, login}, home.paths,
                              {home.paths.support(), home.folder.filePath("none")});
        QCOMPARE(forgetting.inventory().size(), 3);
        std::optional<QStringList> failures;
        forgetting.run(config, [&](const QStringList& told) { failures = told; });
        home.scheduler.advance(1);
        QVERIFY(failures);
        QCOMPARE(failures->size(), keyring ? 0 : 1); // told once
        QCOMPARE(secrets.items.size(), keyring ? 1 : 3);
        QVERIFY(schemes.claimed.isEmpty() && !login.isEnabled());
        QVERIFY(!QDir(home.paths.support()).exists());
    }
};

QTEST_GUILESS_MAIN(ForgettingTest)
#include "ForgettingTest.moc"
