#pragma once

// The page of a group node of the document, exhibition, INFO or market tree: its caption and its
// children as links.

#include "catalogue/uCatalogueTrees.h"

#include <QString>

// The body of group's page: its caption as the heading, then one link per child to the address a click
// on that child opens (a leaf's page through "<stati>", a group child's page through "<treegroup>"); a
// leaf without a page is listed without a link. Captions and addresses come from arch.db and are escaped.
QString TreeGroupPage(const TreeGroup& group);
