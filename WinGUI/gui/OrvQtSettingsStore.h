// The settings store of the remembered hosts over QSettings: an INI file per
// subkey under the user's configuration folder, in the folder "Veltria"
// (".../Veltria/ORV.ini" for the subkey "ORV"). Tests point QSettings'
// user-scope INI path at a temporary folder.
#pragma once

#include "OrvSettings.h"

class OrvQtSettingsStore : public IOrvSettingsStore {
public:
    bool ReadString(const std::string &subkey, const std::string &name, std::string &value) override;
    bool WriteString(const std::string &subkey, const std::string &name, const std::string &value) override;
};
