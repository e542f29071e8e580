/*
 * Shows a login form filled with the given server and user name, and lets the caller read both
 * entries back after it closes.
 */
#include "kit/qt/password_dialog.h"

namespace kit {

PasswordDialog::PasswordDialog(QWidget* parent, const std::string& server, const std::string& user, bool again)
    : QDialog(parent) {
    // Must come first: it creates the widgets and the window title that the next lines use.
    ui_.setupUi(this);
    if (parent)
        setWindowTitle(parent->windowTitle() + QStringLiteral(": ") + windowTitle());
    ui_.Text1->setText(QString::fromStdString(server));
    // Set before the focus is chosen: with a name given, typing starts in Text3.
    ui_.Text2->setText(QString::fromStdString(user));
    ui_.Label5->setVisible(again);
    (ui_.Text2->text().isEmpty() ? ui_.Text2 : ui_.Text3)->setFocus();
    connect(ui_.ButtonBox1, &QDialogButtonBox::accepted, this, &PasswordDialog::ButtonBox1_Accepted);
    connect(ui_.ButtonBox1, &QDialogButtonBox::rejected, this, &PasswordDialog::ButtonBox1_Rejected);
}

std::string PasswordDialog::user() const { return ui_.Text2->text().toStdString(); }
std::string PasswordDialog::password() const { return ui_.Text3->text().toStdString(); }

void PasswordDialog::ButtonBox1_Accepted() { accept(); }
void PasswordDialog::ButtonBox1_Rejected() { reject(); }

}  // namespace kit
