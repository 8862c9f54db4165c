#pragma once

// An archive's members as 7-Zip lists them (`ArchiveMember`, `ParseListing`), and the check of each
// member's path (`RefusedMembers`, `RefusedTarget`). A member's path is taken below the output folder with
// '\' read as '/' (Slashes of util/uPaths.h): Windows tools write "stati\win.htm" for "stati/win.htm".

#include <QString>
#include <vector>

// One entry of an archive's listing.
struct ArchiveMember {
    QString path; // as the archive names it
    bool folder = false;
    bool link = false; // a symbolic or hard link
    qint64 size = -1;  // unpacked bytes; -1 when the listing does not tell
};

// Reads the members out of the technical listing of "7zz l -slt -ba".
std::vector<ArchiveMember> ParseListing(const QString& listing);

// Whether a member's path may not land in info/: a name that does not stay inside its folder
// (SafeRelativeName: empty, absolute, a drive, a ".." component, a control character), or a page the
// program reads as a frame, template or start page (IsProgramPage). The listing's check and the moves
// finished at a later start both ask this.
bool RefusedTarget(const QString& path);

// For each member, whether it would land outside the output folder or is a link: a path RefusedTarget
// refuses (not a SafeRelativeName, or a page the program reads as a template), a link, or a path that
// passes through a link member of the same archive. In time linear in the members' path lengths.
std::vector<bool> RefusedMembers(const std::vector<ArchiveMember>& members);
