// The settings file as the program loads it at start-up: any bytes load or are set aside as damage,
// and settings loaded save to a file that loads back as the same settings.
#include "FuzzTarget.h"

#include "app/ProgramState.h"
#include "app/Settings.h"

#include <QDir>
#include <QFile>

using namespace folvane;

namespace {

bool SameSettings(const Settings &a, const Settings &b)
{
    bool same = true;
#define FOLVANE_FUZZ_SAME(name, type, kind, def) same = same && a.name() == b.name();
    FOLVANE_SETTINGS_FIELDS(FOLVANE_FUZZ_SAME)
#undef FOLVANE_FUZZ_SAME
    return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool stored = [] {
        State().StorageFolderPath = fuzz::Scratch() + QStringLiteral("/storage");
        State().StorageFolder = State().StorageFolderPath + QLatin1Char('/');
        return QDir().mkpath(State().StorageFolderPath + QStringLiteral("/Settings"));
    }();
    fuzz::Expect(stored, "a storage folder in the scratch folder");
    Settings settings;
    {
        QFile file(settings.SettingsFilePath());
        fuzz::Expect(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(fuzz::Bytes(data, size)) == qint64(size),
                     "the settings file written");
    }
    // The error log of a damaged file would grow with every input.
    QFile::remove(State().StorageFolderPath + QStringLiteral("/Errors.Log"));
    if (!settings.LoadSettings())
        return 0;
    settings.SaveSettings();
    Settings reloaded;
    fuzz::Expect(reloaded.LoadSettings(), "saved settings load");
    fuzz::Expect(SameSettings(settings, reloaded), "saved settings load as they were");
    return 0;
}
