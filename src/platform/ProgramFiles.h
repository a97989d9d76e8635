#pragma once
// Where the files that ship with the program lie: the programs it starts and the skin. In the
// build tree and in a folder copied whole they are beside the program; installed, the program is
// in <prefix>/bin and they are in <prefix>/libexec/folvane, out of the command path.

#include <QString>

namespace folvane {

/// The file at `relative` beside the program, else in the installation's helper folder; the path
/// beside the program when it is in neither place, so a reason names where it was looked for first.
QString ProgramFilePath(const QString &relative);
/// The same for a program in `programFolder`.
QString ProgramFilePathIn(const QString &programFolder, const QString &relative);

}  // namespace folvane
