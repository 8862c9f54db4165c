#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// How the publisher writes a file that nginx serves.
namespace publisher {

// Written beside its place and renamed into it once complete, its folder made first. Throws
// std::runtime_error naming the path.
void WriteFile(const QString& path, const QByteArray& bytes);

// nginx's ETag is the second of the last change and the size: a file written within the second of the one
// it replaces, at the same size, would pass for it. Dates `path` a second after `previous` (the time of the
// file it replaces) unless it is later already; nothing for an invalid `previous`. Throws.
void DateAfter(const QDateTime& previous, const QString& path);

// The time of the last change of a file; invalid when there is none.
QDateTime ChangeTime(const QString& path);

} // namespace publisher
