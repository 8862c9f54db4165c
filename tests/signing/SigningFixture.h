#pragma once

// Keys, times and signed texts shared by the signing tests.

#include "signing/uEditionManifest.h"
#include "signing/uKeyList.h"
#include "signing/uMinisign.h"

#include <QDateTime>

namespace signing_test {

// The tests' "now".
inline QDateTime Now() {
    return QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);
}

inline QByteArray SignBy(QByteArrayView text, const std::vector<const minisign::KeyPair*>& keys) {
    QByteArray out;
    for (const minisign::KeyPair* k : keys)
        out += minisign::Sign(k->secretKey, text, "velomar test");
    return out;
}

// A small manifest of edition 42, valid for two weeks from 18:00 on the day before Now().
inline edition::Manifest SampleManifest(const minisign::KeyId& key) {
    edition::Manifest m;
    m.catalogue = edition::CatalogueId();
    m.edition = 42;
    m.published = QDateTime(QDate(2026, 12, 12), QTime(18, 0), Qt::UTC);
    m.validUntil = QDateTime(QDate(2026, 12, 26), QTime(18, 0), Qt::UTC);
    m.key = key;
    m.feeds = {{QStringLiteral("getupdate.php?dateupd=1702454400"), 10, edition::Sha256("a")},
               {QStringLiteral("getupdate.php?dateupd=*"), 20, edition::Sha256("b")},
               {QStringLiteral("getupdate.php?&tablestat=ok&updid=*"), 30, edition::Sha256("c")},
               {QStringLiteral("getupdate.php?tablenedv=ok"), 40, edition::Sha256("d")}};
    m.files = {{QStringLiteral("baners/top.gif"), 1234, edition::Sha256("gif")},
               {QStringLiteral("prices/Прайс лист.xls"), 0, edition::Sha256("")}};
    return m;
}

} // namespace signing_test
