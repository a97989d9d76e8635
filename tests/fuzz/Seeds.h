#pragma once
// The inputs a target's fuzzing starts from: small valid files of the kind the target reads, made
// here by the program's own writers, qpdf, libtiff, libjpeg and the test fixtures.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace folvane::fuzz {

struct Seed {
    QString name;
    QByteArray bytes;
};

/// The seeds of the target of that name (a <name>_fuzz.cpp); none for a name without any.
std::vector<Seed> SeedsFor(const QString &target);

}  // namespace folvane::fuzz
