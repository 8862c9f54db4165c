#pragma once

#include <QByteArray>
#include <QString>

// What a file from outside really is, judged by its name and its first bytes. Updates write pictures,
// price files and article pages into the data folder; these rules keep a file that claims one kind from
// being another.

// True for a name whose extension makes a browser or the desktop treat it as a page or a script:
// .htm, .html, .shtml, .xhtml, .xht, .xml, .svg, .svgz, .js, .mjs, .mht, .mhtml, .hta, .desktop (any
// case, also with dots or spaces trailing).
bool IsActiveDocumentName(const QString& name);

// True when bytes (the start of a file) read as markup: after a byte-order mark and white space they
// begin with '<'. A browser or the desktop's type detection takes such a file for a page whatever its
// name says.
bool LooksLikeMarkup(const QByteArray& bytes);

// IsActiveDocumentName(path), or the file's first bytes LooksLikeMarkup.
bool IsActiveDocument(const QString& path);

// True for a name ending in a picture extension the panes show: .gif, .png, .jpg, .jpeg (any case).
bool IsPictureName(const QString& name);

// True when bytes begin with the signature of a GIF, PNG or JPEG picture.
bool IsPictureData(const QByteArray& bytes);

// True for a path, relative to the program folder ('/' or '\\' separators, any case), that the program
// reads as a template, frame or start page: the frames and entries under info/, the header pages under
// logos/ and logosnedv/, the left banner page. An update never replaces these.
bool IsProgramPage(const QString& relativePath);
