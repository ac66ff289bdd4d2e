/*
 * Lets the user choose the monitors, run the customer display and look over its advertising
 * images. The constructor builds all the rows and then calls reload, which reads the monitors and
 * the image files, rebuilds the thumbnails and refreshes the rows. Most settings are written
 * straight through the settings writer; the point-of-sale monitor also moves the window. The link
 * to the customer display may be null, and the page then shows it as off and leaves out the calls
 * to it.
 */
#include "ui/screens/settings/screens_tab_page.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#include "core/spawn.h"
#include "customer_display/customer_display_link.h"
#include "customer_display/monitors.h"
#include "state/app_context.h"
#include "state/app_services.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/progress_ring.h"
#include "ui/screens/settings/screens_tab_model.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/settings_section.h"
#include "ui/screens/settings/toggle_switch.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The durations offered; a stored one outside these lists is added by secondsChoices.
const std::vector<int> kThanksSeconds{5, 8, 10, 15, 20, 30};
const std::vector<int> kAdSeconds{3, 5, 8, 10, 15, 20, 30, 60};

// A 160 × 100 box on black with the image fitted inside, decoded at a width of 320 pixels.
QPixmap thumbnail(const QString& path, const Theme& theme, qreal ratio) {
    const QSize box(theme.px(160), theme.px(100));
    // The canvas is sized in device pixels but painted in logical ones: with a box of 160 × 100
    // and a ratio of 2 it holds 320 × 200 pixels, while the drawing below keeps using 160 × 100.
    QPixmap canvas(box * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), theme.px(8), theme.px(8));
    painter.setClipPath(rounded);
    painter.fillRect(QRect(QPoint(0, 0), box), Qt::black);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is asked for before decoding, so that a large picture can be scaled down while it
    // is read. It is invalid when the format cannot tell, and the image is then read in full.
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 320) {
        // 1920 × 1080 becomes 320 × 180. A very flat image such as 4000 × 5 would come to a height
        // of 0, hence the minimum of 1.
        reader.setScaledSize(QSize(320, std::max(1, full.height() * 320 / full.width())));
    }
    const QImage image = reader.read();
    // A file that cannot be decoded still gets a thumbnail, with a sign in place of the picture,
    // so the number of thumbnails agrees with the count shown.
    if (image.isNull()) {
        painter.setPen(QColor(0xFF9CA3AFu));
        QFont font = painter.font();
        font.setPixelSize(theme.px(36));
        painter.setFont(font);
        painter.drawText(QRect(QPoint(0, 0), box), Qt::AlignCenter, QStringLiteral("⊘"));
        return canvas;
    }
    // The fit uses the decoded image and not the size read earlier, because the automatic
    // transform may have swapped width and height. An image of 320 × 180 is fitted to 160 × 90 and
    // placed 5 down.
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(box), Qt::KeepAspectRatio);
    const QRectF target(QPointF((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    return canvas;
}

}  // namespace

ScreensTabPage::ScreensTabPage(SettingsEnv env, QWidget* parent) : SettingsPage(std::move(env), parent) {
    const Theme& theme = Theme::of(parent);
    m_ring = new ProgressRing(theme.px(36), this);
    m_ring->setObjectName(QStringLiteral("loadingRing"));
    addToColumn(m_ring, Qt::AlignHCenter);
    Logger& logger = this->env().context->services().logger();
    // May be null, so the code below tests it before use.
    CustomerDisplayLink* link = this->env().hooks.displayLink;

    SettingsSection* monitors = addSection(QStringLiteral("screens.monitors"));
    m_sections.push_back(monitors);
    SettingRow* detected = addRow(monitors, QString(), QString());
    detected->setObjectName(QStringLiteral("detected"));
    detected->setLeadingIcon(Icon::Monitor);
    QPushButton* refresh = IconButtons::make(Icon::Refresh, t(QStringLiteral("screens.refresh")), detected);
    refresh->setObjectName(QStringLiteral("refreshMonitors"));
    detected->setTrailing(refresh);
    connect(refresh, &QPushButton::clicked, this,
            [this, &logger] { spawn(reload(), QStringLiteral("Monitors"), logger); });
    // The number of monitors and their labels are set in a refresh because m_monitors is still
    // empty while the page is being built.
    onRefresh([this, detected] {
        detected->setTitle(t(QStringLiteral("screens.detected"), {{QStringLiteral("n"), int(m_monitors.size())}}));
        QStringList lines;
        for (const MonitorInfo& monitor : m_monitors) {
            lines << ScreensTabModel::monitorLabel(monitor, texts());
        }
        detected->setHelp(lines.join(QLatin1Char('\n')));
    });
    QComboBox* posMonitor = addChoice(
        monitors, QStringLiteral("screens.pos_monitor"), QStringLiteral("screens.pos_monitor_help"),
        [this](const AppSettings& s) {
            return ScreensTabModel::monitorChoices(m_monitors, s.posMonitor(),
                                                   t(QStringLiteral("screens.auto_windows")), texts());
        },
        [](const AppSettings& s) { return QVariant(s.posMonitor()); }, {},
        [this, &logger](const QVariant& v) {
            spawn(choosePosMonitor(v.toString()), QStringLiteral("Point-of-sale monitor"), logger);
        });
    posMonitor->setObjectName(QStringLiteral("posMonitor"));

    SettingsSection* display = addSection(QStringLiteral("screens.customer_display"));
    m_sections.push_back(display);
    addSwitch(
        display, QStringLiteral("screens.customer_enable"), QStringLiteral("screens.customer_enable_help"),
        [](const AppSettings& s) { return s.customerDisplay(); },
        [](bool on) { return AppSettings::Changes{.customerDisplay = on}; })
        ->setObjectName(QStringLiteral("customerDisplay"));
    // Collects the rows that make sense only while the customer display is on; the switch above
    // stays out of it, or it could not be turned on again.
    std::vector<QWidget*> displayRows;
    QComboBox* customerMonitor = addChoice(
        display, QStringLiteral("screens.customer_monitor"), QString(),
        [this](const AppSettings& s) {
            return ScreensTabModel::monitorChoices(m_monitors, s.customerMonitor(),
                                                   t(QStringLiteral("screens.auto_second")), texts());
        },
        [](const AppSettings& s) { return QVariant(s.customerMonitor()); },
        [](const QVariant& v) { return AppSettings::Changes{.customerMonitor = v.toString()}; });
    customerMonitor->setObjectName(QStringLiteral("customerMonitor"));
    // The parent is taken rather than the box, so that what surrounds the box is hidden along with
    // it.
    displayRows.push_back(customerMonitor->parentWidget());
    {
        SettingRow* status = addRow(display, QString(), QString());
        status->setObjectName(QStringLiteral("displayStatus"));
        QPushButton* restart = Buttons::outlined(t(QStringLiteral("screens.restart")), status);
        restart->setObjectName(QStringLiteral("restartDisplay"));
        status->setTrailing(restart);
        connect(restart, &QPushButton::clicked, this,
                [this, &logger] { spawn(restartDisplay(), QStringLiteral("Display restart"), logger); });
        // Asks the link for its status at each call, so the same function serves the link's signal
        // and the page's refresh.
        const auto show = [this, status, link] {
            const DisplayStatus now = link ? link->status() : DisplayStatus::off;
            const QColor colour = QColor::fromRgba(ScreensTabModel::statusColour(now));
            // The dot is coloured through rich text; for a connected display the colour's name is
            // "#16a34a".
            status->setTitle(QStringLiteral("<span style=\"color:%1\">●</span>  ").arg(colour.name()) +
                             t(QStringLiteral("screens.status_") + displayStatusName(now)));
        };
        // The status can change while no setting does, so the row must not depend on refreshes
        // alone.
        if (link) {
            connect(link, &CustomerDisplayLink::statusChanged, this, show);
        }
        onRefresh(show);
        displayRows.push_back(status);
    }
    {
        SettingRow* welcome = addRow(display, t(QStringLiteral("screens.welcome")), QString());
        welcome->setObjectName(QStringLiteral("welcome"));
        QPushButton* edit = IconButtons::make(Icon::Edit, t(QStringLiteral("screens.welcome")), welcome);
        edit->setObjectName(QStringLiteral("editWelcome"));
        welcome->setTrailing(edit);
        connect(edit, &QPushButton::clicked, this,
                [this, &logger] { spawn(editWelcome(), QStringLiteral("Welcome text"), logger); });
        onRefresh([this, welcome] {
            const QString text = settings().customerWelcome();
            // With no text stored, the row shows the default welcome.
            welcome->setHelp(text.isEmpty() ? t(QStringLiteral("cd.welcome_default")) : text);
        });
        displayRows.push_back(welcome);
    }
    QComboBox* thanks = addChoice(
        display, QStringLiteral("screens.thanks_seconds"), QString(),
        [this](const AppSettings& s) {
            return ScreensTabModel::secondsChoices(kThanksSeconds, s.customerThanksSeconds(), texts());
        },
        [](const AppSettings& s) { return QVariant(qlonglong(s.customerThanksSeconds())); },
        [](const QVariant& v) { return AppSettings::Changes{.customerThanksSeconds = v.toLongLong()}; });
    thanks->setObjectName(QStringLiteral("thanksSeconds"));
    displayRows.push_back(thanks->parentWidget());
    // The callback takes a copy of the list, so a row added to displayRows after this line would
    // not be hidden.
    onRefresh([this, displayRows] {
        for (QWidget* row : displayRows) {
            row->setVisible(settings().customerDisplay());
        }
    });

    SettingsSection* ads = addSection(QStringLiteral("screens.ads"));
    m_sections.push_back(ads);
    addSwitch(
        ads, QStringLiteral("screens.ads_enable"), QString(), [](const AppSettings& s) { return s.adsEnabled(); },
        [](bool on) { return AppSettings::Changes{.adsEnabled = on}; })
        ->setObjectName(QStringLiteral("adsEnabled"));
    std::vector<QWidget*> adRows;
    ToggleSwitch* during = addSwitch(
        ads, QStringLiteral("screens.ads_during_sale"), QString(),
        [](const AppSettings& s) { return s.adsDuringSale(); },
        [](bool on) { return AppSettings::Changes{.adsDuringSale = on}; });
    adRows.push_back(during->parentWidget());
    QComboBox* interval = addChoice(
        ads, QStringLiteral("screens.ads_interval"), QString(),
        [this](const AppSettings& s) {
            return ScreensTabModel::secondsChoices(kAdSeconds, s.adsIntervalSeconds(), texts());
        },
        [](const AppSettings& s) { return QVariant(qlonglong(s.adsIntervalSeconds())); },
        [](const QVariant& v) { return AppSettings::Changes{.adsIntervalSeconds = v.toLongLong()}; });
    interval->setObjectName(QStringLiteral("adsInterval"));
    adRows.push_back(interval->parentWidget());
    {
        SettingRow* folder = addRow(
            ads, t(QStringLiteral("screens.ads_folder")),
            QChar(0x2066) + adsFolder() + QChar(0x2069) + QLatin1Char('\n') + t(QStringLiteral("screens.ads_help")));
        folder->setSelectable(true);
        adRows.push_back(folder);
        auto* buttons = new QWidget(ads);
        auto* line = new QHBoxLayout(buttons);
        line->setContentsMargins(0, 0, 0, 0);
        QPushButton* open = Buttons::outlined(t(QStringLiteral("screens.open_folder")), buttons);
        QPushButton* reloadButton = Buttons::outlined(t(QStringLiteral("screens.reload_ads")), buttons);
        reloadButton->setObjectName(QStringLiteral("reloadAds"));
        line->addWidget(open);
        line->addWidget(reloadButton);
        line->addStretch(1);
        ads->add(buttons);
        adRows.push_back(buttons);
        connect(open, &QPushButton::clicked, this,
                [this, &logger] { spawn(openAdsFolder(), QStringLiteral("Ads folder"), logger); });
        connect(reloadButton, &QPushButton::clicked, this,
                [this, &logger] { spawn(reloadAds(), QStringLiteral("Ads reload"), logger); });
        m_adsCount = new QLabel(ads);
        m_adsCount->setObjectName(QStringLiteral("adsCount"));
        ads->add(m_adsCount);
        adRows.push_back(m_adsCount);
        m_thumbs = new QWidget(ads);
        m_thumbs->setObjectName(QStringLiteral("thumbnails"));
        auto* grid = new QGridLayout(m_thumbs);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(theme.px(8));
        ads->add(m_thumbs);
        adRows.push_back(m_thumbs);
    }
    // Comes after the last adRows entry for the same reason as with the display rows. It also
    // swaps the loading ring for the sections once the first reload is done.
    onRefresh([this, adRows] {
        for (QWidget* row : adRows) {
            row->setVisible(settings().adsEnabled());
        }
        m_ring->setVisible(m_loading);
        for (QWidget* section : m_sections) {
            section->setVisible(!m_loading);
        }
    });
    // Must stay last: reload waits for nothing, so it runs to its end inside this call and already
    // uses the count label, the thumbnail grid and the refresh steps.
    spawn(reload(), QStringLiteral("Monitors"), logger);
}

QString ScreensTabPage::adsFolder() const {
    return CustomerDisplayLink::adsDirectoryOf(env().context->services().supportPath());
}

// Reads the monitors and the advertising folder again and shows both. The thumbnails are rebuilt
// here and not in a refresh step, so changing a setting does not decode the images again.
QCoro::Task<void> ScreensTabPage::reload() {
    QPointer<ScreensTabPage> self = this;
    const QList<MonitorInfo> monitors = Monitors::list();
    if (!self) {
        co_return;
    }
    m_monitors = monitors;
    m_images = CustomerDisplayLink::listAdImages(adsFolder());
    m_loading = false;
    showThumbnails();
    refresh();
}

void ScreensTabPage::showThumbnails() {
    // The cast relies on the constructor having given m_thumbs a grid layout.
    auto* grid = static_cast<QGridLayout*>(m_thumbs->layout());
    while (QLayoutItem* item = grid->takeAt(0)) {
        // Taking an item out of the layout does not delete its label, which is a child of m_thumbs
        // and would stay visible; label and item are deleted separately.
        delete item->widget();
        delete item;
    }
    // The old thumbnails are gone by now, so an emptied folder leaves just the message.
    if (m_images.isEmpty()) {
        m_adsCount->setText(t(QStringLiteral("screens.no_ads")));
        return;
    }
    m_adsCount->setText(t(QStringLiteral("screens.ads_count"), {{QStringLiteral("n"), int(m_images.size())}}));
    const Theme& theme = Theme::of(this);
    const int columns = 4;
    for (int i = 0; i < m_images.size(); ++i) {
        auto* thumb = new QLabel(m_thumbs);
        thumb->setObjectName(QStringLiteral("thumbnail"));
        thumb->setPixmap(thumbnail(m_images[i], theme, devicePixelRatioF()));
        thumb->setToolTip(QFileInfo(m_images[i]).fileName());
        // Fills rows of four from the left: image 5, counted from 0, goes to row 1, column 1.
        grid->addWidget(thumb, i / columns, i % columns, Qt::AlignLeft);
    }
    // The column after the last one holds nothing and takes the spare width, which keeps the
    // thumbnails together at the start of the row.
    grid->setColumnStretch(columns, 1);
}

// Brings the page's own monitor list up to date before the display is restarted. Without a link
// the button still does this first part.
QCoro::Task<void> ScreensTabPage::restartDisplay() {
    QPointer<ScreensTabPage> self = this;
    CustomerDisplayLink* link = env().hooks.displayLink;
    co_await reload();
    if (self && link) {
        co_await link->restart();
    }
}

QCoro::Task<void> ScreensTabPage::reloadAds() {
    QPointer<ScreensTabPage> self = this;
    CustomerDisplayLink* link = env().hooks.displayLink;
    co_await reload();
    // The page shows the folder's new content first, then the display is told to read it; nothing
    // is awaited from the display here.
    if (self && link) {
        link->reloadAds();
    }
}

QCoro::Task<void> ScreensTabPage::choosePosMonitor(QString id) {
    QPointer<ScreensTabPage> self = this;
    // Read before the wait, because the page and its settings may be out of reach afterwards.
    const bool fullScreen = settings().fullScreen();
    // Named before the wait: this compiler destroys a braced aggregate of a co_await's expression twice, and the
    // monitor's name with it.
    AppSettings::Changes changes;
    changes.posMonitor = id;
    co_await env().writer.change(std::move(changes));
    // An empty id is the automatic choice: it is stored, but names no monitor to move to, so the
    // window stays where it is.
    if (!self || id.isEmpty()) {
        co_return;
    }
    // The setting belongs to the whole application window, not to this page, so the top-level
    // window is the one placed.
    if (QWidget* window = this->window()) {
        co_await Monitors::placeWindow(*window, id, fullScreen);
    }
}

QCoro::Task<void> ScreensTabPage::editWelcome() {
    QPointer<ScreensTabPage> self = this;
    const std::optional<QString> text =
        co_await textDialog(this, t(QStringLiteral("screens.welcome")), settings().customerWelcome(), 2);
    // No value means there is nothing to store, which differs from an empty text: that is stored
    // and brings back the default welcome. Trimming makes a text of blanks count as empty.
    if (self && text) {
        env().writer.start({.customerWelcome = text->trimmed()});
    }
}

QCoro::Task<void> ScreensTabPage::openAdsFolder() {
    const QString folder = adsFolder();
    // mkpath also succeeds when the folder exists, and a failure there skips the launch. The path
    // is passed as an argument of its own, without a shell, so spaces in it do no harm. If either
    // step fails, the toast shows the path so that the user can find the folder by hand.
    if (!QDir().mkpath(folder) || !QProcess::startDetached(QStringLiteral("xdg-open"), {folder})) {
        showToast(this, folder);
    }
    // Nothing is awaited here; this statement is what makes the method a coroutine, so it can be
    // spawned like the other actions.
    co_return;
}

}  // namespace corvel
