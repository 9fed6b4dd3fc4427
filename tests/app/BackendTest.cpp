#include "account/AccountHome.h"
#include "backend/BackendConfig.h"
#include "backend/KeychainStore.h"
#include "settings/Settings.h"
#include "setup/Forgetting.h"
#include "tests/fakes/FakeLocalService.h"
#include "tests/fakes/FakeLoginItem.h"
#include "tests/fakes/FakeSecretStore.h"
#include "tests/fakes/FakeUrlScheme.h"
#include "tests/harness/Rows.h"
#include "tests/harness/SupportFolder.h"
#include "tests/harness/TestLog.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace murlo;
using enum KeychainStore::Item;

/// Which backend there is, what is kept of an account with it, and how all that is forgotten.
class BackendTest : public QObject {
    Q_OBJECT

    /// A support folder and a keyring.
    struct Home : SupportFolder {
        FakeSecretStore secrets{scheduler};
        TestLog log{scheduler};

        [[nodiscard]] std::unique_ptr<KeychainStore> store(const QString& address = "https://a") {
            return std::make_unique<KeychainStore>(secrets, paths, *disk, scheduler, address);
        }
        /// The keys as a start of the program finds them.
        [[nodiscard]] std::unique_ptr<KeychainStore> keys(const QString& address = "https://a") {
            auto keys = store(address);
            keys->load();
            scheduler.advance(1);
            return keys;
        }
    };
    std::unique_ptr<Home> m;

    static QString shown(const KeyAnswer& answer) {
        if (answer.state == KeyAnswer::present) return answer.key;
        return answer.state == KeyAnswer::absent ? "absent" : "unavailable";
    }

private Q_SLOTS:
    void init() {
        m.reset(); // its log before the next one's
        m = std::make_unique<Home>();
    }

    void filesOverrideTheBuild_data() {
        const Rows<QByteArray, QByteArray, QString, QString> row; // two files, addresses
        const auto* const own = "http://127.0.0.1:8757";
        const auto* const token = "http://127.0.0.1:8757/token";
        row("nothing", "", "", own, token);
        row("the system's", "# ours\nbackend = https://a.example/api/\n", "",
            "https://a.example/api", "https://a.example/api/token");
        row("the user's on top", "backend=https://a.example\ntoken-host=https://t.example",
            "backend = https://b.example", "https://b.example", "https://t.example/token");
        row("IPv6", "backend = http://[::1]:9", "", "http://[::1]:9", "http://[::1]:9/token");
        row("plain http elsewhere (1)", "backend = http://team-server");
        // Whoever answers for names could send it anywhere.
        row("localhost is a name (1)", "backend = http://localhost:9");
        row("with a password (1)", "backend = https://me:pw@a.example");
        row("no address (1)", "backend = :");
        row("unknown lines (3)", "backened = x\nwhat\n\xff\xfe", "", own, token);
    }
    void filesOverrideTheBuild() {
        const auto [system, user, backend, token] =
            fetch<QByteArray, QByteArray, QString, QString>();
        const QByteArray complaints = QByteArray(QTest::currentDataTag()).split('(').value(1, "0)");
        m->put("system.conf", system);
        m->put("user.conf", user);
        const auto config = BackendConfig::read(
            {m->paths.file("system.conf"), m->paths.file("user.conf"), "/none.conf"});
        QCOMPARE(config.address(), backend);
        QCOMPARE(config.tokenEndpoint.toString(), token);
        QCOMPARE(QByteArray::number(config.complaints.size()) + ')', complaints);
        QCOMPARE(config.isUsable(), !config.address().isEmpty());
    }

    void anAccountBelongsToItsBackend() {
        Settings settings(m->paths, *m->disk);
        const auto email = [&] { return settings.text(SettingKey::accountEmail).value_or("none"); };
        settings.set(SettingKey::accountEmail, "me@a"); // from before addresses were kept
        settleAccount(settings, "https://a");
        QCOMPARE(email(), "me@a");
        settings.set(SettingKey::enhancePrompt, true);
        settleAccount(settings, "https://a");
        settleAccount(settings, ""); // an unusable one
        QVERIFY(settings.truth(SettingKey::enhancePrompt));
        settleAccount(settings, "https://b");
        QCOMPARE(email(), "none");
        QVERIFY(!settings.truth(SettingKey::enhancePrompt));
        settings.set(SettingKey::accountEmail, "me@b");
        settleAccount(settings, "https://a");
        QCOMPARE(email(), "me@a");
        settleAccount(settings, "https://b");
        QCOMPARE(email(), "me@b");
    }

    void whatTheKeyringSays_data() {
        // What it holds, why it refuses, how long it takes; what is known once loaded, and a minute
        // after, the keyring being well again.
        const Rows<QString, QString, double, QString, QString> row;
        row("present", "k", "", 0.1, "k", "k");
        row("absent", "", "", 0.1, "absent", "absent");
        row("locked", "k", "locked", 0, "unavailable", "k");
        row("slow", "k", "", 7, "k", "k");
        row("hangs", "k", "", FakeSecretStore::never, "unavailable", "k");
    }
    void whatTheKeyringSays() {
        const auto [item, refusal, delay, key, later] =
            fetch<QString, QString, double, QString, QString>();
        if (!item.isEmpty()) m->secrets.items["apiKey https://a"] = item;
        m->secrets.refusal = refusal;
        m->secrets.delay = delay;
        const auto keys = m->store();
        QSignalSpy loaded(keys.get(), &KeychainStore::loaded);
        QCOMPARE(shown(keys->key()), "unavailable"); // nobody waits for it
        keys->load();
        while (loaded.isEmpty() && m->scheduler.uptime() < 1100) m->scheduler.advance(0.5);
        QCOMPARE(shown(keys->key()), key);
        m->secrets.refusal.clear();
        m->secrets.delay = 0;
        m->scheduler.advance(60);
        static_cast<void>(keys->key()); // asks again
        m->scheduler.advance(1);
        QCOMPARE(shown(keys->key()), later);
        QCOMPARE(loaded.size(), 1);
    }

    void whatItRefusesIsKeptInAFile() {
        m->secrets.items = {{"apiKey https://a", "old"}, {"pendingIdToken https://a", "token"}};
        m->secrets.refusal = "locked";
        auto keys = m->keys();
        keys->save(apiKey, "new");
        keys->remove(pendingIdToken);
        QCOMPARE(shown(keys->key()), "new");
        bool written = false;
        keys->whenWritten([&] { written = true; });
        QVERIFY(!written);
        m->scheduler.advance(1);
        QVERIFY(written);
        QCOMPARE(m->log.lines("account: the keyring has refused a change (locked)").size(), 1);
        QCOMPARE(m->log.lines().filter("new"), QStringList());
        QVERIFY(m->get("secrets.json").contains("new"));
        const auto others = QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(!(QFileInfo(m->paths.file("secrets.json")).permissions() & others));
        keys.reset();
        keys = m->keys(); // still locked
        QCOMPARE(shown(keys->key()), "new");
        QVERIFY(!keys->read(pendingIdToken));
        keys.reset();
        m->secrets.refusal.clear();
        QCOMPARE(shown(m->keys()->key()), "new");
        QCOMPARE(m->secrets.items, (QMap<QString, QString>{{"apiKey https://a", "new"}}));
        QVERIFY(m->names("secrets.json").isEmpty());
    }

    void aSlowKeyringHoldsNobodyUp() {
        m->secrets.items["apiKey https://a"] = "old";
        auto keys = m->keys();
        m->secrets.delay = FakeSecretStore::never;
        keys->remove(apiKey); // as Log Out does, just before the end
        keys->save(pendingIdToken, "token");
        bool written = false;
        keys->whenWritten([&] { written = true; });
        m->scheduler.advance(0.6);
        QVERIFY(written);
        keys.reset();
        m->secrets.delay = 0;
        m->scheduler.advance(20);
        m->secrets.refusal = "locked";
        QCOMPARE(shown(m->keys()->key()), "absent");
        QCOMPARE(m->keys()->read(pendingIdToken), "token");
    }

    void whatIsCarriedOutTooLateIsPutRight() {
        const auto keys = m->keys();
        m->secrets.delay = 8;
        keys->save(apiKey, "old");
        m->scheduler.advance(1);
        m->secrets.delay = 0;
        keys->save(apiKey, "new");
        m->scheduler.advance(6); // the first has failed, the second is done
        QCOMPARE(m->secrets.items["apiKey https://a"], "new");
        m->scheduler.advance(6); // the first is done, too
        QCOMPARE(m->secrets.items["apiKey https://a"], "new");
        QVERIFY(m->names("secrets.json").isEmpty());
    }

    void eachBackendHasItsOwn() {
        m->secrets.items["apiKey https://a"] = "of a";
        QCOMPARE(shown(m->keys("https://b")->key()), "absent");
        QCOMPARE(shown(m->keys("https://a")->key()), "of a");
    }

    void whatChangesWhileItReadsIsNewer() {
        m->secrets.items["apiKey https://a"] = "old";
        m->secrets.delay = 3;
        const auto keys = m->keys();
        keys->save(apiKey, "new");
        m->scheduler.advance(30);
        QCOMPARE(shown(keys->key()), "new");
        QCOMPARE(m->secrets.items["apiKey https://a"], "new");
        QCOMPARE(m->secrets.asked.filter("remove").size(), 0); // replaced in one step
    }

    void aDamagedFileIsSetAside() {
        m->put("secrets.json", "{\"apiKey");
        QCOMPARE(shown(m->keys()->key()), "absent");
        QVERIFY(!m->names("secrets.json.").isEmpty());
    }

    void nothingIsLeft() {
        for (const QString trouble : {"", "locked", "no store", "runs on"}) {
            init();
            const auto config = BackendConfig::read({});
            auto& secrets = m->secrets;
            for (const QString& address : {config.address(), QString("https://old.example")})
                secrets.items[KeychainStore::names(address)[0]] = "key";
            secrets.items["another program's"] = "stays";
            secrets.noStore = trouble == "no store";
            if (trouble == "locked" || secrets.noStore) secrets.refusal = trouble;
            FakeUrlScheme schemes(m->scheduler);
            schemes.claimed << config.callbackScheme();
            FakeLoginItem login;
            QVERIFY(login.setEnabled(true));
            FakeLocalService backend(m->scheduler);
            backend.stops = trouble != "runs on";
            m->put("settings.json", "{\"otherAccounts\":{\"https://old.example\":\"me@old\"}}");
            m->put("history.json", "[]");
            const QString support = m->paths.support();
            QDir(support).mkpath("models/deep");
            const QString database = m->folder.filePath("database");
            QDir(database).mkpath("deep");
            Forgetting forgetting({secrets, schemes, login, backend}, m->paths, database);
            QCOMPARE(forgetting.inventory().size(), 4);
            std::optional<QStringList> failures;
            forgetting.run(config, [&](const QStringList& told) { failures = told; });
            m->scheduler.advance(1);
            QVERIFY(failures);
            QCOMPARE(failures->size(), trouble == "locked" || !backend.stops ? 1 : 0); // told once
            QCOMPARE(secrets.items.size(), secrets.refusal.isEmpty() ? 1 : 3);
            QCOMPARE(QDir(database).exists(), !backend.stops); // never from under its program
            QVERIFY(schemes.claimed.isEmpty() && !login.isEnabled());
            QVERIFY(!QDir(support).exists());
        }
    }
};

QTEST_GUILESS_MAIN(BackendTest)
#include "BackendTest.moc"
