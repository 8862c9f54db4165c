#pragma once

#include <QString>

// The sample publisher folder: a newer edition of the sample catalogue as the publisher's site holds it.
//
//   arch.db    the sample database (data/sample) with the edition's changes (data/publisher):
//              organisations added, changed (newer dateupd) and removed, offers and projects added,
//              and the table of articles the site offers (tUpdStat), also appended to tvINFO
//   baners/    a banner for every organisation with one ("<name>.gif")
//   prices/    every organisation logo and new-building picture
//   update/    the 7-Zip archives of the article pages, made with the archiver
//   faults/    hostile archives for tests (a "../" member, an absolute member, a link out); not served
struct SiteFolderSources {
    QString sample;   // data/sample
    QString folder;   // data/folder (hand-made files that take the place of drawn ones)
    QString edition;  // data/publisher
    QString archiver; // the 7-Zip command-line program (7zz)
};

struct SiteFolderCounts {
    int organizations = 0;
    int articles = 0;
    int banners = 0;
    int pictures = 0; // logos and project pictures
    int archives = 0;
};

// Builds the folder in `out` (replacing what it held). Drawing needs a QGuiApplication. Throws
// std::runtime_error (SourceError, DbError) naming what failed.
SiteFolderCounts MakeSiteFolder(const SiteFolderSources& sources, const QString& out);
