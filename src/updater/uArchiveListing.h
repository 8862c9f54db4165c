#pragma once

// An archive's members as 7-Zip lists them (`ArchiveMember`, `ParseListing`), and the check of each
// member's path (`RefusedMembers`, `RefusedTarget`, `EscapingPath`, `MemberPath`).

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

// The member's path below the output folder: Windows tools separate folders with '\', which is taken
// for '/' ("stati\win.htm" is "stati/win.htm").
QString MemberPath(const QString& archivePath);

// Whether a path, in either spelling, would land outside the folder it is taken in: empty, absolute
// (also with a drive letter or a leading backslash) or with a ".." component.
bool EscapingPath(const QString& path);

// Whether a member's path may not land in info/: EscapingPath, or a page the program reads as a frame,
// template or start page (IsProgramPage). The listing's check and the moves finished at a later start
// both ask this.
bool RefusedTarget(const QString& path);

// For each member, whether it would land outside the output folder or is a link: an absolute path (also
// with a drive letter or a leading backslash), a ".." component (in either spelling), a link, or a path
// that passes through a link member of the same archive; or one that would replace a page the program
// reads as a template (IsProgramPage). In time linear in the members' path lengths.
std::vector<bool> RefusedMembers(const std::vector<ArchiveMember>& members);
