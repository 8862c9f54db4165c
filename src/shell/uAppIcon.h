#pragma once

// `AppIcon`: the program's window icon.

#include <QIcon>

// The picture of desktop/velomar.svg (a building and a crane over the ground), drawn at the usual icon
// sizes so that it stays sharp at any scale.
QIcon AppIcon();
