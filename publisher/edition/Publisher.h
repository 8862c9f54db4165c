#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "EditionSigning.h"

// A published edition: every answer the site gives, as static files that nginx serves (NginxConfig.h).
//
//   WWW/nginx.conf, WWW/velomar.conf   the configuration (written again by each publishing)
//   WWW/current -> editions/NAME       the edition served; one rename of this link swaps editions
//   WWW/editions/NAME/
//     feeds/1/all.xml                  feed 1, every published organisation
//     feeds/1/D.xml                    feed 1 for D the newest dateupd: nothing new
//     feeds/2.xml, feeds/4.xml         feeds 2 and 4
//     feeds/3/all.xml                  feed 3, every article (an unknown mark gets this)
//     feeds/3/U.xml                    feed 3 for U the newest article number of this or an earlier
//                                      edition: the articles above U (one file per edition, not per
//                                      article)
//     marks.txt                        those article marks, carried to the next edition
//     baners/, prices/, update/        the publisher folder's files, hard links where possible
//     edition.txt, edition.txt.minisig the signed manifest (EditionSigning.h), when published with a key
//   WWW/keys.txt, WWW/keys.txt.minisig the key list (PublisherKeys.h), for every edition
//   WWW/logs/, WWW/temp/               for nginx
//
// Every feed file has its gzip form beside it (NAME.xml.gz); one whose bytes have not changed since the
// edition served before is that edition's file, linked, so its ETag and Last-Modified stay. A new
// edition is written in full under a name of its own before the link moves to it; the edition it
// replaces stays until the next publishing (clients may be fetching from it), older ones are removed.
namespace publisher {

struct PublishOptions {
    QString root; // the publisher folder: arch.db, baners/, prices/, update/
    QString out;  // WWW
    QString listen = QStringLiteral("127.0.0.1:8080"); // nginx's listen value
    // Signed: the edition's manifest, numbered one above the edition served (1 when it has none), is
    // written into it before it is served. Unsigned without.
    std::optional<EditionSigning> signing;
};

struct PublishResult {
    QString edition;       // WWW/editions/NAME, absolute
    int feedFiles = 0;     // answers of getupdate.php, without their gzip forms
    int feedFilesKept = 0; // of those, the same bytes as in the edition replaced: its files, linked
    int files = 0;         // files of the three folders
    int linked = 0;        // of those, hard links
    QStringList articleMarks;
    quint64 number = 0;   // the edition's number in its manifest; 0 unsigned
    QDateTime validUntil; // of the manifest
};

// Throws std::runtime_error (FeedError among them) naming what failed; WWW/current is unchanged then.
PublishResult Publish(const PublishOptions& options);

// The edition served in WWW signed again, published now and valid for the days of `signing`, nothing
// else changed (the same number, the same entries, the same files): a new edition folder of links to
// the served one's files, swapped in as a publishing's. Throws std::runtime_error when WWW serves no
// signed edition; WWW/current is unchanged then.
PublishResult Refresh(const QString& www, const EditionSigning& signing);

} // namespace publisher
