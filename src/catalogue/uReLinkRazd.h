#pragma once

// Rebuilding the section links of all organisations from their section lists: `ReLinkRazd`.

#include <QList>
#include <QString>

class Connection;
class EditPrompts;
class Log;

// The section numbers of one organisation's razdel_org: the pieces between "|" in order, each trimmed;
// a blank piece or one that is not a whole number gives no section.
QList<qlonglong> RazdelSections(const QString& razdelOrg);

// Deletes every row of orginrazd and inserts one link (id_razd, id_org) per section of every
// organisation's razdel_org (hidden organisations too), all in one transaction. An organisation whose
// id_org is no whole number gets no links. Returns the number of links written; on failure throws
// DbError and the previous links stay.
int RebuildSectionLinks(Connection& db);

// The "ReLinkRazd" button: rebuilds the links and shows "Good"; a failure writes "/Proc_error " and
// the message to the log and shows "Noo".
void ReLinkRazd(Connection& db, EditPrompts& prompts, const Log* log);
