#pragma once
// Builds the main window on a scripted device set, as a test needs it.

#include "ScriptedDevice.h"
#include "TryWaits.h"
#include "app/TForm1.h"

#include <QTemporaryDir>
#include <memory>

namespace korvalen {

using Devices = std::vector<std::shared_ptr<ScriptedDevice>>;

struct FormFixture {
    // Devices listed at start; the window is shown and its first scan done.
    explicit FormFixture(std::vector<std::shared_ptr<ScriptedDevice>> devices = {
                             std::make_shared<ScriptedDevice>()});
    ~FormFixture();

    QTemporaryDir dir;
    ScriptedProvider* provider;
    std::unique_ptr<TForm1> form;
    std::vector<std::shared_ptr<ScriptedDevice>> devices;
    QStringList messages;
    // What the window asked, and the operator's answer to every question.
    QStringList questions;
    bool answer = true;

    ScriptedDevice& dev(int i = 0) { return *devices.at(i); }
    // History lines as shown.
    QStringList HistoryLines() const;
    // Replaces the devices present and lets the change reach the window.
    void SetDevices(std::vector<std::shared_ptr<ScriptedDevice>> now);
};

} // namespace korvalen
