#pragma once

// Folder trees walked by their raw file names (`RemoveTree`, `BytesBelow`): an archive may write names
// that are not valid UTF-8, which QDir can neither see nor remove.

#include <QString>
#include <atomic>

// Removes path and everything below it, links removed as links (never followed), whatever bytes the
// names hold. True when nothing of it is left.
bool RemoveTree(const QString& path);

// The bytes of the plain files below path, links not followed, whatever bytes the names hold; the walk
// ends early (with what it found so far) once *cancelled is true.
qint64 BytesBelow(const QString& path, const std::atomic<bool>* cancelled = nullptr);
