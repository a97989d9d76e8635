#pragma once
// PDFs whose structure, not their streams, is made to hurt a reader: chains deep enough to overflow a
// recursive copy, a page listed a million times, fields nested thousands deep. Each is written byte
// by byte in the test at path, which it returns (nothing hostile is stored in the repository).

#include <QString>

namespace folvane::test {

/// One page whose resources lead through a chain of depth indirect dictionaries, each naming the
/// next: a reader that copies the page recursively goes depth calls deep.
QString IndirectChainPdf(const QString &path, int depth);
/// A page tree whose root lists one page times times (and says /Count times).
QString RepeatedPagePdf(const QString &path, int times);
/// A page tree whose root lists count kids that are no object of the file.
QString DanglingKidsPdf(const QString &path, int count);
/// A page tree whose root holds count pages as direct dictionaries, not as objects of their own.
QString DirectKidsPdf(const QString &path, int count);
/// A form whose one field is depth levels above its widget, each level a field with one kid.
QString DeepFieldChainPdf(const QString &path, int depth);
/// A page whose /Annots lists one form widget times times.
QString RepeatedWidgetPdf(const QString &path, int times);

}  // namespace folvane::test
