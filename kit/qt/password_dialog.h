#pragma once

#include "ui_password_dialog.h"

#include <QDialog>

#include <string>

namespace kit {

// Asks the user for the name and password that the printing service at
// `server` wants; `again` says that the last password was not accepted.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    PasswordDialog(QWidget* parent, const std::string& server, const std::string& user, bool again);

    std::string user() const;
    std::string password() const;

private:
    void ButtonBox1_Accepted();
    void ButtonBox1_Rejected();

    Ui::PasswordDialog ui_;
};

}  // namespace kit
