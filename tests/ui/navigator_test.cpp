#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "core/app_exception.h"
#include "l10n/s_delegate.h"
#include "shots.h"
#include "support/qt_wait.h"
#include "support/run_task.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/navigator.h"
#include "ui/controls/notice_place.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/status_chip.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

namespace corvel {
namespace {

// One window with a navigator and a page holding a button, as the application's root has.
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_nav = new Navigator(m_window.get());
        layout->addWidget(m_nav);
        auto* page = new QWidget();
        auto* pageLayout = new QVBoxLayout(page);
        m_pageButton = new QPushButton(QStringLiteral("Page"), page);
        m_pageField = new QLineEdit(page);
        pageLayout->addWidget(m_pageButton);
        pageLayout->addWidget(m_pageField);
        m_page = m_nav->show(new Route(Route::Kind::Page, page));
        m_window->resize(1024, 768);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QApplication::processEvents();
    }

    void TearDown() override {
        m_window.reset();
        setLanguage(QStringLiteral("fr"));
    }

    static void setLanguage(const QString& language) {
        ThemeInputs in;
        in.language = language;
        ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(in)));
        SDelegate::install(qApp, QLocale(language));
    }

    QWidget* top() const { return m_nav->current()->content(); }
    template <typename T>
    T* inTop(const char* name) const {
        T* found = top()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void settle() { QApplication::processEvents(); }

    std::unique_ptr<QWidget> m_window;
    Navigator* m_nav = nullptr;
    Route* m_page = nullptr;
    QPushButton* m_pageButton = nullptr;
    QLineEdit* m_pageField = nullptr;
};

// A card whose keys ask for more than its design width (a wide font at a large zoom) is measured at the width it
// really gets: its wrapped message reads whole. It was measured at the keys' width, and the card kept a line short
// (the close question with prints waiting, in Poppins at 160 %).
TEST_F(NavigatorTest, ACardNarrowerThanItsKeysIsTallEnoughForItsWrappedMessage) {
    auto* card = new DialogCard(QStringLiteral("Fermer le programme ?"));
    card->setDesignWidth(300);
    auto* message = new QLabel(QStringLiteral("3 document(s) attendent l'imprimante : 1 rapport(s) de session, 2 "
                                              "ticket(s). Ils ne sortiront pas si le programme se ferme maintenant."),
                               card);
    message->setWordWrap(true);
    card->body()->addWidget(message);
    card->addButton(ButtonKind::Text, QStringLiteral("Fermer quand même, sans les imprimer"));
    card->addButton(ButtonKind::Filled, QStringLiteral("Attendre qu'ils soient imprimés, puis fermer"));
    ASSERT_GT(card->sizeHint().width(), card->maximumWidth()) << "keys wider than the card";
    m_nav->push(new Route(Route::Kind::Dialog, card, false));
    for (int i = 0; i < 3; ++i) {
        settle();
    }
    EXPECT_EQ(card->width(), card->maximumWidth());
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    m_nav->dismissTop();
}

TEST_F(NavigatorTest, ConfirmGivesTrueOnlyForTheConfirmButton) {
    auto task = confirmDialog(m_nav, QStringLiteral("Vider"), QStringLiteral("Retirer toutes les lignes ?"));
    QPushButton* confirm = inTop<QPushButton>("confirmButton");
    EXPECT_EQ(confirm->text(), QStringLiteral("Confirmer"));
    EXPECT_FALSE(confirm->property("danger").toBool());
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_TRUE(test::runTask(std::move(task)));
    EXPECT_TRUE(m_nav->isCurrent(m_page));

    auto danger = confirmDialog(m_nav, QStringLiteral("Vider"), QString(), {QStringLiteral("Vider le panier"), true});
    EXPECT_EQ(inTop<QPushButton>("confirmButton")->text(), QStringLiteral("Vider le panier"));
    EXPECT_TRUE(inTop<QPushButton>("confirmButton")->property("danger").toBool());
    QTest::mouseClick(inTop<QPushButton>("cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(test::runTask(std::move(danger)));
}

// Enter presses the focused button of a message or a confirmation, as Space does; the number dialog takes no key.
TEST_F(NavigatorTest, EnterPressesTheFocusedButtonOfAMessageOrAConfirmation) {
    // A dialog that did not close is cancelled, so the waiting code ends either way.
    const auto closeTop = [this] {
        if (m_nav->depth() > 1) {
            m_nav->current()->cancel();
        }
    };
    auto info = infoDialog(m_nav, QStringLiteral("Info"), QStringLiteral("Message"));
    settle();
    ASSERT_EQ(QApplication::focusWidget(), inTop<QPushButton>("okButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(m_nav->depth(), 1);
    closeTop();
    test::runTask(std::move(info));

    const struct {
        const char* focused;
        Qt::Key key;
        bool result;
    } cases[] = {{"cancelButton", Qt::Key_Return, false},
                 {"confirmButton", Qt::Key_Return, true},
                 {"confirmButton", Qt::Key_Enter, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        auto task = confirmDialog(m_nav, QStringLiteral("Vider"), QStringLiteral("Retirer toutes les lignes ?"));
        settle();
        inTop<QPushButton>(c.focused)->setFocus();
        const int taps = c.result ? 1 : 0;
        QSignalSpy confirmed(inTop<QPushButton>("confirmButton"), &QPushButton::clicked);
        QTest::keyClick(QApplication::focusWidget(), c.key);
        settle();
        EXPECT_EQ(m_nav->depth(), 1) << "the dialog closed";
        EXPECT_EQ(confirmed.count(), taps);
        closeTop();
        EXPECT_EQ(test::runTask(std::move(task)), c.result);
    }

    // The number dialog stays keypad-only, even with its OK button focused.
    auto number = numberDialog(m_nav, QStringLiteral("Quantité"), {std::nullopt, 2.0, std::nullopt});
    settle();
    inTop<QPushButton>("okButton")->setFocus();
    QTest::keyClick(inTop<QPushButton>("okButton"), Qt::Key_Return);
    settle();
    EXPECT_EQ(m_nav->depth(), 2);
    closeTop();
    EXPECT_EQ(test::runTask(std::move(number)), std::nullopt);
}

TEST_F(NavigatorTest, EscapeOnAConfirmationGivesFalse) {
    auto task = confirmDialog(m_nav, QStringLiteral("Titre"), QStringLiteral("Message"));
    settle();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(top()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(test::runTask(std::move(task)));
    EXPECT_EQ(m_nav->depth(), 1);
}

TEST_F(NavigatorTest, ADismissedNumberDialogGivesNone) {
    auto task = numberDialog(m_nav, QStringLiteral("Quantité"), {std::nullopt, 4.0, std::nullopt});
    QWidget* card = top();
    ASSERT_NE(card, nullptr);
    QWidget* scrim = card->parentWidget();
    // A click on the card itself does not dismiss; a click on the scrim does.
    QTest::mouseClick(scrim, Qt::LeftButton, {}, card->geometry().center());
    EXPECT_EQ(m_nav->depth(), 2);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(test::runTask(std::move(task)), std::nullopt);
}

TEST_F(NavigatorTest, NumberDialogTakesKeysUpToItsMaximum) {
    auto task = numberDialog(m_nav, QStringLiteral("Quantité"), {std::nullopt, std::nullopt, 100.0});
    auto* display = top()->findChild<QLabel*>(QStringLiteral("numberDisplay"));
    auto* keypad = top()->findChild<NumericKeypad*>();
    QPushButton* ok = inTop<QPushButton>("okButton");
    EXPECT_EQ(display->text(), QStringLiteral("0"));
    EXPECT_FALSE(ok->isEnabled());
    for (const char* key : {"1", "0", "0"}) {
        QTest::mouseClick(keypad->keyButton(QString::fromLatin1(key)), Qt::LeftButton);
    }
    EXPECT_EQ(display->text(), QStringLiteral("100"));
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(keypad->keyButton(QStringLiteral("0")), Qt::LeftButton);
    EXPECT_FALSE(ok->isEnabled());
    QTest::mouseClick(keypad->backspaceButton(), Qt::LeftButton);
    QTest::mouseClick(keypad->keyButton(QStringLiteral(".")), Qt::LeftButton);
    EXPECT_EQ(display->text(), QStringLiteral("100,"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(test::runTask(std::move(task)), std::optional<double>(100.0));
}

TEST_F(NavigatorTest, NumberDialogIgnoresTypedKeys) {
    // A scanner types like a keyboard: its digits and Enter must not fill and accept a quantity.
    auto task = numberDialog(m_nav, QStringLiteral("Prix"), {3.0, std::nullopt, std::nullopt});
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClicks(focused, QStringLiteral("3017620422003"));
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(m_nav->depth(), 2);
    EXPECT_EQ(top()->findChild<QLabel*>(QStringLiteral("numberDisplay"))->text(), QStringLiteral("3"));
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(test::runTask(std::move(task)), std::nullopt);
}

TEST_F(NavigatorTest, TextDialogGivesTheTextAsTyped) {
    auto task = textDialog(m_nav, QStringLiteral("Note"), QStringLiteral("x"));
    auto* field = inTop<QLineEdit>("textField");
    EXPECT_EQ(QApplication::focusWidget(), field);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("  sans sucre "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(test::runTask(std::move(task)), std::optional<QString>(QStringLiteral("  sans sucre ")));

    auto cancelled = textDialog(m_nav, QStringLiteral("Note"), QStringLiteral("x"));
    QTest::mouseClick(inTop<QPushButton>("cancelButton"), Qt::LeftButton);
    EXPECT_EQ(test::runTask(std::move(cancelled)), std::nullopt);
}

TEST_F(NavigatorTest, ARouteBelowTheTopGetsNoInput) {
    QSignalSpy clicks(m_pageButton, &QPushButton::clicked);
    auto task = infoDialog(m_nav, QStringLiteral("Info"), QStringLiteral("Message"));
    const QPoint inPage = m_pageButton->mapTo(m_nav, m_pageButton->rect().center());
    QTest::mouseClick(m_pageButton, Qt::LeftButton);  // sent straight to the covered button
    QTest::keyClick(m_pageButton, Qt::Key_Space);
    QTest::keyClicks(m_pageField, QStringLiteral("abc"));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_TRUE(m_pageField->text().isEmpty());
    m_pageField->setFocus();
    EXPECT_FALSE(m_pageField->hasFocus());
    EXPECT_TRUE(top()->isAncestorOf(QApplication::focusWidget()));
    for (int i = 0; i < 6; ++i) {  // Tab cycles inside the dialog
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(top()->isAncestorOf(QApplication::focusWidget()));
    }

    // The scrim click is a dismissal, not a click on the page below.
    QTest::mouseClick(m_nav->childAt(inPage), Qt::LeftButton, {}, m_nav->childAt(inPage)->mapFrom(m_nav, inPage));
    test::runTask(std::move(task));
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(m_pageButton, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(NavigatorTest, PagesCoverPagesAndComeBack) {
    QSignalSpy current(m_nav, &Navigator::currentChanged);
    auto* second = new Route(Route::Kind::Page, new QLabel(QStringLiteral("Second")));
    auto task = m_nav->push(second);
    EXPECT_TRUE(m_nav->isCurrent(second));
    EXPECT_FALSE(m_nav->isCurrent(m_page));
    EXPECT_FALSE(m_pageButton->isVisible());
    // Escape leaves pages alone.
    QTest::keyClick(m_nav, Qt::Key_Escape);
    EXPECT_TRUE(m_nav->isCurrent(second));
    second->finish(QStringLiteral("done"));
    EXPECT_EQ(test::runTask(std::move(task)).toString(), QStringLiteral("done"));
    auto* third = new Route(Route::Kind::Page, new QLabel(QStringLiteral("Third")));
    auto typed = m_nav->pushFor<int>(third);
    third->finish(42);
    EXPECT_EQ(test::runTask(std::move(typed)), std::optional<int>(42));
    EXPECT_TRUE(m_nav->isCurrent(m_page));
    EXPECT_TRUE(m_pageButton->isVisible());
    EXPECT_EQ(current.count(), 4);
}

TEST_F(NavigatorTest, ANonDismissibleDialogIgnoresEscapeAndScrim) {
    auto* card = new QLabel(QStringLiteral("Envoi en cours"));
    auto* route = new Route(Route::Kind::Dialog, card, QStringLiteral("cancel"));
    route->setDismissible(false);
    auto task = m_nav->push(route);
    QTest::keyClick(m_nav, Qt::Key_Escape);
    EXPECT_FALSE(m_nav->dismissTop());
    EXPECT_TRUE(m_nav->isCurrent(route));
    route->finish(QStringLiteral("sent"));
    EXPECT_EQ(test::runTask(std::move(task)).toString(), QStringLiteral("sent"));
}

// A dialog a tap outside must not close (typed counts) and a page, each with a key that leaves: Escape presses the
// key, the tap outside still does nothing, and a disabled key (a request running) keeps Escape from leaving.
TEST_F(NavigatorTest, EscapePressesTheMarkedKeyOfADialogOrAPage) {
    for (const Route::Kind kind : {Route::Kind::Dialog, Route::Kind::Page}) {
        SCOPED_TRACE(kind == Route::Kind::Dialog ? "dialog" : "page");
        auto* content = new QWidget;
        auto* leave = new QPushButton(QStringLiteral("Annuler"), content);
        Route::markEscapeKey(leave);
        auto* route = new Route(kind, content, QStringLiteral("cancel"));
        route->setDismissible(false);
        QObject::connect(leave, &QPushButton::clicked, route, [route] { route->finish(QStringLiteral("left")); });
        auto task = m_nav->push(route);
        settle();
        EXPECT_FALSE(m_nav->dismissTop()) << "a tap outside";
        leave->setEnabled(false);
        QTest::keyClick(m_nav, Qt::Key_Escape);
        EXPECT_TRUE(m_nav->isCurrent(route)) << "the key disabled";
        leave->setEnabled(true);
        QTest::keyClick(m_nav, Qt::Key_Escape);
        if (m_nav->isCurrent(route)) {
            ADD_FAILURE() << "Escape stayed";
            route->cancel();
        }
        EXPECT_EQ(test::runTask(std::move(task)).toString(), QStringLiteral("left"));
    }
}

TEST_F(NavigatorTest, ClosingTheNavigatorFinishesEveryRouteWithItsCancelResult) {
    auto confirm = confirmDialog(m_nav, QStringLiteral("A"), QStringLiteral("B"));
    auto number = numberDialog(m_nav, QStringLiteral("C"), {});
    EXPECT_EQ(m_nav->depth(), 3);
    m_window.reset();
    EXPECT_EQ(test::runTask(std::move(number)), std::nullopt);
    EXPECT_FALSE(test::runTask(std::move(confirm)));
}

TEST_F(NavigatorTest, AToastThatFollowsAnotherWaitsUntilTheFirstWasRead) {
    ToastHost& toasts = m_nav->toasts();
    // A return's confirmation, then its receipt's outcome a moment later: both are read, in that order.
    const QString done = QStringLiteral("Retour Shop/0042 enregistré : articles remis en stock.");
    const QString printed = QStringLiteral("Document envoyé à l'imprimante.");
    showToast(m_pageButton, done);
    showToast(m_pageButton, printed);
    EXPECT_EQ(toasts.text(), done);
    EXPECT_EQ(toasts.waiting(), QStringList{printed});
    EXPECT_EQ(toasts.plannedMs(), ToastHost::readMs(ToastKind::Info, done));
    showToast(m_pageButton, printed);  // already waiting: not told twice
    EXPECT_EQ(toasts.waiting(), QStringList{printed});
    CORVEL_WAIT_EQ_MS(toasts.text(), printed, 20'000);
    EXPECT_TRUE(toasts.waiting().isEmpty());
    // The last one gets its full time; the same message again starts it over rather than queueing.
    EXPECT_EQ(toasts.plannedMs(), ToastHost::shownMs(ToastKind::Info, printed));
    showToast(m_pageButton, printed);
    EXPECT_TRUE(toasts.waiting().isEmpty());

    // Error wins over warning; a burst keeps only the newest few waiting.
    toasts.hide();
    showToast(m_pageButton, QStringLiteral("Premier"), true, true);
    EXPECT_EQ(toasts.kind(), ToastKind::Error);
    EXPECT_EQ(toasts.plannedMs(), ToastHost::durationMs(ToastKind::Error));
    for (const char* text : {"B", "C", "D", "E"}) {
        showToast(m_pageButton, QString::fromLatin1(text), false, true);
    }
    EXPECT_EQ(toasts.text(), QStringLiteral("Premier"));
    EXPECT_EQ(toasts.waiting(), (QStringList{QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")}));
    EXPECT_EQ(toasts.plannedMs(), ToastHost::readingMs(ToastKind::Error));
    CORVEL_WAIT_EQ_MS(toasts.text(), QStringLiteral("C"), 20'000);
    EXPECT_EQ(toasts.kind(), ToastKind::Warning);
    EXPECT_EQ(m_nav->findChildren<QFrame*>(QStringLiteral("toast")).size(), 1);

    // Above the page, clear of a docked keyboard, and transparent to clicks.
    m_nav->setBottomInset(300);
    EXPECT_LE(toasts.bar()->geometry().bottom(), m_nav->height() - 300);
    EXPECT_TRUE(toasts.bar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    toasts.hide();
    EXPECT_FALSE(toasts.isShowing());
    EXPECT_TRUE(toasts.waiting().isEmpty());

    QWidget lonely;
    showToast(&lonely, QStringLiteral("nowhere"));  // no navigator: nothing happens
}

// A message must not hide the buttons at the foot of the dialog the cashier is answering; it goes back down once
// the dialog closes.
TEST_F(NavigatorTest, AToastStaysClearOfTheFootOfAnOpenDialog) {
    ToastHost& toasts = m_nav->toasts();
    showToast(m_pageButton, QStringLiteral("Récompenses retirées"), false, true);
    const QRect alone = toasts.bar()->geometry();
    for (const int cardHeight : {m_nav->height() - 60, m_nav->height() / 2}) {
        SCOPED_TRACE(cardHeight);
        auto* card = new QWidget();
        auto* column = new QVBoxLayout(card);
        column->addWidget(new QLabel(QStringLiteral("Étiquettes")), 1);
        auto* print = new QPushButton(QStringLiteral("Imprimer"));
        column->addWidget(print);
        card->setMinimumHeight(cardHeight);
        auto* route = new Route(Route::Kind::Dialog, card, QStringLiteral("cancel"));
        auto task = m_nav->push(route);
        settle();
        const QRect bar = toasts.bar()->geometry();
        EXPECT_FALSE(bar.intersects(QRect(print->mapTo(m_nav, QPoint(0, 0)), print->size())));
        EXPECT_GE(bar.top(), 0);
        showToast(m_pageButton, QStringLiteral("Étiquettes envoyées"));
        EXPECT_EQ(toasts.bar()->geometry().top(), bar.top()) << "a new message keeps clear of the card too";
        route->finish(QStringLiteral("done"));
        test::runTask(std::move(task));
        EXPECT_EQ(toasts.bar()->geometry().bottom(), alone.bottom());
        showToast(m_pageButton, QStringLiteral("Récompenses retirées"), false, true);
    }
}

// A long message stays as long as its text needs to be read through, whether another waits or not; a short one
// keeps its kind's time. The receipts a stopped program never printed, told at the start with another message
// waiting, went after the 2 s of a short one, before their end ("Réimprimez le dernier (Ctrl+P)") was read.
TEST_F(NavigatorTest, ALongNoticeStaysUntilItsTextIsRead) {
    ToastHost& toasts = m_nav->toasts();
    const QString lost = QStringLiteral(
        "Ticket(s) non imprimé(s) avant l'arrêt du programme : Shop/0041, Shop/0042. Réimprimez le dernier (Ctrl+P) "
        "ou depuis Commandes.");
    const QString offline = QStringLiteral("Hors ligne : les ventes sont gardées sur ce poste.");
    EXPECT_GT(ToastHost::lengthMs(lost), ToastHost::durationMs(ToastKind::Info));
    EXPECT_LE(ToastHost::lengthMs(QStringLiteral("Commande mise en attente (#2).")),
              ToastHost::readingMs(ToastKind::Info));
    showToast(m_pageButton, lost);
    EXPECT_EQ(toasts.plannedMs(), ToastHost::lengthMs(lost));
    showToast(m_pageButton, offline);
    EXPECT_EQ(toasts.text(), lost);
    EXPECT_EQ(toasts.plannedMs(), ToastHost::lengthMs(lost)) << "cut short by the one waiting";
    toasts.hide();
    showToast(m_pageButton, QStringLiteral("Commande mise en attente (#2)."));
    showToast(m_pageButton, offline);
    EXPECT_EQ(toasts.plannedMs(), ToastHost::readingMs(ToastKind::Info));
    toasts.hide();
    // A short error keeps its kind's longer time.
    showToast(m_pageButton, QStringLiteral("Erreur"), true);
    EXPECT_EQ(toasts.plannedMs(), ToastHost::durationMs(ToastKind::Error));
    toasts.hide();
}

// A page that keeps a place for notices at its foot: a notice lies in it and nothing of the page moves, while it
// shows nor after. A dialog opened over the page is laid out above the place where its card has the height it needs
// there, the notice then in the place beside it; a card that needs the height is laid out over the whole area, the
// place handed back, and the notice keeps clear of its keys. No card moves when a notice comes or goes. A notice
// with no free place took a band at the foot and the page, or the card, was laid out again above it: the keys moved
// under the finger.
TEST_F(NavigatorTest, ANoticeLiesInThePlaceThePageKeepsAndMovesNoKeyNorCard) {
    ToastHost& toasts = m_nav->toasts();
    toasts.holdMessages();
    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* keys = new QWidget(page);
    auto* keysLayout = new QVBoxLayout(keys);
    for (int i = 0; i < 8; ++i) {
        keysLayout->addWidget(new QPushButton(QStringLiteral("Touche %1").arg(i), keys));
    }
    pageLayout->addWidget(keys, 1);
    auto* place = new NoticePlace(page);
    pageLayout->addWidget(place);
    m_nav->show(new Route(Route::Kind::Page, page));
    settle();
    const auto where = [&](const QWidget* widget) { return QRect(widget->mapTo(m_nav, QPoint(0, 0)), widget->size()); };
    const auto keysNow = [&] {
        std::vector<QRect> rects;
        for (const QPushButton* key : keys->findChildren<QPushButton*>()) {
            rects.push_back(where(key));
        }
        return rects;
    };
    const std::vector<QRect> before = keysNow();
    const QString longText =
        QString(QStringLiteral("Le catalogue des produits enregistré sur ce poste était endommagé. ")).repeated(3);
    for (const QString& text : {QStringLiteral("Commande mise en attente (#2)."), longText}) {
        SCOPED_TRACE(text.size());
        showToast(m_pageButton, text, true);
        settle();
        EXPECT_TRUE(where(place).contains(toasts.bar()->geometry()));
        EXPECT_EQ(toasts.noticePlace(), where(place));
        EXPECT_EQ(keysNow(), before);
        const QLabel* label = toasts.bar()->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "the text is whole";
        toasts.hide();
        settle();
        EXPECT_EQ(keysNow(), before);
    }
    for (const int cardHeight : {m_nav->height() / 3, m_nav->height() - 60}) {
        SCOPED_TRACE(cardHeight);
        auto* card = new QWidget();
        auto* column = new QVBoxLayout(card);
        column->addWidget(new QLabel(QStringLiteral("Étiquettes")), 1);
        auto* print = new QPushButton(QStringLiteral("Imprimer"));
        column->addWidget(print);
        card->setMinimumHeight(cardHeight);
        auto* route = new Route(Route::Kind::Dialog, card, QStringLiteral("cancel"));
        auto task = m_nav->push(route);
        settle();
        const QRect placed = where(card);
        const bool above = placed.bottom() < where(place).top();
        EXPECT_EQ(above, cardHeight < m_nav->height() / 2) << "above the place where the card has the room there";
        showToast(m_pageButton, QStringLiteral("Étiquettes envoyées"));
        settle();
        const QRect bar = toasts.bar()->geometry();
        EXPECT_EQ(where(card), placed) << "the card stays where it was laid out";
        EXPECT_FALSE(bar.intersects(where(print)));
        EXPECT_FALSE(bar.intersects(placed));
        if (above) {
            EXPECT_TRUE(where(place).contains(bar));
        }
        toasts.hide();
        settle();
        EXPECT_EQ(where(card), placed);
        route->finish(QStringLiteral("done"));
        test::runTask(std::move(task));
    }
}

// The bar leaves clear every control of the page the cashier may press, found again as the page lays out after
// the bar was placed; a control that cannot be used now may lie under it.
TEST_F(NavigatorTest, AToastLeavesThePageControlsClear) {
    ToastHost& toasts = m_nav->toasts();
    showToast(m_pageButton, QStringLiteral("Restauration refusée"), true);
    settle();
    const auto clearOf = [&](const QWidget* widget) {
        return !toasts.bar()->geometry().intersects(QRect(widget->mapTo(m_nav, QPoint(0, 0)), widget->size()));
    };
    const QRect atFoot = toasts.bar()->geometry();
    // The button and the field drop to the foot of the page, where the bar is.
    static_cast<QVBoxLayout*>(top()->layout())->insertStretch(0, 1);
    settle();
    CORVEL_WAIT_TRUE(clearOf(m_pageButton) && clearOf(m_pageField));
    EXPECT_NE(toasts.bar()->geometry(), atFoot);
    m_pageButton->setEnabled(false);
    m_pageField->setEnabled(false);
    showToast(m_pageButton, QStringLiteral("Restauration refusée"), true);
    settle();
    EXPECT_EQ(toasts.bar()->geometry().bottom(), atFoot.bottom()) << "nothing to press: back to the foot";
    // A field of several lines at the foot (the next session's notes) is typed in as much as a line: the bar lay
    // over it.
    auto* notes = new QPlainTextEdit(top());
    notes->setFixedHeight(atFoot.height() * 2);
    top()->layout()->addWidget(notes);
    settle();
    showToast(m_pageButton, QStringLiteral("Rapport envoyé à l'imprimante."));
    settle();
    CORVEL_WAIT_TRUE(clearOf(notes));
    notes->setReadOnly(true);
    toasts.hide();
    showToast(m_pageButton, QStringLiteral("Restauration refusée"), true);
    settle();
    EXPECT_EQ(toasts.bar()->geometry().bottom(), atFoot.bottom()) << "read only: back to the foot";
}

// A page names what the bar must leave clear besides its controls (a figure it paints itself), after it is
// shown, and lays out again after the bar was placed.
TEST_F(NavigatorTest, AToastFollowsTheFiguresThePageNames) {
    ToastHost& toasts = m_nav->toasts();
    auto* figure = new QWidget(top());
    figure->setFixedSize(600, 80);
    top()->layout()->addWidget(figure);
    showToast(m_pageButton, QStringLiteral("Restauration refusée"), true);
    settle();
    const auto clear = [&] {
        const QRect painted(figure->mapTo(m_nav, QPoint(0, 0)), figure->size());
        return !toasts.bar()->geometry().intersects(painted);
    };
    // The figure drops to the foot of the page, under the bar.
    static_cast<QVBoxLayout*>(top()->layout())->insertStretch(0, 1);
    settle();
    ASSERT_FALSE(clear()) << "the fixture puts the figure under the bar";
    m_page->setToastClearOf({figure});
    settle();
    EXPECT_TRUE(clear()) << "named after the page was shown";
    m_page->setToastClearOf({});
    settle();
    ASSERT_FALSE(clear());
    // Named at the top of the page, then moved under the bar by the page's own layout.
    delete top()->layout()->takeAt(0);
    settle();
    m_page->setToastClearOf({figure});
    settle();
    static_cast<QVBoxLayout*>(top()->layout())->insertStretch(0, 1);
    settle();
    EXPECT_TRUE(clear()) << "moved after the bar was placed";
}

// The items a list or a grid paints itself: the bar leaves clear the selected line of a list that keeps a
// selection (the cart) and every item of one that keeps none (the product tiles), which it used to lie over.
TEST_F(NavigatorTest, AToastLeavesTheSelectedLineAndTheTilesClear) {
    ToastHost& toasts = m_nav->toasts();
    m_pageButton->setEnabled(false);
    m_pageField->setEnabled(false);
    auto* lines = new QListWidget(top());
    auto* tiles = new QListWidget(top());
    tiles->setSelectionMode(QAbstractItemView::NoSelection);
    tiles->setViewMode(QListView::IconMode);
    tiles->setGridSize(QSize(180, 120));
    for (int i = 0; i < 12; ++i) {
        lines->addItem(QStringLiteral("Ligne %1").arg(i));
        tiles->addItem(QStringLiteral("Produit %1").arg(i));
    }
    auto* row = new QHBoxLayout;
    row->addWidget(lines);
    row->addWidget(tiles);
    static_cast<QVBoxLayout*>(top()->layout())->addLayout(row, 1);
    settle();
    const auto itemAt = [&](const QListWidget* view, int row) {
        const QRect item = view->visualItemRect(view->item(row)) & view->viewport()->rect();
        return QRect(view->viewport()->mapTo(m_nav, item.topLeft()), item.size());
    };
    // The line under the foot's middle, where the bar goes when nothing is in the way.
    int foot = 0;
    for (int i = 0; i < lines->count(); ++i) {
        if (!itemAt(lines, i).isEmpty()) {
            foot = i;
        }
    }
    lines->setCurrentRow(foot);
    showToast(m_pageButton, QStringLiteral("Restauration refusée"), true);
    settle();
    CORVEL_WAIT_TRUE(toasts.isShowing());
    const QRect bar = toasts.bar()->geometry();
    EXPECT_FALSE(bar.intersects(itemAt(lines, foot))) << "the selected line";
    for (int i = 0; i < tiles->count(); ++i) {
        EXPECT_FALSE(bar.intersects(itemAt(tiles, i))) << "tile " << i;
    }
}

// The on-screen keyboard's place: docked at the bottom, above every route, usable while a dialog is open.
TEST_F(NavigatorTest, TheBottomPanelPushesRoutesUpAndKeepsItsInput) {
    auto* panel = new QPushButton(QStringLiteral("key"));
    panel->setMinimumHeight(300);
    QSignalSpy pressed(panel, &QPushButton::clicked);
    panel->hide();
    m_nav->setBottomPanel(panel);
    EXPECT_EQ(m_nav->bottomInset(), 0);

    auto task = textDialog(m_nav, QStringLiteral("Note"), QString());
    QWidget* card = top();
    auto* field = inTop<QLineEdit>("textField");
    panel->show();
    settle();
    EXPECT_EQ(m_nav->bottomInset(), panel->height());
    EXPECT_EQ(panel->geometry().bottom(), m_nav->height() - 1);
    EXPECT_EQ(panel->width(), m_nav->width());
    EXPECT_LE(card->geometry().bottom(), panel->geometry().top());
    test::saveShot(card, QStringLiteral("text_dialog_above_bottom_panel"));
    EXPECT_EQ(m_nav->routeArea().height(), m_nav->height() - panel->height());

    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_TRUE(m_nav->isCurrent(m_nav->current()));
    EXPECT_EQ(m_nav->depth(), 2);  // a press on the panel is not a click on the scrim
    QTest::keyClicks(field, QStringLiteral("ok"));
    panel->hide();
    settle();
    EXPECT_EQ(m_nav->bottomInset(), 0);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(test::runTask(std::move(task)), std::optional<QString>(QStringLiteral("ok")));
}

// The keyboard up on a small till at a large zoom leaves a text dialog a line's height: its keys go beside the
// field, whole inside the card and clear of the field, and they answer; with the room back they return under it.
TEST_F(NavigatorTest, ATextDialogAboveATallPanelKeepsItsKeysWholeBesideItsField) {
    auto* panel = new QWidget();
    panel->setMinimumHeight(600);
    m_nav->setBottomPanel(panel);
    auto task = textDialog(m_nav, QStringLiteral("Note"), QStringLiteral("Sans sucre"));
    auto* card = qobject_cast<DialogCard*>(top());
    ASSERT_NE(card, nullptr);
    auto* field = inTop<QLineEdit>("textField");
    QPushButton* ok = inTop<QPushButton>("okButton");
    QPushButton* cancel = inTop<QPushButton>("cancelButton");
    const auto inCard = [&](const QWidget* widget) { return QRect(widget->mapTo(card, QPoint()), widget->size()); };
    const auto whole = [&] {
        return card->rect().contains(inCard(ok)) && card->rect().contains(inCard(cancel)) &&
               card->rect().contains(inCard(field)) && !inCard(field).intersects(inCard(ok)) &&
               !inCard(field).intersects(inCard(cancel)) &&
               (panel->isHidden() || card->geometry().bottom() <= panel->geometry().top());
    };
    panel->show();
    settle();
    EXPECT_TRUE(card->shortForm()) << card->height() << " px above the panel";
    CORVEL_WAIT_TRUE(whole() && inCard(ok).top() < inCard(field).bottom()) << "beside the field";

    panel->hide();
    settle();
    EXPECT_FALSE(card->shortForm());
    CORVEL_WAIT_TRUE(whole() && inCard(ok).top() > inCard(field).bottom()) << "under the field";

    panel->show();
    settle();
    ASSERT_TRUE(card->shortForm());
    field->setText(QStringLiteral("Bien chaud"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(test::runTask(std::move(task)), std::optional<QString>(QStringLiteral("Bien chaud")));
}

TEST_F(NavigatorTest, AnArabicDialogIsRightToLeftButItsKeypadReads789) {
    setLanguage(QStringLiteral("ar"));
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_nav = new Navigator(m_window.get());
    layout->addWidget(m_nav);
    m_window->resize(1024, 768);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));

    auto task = numberDialog(m_nav, QStringLiteral("الكمية"), {std::nullopt, 1.5, std::nullopt});
    settle();
    QWidget* card = top();
    EXPECT_EQ(card->layoutDirection(), Qt::RightToLeft);
    QPushButton* ok = inTop<QPushButton>("okButton");
    QPushButton* cancel = inTop<QPushButton>("cancelButton");
    EXPECT_EQ(ok->text(), QStringLiteral("موافق"));
    EXPECT_LT(ok->x(), cancel->x());  // the end side is on the left
    auto* title = inTop<QLabel>("dialogTitle");
    EXPECT_GT(title->mapTo(card, QPoint(0, 0)).x() + title->width(), card->width() - 40);

    auto* keypad = top()->findChild<NumericKeypad*>();
    const auto xOf = [keypad](const char* key) { return keypad->keyButton(QString::fromLatin1(key))->x(); };
    EXPECT_LT(xOf("7"), xOf("8"));
    EXPECT_LT(xOf("8"), xOf("9"));
    EXPECT_LT(xOf("C"), xOf("."));
    EXPECT_EQ(keypad->keyButton(QStringLiteral("."))->text(), QStringLiteral(","));
    auto* display = top()->findChild<QLabel*>(QStringLiteral("numberDisplay"));
    EXPECT_EQ(display->text(), QStringLiteral("1,5"));
    EXPECT_EQ(display->layoutDirection(), Qt::LeftToRight);
    test::saveShot(card, QStringLiteral("number_dialog_ar"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(test::runTask(std::move(task)), std::nullopt);
}

// The lock screen's place: above every route, which keeps its state and gets nothing meanwhile.
TEST_F(NavigatorTest, TheCoverTakesAllInputUntilItHides) {
    auto* cover = new QWidget();
    auto* pin = new QLineEdit(cover);
    cover->hide();
    m_nav->setCover(cover);
    auto task = textDialog(m_nav, QStringLiteral("Note"), QStringLiteral("x"));
    auto* field = inTop<QLineEdit>("textField");
    Route* dialog = m_nav->current();
    EXPECT_TRUE(m_nav->hasInput(dialog));

    cover->show();
    settle();
    EXPECT_TRUE(m_nav->isCovered());
    EXPECT_TRUE(m_nav->isCurrent(dialog));
    EXPECT_FALSE(m_nav->hasInput(dialog));
    EXPECT_EQ(QApplication::focusWidget(), pin);
    EXPECT_EQ(cover->geometry(), m_nav->routeArea());
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(pin, Qt::Key_Escape);
    QTest::mouseClick(inTop<QPushButton>("okButton"), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral("x"));
    EXPECT_EQ(m_nav->depth(), 2);
    field->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), pin);
    QTest::keyClicks(pin, QStringLiteral("1234"));
    EXPECT_EQ(pin->text(), QStringLiteral("1234"));

    cover->hide();
    settle();
    EXPECT_TRUE(m_nav->hasInput(dialog));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(test::runTask(std::move(task)), std::optional<QString>(QStringLiteral("x")));
}

TEST_F(NavigatorTest, ALiveScaleChangeResizesOpenDialogs) {
    auto task = numberDialog(m_nav, QStringLiteral("Quantité"), {});
    settle();
    QWidget* card = top();
    QPushButton* seven = top()->findChild<NumericKeypad*>()->keyButton(QStringLiteral("7"));
    EXPECT_EQ(seven->height(), 56);
    EXPECT_EQ(card->width(), 340);

    ThemeInputs bigger;
    bigger.scale = 1.5;
    bigger.touch = true;
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(bigger)));
    settle();
    // The keys grow with the zoom, up to the touch key (64 at 1.5), and give way to a window too short for it.
    EXPECT_GT(seven->height(), 56);
    EXPECT_LE(seven->height(), 96);
    EXPECT_EQ(card->width(), 510);
    EXPECT_LE(card->geometry().bottom(), m_nav->height());
    m_nav->dismissTop();
    EXPECT_EQ(test::runTask(std::move(task)), std::nullopt);
}

// A message longer than the window at a large zoom scrolls inside its card, which stays in the window with its key;
// a short message gets a card just as tall as it needs, without a blank under it.
TEST_F(NavigatorTest, ALongMessageScrollsAndAShortOneFitsItsCard) {
    ThemeInputs big;
    big.language = QStringLiteral("ar");
    big.scale = 1.6;
    big.touch = true;
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(big)));
    SDelegate::install(qApp, QLocale(big.language));
    QStringList lines;
    for (int i = 0; i < 12; ++i) {
        lines << QStringLiteral(
                     "تعذرت قراءة %1 منتج (منتجات) محفوظة على هذا الجهاز: سيُعاد تحميلها في المزامنة القادمة.")
                     .arg(i + 1);
    }
    for (const QString& message : {lines.join(QLatin1Char('\n')), QStringLiteral("رسالة قصيرة.")}) {
        auto task = infoDialog(m_nav, QStringLiteral("بيانات"), message);
        settle();
        settle();
        QWidget* card = top();
        auto* label = inTop<QLabel>("dialogMessage");
        auto* ok = inTop<QPushButton>("okButton");
        EXPECT_TRUE(m_nav->rect().contains(card->geometry())) << "the card stays in the window";
        EXPECT_TRUE(card->rect().contains(QRect(ok->mapTo(card, QPoint(0, 0)), ok->size()))) << "its key in view";
        const int needed = label->heightForWidth(label->width());
        EXPECT_GE(label->height(), needed) << "the message is whole, scrolled where it must";
        if (message.size() > 100) {
            const auto* scroll = card->findChild<QScrollArea*>();
            EXPECT_TRUE(scroll != nullptr && scroll->verticalScrollBar()->maximum() > 0) << "it scrolls";
        } else {
            EXPECT_LE(label->height(), needed + 2) << "no blank under it";
        }
        m_nav->dismissTop();
        test::runTask(std::move(task));
    }
    setLanguage(QStringLiteral("fr"));
}

TEST_F(NavigatorTest, ErrorBannerShowsKeysAndErrors) {
    ErrorBanner banner(m_pageButton);
    banner.setErrorKey(QStringLiteral("pos.open_price_invalid"));
    EXPECT_EQ(banner.text(), QStringLiteral("Saisissez un prix valide."));
    banner.setError(std::make_exception_ptr(AppException(QStringLiteral("NETWORK"))));
    EXPECT_EQ(banner.text(), QStringLiteral("Serveur injoignable. Vérifiez la connexion réseau."));
    banner.setError(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_EQ(banner.text(), QStringLiteral("Une erreur est survenue"));
    auto* close = banner.findChild<QPushButton*>(QStringLiteral("errorClose"));
    EXPECT_TRUE(close->isHidden());
    int closed = 0;
    banner.setCloseAction([&closed] { ++closed; });
    close->click();
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace corvel
