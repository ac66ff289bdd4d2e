// What the window checks see as a cashier does: a message bar over the line being worked on, keys drawn over a
// painted page, the control a screen is for not whole in view, a dialog squeezed below its content, a key's label much
// smaller than its neighbours'; and nothing of what the lock screen's cover hides. Then the fixes the checks asked
// for: the document preview fits its window, and a screen's main control is scrolled whole into view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "support/run_task.h"
#include "ui/automation/layout_overlap.h"
#include "ui/automation/sight_check.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/controls/pdf_dialog.h"
#include "ui/controls/pdf_preview_plan.h"
#include "ui/controls/primary_control.h"
#include "ui/controls/summed_rows.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/pos/category_bar.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

namespace corvel {
namespace {

void applyLook(const QString& language, bool touch, double scale) {
    ThemeInputs in;
    in.language = language;
    in.touch = touch;
    in.scale = scale;
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(in)));
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Every fault of the window, one a line.
QString faultsOf(const QWidget& window) {
    QStringList faults;
    for (const TextFit::Cut& fault : SightCheck::check(window)) {
        faults << fault.widget + QStringLiteral(": ") + fault.why;
    }
    for (const LayoutOverlap::Overlap& overlap : LayoutOverlap::check(window)) {
        faults << overlap.first + QStringLiteral(" over ") + overlap.second;
    }
    return faults.join(QLatin1Char('\n'));
}

bool hasFault(const QString& faults, const QStringList& parts) {
    for (const QString& line : faults.split(QLatin1Char('\n'))) {
        if (std::all_of(parts.begin(), parts.end(), [&](const QString& part) { return line.contains(part); })) {
            return true;
        }
    }
    return false;
}

// A window holding a navigator, with a page.
struct Scene {
    QWidget window;
    Navigator* nav;
    QWidget* page;

    explicit Scene(QSize size = {600, 400}) : nav(new Navigator(&window)), page(new QWidget()) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(nav);
        page->setObjectName(QStringLiteral("page"));
        nav->show(new Route(Route::Kind::Page, page));
        window.resize(size);
    }
    void show() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
};

QListWidget* listOfThree(QWidget* page) {
    auto* list = new QListWidget(page);
    list->setObjectName(QStringLiteral("lines"));
    list->setGeometry(0, 0, 300, 300);
    list->addItems({QStringLiteral("Pâtes"), QStringLiteral("Bougie"), QStringLiteral("Sardines")});
    return list;
}

// Six tiles of 100x60 in two rows, in a grid of keys 300 px wide and 300 px high.
QListWidget* gridOfTiles(QWidget* page) {
    auto* grid = new QListWidget(page);
    grid->setObjectName(QStringLiteral("tiles"));
    grid->setGeometry(0, 0, 300, 300);
    grid->setFlow(QListView::LeftToRight);
    grid->setWrapping(true);
    grid->setUniformItemSizes(true);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setProperty(ToastHost::kItemsAreKeysProperty, true);
    for (int i = 0; i < 6; ++i) {
        auto* tile = new QListWidgetItem(QStringLiteral("Article %1").arg(i), grid);
        tile->setSizeHint(QSize(95, 60));
    }
    return grid;
}

QLabel* toastAt(QWidget* page, const QRect& at) {
    auto* bar = new QLabel(QStringLiteral("Code inconnu"), page);
    bar->setObjectName(QStringLiteral("toast"));
    bar->setGeometry(at);
    return bar;
}

QPushButton* keyAt(QWidget* parent, const QString& text, const QRect& at, int fontPixels = 0) {
    auto* key = new QPushButton(text, parent);
    key->setObjectName(text);
    key->setGeometry(at);
    if (fontPixels > 0) {
        key->setStyleSheet(QStringLiteral("font-size: %1px;").arg(fontPixels));
    }
    return key;
}

// Three payment lines of 80 px in a list 200 px high at the top of the page, and their paid total under it; the list
// scrolled to its end shows the last two lines whole.
QLabel* splitOfThree(QWidget* page, int listHeight = 200) {
    auto* list = new QScrollArea(page);
    list->setObjectName(QStringLiteral("paymentLines"));
    list->setGeometry(0, 0, 300, listHeight);
    list->setWidgetResizable(true);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const QString& method : {QStringLiteral("Espèces"), QStringLiteral("Carte"), QStringLiteral("Virement")}) {
        auto* line = new QLabel(method + QStringLiteral("  100,00 DH"));
        line->setFixedHeight(80);
        column->addWidget(line);
    }
    column->addStretch(1);
    list->setWidget(content);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    auto* paid = new QLabel(QStringLiteral("300,00 DH"), page);
    paid->setObjectName(QStringLiteral("amount_paid"));
    paid->setGeometry(0, 320, 200, 30);
    SummedRows::declare(list, paid);
    return paid;
}

// An A4 page whose letterhead (a logo and the shop's address) fills its top third, then a report's figures.
QByteArray letterheadPdf() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRect(40, 40, 200, 160), Qt::darkGreen);
        painter.drawText(40, 240, QStringLiteral("Atlas Market - 12 boulevard Zerktouni - Casablanca"));
        painter.drawText(40, 260, QStringLiteral("ICE 001234567000089 - Tel 0522 00 00 00 - 17.12.2026"));
        for (int line = 0; line < 12; ++line) {
            painter.drawText(40, 420 + line * 24, QStringLiteral("Ventes %1").arg(line));
            painter.drawText(400, 420 + line * 24, QStringLiteral("1 2%1,50 DH").arg(line + 10));
        }
    }
    return buffer.data();
}

QPdfView* previewOf(QWidget* page, QPdfDocument* document, QRect at) {
    auto* view = new QPdfView(page);
    view->setObjectName(QStringLiteral("pdfView"));
    view->setDocument(document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view->setGeometry(at);
    return view;
}

// Each rule catches its case, and lets the case next to it pass.
// A body 200 px high that scrolls, with an error below its fold (400 px down).
QLabel* errorBelowTheFold(QWidget* page, bool marked) {
    auto* area = new QScrollArea(page);
    area->setObjectName(QStringLiteral("body"));
    area->setGeometry(0, 0, 300, 200);
    area->setWidgetResizable(true);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->addSpacing(400);
    auto* error = new QLabel(QStringLiteral("Le nom est obligatoire."));
    error->setObjectName(QStringLiteral("formError"));
    column->addWidget(error);
    area->setWidget(content);
    if (marked) {
        InView::markError(error);
    } else {
        error->setProperty(InView::errorProperty, true);  // declared without its reveal
    }
    return error;
}

// A category bar with Boissons > Chaudes > Cafés chosen, at the top of the page, in a room of that height.
CategoryBar* barOfAChosenCategory(QWidget* page, int room) {
    std::vector<PosCategoryInfo> categories;
    categories.emplace_back(Json{{"id", 1}, {"name", "Boissons"}, {"parent_id", false}});
    categories.emplace_back(Json{{"id", 11}, {"name", "Chaudes"}, {"parent_id", 1}});
    categories.emplace_back(Json{{"id", 111}, {"name", "Cafés"}, {"parent_id", 11}});
    categories.emplace_back(Json{{"id", 2}, {"name", "Épicerie"}, {"parent_id", false}});
    auto* bar = new CategoryBar(page);
    bar->setGeometry(0, 0, 580, 300);
    bar->show(CategoryBarView::build(categories, 111, false));
    bar->setRoom(room);
    return bar;
}

TEST(SightRules, EachRuleCatchesWhatTheCashierSees) {
    applyLook(QStringLiteral("fr"), false, 1.0);
    struct Case {
        const char* what;
        std::function<void(Scene&)> build;
        QStringList fault;  // the parts of one fault's line; none: no fault
    };
    const std::vector<Case> cases{
        {"a message bar over the line being worked on",
         [](Scene& scene) {
             listOfThree(scene.page)->setCurrentRow(0);
             auto* bar = new QLabel(QStringLiteral("Commande reprise"), scene.page);
             bar->setObjectName(QStringLiteral("toast"));
             bar->setGeometry(20, 10, 200, 30);
         },
         {QStringLiteral("toast"), QStringLiteral("lines"), QStringLiteral(" over ")}},
        {"a message bar over a list's other rows and its empty end",
         [](Scene& scene) {
             listOfThree(scene.page)->setCurrentRow(0);
             auto* bar = new QLabel(QStringLiteral("Commande reprise"), scene.page);
             bar->setObjectName(QStringLiteral("toast"));
             bar->setGeometry(20, 60, 200, 220);
         },
         {}},
        {"a message bar over a tile of a grid of keys",
         [](Scene& scene) {
             gridOfTiles(scene.page);
             toastAt(scene.page, QRect(20, 100, 200, 30));
         },
         {QStringLiteral("toast"), QStringLiteral("tiles"), QStringLiteral(" over ")}},
        {"a message bar over a grid's empty end, below its tiles",
         [](Scene& scene) {
             gridOfTiles(scene.page);
             toastAt(scene.page, QRect(20, 200, 200, 30));
         },
         {}},
        {"a message bar over the line a list without selection marks as worked on",
         [](Scene& scene) {
             QListWidget* list = listOfThree(scene.page);
             list->setSelectionMode(QAbstractItemView::NoSelection);
             list->setProperty(ToastHost::kChosenRoleProperty, int(Qt::UserRole));
             list->item(1)->setData(Qt::UserRole, true);
             toastAt(scene.page, QRect(20, 5, 200, 280));
         },
         {QStringLiteral("toast"), QStringLiteral("lines"), QStringLiteral(" over ")}},
        {"keys drawn over a painted view",
         [](Scene& scene) {
             listOfThree(scene.page);
             keyAt(scene.page, QStringLiteral("Imprimer"), QRect(150, 200, 120, 40));
         },
         {QStringLiteral("Imprimer"), QStringLiteral("lines"), QStringLiteral(" over ")}},
        {"the screen's key half out of view, though its area scrolls",
         [](Scene& scene) {
             auto* area = new QScrollArea(scene.page);
             area->setGeometry(0, 0, 300, 200);
             area->setWidgetResizable(true);
             auto* content = new QWidget();
             auto* column = new QVBoxLayout(content);
             column->setContentsMargins(0, 0, 0, 0);
             column->addSpacing(170);
             QPushButton* open = keyAt(content, QStringLiteral("Ouvrir"), {});
             open->setFixedHeight(60);
             column->addWidget(open);
             column->addStretch(1);
             area->setWidget(content);
             open->setProperty(PrimaryControl::property, true);  // declared without the layout's help
         },
         {QStringLiteral("Ouvrir: the control this screen is for shows"), QStringLiteral("x60")}},
        {"a dialog squeezed below its content",
         [](Scene& scene) {
             auto* card = new QWidget();
             card->setObjectName(QStringLiteral("card"));
             auto* column = new QVBoxLayout(card);
             column->addWidget(new QLabel(QStringLiteral("Rapport")));
             auto* page = new QWidget();
             page->setMinimumHeight(700);
             column->addWidget(page);
             column->addWidget(new QPushButton(QStringLiteral("Imprimer")));
             scene.nav->show(new Route(Route::Kind::Dialog, card));
         },
         {QStringLiteral("card: the dialog needs")}},
        {"a key's label much smaller than its neighbours'",
         [](Scene& scene) {
             keyAt(scene.page, QStringLiteral("Payer"), QRect(0, 300, 180, 60), 22);
             keyAt(scene.page, QStringLiteral("Attente"), QRect(190, 300, 180, 60), 14);
             keyAt(scene.page, QStringLiteral("Client"), QRect(380, 300, 180, 60), 22);
         },
         {QStringLiteral("Attente: drawn at 14 px beside keys at 22 px")}},
        {"keys of sizes close to each other",
         [](Scene& scene) {
             keyAt(scene.page, QStringLiteral("Payer"), QRect(0, 300, 180, 60), 22);
             keyAt(scene.page, QStringLiteral("Attente"), QRect(190, 300, 180, 60), 16);
         },
         {}},
        {"a split whose first line scrolled out of view, its paid total hidden",
         [](Scene& scene) { splitOfThree(scene.page)->hide(); },
         {QStringLiteral("paymentLines: 2 of its 3 parts show whole, and their sum"), QStringLiteral("amount_paid")}},
        {"a split whose first line scrolled out of view, its paid total beside it",
         [](Scene& scene) { splitOfThree(scene.page); },
         {}},
        {"a split whose paid total lies below the window's edge",
         [](Scene& scene) { splitOfThree(scene.page)->move(0, 390); },
         {QStringLiteral("paymentLines: 2 of its 3 parts show whole")}},
        {"every line of a split whole in view, its paid total hidden",
         [](Scene& scene) { splitOfThree(scene.page, 280)->hide(); },
         {}},
        {"an error below the fold of a scrolling body",
         [](Scene& scene) { errorBelowTheFold(scene.page, false); },
         {QStringLiteral("formError: the error shows"), QStringLiteral("the cashier does not read it")}},
        {"an error brought into view as it shows", [](Scene& scene) { errorBelowTheFold(scene.page, true); }, {}},
        {"a chosen category whose bar folded away",
         [](Scene& scene) { barOfAChosenCategory(scene.page, 0)->hide(); },
         {QStringLiteral("categoryBar: a category is chosen"), QStringLiteral("no way back")}},
        {"a chosen category whose bar has the room of its two rows",
         [](Scene& scene) { barOfAChosenCategory(scene.page, 0); },
         {}},
        {"a chosen category whose bar has no room for a line of tiles",
         [](Scene& scene) { barOfAChosenCategory(scene.page, 1); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        c.build(scene);
        scene.show();
        const QString faults = faultsOf(scene.window);
        if (c.fault.isEmpty()) {
            EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
        } else {
            EXPECT_TRUE(hasFault(faults, c.fault)) << faults.toStdString();
        }
        scene.nav->closeAll();
        settle();
    }
}

// A form's error set below the fold of its body: the banner comes whole into view as it shows and again when its
// text changes, the field it names takes the keyboard, and the first key typed there brings the field back into
// view. The new customer form left "The name is required." 4 px in view, and Save seemed to do nothing.
TEST(InViewTest, AnErrorComesIntoViewAndItsFieldFollowsTheFirstKey) {
    applyLook(QStringLiteral("fr"), false, 1.6);
    Scene scene;
    auto* area = new QScrollArea(scene.page);
    area->setGeometry(0, 0, 400, 220);
    area->setWidgetResizable(true);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    auto* name = new QLineEdit();
    name->setObjectName(QStringLiteral("name"));
    column->addWidget(name);
    column->addSpacing(500);
    auto* banner = new ErrorBanner();
    banner->hide();
    column->addWidget(banner);
    area->setWidget(content);
    scene.show();
    const auto whole = [&](QWidget* widget) {
        const QRect placed(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        return area->viewport()->rect().contains(placed);
    };
    ASSERT_TRUE(whole(name));

    banner->setErrorKey(QStringLiteral("cust.err_name"));
    banner->show();
    InView::revealSoon(banner, name);
    settle();
    EXPECT_TRUE(whole(banner));
    EXPECT_FALSE(whole(name)) << "the error wins where both do not fit";
    EXPECT_TRUE(name->hasFocus());
    EXPECT_TRUE(faultsOf(scene.window).isEmpty()) << faultsOf(scene.window).toStdString();
    QTest::keyClick(name, Qt::Key_A);
    settle();
    EXPECT_TRUE(whole(name));
    EXPECT_EQ(name->text(), QStringLiteral("a"));

    // Scrolled away, a new error in the banner comes back into view; the same one again moves nothing.
    area->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(whole(banner));
    EXPECT_TRUE(hasFault(faultsOf(scene.window), {QStringLiteral("errorBanner"), QStringLiteral("the error shows")}));
    banner->setErrorKey(QStringLiteral("cust.err_name"));
    settle();
    EXPECT_FALSE(whole(banner));
    banner->setErrorKey(QStringLiteral("err.NETWORK"));
    settle();
    EXPECT_TRUE(whole(banner));
    applyLook(QStringLiteral("fr"), false, 1.0);
}

// Under the lock screen's cover the sale screen stays as it was; its keys lie where the cover's are, and none of
// them is what the cashier sees.
TEST(SightRules, NothingUnderTheCoverCounts) {
    applyLook(QStringLiteral("fr"), false, 1.0);
    Scene scene;
    listOfThree(scene.page);
    keyAt(scene.page, QStringLiteral("Payer"), QRect(0, 250, 200, 60), 22);
    auto* cover = new QWidget();
    cover->setObjectName(QStringLiteral("lock"));
    keyAt(cover, QStringLiteral("Déverrouiller"), QRect(50, 50, 200, 60), 22);
    keyAt(cover, QStringLiteral("Caissier"), QRect(0, 250, 200, 60), 12);
    scene.nav->setCover(cover);
    cover->show();
    scene.show();
    EXPECT_EQ(faultsOf(scene.window), QString());
    // The lock screen has a navigator of its own: its PIN dialog hides its page's keys as any dialog does.
    auto* lockNav = new Navigator(cover);
    lockNav->setGeometry(0, 0, 600, 400);
    auto* lockPage = new QWidget();
    keyAt(lockPage, QStringLiteral("Yasmine"), QRect(200, 100, 200, 60), 22);
    lockNav->show(new Route(Route::Kind::Page, lockPage));
    auto* pin = new QWidget();
    pin->setObjectName(QStringLiteral("pin"));
    auto* pinKeys = new QVBoxLayout(pin);
    pinKeys->addWidget(new QPushButton(QStringLiteral("7")));
    pinKeys->addWidget(new QPushButton(QStringLiteral("OK")));
    lockNav->show(new Route(Route::Kind::Dialog, pin));
    lockNav->setVisible(true);
    settle();
    EXPECT_EQ(faultsOf(scene.window), QString());
    // Without the cover the page's own faults are found again.
    cover->hide();
    EXPECT_TRUE(hasFault(faultsOf(scene.window), {QStringLiteral("Payer"), QStringLiteral("lines")}));
}

// The control a screen is for is scrolled whole into view when it shows, and again when a smaller window hides it:
// a key, and a field (of which Qt's own scrolling shows only the cursor).
TEST(PrimaryControlTest, ScrolledWholeIntoViewWhenItsScreenShowsAndWhenTheWindowShrinks) {
    applyLook(QStringLiteral("fr"), false, 1.0);
    for (const bool field : {false, true}) {
        SCOPED_TRACE(field ? "a field" : "a key");
        Scene scene(QSize(300, 200));
        auto* area = new QScrollArea(scene.page);
        area->setWidgetResizable(true);
        auto* pageLayout = new QVBoxLayout(scene.page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(area);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->addWidget(new QLabel(QStringLiteral("Fond de caisse")));
        column->addSpacing(130);
        QWidget* primary = field ? static_cast<QWidget*>(new QLineEdit(QStringLiteral("1 250,00")))
                                 : new QPushButton(QStringLiteral("Ouvrir la session"));
        primary->setFixedHeight(60);
        column->addWidget(primary);
        column->addStretch(1);
        area->setWidget(content);
        PrimaryControl::declare(primary);
        scene.show();
        EXPECT_EQ(faultsOf(scene.window), QString());
        scene.window.resize(300, 120);
        settle();
        EXPECT_EQ(faultsOf(scene.window), QString());
    }
}

QByteArray reportPdf() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int line = 0; line < 40; ++line) {
            painter.drawText(200, 300 + line * 300, QStringLiteral("Ventes par méthode %1").arg(line));
        }
    }
    return buffer.data();
}

// The preview of a report fits its window at each zoom the till allows, its keys on their own row under the page:
// an Arabic touch till at 1280x800 and a French laptop at 1366x768 at 160 %.
TEST(PdfPreviewTest, FitsItsWindowWithItsKeysUnderThePage) {
    struct Look {
        const char* language;
        bool touch;
        double scale;
        QSize window;
    };
    const QByteArray pdf = reportPdf();
    for (const Look& look : {Look{"ar", true, 1.0, {1280, 800}}, Look{"fr", false, 1.6, {1366, 768}},
                             Look{"ar", true, 1.6, {1024, 680}}}) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3").arg(look.language).arg(look.scale).arg(look.window.width()).toStdString());
        applyLook(QString::fromLatin1(look.language), look.touch, look.scale);
        Scene scene(look.window);
        scene.show();
        QCoro::Task<void> dialog = showPdfDialog(scene.page, pdf, QStringLiteral("Rapport.pdf"),
                                                 []() -> QCoro::Task<bool> { co_return true; });
        settle();
        const auto* view = scene.window.findChild<QWidget*>(QStringLiteral("pdfView"));
        const auto* print = scene.window.findChild<QWidget*>(QStringLiteral("pdfPrint"));
        ASSERT_TRUE(view != nullptr && print != nullptr);
        const QRect page(view->mapTo(&scene.window, QPoint(0, 0)), view->size());
        const QRect key(print->mapTo(&scene.window, QPoint(0, 0)), print->size());
        EXPECT_LE(page.bottom(), key.top()) << "the page runs under the keys";
        EXPECT_TRUE(scene.window.rect().contains(key));
        EXPECT_EQ(faultsOf(scene.window), QString());
        scene.nav->closeAll();
        test::runTask(std::move(dialog));
    }
    applyLook(QStringLiteral("fr"), false, 1.0);
}

// A document preview is opened for its figures: a view that holds only the letterhead is a fault, one that shows the
// figures is not, and a document without figures asks nothing.
TEST(SightRules, APreviewShowsAFigureOfItsDocument) {
    applyLook(QStringLiteral("fr"), false, 1.0);
    QBuffer bytes;
    const QByteArray pdf = letterheadPdf();
    bytes.setData(pdf);
    bytes.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&bytes);
    ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
    Scene scene(QSize(700, 400));
    QPdfView* view = previewOf(scene.page, &document, QRect(0, 0, 680, 300));
    scene.show();
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    view->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(hasFault(faultsOf(scene.window),
                         {QStringLiteral("pdfView: the preview shows"), QStringLiteral("none of its 12 figures")}))
        << faultsOf(scene.window).toStdString();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 3);
    EXPECT_EQ(faultsOf(scene.window), QString());
    // Words alone: nothing to look for.
    QBuffer wordsBytes;
    const QByteArray words = reportPdf();
    wordsBytes.setData(words);
    wordsBytes.open(QIODevice::ReadOnly);
    QPdfDocument wordsOnly;
    wordsOnly.load(&wordsBytes);
    view->setDocument(&wordsOnly);
    view->verticalScrollBar()->setValue(0);
    settle();
    EXPECT_EQ(faultsOf(scene.window), QString());
    view->setDocument(nullptr);
    // As the till's own preview does: the view's drawing thread is freed only by going back to one thread.
    for (QPdfPageRenderer* renderer : view->findChildren<QPdfPageRenderer*>()) {
        renderer->setRenderMode(QPdfPageRenderer::RenderMode::SingleThreaded);
    }
}

// The figures a document prints, told from the other numbers on it.
TEST(PdfPreviewPlanTest, FiguresAreAmountsAndQuantitiesNotCodesDatesOrPhones) {
    const auto figures = [](const QString& text) {
        QStringList found;
        for (const auto& [start, length] : PdfPreviewPlan::figureSpans(text)) {
            found << text.mid(start, length);
        }
        return found.join(QLatin1Char('|'));
    };
    EXPECT_EQ(figures(QStringLiteral("Total 1 234,56 DH")), QStringLiteral("1 234,56"));
    EXPECT_EQ(figures(QStringLiteral("2,000 kg x 12.50")), QStringLiteral("2,000|12.50"));
    EXPECT_EQ(figures(QStringLiteral("المجموع ١٢٣٫٤٥ د.م.")), QStringLiteral("١٢٣٫٤٥"));
    EXPECT_EQ(figures(QStringLiteral("ICE 001234567000089 Tel 0522 00 00 00, le 17.12.2026 à 10:30")), QString());
}

// The preview of a document whose letterhead fills the top of its page starts on its figures, at each zoom and in
// a small window, and stays where the cashier scrolls it.
TEST(PdfPreviewTest, StartsOnTheFiguresUnderTheLetterhead) {
    struct Look {
        const char* language;
        bool touch;
        double scale;
        QSize window;
    };
    const QByteArray pdf = letterheadPdf();
    for (const Look& look : {Look{"fr", false, 1.0, {1024, 600}}, Look{"ar", true, 1.6, {1280, 800}},
                             Look{"fr", false, 1.6, {1366, 768}}, Look{"ar", true, 1.2, {1024, 600}}}) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3").arg(look.language).arg(look.scale).arg(look.window.width()).toStdString());
        applyLook(QString::fromLatin1(look.language), look.touch, look.scale);
        Scene scene(look.window);
        scene.show();
        QCoro::Task<void> dialog = showPdfDialog(scene.page, pdf, QStringLiteral("Rapport.pdf"),
                                                 []() -> QCoro::Task<bool> { co_return true; });
        settle();
        EXPECT_EQ(faultsOf(scene.window), QString());
        auto* view = scene.window.findChild<QPdfView*>(QStringLiteral("pdfView"));
        ASSERT_NE(view, nullptr);
        // Scrolled back to the letterhead by the cashier, it stays there through a change of the window.
        QTest::keyClick(view, Qt::Key_Home);
        view->verticalScrollBar()->setValue(0);
        scene.window.resize(look.window + QSize(0, 10));
        settle();
        EXPECT_EQ(view->verticalScrollBar()->value(), 0);
        scene.nav->closeAll();
        test::runTask(std::move(dialog));
    }
    applyLook(QStringLiteral("fr"), false, 1.0);
}

// The plan keeps the card inside the window's margins and gives the page the height left by the heading and the
// keys, from the smallest window the till allows to a large monitor, at each zoom, with the mouse's keys or the
// touch mode's taller ones.
TEST(PdfPreviewPlanTest, TheCardFitsEveryWindowAndZoom) {
    for (const QSize area : {QSize(1024, 680), QSize(1280, 800), QSize(1366, 768), QSize(1920, 1080)}) {
        for (const double scale : {1.0, 1.2, 1.4, 1.6}) {
            for (const int chromeDesign : {150, 200}) {  // heading, keys and paddings: mouse, touch
                const int chrome = static_cast<int>(chromeDesign * scale);
                const PdfPreviewPlan plan = PdfPreviewPlan::fit({area, scale, chrome});
                const int margin = static_cast<int>(std::lround(PdfPreviewPlan::kDesignMargin * scale));
                SCOPED_TRACE(QStringLiteral("%1x%2 at %3, chrome %4")
                                 .arg(area.width())
                                 .arg(area.height())
                                 .arg(scale)
                                 .arg(chrome)
                                 .toStdString());
                EXPECT_TRUE(plan.fits);
                EXPECT_LE(plan.cardWidth, area.width() - 2 * margin);
                EXPECT_LE(plan.cardHeight, area.height() - 2 * margin);
                EXPECT_EQ(plan.cardHeight, chrome + plan.viewHeight);
                EXPECT_GE(plan.viewHeight, plan.viewMinimum);
                EXPECT_LE(plan.viewHeight, plan.viewPreferred);
                EXPECT_GE(plan.viewMinimum, static_cast<int>(80 * scale));
            }
        }
    }
    // A large monitor gives the page its design height, and no more.
    const PdfPreviewPlan roomy = PdfPreviewPlan::fit({QSize(1920, 1200), 1.0, 150});
    EXPECT_EQ(roomy.viewHeight, PdfPreviewPlan::kDesignViewHeight);
    EXPECT_EQ(roomy.cardWidth, PdfPreviewPlan::kDesignWidth);
    // A window too small for even the least page says so rather than pushing the keys out.
    EXPECT_FALSE(PdfPreviewPlan::fit({QSize(600, 300), 1.6, 300}).fits);
}

}  // namespace
}  // namespace corvel
