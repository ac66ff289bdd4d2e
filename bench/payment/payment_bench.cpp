// Validate key to receipt job handed to the printer for a 40-line cash sale, online against the fake server on
// loopback, the receipt rendered and turned into ESC/POS for a private CUPS raw queue.
//
//   unshare -n sh -c 'ip link set lo up && build/bin/bench_payment'

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <iostream>
#include <vector>

#include "l10n/s_delegate.h"
#include "sale_desk.h"
#include "state/pos_controller.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    corvel::ThemeApplier::apply(app, std::make_shared<const corvel::Theme>(corvel::buildTheme({})));
    corvel::SDelegate::install(&app, QLocale(QStringLiteral("fr")));
    using corvel::test::SaleDesk;
    SaleDesk desk;
    if (!desk.ready()) {
        std::cerr << "no till: " << desk.cups.error().toStdString() << '\n';
        return 1;
    }
    constexpr int rounds = 12;
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        desk.fillCart(40);
        if (desk.pos().state().cart().lines.size() != 40) {
            std::cerr << "cart of " << desk.pos().state().cart().lines.size() << " lines\n";
            return 1;
        }
        corvel::PaymentScreen* screen = desk.openPayment();
        const int before = static_cast<int>(desk.backend->rawJobs.size());
        QElapsedTimer timer;
        timer.start();
        desk.press(screen, Qt::Key_Return);
        if (!SaleDesk::waitFor([&] { return desk.backend->rawJobs.size() > before; }, 20000)) {
            std::cerr << "no receipt job\n";
            return 1;
        }
        ms.push_back(timer.nsecsElapsed() / 1e6);
        SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; });
        desk.cups.waitForOutput(corvel::test::PrivateCups::rawQueue);
    }
    // The first round warms the fonts, the TLS session and the caches.
    ms.erase(ms.begin());
    std::sort(ms.begin(), ms.end());
    std::cout << "validate to receipt job, 40 lines, " << ms.size() << " sales: median " << ms[ms.size() / 2]
              << " ms, min " << ms.front() << " ms, max " << ms.back() << " ms\n";
    return 0;
}
