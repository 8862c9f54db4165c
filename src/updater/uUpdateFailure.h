#pragma once

// One failure of an update (`UpdateFailure`), kept as a record when it happens: the update window's
// closing lines are made from these records, never read back from the log.

#include <QString>
#include <vector>

struct UpdateFailure {
    enum class Kind {
        Edition,  // the site's signed edition refused: nothing of the run changed anything
        Request,  // a feed's request: no whole answer of the site
        Import,   // a feed's import: the old rows stay
        Download, // a file: the old file stays
        Archive,  // an archive: refused, not unpacked, or some of its members refused or not written
    };
    Kind kind = Kind::Request;
    QString what; // what failed: the feed's caption, the file below the program folder, the archive's name
    QString text; // the log's line that told of it, with its cause
    bool unreachable = false; // the site (or the proxy on the way) was not reached at all
};

using UpdateFailures = std::vector<UpdateFailure>;
