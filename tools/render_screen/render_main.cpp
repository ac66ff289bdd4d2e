// Draws registered screens offscreen to PNG files, in a chosen language, style, brightness and scale.
//
//   render_screen --list
//   render_screen --screen dialog.number --lang ar --ui-style contrast --dark --out number.png
//   render_screen --gallery shots/            (every screen x style x light/dark x fr/ar)

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "l10n/s_delegate.h"
#include "layout_overlap.h"
#include "platform/platform_paths.h"
#include "screen_registry.h"
#include "text_fit.h"
#include "ui/controls/navigator.h"
#include "ui/theme/font_resolver.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

using namespace corvel;

namespace {

void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// inspect: called on the drawn window before it closes.
QImage render(const ScreenRegistry::Entry& entry, const ThemeInputs& inputs, QSize size,
              const std::function<void(const QWidget&)>& inspect = {}) {
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(inputs)));
    SDelegate::install(qApp, QLocale(inputs.language));
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    layout->addWidget(nav);
    window.resize(entry.size.isValid() ? entry.size : size);
    window.show();
    settle();
    RenderContext context{nav, &window, inputs.language};
    entry.build(context);
    settle();
    QImage image = window.grab().toImage();
    if (inspect) {
        inspect(window);
    }
    nav->closeAll();
    settle();
    return image;
}

QSize parseSize(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0) {
        return QSize(parts[0].toInt(), parts[1].toInt());
    }
    return QSize(1280, 800);
}

int fail(const QString& message) {
    std::fprintf(stderr, "render_screen: %s\n", qPrintable(message));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws a screen or dialog of the point of sale to a PNG."));
    parser.addHelpOption();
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
         QStringLiteral("Draws the screens (all, or --screen) in French and Arabic at 1280x800 and 1366x768, at the "
                        "interface scales 1 and 1.2 (or --scale), and lists every text that does not fit its widget "
                        "and every control laid over another; exits 1 when there is one.")},
    });
    parser.process(app);
    // The screens' fixtures (a database among them) are never torn down, as they would outlive the application;
    // what they write goes to this run's own temporary folder instead, removed when main returns.
    const QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/render_screen-XXXXXX"));
    if (scratch.isValid()) {
        qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    }

    const auto& registry = ScreenRegistry::instance();
    if (parser.isSet(QStringLiteral("list"))) {
        for (const auto& [name, entry] : registry.entries()) {
            std::printf("%-28s %s\n", qPrintable(name), qPrintable(entry.description));
        }
        return 0;
    }

    QStringList names = parser.value(QStringLiteral("screen")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        if (registry.find(name) == nullptr) {
            return fail(QStringLiteral("unknown screen \"%1\" (see --list)").arg(name));
        }
    }

    ThemeInputs inputs;
    bool seedOk = false;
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

    if (parser.isSet(QStringLiteral("check-text"))) {
        if (names.isEmpty()) {
            for (const auto& [name, entry] : registry.entries()) {
                names.append(name);
            }
        }
        // The interface zoom a cashier reaches first (Ctrl +) must fit too, unless one scale was asked for.
        const std::vector<double> scales =
            parser.isSet(QStringLiteral("scale")) ? std::vector<double>{inputs.scale} : std::vector<double>{1.0, 1.2};
        int cuts = 0;
        for (const QString& name : names) {
            const ScreenRegistry::Entry& entry = *registry.find(name);
            const std::vector<QSize> sizes =
                entry.size.isValid() ? std::vector<QSize>{entry.size} : std::vector<QSize>{{1280, 800}, {1366, 768}};
            for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
                for (const double scale : scales) {
                    for (const QSize& at : sizes) {
                        ThemeInputs variant = inputs;
                        variant.language = language;
                        variant.scale = scale;
                        const QString where = QStringLiteral("%1 %2x%3 %4%")
                                                  .arg(language)
                                                  .arg(at.width())
                                                  .arg(at.height())
                                                  .arg(qRound(scale * 100));
                        render(entry, variant, at, [&](const QWidget& window) {
                            for (const TextFit::Cut& cut : TextFit::check(window)) {
                                ++cuts;
                                std::printf("%s %s: %s \"%s\": %s\n", qPrintable(name), qPrintable(where),
                                            qPrintable(cut.widget), qPrintable(cut.text), qPrintable(cut.why));
                            }
                            for (const LayoutOverlap::Overlap& overlap : LayoutOverlap::check(window)) {
                                ++cuts;
                                std::printf("%s %s: %s overlaps %s by %dx%d px\n", qPrintable(name), qPrintable(where),
                                            qPrintable(overlap.first), qPrintable(overlap.second),
                                            overlap.common.width(), overlap.common.height());
                            }
                        });
                    }
                }
            }
        }
        std::printf("%d fault(s) over %lld screen(s)\n", cuts, static_cast<long long>(names.size()));
        return cuts == 0 ? 0 : 1;
    }

    if (parser.isSet(QStringLiteral("gallery"))) {
        const QDir dir(parser.value(QStringLiteral("gallery")));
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
                        const QString file = dir.filePath(
                            QStringLiteral("%1_%2_%3_%4.png")
                                .arg(name, language, style, dark ? QStringLiteral("dark") : QStringLiteral("light")));
                        if (!render(*registry.find(name), variant, size).save(file)) {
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

    if (names.size() != 1 || !parser.isSet(QStringLiteral("out"))) {
        return fail(QStringLiteral("give --screen NAME --out FILE.png, or --gallery FOLDER, or --list"));
    }
    const QString out = parser.value(QStringLiteral("out"));
    if (!render(*registry.find(names.front()), inputs, size).save(out)) {
        return fail(QStringLiteral("cannot write %1").arg(out));
    }
    return 0;
}
