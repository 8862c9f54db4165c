// The edition on its own, without the development server: the one gzip writer, read back by the
// updater's own inflater, and a publishing whose every gzip form holds the answer beside it.
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Gzip.h"
#include "NginxConfig.h"
#include "Publisher.h"
#include "SiteFiles.h"
#include "updater/uGzip.h"

namespace {

// The bytes of a gzip stream as the updater inflates them; "<broken>" when the stream is not whole.
QByteArray Inflated(const QByteArray& packed) {
    GzipInflater inflater;
    QByteArray out;
    const bool fed = inflater.Feed(packed, [&out](const char* data, qsizetype size) {
        out.append(data, size);
        return true;
    });
    return fed && inflater.Complete() ? out : QByteArrayLiteral("<broken>");
}

QByteArray Repeated(const QByteArray& piece, int times) {
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece + QByteArray::number(i % 97);
    return out;
}

// Both levels give a whole gzip member that holds the bytes, with no name and no time in its header, so
// the same bytes always give the same file; the published level is never the larger on text.
TEST(EditionGzip, BothLevelsGiveTheSameBytesBackAndTheSameFileForTheSameBytes) {
    struct Case {
        const char* what;
        QByteArray body;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArrayLiteral("x")},
        {"a feed", Repeated("<item><el name=\"name_org\">\xcf\xf0\xee\xe5\xea\xf2</el></item>\r\n", 20000)},
        {"every byte value",
         [] {
             QByteArray all;
             for (int i = 0; i < 256; ++i)
                 all += static_cast<char>(i);
             return all;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto level : {publisher::GzipLevel::Smallest, publisher::GzipLevel::Fastest}) {
            const QByteArray packed = publisher::Gzip(c.body, level);
            EXPECT_EQ(Inflated(packed), c.body);
            ASSERT_GE(packed.size(), 18);
            EXPECT_EQ(packed[3], '\0') << "header flags: a name or a comment";
            EXPECT_EQ(packed.mid(4, 4), QByteArray(4, '\0')) << "header time";
            EXPECT_EQ(publisher::Gzip(c.body, level), packed);
        }
        EXPECT_LE(publisher::Gzip(c.body, publisher::GzipLevel::Smallest).size(),
                  publisher::Gzip(c.body, publisher::GzipLevel::Fastest).size());
    }
}

// One table of content types by extension, in any case; nginx's configuration lists the same types, so
// both servers send the same header for a file.
TEST(EditionFileTypes, OneTableForTheFilesAndTheNginxConfiguration) {
    struct Case {
        const char* name;
        const char* type;
    };
    const Case cases[] = {
        {"logo.gif", "image/gif"},
        {"B/LOGO.PNG", "image/png"},
        {"p.jpg", "image/jpeg"},
        {"p.Jpeg", "image/jpeg"},
        {"stat12.7z", "application/x-7z-compressed"},
        {"prices.txt", "text/plain; charset=windows-1251"},
        {"page.htm", "application/octet-stream"},
        {"gif", "application/octet-stream"},
        {"logo.gif.exe", "application/octet-stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(publisher::FileContentType(QString::fromLatin1(c.name)), QByteArray(c.type)) << c.name;
    const QByteArray config = publisher::SiteConfig({QStringLiteral("/srv/www"), QStringLiteral("80")});
    for (const char* line : {"        image/gif gif;\n", "        image/jpeg jpg jpeg;\n",
                             "        \"text/plain; charset=windows-1251\" txt;\n",
                             "    default_type application/octet-stream;\n",
                             "        default_type \"text/xml; charset=windows-1251\";\n"})
        EXPECT_TRUE(config.contains(line)) << line;
}

// The edition library publishes by itself: every feed answer has its gzip form beside it, holding the
// same bytes.
TEST(EditionPublish, EveryFeedAnswerHasItsGzipFormBesideIt) {
    QTemporaryDir www;
    ASSERT_TRUE(www.isValid());
    const publisher::PublishResult result = publisher::Publish(
        {QStringLiteral(VELOMAR_SITE_DIR), www.path(), QStringLiteral("127.0.0.1:8080"), {}});
    ASSERT_GT(result.feedFiles, 4);
    int checked = 0;
    QDirIterator it(result.edition + QStringLiteral("/feeds"), {QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        QFile plain(path), packed(path + QStringLiteral(".gz"));
        ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
        ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
        const QByteArray body = plain.readAll();
        EXPECT_FALSE(body.isEmpty());
        EXPECT_EQ(Inflated(packed.readAll()), body);
        ++checked;
    }
    EXPECT_EQ(checked, result.feedFiles);
}

} // namespace
