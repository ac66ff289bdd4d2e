// Draws registered screens offscreen to PNG files, in a chosen language, style, brightness and scale.
//
//   render_screen --list
//   render_screen --screen dialog.number --lang ar --ui-style contrast --dark --out number.png
//   render_screen --gallery shots/            (every screen x style x light/dark x fr/ar)

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "l10n/s.h"
#include "l10n/s_delegate.h"
#include "platform/platform_paths.h"
#include "screen_registry.h"
#include "touch_target.h"
#include "ui/automation/layout_overlap.h"
#include "ui/automation/sight_check.h"
#include "ui/automation/text_fit.h"
#include "ui/controls/navigator.h"
#include "ui/controls/painted_text.h"
#include "ui/controls/route.h"
#include "ui/controls/toast_host.h"
#include "ui/theme/font_resolver.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

using namespace corvel;

namespace {

// Handling one event can post others (a layout request leads to a resize, then to a repaint), so
// the queue is run six times. The 20 is a limit in milliseconds on each round and not a wait: a
// round ends early when nothing is pending, so a timer due later may not have fired when this
// returns.
void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// inspect: called on the drawn window before it closes. size: the window's (pictures: pictureSize).
QImage render(const ScreenRegistry::Entry& entry, const ThemeInputs& inputs, QSize size,
              const std::function<void(const QWidget&)>& inspect = {}) {
    // The theme and the language are set on the application and outlive this window, so each
    // drawing sets both again, before any of its widgets exist.
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(inputs)));
    SDelegate::install(qApp, QLocale(inputs.language));
    QWidget window;
    // The window counts as shown, so it is laid out and isVisible answers true for its widgets,
    // but it never appears on a desktop, even under a platform plugin that has one.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    nav->toasts().holdMessages();
    layout->addWidget(nav);
    window.resize(size);
    window.show();
    // Lets the navigator take the window's full size before the screen is built into it.
    settle();
    RenderContext context{nav, &window, inputs.language};
    entry.build(context);
    settle();
    // The check reads the texts painted by the grab itself, the ones the window shows now.
    if (inspect) {
        PaintedText::logOn(&window);
    }
    QImage image = window.grab().toImage();
    if (inspect) {
        inspect(window);
    }
    // The picture is already taken, so closing does not alter it. The pages are closed while the
    // navigator is still alive, and the events this posts are run before the window goes out of
    // scope and deletes its children.
    nav->closeAll();
    settle();
    return image;
}

// Where the message bar lies and what it reads, the frame of each page (a band under it moves the page up), and each
// list's rows, chosen rows and scroll: two drawings of a screen that differ here show its notice over another place
// or another sale. The header's chips are left out: the till's journal, which grows with the sales the screens
// record, shows there.
QStringList placement(const QWidget& window) {
    // One line for each item, in a fixed order: the bar, the pages, then the lists. The check of
    // the drawing order compares these lists as text, so anything that varies from run to run by
    // itself must stay out of them.
    QStringList lines;
    // Positions are taken in the window's coordinates, not the parent's, so a widget also reads
    // differently when one of its ancestors moved. A list 1280 wide and 600 high, placed under a
    // 64 pixel header, ends in "0,64 1280x600".
    const auto where = [&window](const QWidget* widget) {
        const QRect at(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        return QStringLiteral("%1 %2 %3,%4 %5x%6")
            .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
            .arg(at.x())
            .arg(at.y())
            .arg(at.width())
            .arg(at.height());
    };
    auto* nav = window.findChild<Navigator*>();
    if (nav == nullptr) {
        return lines;
    }
    if (nav->toasts().isShowing()) {
        lines.append(where(nav->toasts().bar()) + QStringLiteral(" \"%1\"").arg(nav->toasts().text()));
    }
    // Only the navigator's direct children count as pages. The message bar is skipped here as it
    // has its own line above, and hidden pages are left out.
    for (const QWidget* page : nav->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (page->isVisible() && page != nav->toasts().bar()) {
            lines.append(where(page));
        }
    }
    for (const QAbstractItemView* view : nav->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || view->model() == nullptr) {
            continue;
        }
        QStringList chosen;
        if (view->selectionModel() != nullptr) {
            // The selection model gives one index for each selected cell, so a selected row of
            // three columns adds its number three times. That does no harm, as both drawings are
            // read the same way.
            for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
                chosen.append(QString::number(index.row()));
            }
        }
        // A list that draws its chosen item itself names the role that marks it.
        const QVariant role = view->property(ToastHost::kChosenRoleProperty);
        // The role is tested before the row count, so a view without the property skips the loop.
        // Only column 0 under the view's root is asked for the mark.
        for (int row = 0; role.isValid() && row < view->model()->rowCount(view->rootIndex()); ++row) {
            if (view->model()->index(row, 0, view->rootIndex()).data(role.toInt()).toBool()) {
                chosen.append(QString::number(row));
            }
        }
        lines.append(where(view) + QStringLiteral(" rows %1 chosen %2 scrolled %3")
                                       .arg(view->model()->rowCount(view->rootIndex()))
                                       .arg(chosen.join(QLatin1Char(',')))
                                       .arg(view->verticalScrollBar()->value()));
    }
    return lines;
}

// "WxH"; an invalid size when the text is not one.
QSize parseSize(const QString& text) {
    // toInt gives 0 for text that is not a number, so asking for more than 0 refuses words, zero
    // and negative sizes at once. "1280x800" gives 1280 by 800, while "1280", "x800" and
    // "1280x800x2" are refused. The x must be lower case.
    const QStringList parts = text.trimmed().split(QLatin1Char('x'));
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0) {
        return QSize(parts[0].toInt(), parts[1].toInt());
    }
    return {};
}

// The size a screen registered with wins. One registered without a size holds a default QSize,
// which is invalid, and takes the size passed in.
QSize pictureSize(const ScreenRegistry::Entry& entry, QSize size) {
    return entry.size.isValid() ? entry.size : size;
}

// Returns the exit code so that main can end with "return fail(...)". The checks return 1 when
// they find faults, so 2 lets a script tell a run that could not be carried out from one that
// found something.
int fail(const QString& message) {
    std::fprintf(stderr, "render_screen: %s\n", qPrintable(message));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The platform plugin is loaded when the QApplication is constructed, so this must come first.
    // A value already in the environment is kept, which lets the tool run under another plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws a screen or dialog of the point of sale to a PNG."));
    parser.addHelpOption();
    // An option with a default gives that default from value(), but isSet stays false until it is
    // on the command line. The code below relies on this to tell a --scale or --size that was
    // asked for from the default one.
    parser.addOptions({
        {QStringLiteral("list"), QStringLiteral("List the screens.")},
        {QStringLiteral("screen"), QStringLiteral("Screen(s) to draw, comma-separated."), QStringLiteral("names")},
        {QStringLiteral("lang"), QStringLiteral("Language: fr, en, ar."), QStringLiteral("code"), QStringLiteral("fr")},
        {QStringLiteral("ui-style"), QStringLiteral("modern, classic or contrast."), QStringLiteral("style"),
         QStringLiteral("modern")},
        {QStringLiteral("dark"), QStringLiteral("Dark interface.")},
        {QStringLiteral("touch"), QStringLiteral("Touch sizes.")},
        {QStringLiteral("scale"), QStringLiteral("Interface scale."), QStringLiteral("factor"), QStringLiteral("1")},
        {QStringLiteral("seed"), QStringLiteral("Seed colour, ARGB hex."), QStringLiteral("hex"),
         QStringLiteral("FF00695C")},
        {QStringLiteral("font"), QStringLiteral("Font setting."), QStringLiteral("family"), QStringLiteral("Segoe UI")},
        {QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"), QStringLiteral("1280x800")},
        {QStringLiteral("out"), QStringLiteral("PNG file (one screen)."), QStringLiteral("file")},
        {QStringLiteral("gallery"), QStringLiteral("Folder: every screen in every style, light and dark, fr and ar."),
         QStringLiteral("folder")},
        {QStringLiteral("once"), QStringLiteral("With --gallery: each screen once, in the language and look given.")},
        {QStringLiteral("check-text"),
         QStringLiteral(
             "Draws the screens (all, or --screen) in French and Arabic at 1280x800 and 1366x768 (or --sizes), at the "
             "zooms of --zoom (or --scale) and, with --touch, in touch mode, and lists every text that is "
             "cut (by its widget, its painter or a parent) and every control drawn over another; exits 1 "
             "when there is one.")},
        {QStringLiteral("known"),
         QStringLiteral(
             "With --check-text: a file of faults still waiting for their fix, one a line as the check prints "
             "them (sizes in pixels written N); they are listed but do not fail the check, and the ones no "
             "longer found are named so that the file shrinks."),
         QStringLiteral("file")},
        {QStringLiteral("check-escape"),
         QStringLiteral("Opens the screens (all, or --screen) in French and, on each whose top page or dialog shows a "
                        "back, close or cancel key, presses Escape; lists those Escape neither leaves nor sends "
                        "through that key, and exits 1 when there is one.")},
        {QStringLiteral("check-order"),
         QStringLiteral("Draws each screen (all, or --screen), in the language and look given, first alone, then after "
                        "each registered screen in turn, and lists those whose message bar, page or lists lie or read "
                        "otherwise after another screen than alone (a state an earlier drawing left behind); exits 1 "
                        "when there is one.")},
        {QStringLiteral("zoom"),
         QStringLiteral("With --check-text: the zooms in percent, comma-separated (default 100,120,140,160)."),
         QStringLiteral("percents")},
        {QStringLiteral("sizes"),
         QStringLiteral("With --check-text: the window sizes, comma-separated (default 1280x800,1366x768)."),
         QStringLiteral("WxH,...")},
    });
    // Ends the program itself after --help or on an option it does not know, so the code below
    // only sees a command line that parsed.
    parser.process(app);
    // The screens' fixtures (a database among them) are never torn down, as they would outlive the application;
    // what they write goes to this run's own temporary folder instead, removed when main returns.
    const QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/render_screen-XXXXXX"));
    // On Unix, QDir::tempPath reads TMPDIR at each call, so temporary files asked for from here on
    // land in the scratch folder. This has to come before the first screen is built. If the folder
    // could not be created, TMPDIR stays as it was.
    if (scratch.isValid()) {
        qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    }

    const auto& registry = ScreenRegistry::instance();
    if (parser.isSet(QStringLiteral("list"))) {
        // The registry is a sorted map, so the screens are listed by name, whatever order they
        // registered in.
        for (const auto& [name, entry] : registry.entries()) {
            std::printf("%-28s %s\n", qPrintable(name), qPrintable(entry.description));
        }
        return 0;
    }

    // Without --screen this list is empty, which the checks and the gallery take to mean every
    // registered screen.
    QStringList names = parser.value(QStringLiteral("screen")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Every name is checked here, before anything is drawn. The code below dereferences what find
    // returns without testing it, and may do so only because each name comes from this list or
    // from the registry itself.
    for (const QString& name : names) {
        if (registry.find(name) == nullptr) {
            return fail(QStringLiteral("unknown screen \"%1\" (see --list)").arg(name));
        }
    }

    ThemeInputs inputs;
    bool seedOk = false;
    // Read in base 16 as 32 bits, two digits each for alpha, red, green and blue. Text that is not
    // hexadecimal, such as one starting with #, or a value too large for 32 bits clears seedOk.
    inputs.seed = parser.value(QStringLiteral("seed")).toUInt(&seedOk, 16);
    if (!seedOk) {
        return fail(QStringLiteral("bad seed colour"));
    }
    inputs.dark = parser.isSet(QStringLiteral("dark"));
    inputs.touch = parser.isSet(QStringLiteral("touch"));
    inputs.scale = parser.value(QStringLiteral("scale")).toDouble();
    inputs.style = parser.value(QStringLiteral("ui-style"));
    inputs.language = parser.value(QStringLiteral("lang"));
    inputs.fontFamily = FontResolver::resolveFontFamily(parser.value(QStringLiteral("font")),
                                                        PlatformPaths::system().applicationSupportDir());
    const QSize size = parseSize(parser.value(QStringLiteral("size")));
    if (!size.isValid()) {
        return fail(QStringLiteral("bad window size \"%1\"").arg(parser.value(QStringLiteral("size"))));
    }

    // The modes are tried in the order they are written here and each one returns, so when several
    // are given the first one wins: check-text, check-order, check-escape, gallery, then the
    // single picture. With its defaults this one draws a screen 16 times: 2 languages, 4 zooms and
    // 2 window sizes.
    if (parser.isSet(QStringLiteral("check-text"))) {
        if (names.isEmpty()) {
            for (const auto& [name, entry] : registry.entries()) {
                names.append(name);
            }
        }
        // Every zoom the sale screen reaches with Ctrl + (up to 160 %), or the ones asked for.
        std::vector<double> scales;
        // --zoom wins over --scale when both are given. Its percents become factors: 120 gives
        // 1.2.
        if (parser.isSet(QStringLiteral("zoom"))) {
            for (const QString& percent : parser.value(QStringLiteral("zoom")).split(QLatin1Char(','))) {
                scales.push_back(percent.toInt() / 100.0);
            }
        } else if (parser.isSet(QStringLiteral("scale"))) {
            scales = {inputs.scale};
        } else {
            scales = {1.0, 1.2, 1.4, 1.6};
        }
        std::vector<QSize> windowSizes = {{1280, 800}, {1366, 768}};
        // Sizes asked for replace the two defaults rather than add to them, and a bad one ends the
        // run before anything is drawn.
        if (parser.isSet(QStringLiteral("sizes"))) {
            windowSizes.clear();
            for (const QString& each : parser.value(QStringLiteral("sizes")).split(QLatin1Char(','))) {
                const QSize asked = parseSize(each);
                if (!asked.isValid()) {
                    return fail(QStringLiteral("bad window size \"%1\"").arg(each));
                }
                windowSizes.push_back(asked);
            }
        }
        // A fault's line without its pixel counts, which move with the fonts of the machine, nor the random names
        // of this run's temporary folders, which screens showing the support folder print.
        const auto keyOf = [](QString line) {
            static const QRegularExpression pixels(
                QStringLiteral("\\d+x\\d+ px|\\d+ px|of \\d+x\\d+|(?<=the label has )\\d+"));
            // The six characters stand for the XXXXXX in the scratch folder's template above, so
            // the two must change together.
            static const QRegularExpression folders(QStringLiteral("render_screen-[A-Za-z0-9]{6}"));
            line.replace(folders, QStringLiteral("render_screen-X"));
            // The place ends at "%: ", or at "% touch: " in touch mode.
            static const QRegularExpression placeEnd(QStringLiteral("%( touch)?: "));
            // The first match is the end of the place, since the fault's own text comes after it.
            // A line without a place is taken as text from its start.
            const QRegularExpressionMatch end = placeEnd.match(line);
            const qsizetype at = end.hasMatch() ? end.capturedEnd() : 0;
            return line.left(at) + line.mid(at).replace(pixels, QStringLiteral("N"));
        };
        QSet<QString> known;
        if (parser.isSet(QStringLiteral("known"))) {
            QFile file(parser.value(QStringLiteral("known")));
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
            }
            // Lines go through keyOf as the found faults do, so a line pasted from the check's
            // output with its pixels and one already written with N give the same key. Lines
            // starting with # are skipped.
            for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (!line.startsWith(QLatin1Char('#'))) {
                    known.insert(keyOf(line));
                }
            }
        }
        // Holds the keys of all faults met in this run, known or new. What the known list holds
        // beyond them is reported at the end.
        QSet<QString> seen;
        int cuts = 0;
        int waiting = 0;
        std::map<int, std::pair<int, QSet<QString>>> byZoom;  // faults and screens at each zoom
        for (const QString& name : names) {
            // A reference into the registry's map, which stays valid as nothing is added while the
            // screens are drawn.
            const ScreenRegistry::Entry& entry = *registry.find(name);
            // A screen that gives a reason for its own size is drawn at that size only, and
            // --sizes does not change it. An entry with such a reason therefore needs a size as
            // well.
            const std::vector<QSize> sizes =
                entry.onlyAtOwnSize.isEmpty() ? windowSizes : std::vector<QSize>{entry.size};
            for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
                for (const double scale : scales) {
                    for (const QSize& at : sizes) {
                        // A copy for each drawing: only the language and the scale vary, while the
                        // style, brightness, touch mode, seed and font stay as given.
                        ThemeInputs variant = inputs;
                        variant.language = language;
                        variant.scale = scale;
                        // Rounded, as a factor times 100 can fall just beside the whole number.
                        // The integer is also the key of byZoom, which gathers the same zoom from
                        // all sizes and both languages.
                        const int percent = qRound(scale * 100);
                        const QString where = QStringLiteral("%1 %2x%3 %4%%5")
                                                  .arg(language)
                                                  .arg(at.width())
                                                  .arg(at.height())
                                                  .arg(percent)
                                                  .arg(inputs.touch ? QStringLiteral(" touch") : QString());
                        // Every fault goes through here, so that the line, the key and the counts
                        // stay in step. Two faults whose lines differ only in pixels share a key
                        // but are counted twice.
                        const auto fault = [&](const QString& text) {
                            // One fault a line, as the known faults' file lists them: a text's breaks are written \n.
                            QString line = QStringLiteral("%1 %2: %3").arg(name, where, text);
                            line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
                            byZoom[percent].first += 1;
                            byZoom[percent].second.insert(name);
                            const QString key = keyOf(line);
                            seen.insert(key);
                            // A known fault is printed but left out of cuts, the only count the
                            // exit code looks at.
                            if (known.contains(key)) {
                                ++waiting;
                                std::printf("known: %s\n", qPrintable(line));
                            } else {
                                ++cuts;
                                std::printf("%s\n", qPrintable(line));
                            }
                        };
                        // The picture itself is dropped here. Only the inspection matters, and it
                        // has to happen inside the callback, as the window and its widgets are
                        // gone once render returns.
                        render(entry, variant, at, [&](const QWidget& window) {
                            std::vector<TextFit::Cut> found = TextFit::check(window);
                            // Both checks give the same kind of result, so they are joined into
                            // one list and reported alike. The loop's seen hides the set of keys
                            // of the same name, but only here: fault was written outside this
                            // scope and still adds to the set.
                            for (TextFit::Cut& seen : SightCheck::check(window)) {
                                found.push_back(std::move(seen));
                            }
                            for (const TextFit::Cut& cut : found) {
                                fault(QStringLiteral("%1 \"%2\": %3").arg(cut.widget, cut.text, cut.why));
                            }
                            for (const LayoutOverlap::Overlap& overlap : LayoutOverlap::check(window)) {
                                fault(QStringLiteral("%1 overlaps %2 by %3x%4 px")
                                          .arg(overlap.first, overlap.second)
                                          .arg(overlap.common.width())
                                          .arg(overlap.common.height()));
                            }
                            // Sizes are held against a fingertip only in touch mode, so without
                            // --touch small buttons are not reported.
                            if (variant.touch) {
                                for (const TouchTarget::Small& small : TouchTarget::check(window)) {
                                    fault(QStringLiteral("%1 \"%2\" is %3x%4 px, under a fingertip")
                                              .arg(small.widget, small.text)
                                              .arg(small.size.width())
                                              .arg(small.size.height()));
                                }
                            }
                        });
                    }
                }
            }
        }
        // In rising order of zoom. A zoom without faults has no entry and so no line. The fault
        // count includes the known ones, and a screen counts once at a zoom, however many faults
        // it has there.
        for (const auto& [percent, found] : byZoom) {
            std::printf("%d %%%s: %d fault(s) on %lld screen(s)\n", percent, inputs.touch ? " touch" : "", found.first,
                        static_cast<long long>(found.second.size()));
        }
        for (const QString& gone : known - seen) {
            std::printf("fixed, to take out of the known faults: %s\n", qPrintable(gone));
        }
        std::printf("%d new fault(s), %d known, over %lld screen(s)\n", cuts, waiting,
                    static_cast<long long>(names.size()));
        return cuts == 0 ? 0 : 1;
    }

    // Looks for state that one drawing leaves to the next, which works because all drawings share
    // one process and its fixtures. The cost grows with the square of the number of screens: with
    // 40 registered, each one takes 1 + 2 x 39 = 79 drawings, 3160 in all.
    if (parser.isSet(QStringLiteral("check-order"))) {
        QStringList every;
        for (const auto& [name, entry] : registry.entries()) {
            every.append(name);
        }
        // --screen narrows the screens that are compared, not the ones drawn before them: those
        // are always all the registered screens.
        if (names.isEmpty()) {
            names = every;
        }
        int changed = 0;
        for (const QString& name : names) {
            const ScreenRegistry::Entry& entry = *registry.find(name);
            QStringList alone;
            render(entry, inputs, pictureSize(entry, size), [&](const QWidget& window) { alone = placement(window); });
            for (const QString& before : every) {
                if (before == name) {
                    continue;
                }
                QStringList after;
                // Drawn only for what it leaves behind, so its picture is dropped and nothing is
                // inspected. The screen under test must be drawn straight after it, with no other
                // drawing between.
                render(*registry.find(before), inputs, pictureSize(*registry.find(before), size));
                render(entry, inputs, pictureSize(entry, size),
                       [&](const QWidget& window) { after = placement(window); });
                // The lists are compared line by line and in order. If the same lines merely come
                // in another order, the drawing counts as changed although both brackets printed
                // below are empty.
                if (after != alone) {
                    ++changed;
                    // What is shown only alone, then only after: the first few tell where.
                    QStringList gone;
                    QStringList come;
                    for (const QString& line : alone) {
                        // At most three lines from each side are printed, so a screen whose whole
                        // layout moved still gives a readable report.
                        if (!after.contains(line) && gone.size() < 3) {
                            gone.append(line);
                        }
                    }
                    for (const QString& line : after) {
                        if (!alone.contains(line) && come.size() < 3) {
                            come.append(line);
                        }
                    }
                    std::printf("%s after %s: alone [%s], after [%s]\n", qPrintable(name), qPrintable(before),
                                qPrintable(gone.join(QStringLiteral("; "))),
                                qPrintable(come.join(QStringLiteral("; "))));
                }
            }
        }
        std::printf("%d drawing(s) that depend on the one before\n", changed);
        return changed == 0 ? 0 : 1;
    }

    // Goes by the result of the key press: a screen passes when Escape clicked one of its leaving
    // keys or ended its route. Screens that show no such key are not counted as tried.
    if (parser.isSet(QStringLiteral("check-escape"))) {
        if (names.isEmpty()) {
            for (const auto& [name, entry] : registry.entries()) {
                names.append(name);
            }
        }
        int stuck = 0;
        int tried = 0;
        for (const QString& name : names) {
            const ScreenRegistry::Entry& entry = *registry.find(name);
            ThemeInputs variant = inputs;
            // Takes the place of --lang, while the rest of the look stays as given.
            variant.language = QStringLiteral("fr");
            render(entry, variant, pictureSize(entry, size), [&](const QWidget& shown) {
                // render hands its window out as const, but pressing a key needs a changeable one.
                // The cast is allowed because the window itself was not declared const.
                auto& window = const_cast<QWidget&>(shown);
                auto* nav = window.findChild<Navigator*>();
                // Escape may delete the route, so it is held by a QPointer, which then turns null
                // instead of dangling.
                QPointer<Route> top = nav != nullptr ? nav->current() : nullptr;
                // The controls' specimen page is no screen: its keys are samples.
                if (!top || !top->content() || nav->isCovered() ||
                    top->content()->objectName() == QLatin1String("gallery")) {
                    return;
                }
                // Told apart by what the cashier reads on them (or the name tests use), not by how the route
                // declares them: a key that leaves and that Escape ignores is what this looks for.
                const S texts = S::of(&window);
                const QStringList leaving{texts.t(QStringLiteral("common.cancel")),
                                          texts.t(QStringLiteral("common.close"))};
                const QStringList leavingNames{QStringLiteral("back"), QStringLiteral("backButton"),
                                               QStringLiteral("cancelButton")};
                QList<QAbstractButton*> keys;
                for (QAbstractButton* key : top->content()->findChildren<QAbstractButton*>()) {
                    // A key can be told by its object name, text, accessible name or tooltip, so
                    // one that shows only an icon is found too. The texts must match in full: a
                    // longer label that merely contains the word for close does not count.
                    const bool leaves = leavingNames.contains(key->objectName()) || leaving.contains(key->text()) ||
                                        leaving.contains(key->accessibleName()) || leaving.contains(key->toolTip());
                    // An error banner's close key puts the banner away, not the screen.
                    const bool banner = key->objectName() == QLatin1String("errorClose");
                    // Visibility is asked relative to the page's content, so a key inside a hidden
                    // part of the page is left out. Disabled keys are left out as well, as they
                    // could not be used to leave.
                    if (leaves && !banner && key->isEnabled() && key->isVisibleTo(top->content())) {
                        keys.append(key);
                    }
                }
                if (keys.isEmpty()) {
                    return;
                }
                ++tried;
                bool pressed = false;
                for (QAbstractButton* key : keys) {
                    // Connected before the key press, so that Escape passing through a key is
                    // noticed even when the page then stays open, for instance to ask a question
                    // first.
                    QObject::connect(key, &QAbstractButton::clicked, key, [&pressed] { pressed = true; });
                }
                // The press goes to the widget with the focus, as a real one would, and climbs to
                // its parents if it is not accepted. When the focus is nowhere or outside this
                // page, the content gets it. isAncestorOf is false for the content itself, which
                // ends in the same target.
                QWidget* target = QApplication::focusWidget();
                if (target == nullptr || !top->content()->isAncestorOf(target)) {
                    target = top->content();
                }
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &press);
                // A page may close through posted events, so these must run before its state is
                // read.
                settle();
                // Stuck only when all three ways out failed: no leaving key was clicked, the route
                // still exists and it is not finished. top is tested before isFinished is called,
                // as it may be null by now.
                if (!pressed && top && !top->isFinished()) {
                    ++stuck;
                    // The first key found stands for the screen, by its text, or by its object
                    // name when it shows no text.
                    std::printf(
                        "%s: Escape stays on a page or dialog with \"%s\"\n", qPrintable(name),
                        qPrintable(keys.front()->text().isEmpty() ? keys.front()->objectName() : keys.front()->text()));
                }
            });
        }
        std::printf("%d screen(s) with a key that leaves, %d where Escape stays\n", tried, stuck);
        return stuck == 0 ? 0 : 1;
    }

    // Writes 12 pictures for each screen (2 languages, 3 styles, 2 brightnesses), or one with
    // --once. The scale, touch mode, seed and font stay as given in both cases.
    if (parser.isSet(QStringLiteral("gallery"))) {
        const QDir dir(parser.value(QStringLiteral("gallery")));
        // Creates missing parent folders too, and succeeds when the folder is already there.
        if (!QDir().mkpath(dir.path())) {
            return fail(QStringLiteral("cannot create %1").arg(dir.path()));
        }
        if (names.isEmpty()) {
            for (const auto& [name, entry] : registry.entries()) {
                names.append(name);
            }
        }
        const bool once = parser.isSet(QStringLiteral("once"));
        const QStringList languages = once ? QStringList{inputs.language} : QStringList{"fr", "ar"};
        const QStringList styles = once ? QStringList{inputs.style} : QStringList{"modern", "classic", "contrast"};
        const std::vector<bool> brightness = once ? std::vector<bool>{inputs.dark} : std::vector<bool>{false, true};
        int written = 0;
        for (const QString& name : names) {
            for (const QString& language : languages) {
                for (const QString& style : styles) {
                    for (const bool dark : brightness) {
                        ThemeInputs variant = inputs;
                        variant.language = language;
                        variant.style = style;
                        variant.dark = dark;
                        // The name holds everything that varies, so no two pictures of a run share
                        // a file: dialog.number in Arabic, contrast and dark goes to
                        // dialog.number_ar_contrast_dark.png. A picture from an earlier run is
                        // replaced.
                        const QString file = dir.filePath(
                            QStringLiteral("%1_%2_%3_%4.png")
                                .arg(name, language, style, dark ? QStringLiteral("dark") : QStringLiteral("light")));
                        if (!render(*registry.find(name), variant, pictureSize(*registry.find(name), size))
                                 .save(file)) {
                            // The first picture that cannot be written ends the run, and the ones
                            // already written stay.
                            return fail(QStringLiteral("cannot write %1").arg(file));
                        }
                        ++written;
                    }
                }
            }
        }
        std::printf("%d images in %s\n", written, qPrintable(dir.path()));
        return 0;
    }

    // The last mode draws exactly one screen, so neither an empty --screen nor a list of two is
    // accepted here.
    if (names.size() != 1 || !parser.isSet(QStringLiteral("out"))) {
        return fail(QStringLiteral("give --screen NAME --out FILE.png, or --gallery FOLDER, or --list"));
    }
    const QString out = parser.value(QStringLiteral("out"));
    // A size asked for draws the screen in that window, as the text check draws it, whatever its picture's own size.
    const ScreenRegistry::Entry& entry = *registry.find(names.front());
    // isSet rather than the value decides, as --size always has a value: its default must not
    // override the screen's own size.
    const QSize window = parser.isSet(QStringLiteral("size")) ? size : pictureSize(entry, size);
    // Qt takes the picture format from the file's suffix, so an unknown suffix fails here. Unlike
    // the gallery, this does not create the folder.
    if (!render(entry, inputs, window).save(out)) {
        return fail(QStringLiteral("cannot write %1").arg(out));
    }
    return 0;
}
