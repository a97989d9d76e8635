#pragma once
// The program's icon: the one the desktop's icon theme holds under the desktop entry's name, as
// installed, else the same drawings compiled in (resources/icons, drawn by make_icon).

#include <QIcon>

namespace folvane {

/// The name of the icon and of the desktop entry, "folvane".
inline constexpr char ProgramIconName[] = "folvane";

/// The icon every window of the program shows.
QIcon ProgramIcon();

/// Makes ProgramIcon every window's icon, and ties the program's windows to its desktop entry.
void UseProgramIcon();

}  // namespace folvane
