/*
 * Reads and writes single string values through QSettings. Each call opens its own INI-format,
 * user-scope QSettings whose application name is the subkey, under a fixed organisation folder, so
 * no state is kept between calls.
 */
#include "OrvQtSettingsStore.h"

#include "OrvGuiText.h"

#include <QSettings>

namespace {

QSettings Open(const std::string &subkey)
{
    return {QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veltria"), Utf8ToCString(subkey)};
}

} // namespace

bool OrvQtSettingsStore::ReadString(const std::string &subkey, const std::string &name, std::string &value)
{
    QSettings settings = Open(subkey);
    // A missing name gives an invalid QVariant, which fails the type check below.
    QVariant stored = settings.value(Utf8ToCString(name));
    // Only a plain text value reads, as a registry read accepts only REG_SZ.
    if (settings.status() != QSettings::NoError || stored.typeId() != QMetaType::QString)
        return false;
    value = CStringToUtf8(stored.toString());
    return true;
}

bool OrvQtSettingsStore::WriteString(const std::string &subkey, const std::string &name, const std::string &value)
{
    QSettings settings = Open(subkey);
    settings.setValue(Utf8ToCString(name), Utf8ToCString(value));
    // sync() writes the file now, so the status after it reports a failed write and the method
    // then returns false.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
