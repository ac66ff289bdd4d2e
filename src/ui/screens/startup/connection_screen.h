#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <QWidget>
#include <optional>

#include "state/app_state.h"
#include "ui/screens/common/screen_error.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvel {

class FieldKey;

class AppContext;
class AppState;
class ButtonProgress;
class ErrorBanner;
class Navigator;
class TopBar;

// The screen of phase connect: the server address, database, login and secret, the point-of-sale binding; test
// the server, connect, or work offline on the data kept here. The phase moves on by the controller alone.
class ConnectionScreen : public QWidget {
    Q_OBJECT
public:
    ConnectionScreen(AppContext& context, Navigator& nav, QWidget* parent = nullptr);

    QCoro::Task<void> test();
    QCoro::Task<void> connectNow();
    QCoro::Task<void> workOffline();

    QLineEdit* addressField() const { return m_address; }
    QLineEdit* databaseField() const { return m_database; }
    QLineEdit* loginField() const { return m_login; }
    QLineEdit* secretField() const { return m_secret; }
    QLineEdit* bindingField() const { return m_binding; }
    QCheckBox* rememberBox() const { return m_remember; }
    QPushButton* apiKeyButton() const { return m_apiKey; }
    QPushButton* passwordButton() const { return m_password; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* connectButton() const { return m_connect; }
    ButtonProgress* testProgress() const { return m_testProgress; }
    ButtonProgress* connectProgress() const { return m_connectProgress; }
    QPushButton* offlineButton() const { return m_offline; }
    // True once the latest question "is there offline data?" has been answered.
    bool offlineDataKnown() const { return m_offlineKnown; }
    QPushButton* databaseMenuButton() const { return m_databaseMenu; }
    QLabel* addressError() const { return m_addressError; }
    QLabel* testMessage() const { return m_testText; }
    ErrorBanner* errorBanner() const { return m_error; }
    const QStringList& databaseNames() const { return m_databaseNames; }
    const QString& authMethod() const { return m_method; }
    bool testing() const { return m_testing; }

signals:
    // The answer to "is there offline data" arrived and the work-offline button follows it.
    void offlineDataChecked(bool present);

private:
    void applyTexts();
    void refresh();
    void setMethod(const QString& method);
    void showError();
    bool addressOk() const;
    void askOfflineData();
    void connectIfEnabled();

    AppContext& m_context;
    Navigator& m_nav;
    TopBar* m_bar;
    QLabel* m_heading;
    QLabel* m_subtitle;
    QLabel* m_addressLabel;
    QLabel* m_prefix;
    QLineEdit* m_address;
    QLabel* m_addressError;
    QLabel* m_databaseLabel;
    QLineEdit* m_database;
    QPushButton* m_databaseMenu;
    QLabel* m_loginLabel;
    QLineEdit* m_login;
    QPushButton* m_apiKey;
    QPushButton* m_password;
    QLabel* m_secretLabel;
    QLineEdit* m_secret;
    FieldKey* m_eye;
    QLabel* m_secretHelp;
    QLabel* m_bindingLabel;
    QLineEdit* m_binding;
    QLabel* m_bindingHelp;
    QCheckBox* m_remember;
    QLabel* m_rememberHelp;
    QWidget* m_testRow;
    QLabel* m_testIcon;
    QLabel* m_testText;
    ErrorBanner* m_error;
    QPushButton* m_test;
    QPushButton* m_connect;
    ButtonProgress* m_testProgress;
    ButtonProgress* m_connectProgress;
    QPushButton* m_offline;

    QString m_method;
    bool m_secretHidden = true;
    bool m_testing = false;
    std::optional<QString> m_testMessage;
    std::optional<ScreenError> m_ownError;
    // Why the saved point of sale cannot be worked with offline (an ErrorCode), shown when nothing else is.
    std::optional<QString> m_offlineProblem;
    QStringList m_databaseNames;
    bool m_busy = false;
    std::optional<AppError> m_appError;
    // Why the form is empty (the saved connection could not be read), until it is closed or an error replaces it.
    std::optional<QString> m_notice;
    int m_offlineAsk = 0;
    bool m_offlineKnown = false;
};

}  // namespace corvel
