// The sale screen's header at every zoom, in touch mode and with documents waiting for their printer.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "core/logger.h"
#include "core/spawn.h"
#include "l10n/s_delegate.h"
#include "printing/printer_service.h"
#include "sale_window.h"
#include "support/app/applied_theme.h"
#include "support/app/sale_till.h"
#include "support/qt_wait.h"
#include "ui/controls/elided_label.h"
#include "ui/controls/print_queue_chip.h"
#include "ui/controls/status_chip.h"
#include "ui/screens/pos/main_menu.h"
#include "ui/screens/pos/pos_header.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

namespace corvel {
namespace {

using test::applyTheme;

QCoro::Task<void> forget(QCoro::Task<PrintOutcome> print) {
    try {
        co_await std::move(print);
    } catch (...) {
    }
}

// Three documents the printer refuses: they wait in the queue.
void printsWaiting(test::TestApp& app) {
    app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    app.printerBackend.answers[QStringLiteral("Ticket")] =
        QList<test::FakePrinterBackend::Answer>(60, test::FakePrinterBackend::Answer::refuse);
    PrintTemplate tpl = PrintTemplate::defaults(QStringLiteral("a4"));
    tpl.printerName = QStringLiteral("Ticket");
    tpl.printMode = PrintTemplate::modeDriver;
    static NullLogger quiet;
    for (int i = 0; i < 3; ++i) {
        spawn(forget(app.printer.submitPdf(QByteArray("%PDF-1.4"), tpl, QStringLiteral("00001-002-%1").arg(i))),
              QStringLiteral("print"), quiet);
    }
}

class HeaderFitTest : public ::testing::Test {
protected:
    void SetUp() override { till.start(); }
    void TearDown() override { applyTheme(QStringLiteral("fr"), 1.0, false); }

    // The header's keys and chips a finger presses, as the window shows them.
    static std::vector<QWidget*> fingerTargets(const test::SaleWindow& sale) {
        PosHeader* header = sale.screen->header();
        std::vector<QWidget*> targets;
        for (const char* name : {"zoomOut", "zoomIn", "helpButton", "statusGroup"}) {
            targets.push_back(header->findChild<QWidget*>(QString::fromLatin1(name)));
        }
        targets.push_back(sale.screen->mainMenu());
        for (StatusChip* chip : header->findChildren<StatusChip*>()) {
            if (chip->isVisible()) {
                targets.push_back(chip);
            }
        }
        return targets;
    }

    test::SaleTill till;
};

// In touch mode every key and chip of the header is at least a fingertip in both directions, at every zoom, and
// zooming in never makes one smaller.
TEST_F(HeaderFitTest, TouchKeysAreAFingertipAtEveryZoom) {
    printsWaiting(till.app);
    CORVEL_WAIT_EQ(till.app.printer.queue().size(), 3);
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        std::map<QString, QSize> before;
        for (const double scale : {1.0, 1.2, 1.4, 1.6}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(scale));
            applyTheme(language, scale, true);
            test::SaleWindow sale;
            ASSERT_TRUE(sale.open(till.app.context()));
            QApplication::processEvents();
            for (QWidget* target : fingerTargets(sale)) {
                ASSERT_NE(target, nullptr);
                // A key folded into the main menu is pressed there.
                if (target->isHidden()) {
                    continue;
                }
                const QString name = target->objectName() + QLatin1Char('/') + target->toolTip();
                EXPECT_GE(target->width(), 44) << name.toStdString();
                EXPECT_GE(target->height(), 44) << name.toStdString();
                // A chip may give its text up as the zoom grows (its icon stays); a key keeps its size or grows.
                if (before.count(name) != 0 && qobject_cast<QPushButton*>(target) != nullptr) {
                    EXPECT_GE(target->width(), before[name].width()) << name.toStdString();
                    EXPECT_GE(target->height(), before[name].height()) << name.toStdString();
                }
                before[name] = target->size();
            }
        }
    }
}

// With documents waiting, the header short of room shows their count beside the printer, and the point of sale
// keeps its session's name whole beside it.
TEST_F(HeaderFitTest, ThePrintChipShortensBeforeThePointOfSale) {
    printsWaiting(till.app);
    CORVEL_WAIT_EQ(till.app.printer.queue().size(), 3);
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        for (const double scale : {1.0, 1.6}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(scale));
            applyTheme(language, scale, false);
            test::SaleWindow sale;
            ASSERT_TRUE(sale.open(till.app.context()));
            sale.window->resize(1280, 800);
            QApplication::processEvents();
            PosHeader* header = sale.screen->header();
            auto* chip = header->findChild<PrintQueueChip*>(QStringLiteral("printQueueChip"));
            ASSERT_NE(chip, nullptr);
            CORVEL_WAIT_TRUE(chip->isVisible());
            QApplication::processEvents();
            const QString label = chip->chip()->label();
            EXPECT_TRUE(label == QStringLiteral("3") || !chip->isShort()) << label.toStdString();
            if (scale > 1.5) {
                EXPECT_TRUE(chip->isShort()) << "the header is short of room at 160 %";
                EXPECT_EQ(label, QStringLiteral("3"));
            }
            EXPECT_GE(chip->chip()->width(), chip->chip()->minimumSizeHint().width()) << "the chip is not cut";
            auto* session = header->findChild<QLabel*>(QStringLiteral("headerSession"));
            auto* place = header->findChild<QLabel*>(QStringLiteral("headerPlace"));
            ASSERT_NE(session, nullptr);
            ASSERT_NE(place, nullptr);
            EXPECT_FALSE(session->text().isEmpty());
            EXPECT_GE(session->width(), session->sizeHint().width()) << "the session's name is whole";
            EXPECT_TRUE(place->isVisible());
        }
    }
}

// With documents waiting, the chips shorten before the point of sale: where the line holds everything the point
// of sale and its session are whole, and at the largest zoom the synchronisation's label keeps its whole text.
TEST_F(HeaderFitTest, ThePointOfSaleAndTheSynchronisationStayWhole) {
    printsWaiting(till.app);
    CORVEL_WAIT_EQ(till.app.printer.queue().size(), 3);
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        for (const auto& [scale, size] : {std::pair{1.0, QSize(1366, 768)}, std::pair{1.6, QSize(1280, 800)}}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(scale));
            applyTheme(language, scale, false);
            test::SaleWindow sale;
            ASSERT_TRUE(sale.open(till.app.context()));
            sale.window->resize(size);
            PosHeader* header = sale.screen->header();
            auto* chip = header->findChild<PrintQueueChip*>(QStringLiteral("printQueueChip"));
            ASSERT_NE(chip, nullptr);
            CORVEL_WAIT_TRUE(chip->isVisible());
            QApplication::processEvents();
            auto* place = header->findChild<ElidedLabel*>(QStringLiteral("headerPlace"));
            ASSERT_NE(place, nullptr);
            EXPECT_EQ(place->text(), place->fullText()) << "the point of sale is not elided";
            // The clock, the date, the synchronisation and the session's name: the header's own labels.
            for (QLabel* label : header->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                if (label->isVisible() && qobject_cast<ElidedLabel*>(label) == nullptr && !label->text().isEmpty()) {
                    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
                }
            }
        }
    }
}

// A point of sale with the longer name shops give their main till: with documents waiting at the largest zoom,
// every chip already an icon, the moment of the last synchronisation gives way before the point of sale's name is
// cut, in both languages and at both common window sizes.
TEST(HeaderFit, ALongPointOfSaleNameStaysWholeOnceTheChipsAreIcons) {
    test::SaleTillOptions options;
    options.changeBoot = [](Json& boot) { boot["config"]["name"] = "Caisse principale"; };
    test::SaleTill till(options);
    till.start();
    printsWaiting(till.app);
    CORVEL_WAIT_EQ(till.app.printer.queue().size(), 3);
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        for (const QSize size : {QSize(1280, 800), QSize(1366, 768)}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(size.width()));
            applyTheme(language, 1.6, false);
            test::SaleWindow sale;
            ASSERT_TRUE(sale.open(till.app.context()));
            sale.window->resize(size);
            PosHeader* header = sale.screen->header();
            auto* chip = header->findChild<PrintQueueChip*>(QStringLiteral("printQueueChip"));
            ASSERT_NE(chip, nullptr);
            CORVEL_WAIT_TRUE(chip->isVisible());
            QApplication::processEvents();
            auto* place = header->findChild<ElidedLabel*>(QStringLiteral("headerPlace"));
            ASSERT_NE(place, nullptr);
            EXPECT_EQ(place->text(), place->fullText()) << "the point of sale is whole";
            EXPECT_GE(place->width(), place->sizeHint().width());
            for (QLabel* label : header->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                if (label->isVisible() && qobject_cast<ElidedLabel*>(label) == nullptr && !label->text().isEmpty()) {
                    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
                }
            }
        }
    }
    applyTheme(QStringLiteral("fr"), 1.0, false);
}

// On a narrow till at the largest zoom, with documents waiting and a long point of sale's name, the shop's and the
// till's names are whole: the zoom keys and the shortcuts' key give them their room and are chosen in the main
// menu, where each does what its key does; on a wide window the keys stay in the header and the menu leaves them out.
TEST(HeaderFit, OnANarrowTillTheHeaderKeysFoldIntoTheMenu) {
    test::SaleTillOptions options;
    options.changeBoot = [](Json& boot) { boot["config"]["name"] = "Caisse principale"; };
    test::SaleTill till(options);
    till.start();
    printsWaiting(till.app);
    CORVEL_WAIT_EQ(till.app.printer.queue().size(), 3);
    const auto ids = [](MainMenu* menu) {
        QStringList found;
        for (const MainMenuModel::Entry& entry : menu->entries()) {
            found << entry.id;
        }
        return found;
    };
    for (const bool touch : {false, true}) {
        for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
            SCOPED_TRACE(language.toStdString() + (touch ? " touch" : ""));
            applyTheme(language, 1.6, touch);
            test::SaleWindow sale;
            ASSERT_TRUE(sale.open(till.app.context()));
            sale.window->resize(1024, 600);
            PosHeader* header = sale.screen->header();
            auto* chip = header->findChild<PrintQueueChip*>(QStringLiteral("printQueueChip"));
            ASSERT_NE(chip, nullptr);
            CORVEL_WAIT_TRUE(chip->isVisible());
            QApplication::processEvents();
            for (const char* name : {"headerCompany", "headerPlace"}) {
                auto* label = header->findChild<ElidedLabel*>(QString::fromLatin1(name));
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), label->fullText()) << name;
                EXPECT_GE(label->width(), label->sizeHint().width()) << name;
            }
            EXPECT_TRUE(header->findChild<QWidget*>(QStringLiteral("zoomIn"))->isHidden());
            EXPECT_TRUE(header->findChild<QWidget*>(QStringLiteral("helpButton"))->isHidden());
            const QStringList folded = ids(sale.screen->mainMenu());
            EXPECT_TRUE(folded.contains(QStringLiteral("zoom_in")) && folded.contains(QStringLiteral("zoom_out")) &&
                        folded.contains(QStringLiteral("keys")))
                << folded.join(QLatin1Char(' ')).toStdString();
        }
    }
    // Chosen in the menu as it opens, the zoom key zooms in as its key does.
    applyTheme(QStringLiteral("fr"), 1.6, false);
    test::SaleWindow sale;
    ASSERT_TRUE(sale.open(till.app.context()));
    sale.window->resize(1024, 600);
    QApplication::processEvents();
    ASSERT_TRUE(sale.screen->header()->findChild<QWidget*>(QStringLiteral("zoomIn"))->isHidden());
    MainMenu* menu = sale.screen->mainMenu();
    menu->fill();
    auto* zoomIn = menu->menu()->findChild<QAction*>(QStringLiteral("zoom_in"));
    ASSERT_NE(zoomIn, nullptr);
    ASSERT_TRUE(zoomIn->isEnabled());
    const double before = till.app.settings().state().uiScale();
    zoomIn->trigger();
    CORVEL_WAIT_TRUE(till.app.settings().state().uiScale() > before);
    // A wide window keeps the keys in the header, and the menu does not repeat them.
    applyTheme(QStringLiteral("fr"), 1.0, false);
    test::SaleWindow wide;
    ASSERT_TRUE(wide.open(till.app.context()));
    QApplication::processEvents();
    EXPECT_FALSE(wide.screen->header()->findChild<QWidget*>(QStringLiteral("zoomIn"))->isHidden());
    EXPECT_FALSE(ids(wide.screen->mainMenu()).contains(QStringLiteral("zoom_in")));
    applyTheme(QStringLiteral("fr"), 1.0, false);
}

}  // namespace
}  // namespace corvel
