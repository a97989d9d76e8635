#pragma once
// What the fuzz targets share. A target is one file, <name>_fuzz.cpp, that defines the fuzzer's entry
// for one reader of outside bytes. It is built twice: with libFuzzer by scripts/fuzz, and with
// Replay.cpp into a test that runs every input kept under regressions/<name>/ through the same entry.
//
// A target ends the process (abort) when the unit it drives breaks a promise of its header, so the
// fuzzer keeps the input as it keeps one that crashes.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace folvane::fuzz {

/// The input as a QByteArray, without a copy.
QByteArray Bytes(const std::uint8_t *data, std::size_t size);

/// A folder of the process's own for the files a target reads and writes, in memory (/dev/shm) where
/// there is one: every input goes through a file there, and some outputs are synced. Removed when the
/// process ends normally.
const QString &Scratch();

/// Writes bytes to the file name in the scratch folder, replacing what it held; returns its path.
QString WriteInput(const QString &name, const QByteArray &bytes);

/// Aborts, naming what, unless holds.
void Expect(bool holds, const char *what);

}  // namespace folvane::fuzz
