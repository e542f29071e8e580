#pragma once

#include <QMargins>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kit::testing {

// An IPP Everywhere printer of the test's own: ippeveprinter (cups-ipp-utils)
// on a free loopback port, which keeps every document it receives in a folder
// of its own. A driverless queue of a private scheduler (`lpadmin -m
// everywhere`, PrivateCups::addDriverlessQueue) prints to it, and what CUPS
// made of a job is the document it kept: PWG raster where the printer offers
// only that (read it with decodeRaster). Needs root, like the schedulers.
class IppEverywherePrinter {
public:
    struct Settings {
        QString name = "Office";
        // What it takes (document-format-supported); PWG raster alone makes CUPS rasterise.
        QStringList formats{"image/pwg-raster"};
        // Its papers by PWG name (A4 and Letter are known; others need their size in
        // the name, "custom_150x200mm_150x200mm"), the first one its default.
        QStringList media{"iso_a4_210x297mm", "na_letter_8.5x11in"};
        // The same margins on every paper, in hundredths of a millimetre: an
        // office inkjet's, different on each side.
        QMargins margins{340, 300, 500, 1270};  // left, top, right, bottom
        int dpi = 600;
        QString printScalingDefault = "auto";
        // Further printer attributes, as lines of ippeveprinter's attribute file
        // ("ATTR keyword sides-default one-sided"); a queue default, say.
        QStringList attributes;
    };

    IppEverywherePrinter() : IppEverywherePrinter(Settings()) {}
    explicit IppEverywherePrinter(const Settings& settings);
    ~IppEverywherePrinter();

    // Empty when the printer answers; otherwise why it could not be started.
    const QString& unavailableReason() const { return reason_; }
    const Settings& settings() const { return settings_; }
    // Its IPP address, for a driverless queue.
    QString uri() const;
    // The document format that CUPS sends it: the first of its formats.
    QString format() const { return settings_.formats.value(0); }

    // The documents received so far, oldest first.
    QStringList receivedDocuments() const;
    // Waits until `count` documents have been received and written whole.
    bool waitForDocuments(int count, int timeoutMs = 120000) const;
    void removeReceived();
    // Its log (verbose), for a failure message.
    QString log() const;

private:
    bool start();

    Settings settings_;
    std::unique_ptr<QTemporaryDir> dir_;
    QProcess bus_;
    QProcess printer_;
    int port_ = 0;
    QString reason_;
};

}  // namespace kit::testing
