// The window probe as a Qt platform plugin of the "generic" kind, for a
// program started by a script that runs other processes before it: loaded
// through QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=sheetwindowprobe, it
// reaches the Qt program alone, where LD_PRELOAD would reach every process
// the script starts, also before Qt is installed.
#include <QGenericPlugin>

class WindowProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_probe_plugin.json")

public:
    // The probe starts once the library is loaded; it makes no input device.
    QObject* create(const QString&, const QString&) override { return nullptr; }
};

#include "window_probe_plugin.moc"
